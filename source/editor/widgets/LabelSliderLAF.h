#pragma once

#include "editor/widgets/FilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A film-strip slider look that prints the slider's value in lime green on its left part and a caption
    right-justified in its right part; a double-click opens a text box exactly over the printed value.

    Frame 0 of the strip shows the maximum, the last frame the minimum. The strip is one of the film strips of
    the slider look's catalogue (LAFs::SliderLAF::imageSetFor), chosen by the image-set index. Like the other
    looks it serves one slider, attaches itself on the first paint and detaches itself when destroyed.
*/
class LabelSliderLAF : public juce::Component,
                       public juce::LookAndFeel_V4,
                       public juce::Timer,
                       public juce::Label::Listener
{
public:
    /** textColour is the colour of the typed text (drawn with alpha 191). */
    LabelSliderLAF (int imageIndex, const juce::String& caption, juce::Colour textColour);
    ~LabelSliderLAF() override;

    void setSlider (juce::Slider* newSlider);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void timerCallback() override {}

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    static constexpr juce::uint32 valueColour = 0xff32cd32;

    juce::String caption;
    int firstPaint = 1;
    juce::Component::SafePointer<juce::Label> valueLabel;
    juce::Component::SafePointer<juce::Slider> slider;
    double sliderWidth = 0.0, sliderHeight = 0.0;
    juce::Font font { 17.0f, juce::Font::plain };
    FilmStrip frames;
    float frameCount = 0.0f;
    int currentFrame = -1; // frame index of the last paint
    juce::Rectangle<float> drawArea;
    float drawWidth = 0.0f, drawHeight = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    juce::Rectangle<int> valueTextArea;
    juce::Colour textColour;

private:
    void updateGeometry (const juce::Slider&);

    juce::Array<juce::Component::SafePointer<juce::Label>> listenedLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelSliderLAF)
};
