#include "editor/widgets/PrescaledImage.h"

#include <cmath>

void PrescaledImage::setSource (const juce::Image& picture)
{
    source = picture;
    scaled = {};
}

void PrescaledImage::draw (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (! source.isValid() || area.isEmpty())
        return;

    // Whole units land on whole pixels only at a whole display scale; at any other scale the picture's
    // resampling depends on where the area lies, so it is drawn directly.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale != std::floor (scale) || scale < 1.0f)
    {
        scaled = {};
        g.drawImage (source, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }

    const auto size = juce::Point<int> (area.getWidth(), area.getHeight());
    if (! scaled.isValid() || size != scaledSize || scale != scaledFor)
    {
        scaled = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) size.x * scale),
                              (int) std::ceil ((float) size.y * scale), true, juce::SoftwareImageType());
        juce::Graphics sg (scaled);
        sg.addTransform (juce::AffineTransform::scale (scale));
        sg.drawImage (source, juce::Rectangle<float> ((float) size.x, (float) size.y),
                      juce::RectanglePlacement::stretchToFit);
        scaledSize = size;
        scaledFor = scale;
    }

    if (scale == 1.0f)
        g.drawImageAt (scaled, area.getX(), area.getY());
    else
        g.drawImageTransformed (scaled, juce::AffineTransform::scale (1.0f / scale)
                                            .translated ((float) area.getX(), (float) area.getY()));
}
