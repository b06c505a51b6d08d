/*
 * Steps a message bubble through fade-in, hold and fade-out with three timers that hand over to
 * each other, so one runs at a time. The callback moves fadeLevel, and painting uses it as the
 * opacity of box and text.
 */
#include "editor/widgets/ToastMessage.h"

#include "platform/JuceCompat.h"

ToastMessage::ToastMessage()
{
    setInterceptsMouseClicks (false, true);
}

ToastMessage::~ToastMessage() = default;

void ToastMessage::show (const juce::String& message)
{
    stopTimer (holdTimer);
    stopTimer (fadeOutTimer);
    text = message;
    showing = true;
    fadeLevel = 0.0f;
    setVisible (true);
    startTimer (fadeInTimer, fadeInStepMs);
    // The whole component is repainted because bubbleArea is computed during painting and may
    // still be empty or out of date.
    repaint();
}

void ToastMessage::paintOverChildren (juce::Graphics& g)
{
    if (! showing)
        return;

    // In an 800 x 600 component the box starts at (100, 255). The timer steps repaint just this
    // stored area.
    bubbleArea = { (int) ((float) getWidth() * 0.5f - 300.0f), (int) ((float) getHeight() * 0.5f - 45.0f), 600, 90 };

    // No colour is set before the box: a fresh graphics state fills opaque black.
    g.setOpacity (0.8f * fadeLevel);
    g.fillRoundedRectangle (bubbleArea.toFloat(), 5.0f);

    const juce::Font font = juce::FontOptions (juce::String(), 27.000002f, juce::Font::plain);
    g.setColour (juce::Colour (0xffffffff));
    g.setOpacity (fadeLevel);
    g.setFont (font);
    g.drawFittedText (text, bubbleArea, juce::Justification::topLeft, 3, 0.0f);
}

void ToastMessage::timerCallback (int timerID)
{
    if (timerID == fadeInTimer)
    {
        fadeLevel += 0.2f;
        if (fadeLevel >= 1.0f)
        {
            stopTimer (fadeInTimer);
            startTimer (holdTimer, holdMs);
            fadeLevel = 1.0f;
        }
    }
    else if (timerID == holdTimer)
    {
        stopTimer (holdTimer);
        startTimer (fadeOutTimer, fadeOutStepMs);
    }
    else if (timerID == fadeOutTimer)
    {
        fadeLevel -= 0.2f;
        // Half a step is the limit, so a rounding remainder near zero cannot add a tick: the fade
        // ends on the fifth.
        if (fadeLevel <= 0.1f)
        {
            stopTimer (fadeOutTimer);
            showing = false;
            text = juce::String();
            fadeLevel = 0.0f;
        }
    }
    else
    {
        return;
    }

    repaint (bubbleArea);
}
