/*
 * Turns an image-set index into an off and an on picture and paints a toggle button with one of
 * them. loadImages() fills the frames that the other methods pick from, and setImageGeometry()
 * arms the next paint to register this object as listener on the button being drawn. From then on
 * mouse releases start timers, whose ticks reset the button or swap the on picture and ask for a
 * repaint.
 */
#include "editor/widgets/ButtonLAF.h"

#include "editor/widgets/DesktopQueries.h"
#include "editor/widgets/EmbeddedImages.h"

#include <cmath>

namespace LAFs
{
ButtonLAF::ButtonLAF (int index, int, bool restartOnRelease) : imageIndex (index), restartOnMouseUp (restartOnRelease)
{
    loadImages (imageIndex);
}

ButtonLAF::~ButtonLAF()
{
    stopTimer (momentaryTimer);
    stopTimer (blinkTimer);

    for (auto& attached : attachedButtons)
    {
        // The safe pointer is null for a button that died first. The look is cleared only if the
        // button still uses this one, so a replacement look stays in place.
        if (auto* b = attached.getComponent())
        {
            b->removeMouseListener (this);
            b->removeListener (this);
            if (&b->getLookAndFeel() == this)
                b->setLookAndFeel (nullptr);
        }
    }
}

void ButtonLAF::loadImages (int index)
{
    // A set without a strip leaves the strip and frame count as they were, and the frames are cut
    // again from that strip.
    const auto set = imageSetFor (index);
    if (set.strip != nullptr)
    {
        const auto* stripName = (colourBlindVariant != 0 && set.colourBlindStrip != nullptr) ? set.colourBlindStrip
                                                                                            : set.strip;
        strip = EmbeddedImages::load (stripName);
        if (set.overlay != nullptr)
            overlayImage = EmbeddedImages::load (set.overlay);
        if (set.spare != nullptr)
            spareImage = EmbeddedImages::load (set.spare);
        if (set.frameCount > 0)
            frameCount = set.frameCount;
    }

    // Rebuilt on every load: a reload (colour-blind switch) replaces the frames instead of adding to them.
    frames = EmbeddedImages::cutStrip (strip, frameCount);
    // Array indexing yields a null image when the frame does not exist, and painting skips null
    // pictures. Both assignments also undo an earlier setInactive() or selectFramePair().
    offImage = frames[0];
    onImage = frames[1];

    repaintAttachedButton();
}

void ButtonLAF::selectFramePair (bool secondPair)
{
    if (imageIndex != copyButtonSet)
        return;

    strip = EmbeddedImages::load (imageSetFor (copyButtonSet).strip);
    frames = EmbeddedImages::cutStrip (strip, frameCount);
    // Frames 2 and 3 exist only if loadImages() set a frame count of at least four; otherwise
    // these pictures are null.
    offImage = frames[secondPair ? 2 : 0];
    onImage = frames[secondPair ? 3 : 1];
}

void ButtonLAF::setImageGeometry (float width, float height, float newDrawWidth, float newDrawHeight,
                                  float newCentreX, float newCentreY)
{
    imageWidth = width;
    imageHeight = height;
    centreX = newCentreX > 0.0f ? newCentreX : width * 0.5f;
    centreY = newCentreY > 0.0f ? newCentreY : height * 0.5f;
    // The width alone decides: without a positive draw width the given draw height is ignored too.
    // A 90 x 90 reference with zeros elsewhere draws at full size around (45, 45).
    if (newDrawWidth > 0.0f)
    {
        drawWidth = newDrawWidth;
        drawHeight = newDrawHeight;
    }
    else
    {
        drawWidth = width;
        drawHeight = height;
    }
    geometryChanged = true;
}

void ButtonLAF::setInactive (bool inactive)
{
    offImage = frames[0];
    onImage = inactive ? frames[0] : frames[1];
    repaintAttachedButton();
}

void ButtonLAF::setLinkedValue (juce::Slider& slider)
{
    // Knob values come from float parameters: 0.01 arrives as 0.0099999998. Rounded to a millionth first, it
    // truncates to 0.01 as shown, not to 0.
    const auto value = std::round (slider.getValue() * 1.0e6) / 1.0e6;
    // The cast drops everything below a hundredth, so 0.004 gives exactly 0 and allows the
    // overlay, while 0.25 stays 0.25 and blocks it. The exact comparison in drawToggleButton()
    // relies on this.
    overlayBlock = (float) (int) (value * 100.0) / 100.0f;
    repaintAttachedButton();
}

void ButtonLAF::setShowWhilePressed()
{
    showWhilePressed = 1;
}

void ButtonLAF::setButton (juce::Button* newButton)
{
    // Registers no listeners and adds nothing to attachedButtons; that happens in attachTo()
    // during a paint.
    button = newButton;
}

bool ButtonLAF::isAttached() const
{
    // Image set 0 counts as unattached even with a button, so repaintAttachedButton() does nothing
    // for it.
    return button != nullptr && imageIndex != 0;
}

void ButtonLAF::attachTo (juce::Button& b)
{
    button = &b;
    // JUCE ignores a listener that is already registered, so attaching again after a geometry
    // change does not double the callbacks. The loop below likewise keeps one entry per button.
    b.addMouseListener (this, true);
    b.addListener (this);

    for (auto& attached : attachedButtons)
        if (attached.getComponent() == &b)
            return;
    attachedButtons.add (&b);
}

void ButtonLAF::repaintAttachedButton()
{
    if (isAttached())
        button->repaint();
}

void ButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    if (geometryChanged)
    {
        attachTo (b);
        geometryChanged = false;
    }

