/*
 * Moves one of two sliders in answer to the other. A drag or a key press marks its slider as the
 * gesture source and stores both current values as references. Each later change of that slider is
 * turned into an offset from its reference and applied to the partner's reference. Modifier keys
 * are read again at every change, so the direction can switch during a drag. The sliders are held
 * by raw pointer and must outlive the linker, whose destructor still unregisters from them.
 */
#include "editor/widgets/SliderLinker.h"

#include "editor/widgets/DesktopQueries.h"

SliderLinker::SliderLinker (PluginProcessor& p, juce::Slider* first, juce::Slider* second)
    : processor (p), firstSlider (first), secondSlider (second)
{
    secondSlider->addListener (this);
    firstSlider->addListener (this);
    // The second argument also delivers events from the slider's child components, such as its
    // text box.
    firstSlider->addMouseListener (this, true);
    secondSlider->addMouseListener (this, true);
    firstSlider->addKeyListener (this);
    secondSlider->addKeyListener (this);
}

SliderLinker::~SliderLinker()
{
    for (auto* slider : { firstSlider, secondSlider })
    {
        slider->removeListener (this);
        slider->removeMouseListener (this);
        slider->removeKeyListener (this);
    }
}

void SliderLinker::setLinked (bool shouldBeLinked)
{
    linked = shouldBeLinked;
    captureReferences();
}

void SliderLinker::captureReferences()
{
    firstReference = (float) firstSlider->getValue();
    secondReference = (float) secondSlider->getValue();
}

juce::Slider* SliderLinker::partnerOf (const juce::Slider* slider) const noexcept
{
    return slider == firstSlider ? secondSlider : firstSlider;
}

bool SliderLinker::isCoupling (const juce::Slider* changed) const noexcept
{
    return settingPartner || (gestureSlider != nullptr && changed == gestureSlider);
}

void SliderLinker::mouseDown (const juce::MouseEvent&)
{
    const auto m = DesktopQueries::currentModifiers();
    // Alt is not tested, so a press with Shift and Alt captures as well.
    if (m.isShiftDown() && ! m.isCtrlDown())
        captureReferences();
}

void SliderLinker::sliderDragStarted (juce::Slider* slider)
{
    if (slider != firstSlider && slider != secondSlider)
        return;
    // Values may have come from elsewhere since the last gesture: measure this one from where the pair is,
    // with the keys held now.
    gestureSlider = slider;
    beginGesture();
}

void SliderLinker::beginGesture()
{
    const auto m = DesktopQueries::realtimeModifiers();
    lastShiftOnly = m.isShiftDown() && ! m.isAltDown() && ! m.isCtrlDown();
    lastShiftAlt = m.isShiftDown() && m.isAltDown() && ! m.isCtrlDown();
    captureReferences();
}

void SliderLinker::sliderDragEnded (juce::Slider* slider)
{
    if (slider == gestureSlider)
        gestureSlider = nullptr;
}

bool SliderLinker::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    auto* slider = originatingComponent == firstSlider    ? firstSlider
                   : originatingComponent == secondSlider ? secondSlider
                                                          : nullptr;
    // During a drag the key is left alone, because clearing gestureSlider afterwards would end the
    // coupling of that drag.
    if (slider == nullptr || gestureSlider != nullptr)
        return false;

    gestureSlider = slider;
    beginGesture();
    const bool used = slider->keyPressed (key);
    gestureSlider = nullptr;
    return used;
}

void SliderLinker::sliderValueChanged (juce::Slider* changed)
{
    if (changed != firstSlider && changed != secondSlider)
        return;

    const auto m = DesktopQueries::realtimeModifiers();
    const bool shiftOnly = m.isShiftDown() && ! m.isAltDown() && ! m.isCtrlDown();
    const bool shiftAlt = m.isShiftDown() && m.isAltDown() && ! m.isCtrlDown();

    // The changed slider already holds its new value here. Capturing now makes this change's delta
    // zero, so the partner does not jump when a modifier goes down or up.
    if (shiftOnly != lastShiftOnly || shiftAlt != lastShiftAlt)
        captureReferences();
    lastShiftOnly = shiftOnly;
    lastShiftAlt = shiftAlt;

    if (! linked && ! shiftOnly && ! shiftAlt)
        return;
    if (! isCoupling (changed))
        return;

    const bool firstChanged = changed == firstSlider;
    // With references 3 and 7, moving the first slider to 5 gives a delta of 2: mirrored sends the
    // partner to 5, parallel to 9.
    const float delta = (float) changed->getValue() - (firstChanged ? firstReference : secondReference);
    const float partnerReference = firstChanged ? secondReference : firstReference;
    const bool mirrored = shiftOnly || (linked && ! shiftAlt);
    const float target = mirrored ? partnerReference - delta : partnerReference + delta;

    // The partner's notification comes back at once: when the partner clamps the value, its change is coupled
    // backwards, so the pair stays consistent with the references at a range limit.
    const juce::ScopedValueSetter<bool> setting (settingPartner, true);
    // Take references 0 and 8 and a maximum of 10. Moving the first to -5 asks for 13, the partner
    // stops at 10, and its own callback sets the first to -2. That asks for 10 again, which
    // changes nothing and ends the recursion.
    partnerOf (changed)->setValue ((double) target, juce::sendNotificationSync);
}
