#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "processor/PluginProcessor.h"

PluginEditor::PluginEditor (PluginProcessor& p) : juce::GenericAudioProcessorEditor (p), processor (p)
{
    // The embedded face draws every glyph the editor uses, whatever fonts the system has. Resources are looked
    // up by name, as every image of the editor is.
    int size = 0;
    if (const auto* face = BinaryData::getNamedResource ("DejaVuSansCondensed_ttf", size))
        lookAndFeel.setDefaultSansSerifTypeface (juce::Typeface::createSystemTypefaceFor (face, (size_t) size));
    setLookAndFeel (&lookAndFeel);
}

PluginEditor::~PluginEditor()
{
    setLookAndFeel (nullptr);
}
