#pragma once

#include "editor/widgets/EmbeddedImages.h"
#include "editor/widgets/FilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace LAFs
{
/** Draws one rotary slider (knob, bar or multi-position selector) from a film strip, or a lamp selector from
    pairs of dark and lit lamp pictures, and gives the slider its behaviour around the pictures.

    Modes: 0 frame by position; 1 lamp selector (sets 14, 18, 19, 20; other sets draw as mode 0); 2 frame =
    value, stepped by clicks (also any mode while stepMode is non-zero); 3 value bar with a text box opened by
    a double-click.

    The look attaches itself to its slider on the first paint after construction or setImageGeometry. In the
    modes other than 3 the value read-out fades in while the mouse is over the slider and fades out a second
    after it left. Ctrl-drag or a drag with the right button adjusts finely. The look detaches itself from its
    slider when it is destroyed, so it may die before the slider.

    The members are public because owners set several of them directly (showValueLabel, positionCount,
    resetValue, stepMode, clickable, colour-blind variant, inverted) before loading or painting.
*/
class SliderLAF : public juce::Component,
                  public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Label::Listener,
                  public juce::KeyListener,
                  public juce::Slider::Listener
{
public:
    SliderLAF (int imageIndex, int mode);
    ~SliderLAF() override;

    /** Loads the set's strip or lamp pictures and cuts them; no repaint of its own. */
    void loadImages (int imageIndex);

    /** The reference size (the slider's pixel size); the drawn width and height and the centre are kept
        unless the new value is greater than 0. The next paint attaches the look again. */
    void setImageGeometry (float width, float height, float drawWidth, float drawHeight, float centreX,
                           float centreY);

    /** Lamp selectors: while inactive no lamp is lit. */
    void setInactive (bool inactive);

    void setSlider (juce::Slider* newSlider);
    bool isAttached() const;
    bool hasValueLabel() const;
    void disableValueLabel();

    // juce::Slider::LookAndFeelMethods
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // juce::TextEditor::LookAndFeelMethods: the value editor is formatted once, when it is shown.
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // juce::Component mouse-listener slots, received from the slider and its text box.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override;

    void timerCallback (int timerID) override;

    // juce::Label::Listener
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    // juce::KeyListener: the look takes no keyboard action.
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }

    void sliderValueChanged (juce::Slider*) override {}

    // The image-set catalogue.
    struct ImageSet
    {
        const char* strip = nullptr;   // film strip resource; null: lamps or nothing
        int frameCount = 0;            // 0: the set leaves frameCount as it is
        const char* zeroImage = nullptr;
        const char* lamps[2] = {};     // lamp pictures (top half dark, bottom half lit): first lamp, other lamp
        const char* ledPair = nullptr; // three-LED selector: normal, colour-blind, unlit
        const char* ledPairColourBlind = nullptr;
        const char* ledUnlit = nullptr;
    };
    static ImageSet imageSetFor (int imageIndex);

    enum Timers
    {
        fadeInTimer = 0,
        fadeOutTimer = 1,
        holdTimer = 2
    };

    enum LampIndex
    {
        lampA = 0,
        lampB,
        lampC,
        lampD,
        lampE,
        lampF
    };

    int mode;
    int imageIndex;
    int colourBlindVariant = 0;
    bool inverted = false;
    bool showValueLabel = true;
    int positionCount = 3;
    int resetValue = -1;
    int frameCount = 100;
    FilmStrip frames; // decoded a frame at a time, as the knob turns
    juce::Rectangle<float> drawArea;
    juce::Image zeroImage;
    float imageWidth = 90.0f, imageHeight = 90.0f;
    float drawWidth = 0.0f, drawHeight = 0.0f;
    float centreX = 0.0f; // proportion of imageWidth
    float centreY = 0.0f; // in units of the drawn frame height
    bool geometryChanged = true;
    juce::Component::SafePointer<juce::Label> valueLabel;
    juce::Component::SafePointer<juce::Slider> slider;
    juce::Font font { 17.0f, juce::Font::plain };
    int stepMode = 0;
    bool clickable = true;
    bool useFixedFrame = false;
    int fixedFrame = 0;
    int currentFrame = -1;
    juce::Rectangle<float> lampArea1, lampArea2H, lampArea2V, lampArea3;
    std::array<juce::Array<juce::Image>, 6> lampImages;
    juce::Image lampOffImage;
    int inactive = 0;

private:
    EmbeddedImages::Scope imageScope;
    bool isLampSet() const;
    bool stepsOnClick() const;
    bool fadeActive() const;
    void attachTo (juce::Slider&);
    void updateDrawArea();
    void drawFrame (juce::Graphics&, int frameIndex);
    void drawLamps (juce::Graphics&, int position);
    void handleLampClick (const juce::MouseEvent&, juce::ModifierKeys);
    void startFadeIn();

    // Everything the look registered itself on, so that its destructor can unregister.
    juce::Array<juce::Component::SafePointer<juce::Slider>> attachedSliders;
    juce::Array<juce::Component::SafePointer<juce::Label>> listenedLabels;
    bool installedDragStart = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLAF)
};
} // namespace LAFs
