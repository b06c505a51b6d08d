#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

PluginEditor::PluginEditor (PluginProcessor& p) : juce::GenericAudioProcessorEditor (p), processor (p) {}
