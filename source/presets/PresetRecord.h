#pragma once

#include <juce_core/juce_core.h>

/** The current-preset record of a state: the preset file's path relative to the preset root, with "/" between
    folders and without the extension ("Default" for the Default preset).

    The record arrives with every project and preset file, so it is outside input: it can only ever name a
    file inside the preset root. Records written on Windows separate folders with "\", which reads as "/"
    (a "\" is never part of a legal preset or folder name). Every part of the record is one plain entry of
    the folder before it (ChildFile): a part that starts with "~" is a name, never a home folder.
*/
class PresetRecord
{
public:
    /** The preset file that the record names below presetRoot (whether or not it exists), or an empty file for
        "no current preset": an empty record or root, a record naming no file (ending with a separator), an
        absolute path, a drive or a ".." component, or anything else that would lead outside presetRoot. */
    static juce::File toFile (const juce::String& record, const juce::File& presetRoot);

private:
    PresetRecord() = delete;
};