    if (imageIndex == textButtonSet)
    {
        drawTextButton (g, b);
        return;
    }

    // With centre (45, 45) and a drawn size of 60 x 60 the picture starts at (15, 15).
    drawArea = { centreX - drawWidth * 0.5f, centreY - drawHeight * 0.5f, drawWidth, drawHeight };

    const bool showsOn = showWhilePressed != 0 ? DesktopQueries::isMouseButtonDown (b) : b.getToggleState();
    const auto& picture = showsOn ? onImage : offImage;
    g.setOpacity (1.0f);
    if (picture.isValid())
        g.drawImage (picture, drawArea, juce::RectanglePlacement::stretchToFit);

    // The overlay follows the toggle state even when the picture follows the mouse, and needs a
    // linked value that truncated to zero.
    if (overlayBlock == 0.0f && b.getToggleState() && overlaySuppressed == 0 && overlayImage.isValid())
        g.drawImage (overlayImage, drawArea, juce::RectanglePlacement::stretchToFit);
}

void ButtonLAF::drawTextButton (juce::Graphics& g, juce::ToggleButton& b)
{
    // Text and background scale with the reference size from setImageGeometry(), whereas the
    // border follows the button's real bounds.
    g.setFont (juce::Font (imageHeight * 0.8f, juce::Font::plain));

    g.setColour (juce::Colour (0xe6d3d3d3));
    g.fillRoundedRectangle (0.0f, 0.0f, imageWidth, imageHeight, imageHeight * 0.3f);

    g.setColour (juce::Colour (b.isEnabled() ? 0xff000000 : 0x66000000));
    g.drawFittedText (b.getButtonText(),
                      { (int) (imageWidth * 0.025f), 0, (int) (imageWidth * 0.95f), (int) imageHeight },
                      juce::Justification::centred, 1, 0.0f);

    g.setColour (juce::Colours::black);
    g.drawRect (b.getLocalBounds().toFloat(), 1.0f);
}

void ButtonLAF::mouseUp (const juce::MouseEvent&)
{
    // Another release before the delay has passed starts the wait afresh.
    if (restartOnMouseUp)
        startTimer (momentaryTimer, restartDelayMs);

    if (blinkOnRelease)
    {
        // Starting in the true phase makes the first tick show the off frame, a visible change
        // from the usual on picture.
        blinkPhase = true;
        startTimer (blinkTimer, 500);
    }
}

void ButtonLAF::timerCallback (int timerID)
{
    if (timerID == momentaryTimer)
    {
        if (button != nullptr)
            button->setToggleState (false, juce::dontSendNotification); // neither a click nor a state message
        // MultiTimer repeats until stopped, so this makes the reset happen once per release.
        stopTimer (momentaryTimer);
    }
    else if (timerID == blinkTimer)
    {
        // With 500 ms ticks the on picture alternates between frames 0 and 1, a full cycle each
        // second. offImage is untouched, so the blinking shows only while the button is drawn as
        // on.
        if (blinkPhase)
            onImage = frames.size() > 0 ? frames[0] : juce::Image();
        else
            onImage = frames.size() > 1 ? frames[1] : juce::Image();
        blinkPhase = ! blinkPhase;
        repaintAttachedButton();
    }
}
} // namespace LAFs
