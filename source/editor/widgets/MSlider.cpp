/*
 * Decides which points of the slider react to the mouse, according to hitMode; the drawing is left
 * to juce::Slider.
 */
#include "editor/widgets/MSlider.h"

#include <algorithm>

MSlider::MSlider (const juce::String& name)
{
    setName (name);
}

bool MSlider::hitTest (int x, int y)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto fx = (float) x;
    const auto fy = (float) y;

    if (hitMode == 1)
    {
        const auto left = (float) w * hitRect.getX();
        const auto top = (float) h * hitRect.getY();
        const auto right = left + (float) w * hitRect.getWidth();
        const auto bottom = top + (float) h * hitRect.getHeight();
        // The right and bottom edges are excluded, so two areas that touch never share a pixel.
        return fx >= left && fy >= top && fx < right && fy < bottom;
    }

    if (hitMode == 2)
    {
        // Stored before the knob is tested, so the band is up to date even when the knob takes the
        // hit.
        lastLabelBounds = { (float) w * labelArea.getX(), (float) h * labelArea.getY(),
                            (float) w * labelArea.getWidth(), (float) h * labelArea.getHeight() };

        // At 100 x 60 with all knob fractions at 1, the circle has its centre at (50, 30) and a
        // radius of 30.
        const double dy = (double) y - (double) h * 0.5 * (double) knobCentreY;
        const double dx = (double) x - (double) w * 0.5 * (double) knobCentreX;
        const double r = (double) std::min (w / 2, h / 2) * (double) knobRadius;
        if (r * r >= dx * dx + dy * dy)
            return true;

        return fx >= lastLabelBounds.getX() && fy >= lastLabelBounds.getY() && fx < lastLabelBounds.getRight()
               && fy < lastLabelBounds.getBottom();
    }

    // Mode 0 and every value other than 1 and 2 take the whole bounds.
    return true;
}

void MSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
}
