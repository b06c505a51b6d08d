#include "editor/widgets/TransitionComponent.h"

TransitionComponent::TransitionComponent()
{
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
    stopTimer (fadeInTimer);
    stopTimer (darkTimer);
    stopTimer (fadeOutTimer);
}

void TransitionComponent::start (juce::Component& parent)
{
    setVisible (true);
    parent.addAndMakeVisible (this);
    // In the parent's own coordinates: the overlay covers it from its top-left corner, wherever the parent sits
    // in its own parent (the Standalone puts the editor below a notification bar).
    setBounds (0, 0, parent.getWidth(), parent.getHeight() * 3);

    // The dark point still to come will run onDark; starting the fade again would run it twice.
    if (isTimerRunning (darkTimer))
        return;

    // Turn a fade back round instead of running both fades at once.
    stopTimer (fadeOutTimer);
    startTimer (fadeInTimer, tickMs);
}

void TransitionComponent::timerCallback (int timerID)
{
    if (timerID == fadeInTimer)
    {
        darkness += 0.1f;
        if (darkness >= 1.0f)
        {
            stopTimer (fadeInTimer);
            startTimer (darkTimer, tickMs);
            darkness = 1.0f;
        }
        repaint();
    }
    else if (timerID == darkTimer)
    {
        stopTimer (darkTimer);
        startTimer (fadeOutTimer, tickMs);
        if (onDark)
            onDark();
        repaint();
    }
    else if (timerID == fadeOutTimer)
    {
        darkness -= 0.1f;
        if (darkness <= 0.0f)
        {
            stopTimer (fadeOutTimer);
            darkness = 0.0f;
        }
        repaint();
    }
}

void TransitionComponent::paintOverChildren (juce::Graphics& g)
{
    if (darkness <= 0.0f)
        return;

    const auto alpha = darkness >= 1.0f ? 255 : juce::roundToInt (darkness * 255.0f);
    g.fillAll (juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) alpha));
}
