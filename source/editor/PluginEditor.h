#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

/** The plug-in's window. */
class PluginEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

private:
    PluginProcessor& processor;
    juce::LookAndFeel_V4 lookAndFeel;
};
