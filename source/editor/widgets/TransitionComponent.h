#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Transparent overlay that darkens its parent to full black in ten 5 ms steps, calls onDark once at the dark
    point and fades back in ten steps. It never takes mouse clicks.

    A start while the overlay fades back turns it round towards black again, so that the new dark point runs
    onDark once more; a start while it fades in or waits at the dark point changes nothing, because the
    pending dark point still lies ahead. An empty onDark is skipped.
*/
class TransitionComponent : public juce::Component,
                            public juce::MultiTimer
{
public:
    TransitionComponent();

    /** Shows the overlay over the whole parent (from its top-left corner, its width, three times its height) and
        starts the fade. */
    void start (juce::Component& parent);

    void paintOverChildren (juce::Graphics&) override;
    void timerCallback (int timerID) override;

    static constexpr int fadeInTimer = 0;
    static constexpr int darkTimer = 1;
    static constexpr int fadeOutTimer = 2;
    static constexpr int tickMs = 5;

    std::function<void()> onDark;
    float darkness = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransitionComponent)
};
