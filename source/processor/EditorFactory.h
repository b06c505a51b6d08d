// The one way the processor reaches its window: a function defined with the editor, so that nothing of the
// processor includes an editor header.

#pragma once

namespace juce
{
class AudioProcessorEditor;
}
class PluginProcessor;

/** Creates the plug-in's window on a processor (message thread); the caller owns it. */
juce::AudioProcessorEditor* createPluginEditor (PluginProcessor& processor);
