#include "editor/TapeFXAnimation.h"

#include "editor/DeckGeometry.h"
#include "editor/widgets/PrescaledImages.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
constexpr int leftReelMs = 25;
constexpr int rightReelMs = 17;
constexpr int transportMs = 10;
constexpr int fadeMs = 40;

constexpr float acceleration = 0.042000003f;
constexpr float decelerationAt15Ips = 0.084f;
constexpr float decelerationAt30Ips = 0.056f;
constexpr double stopSpeed = 0.55;
constexpr float fadeStep = 0.2f;

/** Below half a step of an 8-bit alpha a picture leaves no trace, so it is not drawn at all. */
bool isVisibleLevel (float level) noexcept
{
    return level >= 0.5f / 255.0f;
}

/** The frame at a fractional position (truncated) of a strip; nothing outside the strip. Every picture is
    repainted many times a second while the reels turn, so each is drawn resampled once (see PrescaledImages). */
void drawFrame (juce::Graphics& g, const FilmStrip& frames, float position, juce::Rectangle<float> area)
{
    PrescaledImages::draw (g, frames, (int) position, area);
}
} // namespace

TapeFXAnimation::TapeFXAnimation (PluginProcessor& p) : processor (p)
{
    // The timers start when the component comes on screen; the first tick runs now.
    transportTick();

    lastSpeedSetting = (int) processor.params.ipsSw.load();
    syncLevelsWithSwitches();
}

TapeFXAnimation::~TapeFXAnimation()
{
    for (int id : { leftReelTimer, rightReelTimer, transportTimer, fadeTimer })
        stopTimer (id);
}

void TapeFXAnimation::syncLevelsWithSwitches()
{
    // Shows the current switches at once, without a fade.
    const auto tapeMode = (int) processor.params.tapeSw.load();
    const auto formula = (int) processor.params.formulaSw.load();
    emptyDeckLevel = tapeMode == 1 ? fullLevel : 0.0f;
    formulaLevel[0] = formula == 0 ? fullLevel : 0.0f;
    formulaLevel[1] = formula == 1 ? fullLevel : 0.0f;
}

void TapeFXAnimation::showingChanged (bool isShowing)
{
    if (! isShowing)
    {
        for (int id : { leftReelTimer, rightReelTimer, transportTimer, fadeTimer })
            stopTimer (id);
        return;
    }

    // Coming back on screen shows the switches as they are now, like a newly opened editor.
    syncLevelsWithSwitches();
    startTimer (transportTimer, transportMs);
    startTimer (fadeTimer, fadeMs);
    setReelsTurning (reelsTurning);
}

void TapeFXAnimation::setReelsTurning (bool shouldTurn)
{
    reelsTurning = shouldTurn;
    if (reelsTurning && showingWatcher.isShowing())
    {
        startTimer (leftReelTimer, leftReelMs);
        startTimer (rightReelTimer, rightReelMs);
    }
    else
    {
        stopTimer (leftReelTimer);
        stopTimer (rightReelTimer);
    }
}

void TapeFXAnimation::timerCallback (int timerID)
{
    switch (timerID)
    {
        case leftReelTimer: advanceLeftReel(); break;
        case rightReelTimer: advanceRightReel(); break;
        case transportTimer: transportTick(); break;
        case fadeTimer: fadeTick(); break;
        default: break;
    }
}

void TapeFXAnimation::advanceLeftReel()
{
    const auto frameBefore = (int) leftPosition;
    leftPosition = (0.5f + speed) + leftPosition;
    if (leftPosition >= (float) leftFrameCount)
        leftPosition = 0.0f; // the remainder is dropped

    // The capstan turns with the left reel.
    if ((int) leftPosition != frameBefore && reelsVisible())
    {
        requestRepaint (leftReelArea);
        requestRepaint (capstanArea);
    }
}

void TapeFXAnimation::advanceRightReel()
{
    const auto frameBefore = (int) rightPosition;
    rightPosition = (0.5f + speed) + rightPosition;
    if (rightPosition >= (float) rightFrameCount)
        rightPosition = 0.0f;

    if ((int) rightPosition != frameBefore && reelsVisible())
        requestRepaint (rightReelArea);
}

