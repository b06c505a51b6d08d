#include "common/NumberParser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

/** Length of the longest plain decimal number at the start of the text: an optional sign, digits with at
    most one decimal point (at least one digit), then an exponent when one with digits follows. 0 when the
    text starts with no number. */
size_t lengthOfNumberAt (const char* text, size_t numBytes) noexcept
{
    size_t i = 0;
    if (i < numBytes && (text[i] == '+' || text[i] == '-'))
        ++i;

    size_t digits = 0;
    while (i < numBytes && isDigit (text[i]))
        ++i, ++digits;
    if (i < numBytes && text[i] == '.')
    {
        ++i;
        while (i < numBytes && isDigit (text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;

    if (i < numBytes && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t k = i + 1;
        if (k < numBytes && (text[k] == '+' || text[k] == '-'))
            ++k;
        if (k < numBytes && isDigit (text[k]))
        {
            while (k < numBytes && isDigit (text[k]))
                ++k;
            i = k;
        }
    }
    return i;
}

/** Converts a text that lengthOfNumberAt accepted whole. */
std::optional<double> convert (const char* text, size_t length)
{
    if (length == 0 || length > (size_t) NumberParser::maximumLength)
        return {};

    // from_chars knows no leading '+', and it reads no locale: "0.5" is 0.5 whatever the host set.
    if (*text == '+')
    {
        ++text;
        --length;
    }

    double value = 0.0;
    const auto result = std::from_chars (text, text + length, value, std::chars_format::general);
    if (result.ptr != text + length)
        return {};

    if (result.ec == std::errc::result_out_of_range)
    {
        // The text has at most maximumLength characters, so only its exponent can take the value out of
        // range: a negative one towards zero, a positive one towards infinity.
        const auto* exponent = static_cast<const char*> (std::memchr (text, 'e', length));
        if (exponent == nullptr)
            exponent = static_cast<const char*> (std::memchr (text, 'E', length));
        if (exponent != nullptr && exponent[1] == '-')
            return 0.0;
        return {};
    }
    if (result.ec != std::errc() || ! std::isfinite (value))
        return {};

    return value;
}
} // namespace

std::optional<double> NumberParser::parse (const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();
    if (numBytes == 0 || numBytes > (size_t) maximumLength)
        return {};

    const char* raw = text.toRawUTF8();
    if (lengthOfNumberAt (raw, numBytes) != numBytes)
        return {};

    return convert (raw, numBytes);
}

std::optional<double> NumberParser::fromVar (const juce::var& value)
{
    if (value.isString())
        return parse (value.toString());

    if (value.isInt() || value.isInt64() || value.isBool() || value.isDouble())
    {
        const auto number = static_cast<double> (value);
        if (std::isfinite (number))
            return number;
    }
    return {};
}

double NumberParser::toDouble (const juce::var& value, double fallback)
{
    return fromVar (value).value_or (fallback);
}

int NumberParser::toInt (const juce::var& value, int fallback)
{
    const auto number = fromVar (value);
    if (! number.has_value())
        return fallback;

    constexpr auto lowest = (double) std::numeric_limits<int>::min();
    constexpr auto highest = (double) std::numeric_limits<int>::max();
    return (int) juce::jlimit (lowest, highest, std::trunc (*number));
}

double NumberParser::parseLeading (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const char* raw = trimmed.toRawUTF8();
    const auto numBytes = trimmed.getNumBytesAsUTF8();

    // A number longer than maximumLength is never converted.
    return convert (raw, lengthOfNumberAt (raw, numBytes)).value_or (0.0);
}
