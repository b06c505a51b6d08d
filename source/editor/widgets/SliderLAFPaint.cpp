/*
 * Paints the slider from its value or its proportional position, after attaching the look if the
 * geometry has changed. The draw area is worked out anew at each paint, before any frame or zero
 * picture is stretched into it. Lamp selectors bypass that area and divide the image size into
 * halves or thirds instead.
 */
#include "editor/widgets/SliderLAF.h"

#include <cmath>

namespace LAFs
{
void SliderLAF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                  juce::Slider& s)
{
    if (geometryChanged)
    {
        attachTo (s);
        geometryChanged = false;
    }

    g.setFont (font);
    updateDrawArea();

    const auto value = s.getValue();
    // Tested first, so a non-zero stepMode overrides modes 1 and 3; the value itself is then the
    // frame number.
    if (stepsOnClick())
    {
        drawFrame (g, (int) value);
    }
    else if (mode == 3)
    {
        // With 135 frames, position 0.25 gives 33.5, so frame 34; inverted, 0.75 gives 100.5, so
        // frame 101. With the value label disabled or absent no bar is drawn.
        if (hasValueLabel())
            drawFrame (g, (int) std::round ((inverted ? 1.0f - sliderPos : sliderPos) * (float) (frameCount - 1)));
    }
    else if (mode == 1 && isLampSet())
    {
        drawLamps (g, (int) value);
    }
    else
    {
        currentFrame = (int) std::round ((float) (frameCount - 1) * sliderPos);
        drawFrame (g, useFixedFrame ? fixedFrame : currentFrame);
    }

    // Rounding to four decimals lets tiny remainders count as zero: 0.00004 does, 0.00006 does
    // not. The zero picture goes on top of the frame.
    if (std::round (value * 10000.0) / 10000.0 == 0.0 && zeroImage.isValid())
        g.drawImage (zeroImage, drawArea, juce::RectanglePlacement::stretchToFit);
}

// A missing centre is derived once and stored, so later paints reuse it. With imageWidth 90 and
// drawWidth 60, centreX becomes 30 / 90 and the left edge 0. With drawHeight 90 and a frame 60
// high, centreY becomes 45 / 60 and the top edge 15, which centres the frame in drawHeight.
void SliderLAF::updateDrawArea()
{
    const auto aspect = frames.isValid() && frames.getFrameWidth() > 0
                            ? (float) frames.getFrameHeight() / (float) frames.getFrameWidth()
                            : 0.0f;

    if (centreX > 0.0f || centreY > 0.0f || drawWidth > 0.0f || drawHeight > 0.0f)
    {
        const auto w = drawWidth;
        const auto fh = aspect * w;
        if (centreX == 0.0f)
            centreX = (w * 0.5f) / imageWidth;
        if (centreY == 0.0f && fh > 0.0f)
            centreY = (drawHeight * 0.5f) / fh;
        drawArea = { centreX * imageWidth - w * 0.5f, centreY * fh - fh * 0.5f, w, fh };
    }
    else
    {
        drawArea = { 0.0f, 0.0f, imageWidth, imageWidth * aspect };
    }
}

void SliderLAF::drawFrame (juce::Graphics& g, int frameIndex)
{
    // A value outside the strip draws nothing.
    if (frameIndex < 0 || frameIndex >= frames.size())
        return;
    const auto frame = frames[frameIndex];
    if (frame.isValid())
        g.drawImage (frame, drawArea, juce::RectanglePlacement::stretchToFit);
}

void SliderLAF::drawLamps (juce::Graphics& g, int position)
{
    const auto w = imageWidth;
    const auto h = imageHeight;

    auto draw = [&g] (const juce::Image& picture, juce::Rectangle<float> area)
    {
        if (picture.isValid())
            g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit);
    };
    auto dark = [this] (int lamp) { return lampImages[(size_t) lamp][0]; };
    auto lit = [this] (int lamp) { return lampImages[(size_t) lamp][1]; };

    // Three lamps stacked in thirds: a height of 90 puts them at 0, 30 and 60. While inactive the
    // unlit picture is drawn whatever the position.
    if (imageIndex == 14)
    {
        lampArea1 = { 0.0f, 0.0f, w, h / 3.0f };
        lampArea2V = { 0.0f, h / 3.0f, w, h / 3.0f };
        lampArea3 = { 0.0f, 2.0f * h / 3.0f, w, h / 3.0f };

        const juce::Rectangle<float> areas[] = { lampArea1, lampArea2V, lampArea3 };
        const int lamps[] = { lampA, lampC, lampE };

        if (inactive != 0)
        {
            for (const auto& area : areas)
                draw (lampOffImage, area);
        }
        else if (position >= 0 && position <= 2)
        {
            for (int i = 0; i < 3; ++i)
                draw (dark (lamps[i]), areas[i]);
            draw (lit (lamps[position]), areas[position]);
        }
        return;
    }

    const bool stacked = imageIndex == 18;
    lampArea1 = stacked ? juce::Rectangle<float> (0.0f, 0.0f, w, h / 2.0f)
                        : juce::Rectangle<float> (0.0f, 0.0f, w / 2.0f, h);
    const auto secondArea = stacked ? juce::Rectangle<float> (0.0f, h / 2.0f, w, h / 2.0f)
                                    : juce::Rectangle<float> (w / 2.0f, 0.0f, w / 2.0f, h);
    (stacked ? lampArea2V : lampArea2H) = secondArea;
    const int secondLamp = stacked ? lampC : lampB;

    // The areas above are already stored by now, so they follow the current size even when the
    // position draws no lamp.
    if (position != 0 && position != 1)
        return;

    draw (dark (lampA), lampArea1);
    draw (dark (secondLamp), secondArea);
    // The lit picture covers the dark one of the chosen lamp; while inactive both stay dark.
    if (inactive == 0)
        draw (lit (position == 0 ? lampA : secondLamp), position == 0 ? lampArea1 : secondArea);
}
} // namespace LAFs
