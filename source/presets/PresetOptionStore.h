#pragma once

#include <juce_core/juce_core.h>

class PresetFolder;

/** Options kept inside the preset files: "EXTRA" elements (tag) whose first attribute is the option key and
    whose second attribute is its value text.

    Writers serialise on the process-wide preset write lock and replace a file only when its bytes change, and
    then only through a complete, checked temporary file. Files that are no state blob, or whose root is not
    the state type, are left untouched. Files larger than the preset size limit are neither read nor written.
*/
class PresetOptionStore
{
public:
    /** For every preset file whose root is the state type and that holds an element named tag: appends the
        option with initialValue when no element has the key as its first attribute, then sets every
        matching element's value to value. */
    static void setAllPresetsExtraValue (const PresetFolder& folder, const juce::var& value, const juce::String& id,
                                         const juce::String& tag, const juce::var& initialValue);

    /** The same for one preset file, under the process-wide preset write lock: the step of a write spread over
        the library file by file. A file that is no state, or has no element named tag, is left untouched. */
    static void setPresetExtraValue (const juce::File& file, const juce::var& value, const juce::String& id,
                                     const juce::String& tag, const juce::var& initialValue);

    /** Sets the option in the Default preset file (appending it when missing); nothing without that file. */
    static void setDefaultPresetExtraValue (const PresetFolder& folder, const juce::var& value,
                                            const juce::String& id, const juce::String& tag);

    /** The option's value text (a String var) from the Default preset file, or from the first file of the
        scan without one; the integer -1 when the file, its state or the option is missing. */
    static juce::var getDefaultPresetExtraValue (const PresetFolder& folder, const juce::String& id,
                                                 const juce::String& tag);

private:
    PresetOptionStore() = delete;
};
