// libFuzzer target for the preset manager's settings file (the favourites): any bytes are read as a settings
// file. What is accepted must be written and read back to exactly the same text, and the favourites key must
// split into lines as the browser splits it. Reading a damaged file must return: the per-input timeout of the
// run catches a parser that does not.

#include "presets/PresetSettingsFile.h"

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::StringPairArray read;
    if (! PresetSettingsFile::parse (data, size, read))
    {
        if (read.size() != 0)
            fail ("a refused file left settings behind");
        return 0;
    }

    // What is accepted is written back at the next change of the favourites.
    const auto text = PresetSettingsFile::toText (read);
    juce::StringPairArray again;
    if (! PresetSettingsFile::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), again))
        fail ("a written settings file does not read back");
    if (PresetSettingsFile::toText (again) != text)
        fail ("a written settings file reads back as other settings");

    juce::StringArray lines;
    lines.addLines (again.getValue ("favoritePresets", {}));
    for (const auto& line : lines)
        if (line.containsAnyOf ("\r\n"))
            fail ("a favourite holds a line break");
    return 0;
}
