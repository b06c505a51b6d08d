/*
 * Draws a rotary slider as one frame of a film strip, with the value as text on the left and a
 * caption on the right, and opens the value for typing on a double-click. The first paint does the
 * setting up: it sizes the text box, listens to the slider's mouse events and hides the value
 * label. Each paint writes the value itself, except while the label is being edited. Painting and
 * slider layout both measure through updateGeometry, so the text box lies where the value is
 * drawn.
 */
#include "editor/widgets/LabelSliderLAF.h"

#include "editor/widgets/DesktopQueries.h"
#include "editor/widgets/FineAdjustment.h"
#include "editor/widgets/SliderLAF.h"

#include <cmath>

LabelSliderLAF::LabelSliderLAF (int imageIndex, const juce::String& captionText, juce::Colour colour)
    : caption (captionText), textColour (colour)
{
    const auto set = LAFs::SliderLAF::imageSetFor (imageIndex);
    if (set.strip != nullptr)
    {
        frames = FilmStrip (set.strip, set.frameCount);
        frameCount = (float) set.frameCount;
    }
}

LabelSliderLAF::~LabelSliderLAF()
{
    stopTimer();

    // Labels can be deleted before this look, so each pointer is checked before the listener is
    // removed.
    for (auto& label : listenedLabels)
        if (auto* l = label.getComponent())
            l->removeListener (this);

    if (auto* s = slider.getComponent())
    {
        s->removeMouseListener (this);
        // Reset only if the slider still uses this look; one given to it since then must stay.
        if (&s->getLookAndFeel() == this)
            s->setLookAndFeel (nullptr);
    }
}

void LabelSliderLAF::setSlider (juce::Slider* newSlider)
{
    slider = newSlider;
}

void LabelSliderLAF::updateGeometry (const juce::Slider& s)
{
    sliderWidth = s.getWidth();
    sliderHeight = s.getHeight();

    const auto textWidth = (int) (sliderWidth * 0.55);
    const auto textHeight = (int) sliderHeight;
    // The text is centred at 0.29 of the width. A slider 110 wide gives a box 60 wide starting at
    // 31 - 30 = 1.
    valueTextArea = { (int) (sliderWidth * 0.29) - textWidth / 2, (int) (sliderHeight * 0.5) - textHeight / 2,
                      textWidth, textHeight };

    drawWidth = (float) sliderWidth;
    // Keeps the frame's proportions at full slider width: an 80 x 40 frame on a slider 120 wide is
    // drawn 60 high. The validity test also avoids dividing by a missing frame's width.
    drawHeight = frames.isValid() && frames.getFrameHeight() > 0
                     ? (float) frames.getFrameHeight() / (float) frames.getFrameWidth() * (float) sliderWidth
                     : 0.0f;
    centreX = (float) sliderWidth * 0.5f;
    centreY = (float) sliderHeight * 0.5f;
}

void LabelSliderLAF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                       juce::Slider& s)
{
    updateGeometry (s);

    // Done once only, as it registers a listener. Setting slider here lets the destructor undo
    // that even if setSlider was never called.
    if (firstPaint == 1)
    {
        s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, (int) sliderWidth, (int) sliderHeight);
        getSliderLayout (s);
        slider = &s;
        s.addMouseListener (this, true);

        s.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
        if (valueLabel != nullptr)
            valueLabel->setVisible (false);
    }

    // The strip runs backwards: position 1 shows frame 0 and position 0 the last one. With 101
    // frames, position 0.25 gives 100 x 0.75 = frame 75.
    currentFrame = (int) std::round ((frameCount - 1.0f) * (1.0f - sliderPos));
    drawArea = { centreX - drawWidth / 2.0f, centreY - drawHeight / 2.0f, drawWidth, drawHeight };
    if (const auto frame = frames[currentFrame]; frame.isValid())
        g.drawImage (frame, drawArea, juce::RectanglePlacement::stretchToFit);

    g.setFont (font);
    g.setColour (juce::Colour (valueColour));
    // While the label is being edited its editor shows the text, and drawing the value too would
    // put one over the other.
    if (valueLabel == nullptr || ! valueLabel->isBeingEdited())
        g.drawText (juce::String (s.getValue(), 1), valueTextArea, juce::Justification::centred, true);

    g.drawFittedText (caption, { (int) (sliderWidth * 0.5), 0, (int) (sliderWidth * 0.4), (int) sliderHeight },
                      juce::Justification::centredRight, 1, 0.0f);

    if (firstPaint == 1)
    {
        firstPaint = 0;
        startTimer (250);
    }
}

juce::Label* LabelSliderLAF::createSliderTextBox (juce::Slider& s)
{
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (s);
    valueLabel = label;
    label->setJustificationType (juce::Justification::centred);

    font.setHeightWithoutChangingWidth ((float) s.getHeight() * 0.86f);
    // Has to follow the height change, which alters the horizontal scale to preserve the width and
    // would otherwise undo this fixed value.
    font.setHorizontalScale (0.7f);
    label->setFont (font);

    label->setColour (juce::Label::textColourId, textColour.withAlpha ((juce::uint8) 191));
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);

    // Listening from the start lets the value editor be formatted once, when it opens.
    label->addListener (this);
    // A slider may replace its text box, so entries whose label has been deleted are cleared out
    // before the new one joins.
    listenedLabels.removeIf ([] (const auto& l) { return l == nullptr; });
    listenedLabels.add (label);
    return label;
}

juce::Slider::SliderLayout LabelSliderLAF::getSliderLayout (juce::Slider& s)
{
    updateGeometry (s);

    juce::Slider::SliderLayout layout;
    // The slider takes the whole area and the text box lies on top of it, so the picture is not
    // squeezed to make room.
    layout.sliderBounds = { 0, 0, (int) sliderWidth, (int) sliderHeight };
    layout.textBoxBounds = valueTextArea;
    return layout;
}

// Left empty so that the slider's picture shows through behind the text being typed.
void LabelSliderLAF::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&)
{
}

void LabelSliderLAF::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Formatted once here: applying a font repaints the editor, so doing it while painting never settles.
    if (editor.getJustificationType() != juce::Justification::centred)
        editor.setJustification (juce::Justification::centred);
    // Two units smaller than the label's font, with a floor of 0.1: a height of 43 becomes 41, a
    // height of 1 becomes 0.1.
    editor.applyFontToAllText (font.withHeight (juce::jlimit (0.1f, 10000.0f, font.getHeight() - 2.0f)), true);
}

void LabelSliderLAF::editorHidden (juce::Label* label, juce::TextEditor&)
{
    // Hidden again after each edit, so the painted value takes over and clicks there reach the
    // slider.
    if (label != nullptr)
        label->setVisible (false);
}

void LabelSliderLAF::mouseDown (const juce::MouseEvent&)
{
    if (slider == nullptr)
        return;

    // Asks the replaceable query instead of the event, so tests can choose the keys held.
    prepareFineAdjustment (*slider, DesktopQueries::currentModifiers());
}

void LabelSliderLAF::mouseDoubleClick (const juce::MouseEvent&)
{
    if (valueLabel != nullptr)
    {
        // Must come before showEditor, because an editor inside a hidden label cannot take the
        // keyboard focus.
        valueLabel->setVisible (true);
        valueLabel->showEditor();
    }
}