void TapeFXAnimation::transportTick()
{
    const bool bypassed = processor.params.bypass.load() != 0.0f;
    const bool playing = processor.isPlaying.load();
    const auto speedSetting = (int) processor.params.ipsSw.load();

    if (bypassed != lastBypassed || playing != lastPlaying || speedSetting != lastSpeedSetting)
    {
        targetSpeed = (float) (speedSetting != 0 ? speedFor30Ips : speedFor15Ips);
        if (speedSetting != lastSpeedSetting && playing)
        {
            if (lastSpeedSetting <= speedSetting)
            {
                accelerating = true;
            }
            else
            {
                decelerating = true;
                slowingToNewSpeed = true;
            }
        }
        lastBypassed = bypassed;
        lastPlaying = playing;
        lastSpeedSetting = speedSetting;
    }

    if (playing && ! bypassed)
    {
        if (! reelsTurning)
        {
            accelerating = true;
            setReelsTurning (true);
        }
    }
    else if (reelsTurning)
    {
        decelerating = true;
    }

    if (accelerating)
    {
        speed += acceleration;
        if (speed >= targetSpeed)
            accelerating = false;
    }

    if (decelerating)
    {
        if (slowingToNewSpeed)
        {
            if (1.0f >= speed)
            {
                decelerating = false;
                slowingToNewSpeed = false;
            }
        }
        else if (stopSpeed >= (double) speed)
        {
            decelerating = false;
            setReelsTurning (false); // the reels stay on the frames they reached
        }
        speed -= speedSetting == 0 ? decelerationAt15Ips : decelerationAt30Ips;
    }
}

void TapeFXAnimation::fadeTick()
{
    const auto tapeMode = (int) processor.params.tapeSw.load();
    if (tapeMode == 1)
    {
        if (fullLevel > emptyDeckLevel)
        {
            emptyDeckLevel = std::min (fullLevel, emptyDeckLevel + fadeStep);
            requestRepaint (getLocalBounds().toFloat());
        }
    }
    else if (tapeMode == 0)
    {
        if (emptyDeckLevel > 0.0f)
        {
            emptyDeckLevel = std::max (0.0f, emptyDeckLevel - fadeStep);
            requestRepaint (getLocalBounds().toFloat());
        }
    }

    // The incoming reel set comes up first, underneath and unseen; the outgoing one then fades out over it.
    const auto formula = (int) processor.params.formulaSw.load();
    if (formula != 0 && formula != 1)
        return;

    auto& incoming = formulaLevel[formula];
    auto& outgoing = formulaLevel[1 - formula];
    if (fullLevel > incoming)
    {
        incoming = std::min (fullLevel, incoming + fadeStep);
    }
    else if (outgoing > 0.0f)
    {
        outgoing = std::max (0.0f, outgoing - fadeStep);
        if (reelsVisible())
        {
            requestRepaint (leftReelArea);
            requestRepaint (rightReelArea);
        }
    }
}

bool TapeFXAnimation::reelsVisible() const noexcept
{
    return emptyDeckLevel < fullLevel || ! emptyDeck.isValid();
}

void TapeFXAnimation::requestRepaint (juce::Rectangle<float> area)
{
    // The whole pixels the area touches, so that no anti-aliased edge is left behind.
    const auto pixels = area.getSmallestIntegerContainer();
    if (pixels.isEmpty())
        return;
    repaint (pixels);
    if (repaintObserver)
        repaintObserver (pixels);
}

void TapeFXAnimation::drawReels (juce::Graphics& g, const FilmStrip (&frames)[2], float position,
                                 juce::Rectangle<float> area, int formula) const
{
    if (formula != 0 && formula != 1)
        return;

    // The selected set lies underneath; the other one fades out over it.
    for (const auto set : { formula, 1 - formula })
    {
        if (! isVisibleLevel (formulaLevel[set]))
            continue;
        g.setOpacity (formulaLevel[set]);
        drawFrame (g, frames[set], position, area);
    }
}

void TapeFXAnimation::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto formula = (int) processor.params.formulaSw.load();

    leftReelArea = DeckGeometry::toPage (leftReelPicture, w, h);
    drawReels (g, leftFrames, leftPosition, leftReelArea, formula);

    rightReelArea = DeckGeometry::toPage (rightReelPicture, w, h);
    drawReels (g, rightFrames, rightPosition, rightReelArea, formula);

    g.setOpacity (1.0f);
    headBlockArea = DeckGeometry::toPage (headBlockPicture, w, h);
    PrescaledImages::draw (g, headBlock, 0, headBlockArea);

    capstanArea = DeckGeometry::toPage (capstanPicture, w, h);
    drawFrame (g, capstanFrames, leftPosition, capstanArea);

    if (isVisibleLevel (emptyDeckLevel))
    {
        g.setOpacity (emptyDeckLevel);
        PrescaledImages::draw (g, emptyDeck, 0, getLocalBounds().toFloat());
    }
}
