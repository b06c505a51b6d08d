#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Numbers read from text that comes from outside: saved states, preset files, values typed into a host.

    JUCE's own string-to-number conversion overflows on long runs of digits, so outside text never reaches
    it: these functions accept only plain decimal forms with an optional exponent ("-3", "0.5", ".5", "1e3",
    "2.5E-4"), at most maximumLength characters, and only finite results. A value too small for a double reads
    as 0; one too large is no number.
*/
class NumberParser
{
public:
    static constexpr int maximumLength = 64;

    /** The number the whole text spells, or nothing: no spaces, no hexadecimal, no "nan" or "inf". */
    static std::optional<double> parse (const juce::String& text);

    /** A finite number held by the var, or the number its text spells; nothing for any other content. */
    static std::optional<double> fromVar (const juce::var& value);

    /** fromVar, or the fallback when the var holds no number. */
    static double toDouble (const juce::var& value, double fallback);

    /** fromVar truncated toward zero and limited to the int range, or the fallback when the var holds no
        number. */
    static int toInt (const juce::var& value, int fallback);

    /** The number at the start of typed text, after leading white space ("12 dB" gives 12); 0 when the text
        starts with no number or the number is longer than maximumLength. */
    static double parseLeading (const juce::String& text);

private:
    NumberParser() = delete;
};
