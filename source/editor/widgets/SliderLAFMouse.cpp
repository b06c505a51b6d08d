/*
 * Turns mouse events from the slider and its text box into fades of the read-out and into new
 * values. Entering or moving starts the fade-in; leaving starts the hold timer, which hands over
 * to the fade-out once nothing keeps the read-out in use. A press either steps through the
 * positions or picks a lamp by the areas that the last paint stored, so lamps can be hit only
 * after drawLamps has run.
 */
#include "editor/widgets/SliderLAF.h"

#include "editor/widgets/DesktopQueries.h"
#include "editor/widgets/FineAdjustment.h"

namespace LAFs
{
bool SliderLAF::fadeActive() const
{
    return isAttached() && hasValueLabel();
}

void SliderLAF::startFadeIn()
{
    // With both fades running, one would raise the alpha while the other lowers it.
    stopTimer (fadeOutTimer);
    startTimer (fadeInTimer, 25);
}

void SliderLAF::mouseEnter (const juce::MouseEvent&)
{
    if (mode != 3 && fadeActive())
        startFadeIn();
}

void SliderLAF::mouseMove (const juce::MouseEvent&)
{
    // Without the running check, each small movement would restart the 25 ms timer and put off its
    // next step.
    if (mode != 3 && fadeActive() && ! isTimerRunning (fadeInTimer))
        startFadeIn();
}

void SliderLAF::mouseExit (const juce::MouseEvent&)
{
    if (mode != 3 && fadeActive())
        startTimer (holdTimer, 1000);
}

void SliderLAF::timerCallback (int timerID)
{
    if (! fadeActive())
    {
        stopTimer (timerID);
        return;
    }

    auto& label = *valueLabel;
    // A single click opens the editor only once the label can be seen; the test uses the alpha
    // from before this tick's step.
    label.setEditable (label.getAlpha() >= 0.01f, false, false);

    if (timerID == fadeInTimer)
    {
        // Steps of 0.2 every 25 ms take about an eighth of a second from clear to solid.
        const auto alpha = label.getAlpha() + 0.2f;
        label.setAlpha (alpha);
        if (alpha >= 1.0f)
            stopTimer (fadeInTimer);
    }
    else if (timerID == fadeOutTimer)
    {
        const auto alpha = label.getAlpha() - 0.1f;
        label.setAlpha (alpha);
        if (alpha <= 0.0f)
        {
            stopTimer (fadeOutTimer);
            // Passing true discards text that was typed but not confirmed.
            label.hideEditor (true);
        }
    }
    else if (timerID == holdTimer)
    {
        // The timer keeps running, so the test repeats each second until the mouse has gone and
        // editing has ended.
        if (DesktopQueries::isMouseOverOrDragging (*slider) || DesktopQueries::isMouseOverOrDragging (label)
            || label.isBeingEdited())
            return;
        stopTimer (holdTimer);
        startTimer (fadeOutTimer, 50);
    }
}

void SliderLAF::mouseDoubleClick (const juce::MouseEvent&)
{
    if (mode == 3 && hasValueLabel())
    {
        // attachTo and editorHidden keep the label hidden in mode 3, so it has to be shown before
        // its editor opens.
        valueLabel->setVisible (true);
        valueLabel->showEditor();
    }
}

void SliderLAF::mouseDown (const juce::MouseEvent& e)
{
    if (! isAttached())
        return;

    const auto m = DesktopQueries::currentModifiers();

    prepareFineAdjustment (*slider, m);

    if (stepsOnClick() && clickable)
    {
        const auto value = (int) slider->getValue();
        const bool left = m.isLeftButtonDown();
        const bool right = ! left && m.isRightButtonDown();
        // Values wrap at both ends: with positionCount 3, left clicks go 0, 1, 2, 0 and a right
        // click on 0 gives 2.
        if (left)
            slider->setValue (value + 1 >= positionCount ? 0 : value + 1, juce::sendNotification);
        else if (right)
            slider->setValue (value - 1 < 0 ? positionCount - 1 : value - 1, juce::sendNotification);

        // Shift replaces the step just made with resetValue; a negative resetValue means there is
        // none.
        if ((left || right) && m.isShiftDown() && resetValue >= 0)
            slider->setValue (resetValue, juce::sendNotification);
    }

    if (mode == 1 && clickable && isLampSet())
        handleLampClick (e, m);
}

void SliderLAF::handleLampClick (const juce::MouseEvent& e, juce::ModifierKeys m)
{
    // The press alone decides: the event's own buttons, and no keyboard modifier held.
    const auto press = m.withoutMouseButtons().withFlags (e.mods.getRawFlags()
                                                          & juce::ModifierKeys::allMouseButtonModifiers);
    if (press.isAnyModifierKeyDown())
        return;

    const auto value = (int) slider->getValue();
    // Stays at -1 when no lamp is hit, and the value is then left alone.
    int newValue = -1;

    if (press.isLeftButtonDown())
    {
        // The event may come from the text box, while the lamp areas are in the slider's
        // coordinates.
        const auto position = e.getEventRelativeTo (slider.getComponent()).position.roundToInt().toFloat();
        if (imageIndex == 14)
        {
            if (lampArea1.contains (position))
                newValue = 0;
            else if (lampArea2V.contains (position))
                newValue = 1;
            else if (lampArea3.contains (position))
                newValue = 2;
        }
        else
        {
            // With two lamps, a press anywhere outside the first area selects the second.
            newValue = lampArea1.contains (position) ? 0 : 1;
        }
    }
    else if (press.isRightButtonDown())
    {
        if (imageIndex == 14)
            newValue = value + 1 > 2 ? 0 : value + 1;
        else
            newValue = value == 0 ? 1 : 0;
    }

    if (newValue >= 0)
        slider->setValue (newValue, juce::sendNotificationAsync);
}
} // namespace LAFs
