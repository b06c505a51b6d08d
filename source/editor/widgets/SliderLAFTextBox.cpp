/*
 * Creates, places and formats the slider's value box and its editor. The font ties these together:
 * getSliderLayout sizes it from the parent's width, then createSliderTextBox and editorShown apply
 * it. The label is held by safe pointer, so valueLabel turns null when the box is deleted.
 */
#include "editor/widgets/SliderLAF.h"

#include "editor/widgets/DesktopQueries.h"

namespace LAFs
{
juce::Label* SliderLAF::createSliderTextBox (juce::Slider& s)
{
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (s);
    valueLabel = label;

    if (label->getJustificationType() != juce::Justification::centred)
    {
        label->setJustificationType (juce::Justification::centred);
        label->repaint();
    }
    label->setFont (font);
    label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
    // Set 4 gets a clear background, the others black at 60 percent (0x99 is 153 of 255).
    label->setColour (juce::Label::backgroundColourId, juce::Colour (imageIndex == 4 ? 0x00000000 : 0x99000000));
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff000000));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));

    // Listening from the start lets the value editor be formatted once, when it opens.
    label->addListener (this);
    // Each call adds a new label, so entries of deleted ones are dropped to keep the list short.
    listenedLabels.removeIf ([] (const auto& l) { return l == nullptr; });
    listenedLabels.add (label);
    return label;
}

juce::Slider::SliderLayout SliderLAF::getSliderLayout (juce::Slider& s)
{
    const auto* parent = s.getParentComponent();
    const auto p = (double) (parent != nullptr ? parent->getWidth()
                                               : DesktopQueries::displayUserArea (s.getScreenBounds()).getWidth());
    // A parent 1000 wide gives a box of 160 by 22. In a slider 100 high its top is 88 - 11 = 77,
    // so it ends just above the lower edge.
    const auto boxWidth = (int) (p * 0.16);
    const auto boxHeight = (int) (p * 0.835 * 0.027);

    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = { (int) (s.getWidth() * 0.5) - boxWidth / 2,
                             (int) (s.getHeight() - p * 0.835 * 0.0135) - boxHeight / 2, boxWidth, boxHeight };
    // The layout call also changes the look's state: a box height of 22 makes the font 17.6 high.
    font.setHeight ((float) boxHeight * 0.8f);
    return layout;
}

// Empty on purpose, like the outline below: the editor paints neither of its own.
void SliderLAF::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&)
{
}

void SliderLAF::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

void SliderLAF::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Formatting here rather than while painting: applying a font repaints the editor, so doing it on every
    // paint would keep the editor repainting for as long as it is open.
    if (editor.getJustificationType() != juce::Justification::centred)
        editor.setJustification (juce::Justification::centred);

    juce::Font editorFont (14.0f, juce::Font::plain);
    // Replaces the 14 given above, so the editor's text matches the label's size.
    editorFont.setHeight (font.getHeight());
    editorFont.setHorizontalScale (font.getHorizontalScale());
    editor.applyFontToAllText (editorFont, true);
}

void SliderLAF::editorHidden (juce::Label* label, juce::TextEditor&)
{
    // In mode 3 the box shows only during editing; mouseDoubleClick brings it back.
    if (mode == 3 && label != nullptr)
        label->setVisible (false);
}
} // namespace LAFs
