/*
 * Measures text in a layout too wide to wrap, so only an explicit line break ends the measured
 * line.
 */
#include "editor/widgets/TextWidth.h"

#include <limits>

juce::Rectangle<float> getTextWidth (const juce::AttributedString& text)
{
    juce::TextLayout layout;
    layout.createLayout (text, std::numeric_limits<float>::max(), 1.0e7f);
    layout.recalculateSize();

    if (layout.getNumLines() == 0)
        return {};
    return layout.getLine (0).getLineBounds();
}
