#include "presets/PresetRecord.h"

#include "common/Identifiers.h"
#include "presets/ChildFile.h"

juce::File PresetRecord::toFile (const juce::String& record, const juce::File& presetRoot)
{
    if (presetRoot == juce::File())
        return {};

    const auto text = record.replaceCharacter ('\\', '/');
    if (text.isEmpty() || text.startsWithChar ('/') || text.endsWithChar ('/'))
        return {};

    juce::StringArray parts;
    parts.addTokens (text, "/", {});
    // A Windows drive ("C:").
    if (parts[0].length() == 2 && parts[0][1] == ':' && juce::CharacterFunctions::isLetter (parts[0][0]))
        return {};

    juce::StringArray kept;
    for (const auto& part : parts)
    {
        if (part == "..")
            return {};
        if (part.isNotEmpty() && part != ".")
            kept.add (part);
    }
    if (kept.isEmpty() || parts[parts.size() - 1] == ".")
        return {};

    // Each part one plain entry of the folder before it: "~Foo" is the preset "~Foo" of the library.
    const auto file = ChildFile::below (presetRoot, kept.joinIntoString ("/") + Identifiers::presetExtension);
    return file != juce::File() && file.isAChildOf (presetRoot) ? file : juce::File();
}
