#pragma once

#include <juce_graphics/juce_graphics.h>

/** A picture drawn stretched into a rectangle, resampled once for each size and display scale and then only
    copied: a large background repainted many times a second (under a moving part) costs a copy instead of a
    resampling of the whole picture each time. It looks like the picture drawn with
    juce::RectanglePlacement::stretchToFit (along the right and bottom edge within two levels of 255). At a
    display scale that is not a whole number the picture is drawn directly each time.
*/
class PrescaledImage
{
public:
    void setSource (const juce::Image& picture);
    const juce::Image& getSource() const noexcept { return source; }

    /** Draws the picture stretched into area (whole units of the graphics context). Nothing when there is no
        picture or the area is empty. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area);

private:
    juce::Image source;
    juce::Image scaled;
    juce::Point<int> scaledSize;
    float scaledFor = 0.0f;
};
