#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A transient message bubble: a 600 x 90 dark rounded box with up to three lines of white text, centred in
    the toast's bounds, that fades in, holds for four seconds, fades out and then clears its text.

    The toast never takes a click. It is shown by show (text), which an owner calls with the toast placed as a
    visible child over the area it should cover; nothing is drawn and no timer runs until then, and none after
    the fade-out.
*/
class ToastMessage : public juce::Component,
                     public juce::MultiTimer
{
public:
    ToastMessage();
    ~ToastMessage() override;

    /** Sets the text, makes the toast visible and starts the fade-in from nothing (a toast on screen starts
        over). */
    void show (const juce::String& message);

    void paintOverChildren (juce::Graphics&) override;
    void timerCallback (int timerID) override;

    enum Timers
    {
        fadeInTimer = 0,
        holdTimer = 1,
        fadeOutTimer = 2
    };

    static constexpr int fadeInStepMs = 25;
    static constexpr int holdMs = 4000;
    static constexpr int fadeOutStepMs = 25;

    bool showing = false;
    float fadeLevel = 0.0f;
    juce::String text;
    juce::Rectangle<int> bubbleArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToastMessage)
};
