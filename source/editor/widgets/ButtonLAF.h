#pragma once

#include "editor/widgets/EmbeddedImages.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
/** Draws one on/off switch from a film strip of photographic frames (frame 0 off, frame 1 on), or, for image
    set 53, as a flat light-grey text button.

    The owner constructs the look with an image-set index, gives the button this look and tells it where to draw
    (setImageGeometry). On its first paint the look attaches itself to the button as mouse and button listener,
    so that momentary buttons (restartOnMouseUp) switch themselves off again after a release and blinking
    buttons alternate their on picture. When the look is destroyed it detaches itself from every button it was
    attached to, so a look may die before its button.

    The members are public because owners set several of them directly (colour-blind variant, overlay
    suppression, show-while-pressed) before loading or painting.
*/
class ButtonLAF : public juce::Component,
                  public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Button::Listener
{
public:
    /** The second argument is accepted for the owners' sake and ignored. */
    ButtonLAF (int imageIndex, int unused, bool restartOnMouseUp);
    ~ButtonLAF() override;

    /** Loads the strip and the extra images of a set, cuts the frames and picks the off and on pictures, then
        repaints the attached button. Called again by the owner after changing colourBlindVariant. */
    void loadImages (int imageIndex);

    /** Copy button (set 20) only: frames 2 and 3 (arrow to A) as off and on when secondPair, else frames 0
        and 1 (arrow to B). Does not repaint. */
    void selectFramePair (bool secondPair);

    /** The reference size (the button's pixel size), the drawn size (0: the reference size) and its centre
        (0: the middle of the reference size). The next paint attaches the look again. */
    void setImageGeometry (float width, float height, float drawWidth, float drawHeight, float centreX,
                           float centreY);

    /** Inactive: both pictures are the off frame, so the switch looks off whatever its state. */
    void setInactive (bool inactive);

    /** Blocks the overlay unless the slider's value, truncated to hundredths, is 0. */
    void setLinkedValue (juce::Slider& slider);

    void setShowWhilePressed();

    void setButton (juce::Button* newButton);
    bool isAttached() const;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    // The image-set catalogue: which embedded strips and extra images a set index shows.
    struct ImageSet
    {
        const char* strip = nullptr;            // resource name; null: the set has no strip
        const char* colourBlindStrip = nullptr; // used instead of strip while colourBlindVariant is non-zero
        const char* overlay = nullptr;          // drawn over the on frame
        const char* spare = nullptr;            // unlit lamp, loaded but never drawn here
        int frameCount = 0;                     // 0: the set leaves frameCount as it is
    };
    static ImageSet imageSetFor (int imageIndex);

    static constexpr int textButtonSet = 53;
    static constexpr int copyButtonSet = 20;
    static constexpr int momentaryTimer = 3;
    static constexpr int blinkTimer = 4;

    int imageIndex;
    int colourBlindVariant = 0;
    int overlaySuppressed = 0;
    int showWhilePressed = 0;
    bool blinkPhase = true;
    bool blinkOnRelease = false;
    juce::Component::SafePointer<juce::Button> button;
    bool restartOnMouseUp;
    int frameCount = 2;
    juce::Array<juce::Image> frames;
    juce::Image strip;
    juce::Image onImage;
    juce::Image offImage;
    juce::Rectangle<float> drawArea;
    float imageWidth = 90.0f, imageHeight = 90.0f;
    float drawWidth = 0.0f, drawHeight = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    bool geometryChanged = true;
    int restartDelayMs = 300;
    float overlayBlock = 0.0f;
    juce::Image overlayImage;
    juce::Image spareImage;

    // juce::Component mouse-listener slots: only the release acts.
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    void timerCallback (int timerID) override;

    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override {}

private:
    EmbeddedImages::Scope imageScope;

    void attachTo (juce::Button& b);
    void repaintAttachedButton();
    void drawTextButton (juce::Graphics&, juce::ToggleButton&);

    // Every button the look registered itself on, so that its destructor can unregister.
    juce::Array<juce::Component::SafePointer<juce::Button>> attachedButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLAF)
};
} // namespace LAFs
