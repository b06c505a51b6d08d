/*
 * Floods the whole clip region with translucent black, ignoring the size passed.
 */
#include "editor/browser/TreeEditorLAF.h"

void TreeEditorLAF::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.setColour (juce::Colour (0x4c000000));
    g.fillAll();
}
