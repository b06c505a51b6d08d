#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Writes the "Default" preset when it is missing and loads it into a new instance.

    The constructor creates the preset root folder when it is missing. The two pointers borrow the processor's
    parameter tree and undo manager; callers set them before loadDefaultPreset.
*/
class DefaultPresetLoader
{
public:
    DefaultPresetLoader();

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::UndoManager* undoManager = nullptr;

    void setTreeState (juce::AudioProcessorValueTreeState* state) noexcept { apvts = state; }
    void setUndoManager (juce::UndoManager* manager) noexcept { undoManager = manager; }

    const juce::File& getRootFolder() const noexcept { return presetRoot; }

    /** Lists the root, writes the Default preset when the list holds none, and hands the Default preset's bytes
        to the processor's setStateInformation. */
    void loadDefaultPreset (juce::AudioProcessor& processor);

    /** Writes the Default preset when no entry of the list is one, and returns the list with it appended.
        The preset holds the current state and the entries for the preset name "Default" and the editor size
        784 x 562. The live state is changed only by loading the written file. */
    juce::Array<juce::File> createDefaultPresetIfMissing (juce::Array<juce::File> files);

    static constexpr double defaultEditorWidth = 784.0;
    static constexpr double defaultEditorHeight = 562.0;

private:
    juce::File presetRoot;
};
