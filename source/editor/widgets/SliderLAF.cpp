/*
 * Loads the pictures of an image set and ties the look to the slider it paints. The constructor
 * fills the strip or lamp pictures, while listeners, text box and drag callback wait for attachTo.
 * A change of geometry sets a flag that makes the next paint run attachTo again, so its steps must
 * bear repeating. What attachTo registers is remembered through safe pointers, and the destructor
 * undoes it on whatever still exists.
 */
#include "editor/widgets/SliderLAF.h"

#include "editor/widgets/EmbeddedImages.h"

namespace LAFs
{
SliderLAF::SliderLAF (int index, int newMode) : mode (newMode), imageIndex (index)
{
    loadImages (imageIndex);
}

SliderLAF::~SliderLAF()
{
    for (int id : { fadeInTimer, fadeOutTimer, holdTimer })
        stopTimer (id);

    // A safe pointer reads null once its component is deleted, so labels and sliders that died
    // before the look are skipped.
    for (auto& label : listenedLabels)
        if (auto* l = label.getComponent())
            l->removeListener (this);

    for (auto& attached : attachedSliders)
    {
        if (auto* s = attached.getComponent())
        {
            s->removeListener (this);
            s->removeMouseListener (this);
            s->removeKeyListener (this);
            // The callback captures this look, so it must not stay on a slider that outlives the
            // look.
            if (installedDragStart)
                s->onDragStart = nullptr;
            // A slider that has since been given another look keeps it.
            if (&s->getLookAndFeel() == this)
                s->setLookAndFeel (nullptr);
        }
    }
}

// A set without a frame count or zero picture leaves the earlier ones in place.
void SliderLAF::loadImages (int index)
{
    const auto set = imageSetFor (index);
    if (set.frameCount > 0)
        frameCount = set.frameCount;

    // Rebuilt on every load: a reload (colour-blind switch) replaces the pictures instead of adding to them.
    frames = set.strip != nullptr ? FilmStrip (set.strip, frameCount) : FilmStrip();
    if (set.zeroImage != nullptr)
        zeroImage = EmbeddedImages::load (set.zeroImage);

    auto setLamp = [this] (int lamp, const juce::Image& picture)
    {
        lampImages[(size_t) lamp] = { EmbeddedImages::topHalf (picture), EmbeddedImages::bottomHalf (picture) };
    };

    if (set.lamps[0] != nullptr)
    {
        // Set 18 stacks its two lamps and stores the second as lampC; the other pairs use lampB.
        // drawLamps makes the same choice, so the two must change together.
        const bool sideBySide = index != 18;
        setLamp (lampA, EmbeddedImages::load (set.lamps[0]));
        setLamp (sideBySide ? lampB : lampC, EmbeddedImages::load (set.lamps[1]));
    }

    if (set.ledPair != nullptr)
    {
        const auto pair = EmbeddedImages::load (colourBlindVariant != 0 ? set.ledPairColourBlind : set.ledPair);
        // One picture pair serves all three lamps.
        for (int lamp : { lampA, lampC, lampE })
            setLamp (lamp, pair);
        lampOffImage = EmbeddedImages::load (set.ledUnlit);
    }
}

void SliderLAF::setImageGeometry (float width, float height, float newDrawWidth, float newDrawHeight,
                                  float newCentreX, float newCentreY)
{
    imageWidth = width;
    imageHeight = height;
    if (newDrawWidth > 0.0f)
        drawWidth = newDrawWidth;
    if (newDrawHeight > 0.0f)
        drawHeight = newDrawHeight;
    if (newCentreX > 0.0f)
        centreX = newCentreX;
    if (newCentreY > 0.0f)
        centreY = newCentreY;
    geometryChanged = true;
}

void SliderLAF::setInactive (bool isInactive)
{
    inactive = isInactive ? 1 : 0;
    if (isAttached())
        slider->repaint();
}

void SliderLAF::setSlider (juce::Slider* newSlider)
{
    slider = newSlider;
}

// Image index 0 counts as unattached even with a slider set, so setInactive then asks for no
// repaint.
bool SliderLAF::isAttached() const
{
    return slider != nullptr && imageIndex != 0;
}

bool SliderLAF::hasValueLabel() const
{
    return valueLabel != nullptr && showValueLabel;
}

void SliderLAF::disableValueLabel()
{
    showValueLabel = false;
}

bool SliderLAF::isLampSet() const
{
    return imageIndex == 14 || imageIndex == 18 || imageIndex == 19 || imageIndex == 20;
}

bool SliderLAF::stepsOnClick() const
{
    return mode == 2 || stepMode != 0;
}

void SliderLAF::attachTo (juce::Slider& s)
{
    getSliderLayout (s);

    slider = &s;
    s.addListener (this);
    s.addMouseListener (this, true);
    s.addKeyListener (this);
    // Attaching repeats after each setImageGeometry, so a slider already listed is not added
    // twice.
    bool known = false;
    for (auto& attached : attachedSliders)
        known = known || attached.getComponent() == &s;
    if (! known)
        attachedSliders.add (&s);

    if (mode == 1 || mode == 2 || stepMode != 0)
    {
        // The first press disables the slider, so that JUCE's own dragging, wheel and double-click leave it
        // alone: these sliders change by clicks only.
        s.onDragStart = [this]
        {
            if (isAttached())
                slider->setEnabled (false);
        };
        installedDragStart = true;
        if (hasValueLabel())
            valueLabel->setVisible (false);
    }
    else
    {
        // The height is cut to whole pixels: an imageHeight of 90 gives 0.9, hence 0.
        s.setTextBoxStyle (showValueLabel ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, false,
                           (int) imageWidth, (int) (imageHeight * 0.01f));
    }

    if (hasValueLabel())
    {
        if (mode == 3)
        {
            valueLabel->setVisible (false);
            s.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
        }
        else
        {
            // Transparent rather than hidden, ready for the fade.
            valueLabel->setAlpha (0.0f);
        }
    }
}
} // namespace LAFs
