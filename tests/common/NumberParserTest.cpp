#include <gtest/gtest.h>

#include "common/NumberParser.h"

#include <cmath>
#include <limits>

namespace
{
// This is 1e99, which a double holds easily, so only the length of the text can be the reason for
// refusing it.
const std::string hundredDigits = "1" + std::string (99, '0');
// A long mantissa with an exponent of many digits: JUCE's own conversion overflows an int on such text.
const std::string digitsAndHugeExponent = "1.0" + std::string (60, '5') + "e" + std::string (40, '5');
} // namespace

TEST (NumberParserTest, WholeTextTable)
{
    // The expected value is read only when parses is true; the 0 in refused rows is a filler.
    struct Case
    {
        std::string text;
        bool parses;
        double expected;
    };
    // The rows pair up around the limits: 64 nines parse but 65 ones do not, and 1e-400 sinks to
    // zero while 1e400 is refused.
    const Case cases[] = {
        { "0.5", true, 0.5 },
        { "-3", true, -3.0 },
        { "+2", true, 2.0 },
        { "1e3", true, 1000.0 },
        { "2.5E-4", true, 2.5e-4 },
        { ".5", true, 0.5 },
        { "5.", true, 5.0 },
        { "784.0", true, 784.0 },
        { "0.10000000149011612", true, 0.10000000149011612 },
        { "1e-400", true, 0.0 },          // too small for a double: zero
        { "-1e-400", true, 0.0 },
        { "1e-310", true, 1e-310 },
        { "5555555555555555555", true, 5555555555555555555.0 },
        { std::string (64, '9'), true, 1e64 },
        { "1e400", false, 0 },            // too large: no number
        { "1e99999999999", false, 0 },
        { hundredDigits, false, 0 },      // longer than 64 characters
        { std::string (65, '1'), false, 0 },
        { digitsAndHugeExponent, false, 0 },
        { "0x10", false, 0 },
        { "nan", false, 0 },
        { "-nan", false, 0 },
        { "inf", false, 0 },
        { "-inf", false, 0 },
        { "infinity", false, 0 },
        { "", false, 0 },
        { " 1", false, 0 },
        { "1 ", false, 0 },
        { "1,5", false, 0 },
        { "1e", false, 0 },
        { "1e+", false, 0 },
        { "e5", false, 0 },
        { ".", false, 0 },
        { "-", false, 0 },
        { "+-1", false, 0 },
        { "1.2.3", false, 0 },
        { "12 dB", false, 0 },
        { "Invalid Tree!!", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto result = NumberParser::parse (juce::String (c.text));
        // An assertion rather than an expectation, so that the dereference below never meets an
        // empty optional.
        ASSERT_EQ (result.has_value(), c.parses);
        if (c.parses)
        {
            EXPECT_TRUE (std::isfinite (*result));
            // Compares within 4 units in the last place and treats -0.0 as equal to 0.0, so the
            // -1e-400 row accepts either sign of zero.
            EXPECT_DOUBLE_EQ (*result, c.expected);
        }
    }
}

TEST (NumberParserTest, VarsAndFallbacks)
{
    EXPECT_EQ (NumberParser::fromVar (juce::var (2)), 2.0);
    // 1 << 40 needs more than 32 bits, so a detour through int would lose it.
    EXPECT_EQ (NumberParser::fromVar (juce::var ((juce::int64) 1 << 40)), (double) ((juce::int64) 1 << 40));
    EXPECT_EQ (NumberParser::fromVar (juce::var (true)), 1.0);
    EXPECT_EQ (NumberParser::fromVar (juce::var (2.5)), 2.5);
    EXPECT_EQ (NumberParser::fromVar (juce::var ("2.5")), 2.5);
    EXPECT_FALSE (NumberParser::fromVar (juce::var (std::numeric_limits<double>::quiet_NaN())).has_value());
    EXPECT_FALSE (NumberParser::fromVar (juce::var (std::numeric_limits<double>::infinity())).has_value());
    EXPECT_FALSE (NumberParser::fromVar (juce::var()).has_value());
    // The block holds the bytes of "12" and the array below a single 1, yet neither container is
    // read as its content.
    EXPECT_FALSE (NumberParser::fromVar (juce::var (juce::MemoryBlock ("12", 2))).has_value());
    EXPECT_FALSE (NumberParser::fromVar (juce::var (juce::Array<juce::var> { 1 })).has_value());

    // Fractions are cut towards zero: -2.7 gives -2, where rounding down would give -3.
    EXPECT_EQ (NumberParser::toInt ("2.7", -1), 2);
    EXPECT_EQ (NumberParser::toInt ("-2.7", -1), -2);
    EXPECT_EQ (NumberParser::toInt ("abc", -1), -1);
    EXPECT_EQ (NumberParser::toInt ("Invalid Tree!!", 0), 0);
    EXPECT_EQ (NumberParser::toInt ("-2147483648", 0), std::numeric_limits<int>::min());
    // Numbers outside the int range are clamped to the nearest end; the fallback is kept for text
    // that is no number.
    EXPECT_EQ (NumberParser::toInt ("-99999999999", 0), std::numeric_limits<int>::min());
    EXPECT_EQ (NumberParser::toInt ("5555555555555555555", 0), std::numeric_limits<int>::max());
    EXPECT_EQ (NumberParser::toDouble ("nan", -1.0), -1.0);
    EXPECT_EQ (NumberParser::toDouble ("1e3", -1.0), 1000.0);
}

TEST (NumberParserTest, LeadingNumberOfTypedText)
{
    struct Case
    {
        std::string text;
        double expected;
    };
    // Leading spaces and trailing units are allowed here, unlike in parse. In "7e" the exponent
    // has no digits, so the 7 alone counts, but "1e400" gives 0 and not the 1 before its exponent.
    const Case cases[] = {
        { "12 dB", 12.0 },
        { "  -3.5", -3.5 },
        { "1.5k", 1.5 },
        { "2e3Hz", 2000.0 },
        { "7e", 7.0 },
        { "+4", 4.0 },
        { "ON", 0.0 },
        { "", 0.0 },
        { "nan", 0.0 },
        { "inf", 0.0 },
        { "1e400", 0.0 },
        { hundredDigits, 0.0 },
        { digitsAndHugeExponent, 0.0 },
        // The number is 66 characters long, although its first 64 would be one.
        { std::string (63, '1') + "e5", 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_DOUBLE_EQ (NumberParser::parseLeading (juce::String (c.text)), c.expected);
    }
}
