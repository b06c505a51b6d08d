#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

/** Couples two sliders (input first, output second) so that moving one moves the other.

    Mirrored (the other moves by the same amount the other way, so the sum stays constant) while the link is on,
    or while Shift is held without Alt and Ctrl; parallel (the same amount the same way) while Shift and Alt
    are held without Ctrl. Amounts are offsets from two reference values, captured when the link is switched,
    when a gesture starts, on a Shift press and at the first change after the modifier combination changed
    during a gesture.

    Only the user's own gestures on one of the pair are coupled: a drag, the mouse wheel, a typed value or the
    arrow keys. A value that arrives from the host, a preset, an A/B switch or a restored state moves only its
    own slider, so that a recalled pair keeps both of its stored values.

    A component only to receive the sliders' mouse events; it draws nothing and is not put on screen.
*/
class SliderLinker : public juce::Component,
                     public juce::Slider::Listener,
                     public juce::KeyListener
{
public:
    SliderLinker (PluginProcessor& processor, juce::Slider* first, juce::Slider* second);
    ~SliderLinker() override;

    /** Switches the mirrored coupling on or off and captures both references. */
    void setLinked (bool shouldBeLinked);
    bool isLinked() const noexcept { return linked; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    using juce::Component::keyPressed;
    /** Runs the slider's own key handling as a gesture of that slider. */
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

    /** True when a change of this slider is coupled: it comes from the user's gesture on it, or from the
        linker itself while it follows such a gesture. */
    bool isCoupling (const juce::Slider* changed) const noexcept;

    PluginProcessor& processor;
    juce::Slider* firstSlider;
    juce::Slider* secondSlider;
    bool linked = false;
    float firstReference = 0.0f, secondReference = 0.0f;
    bool lastShiftOnly = false, lastShiftAlt = false;

private:
    void captureReferences();
    void beginGesture();
    juce::Slider* partnerOf (const juce::Slider* slider) const noexcept;

    // The slider whose gesture is under way (null: none), and whether the linker is setting the other one.
    juce::Slider* gestureSlider = nullptr;
    bool settingPartner = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLinker)
};
