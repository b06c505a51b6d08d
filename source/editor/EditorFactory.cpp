// The editor's side of the processor's factory function.

#include "processor/EditorFactory.h"

#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* createPluginEditor (PluginProcessor& processor)
{
    return new PluginEditor (processor);
}
