#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Writes the "Default" preset when it is missing and loads it into a new instance. */
class DefaultPresetLoader
{
public:
    DefaultPresetLoader() = default;

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::UndoManager* undoManager = nullptr;

    void loadDefaultPreset (juce::AudioProcessor& processor);
};
