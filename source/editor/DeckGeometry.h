#pragma once

#include <juce_graphics/juce_graphics.h>

/** The tape-deck page and its animation are designed at 784 x 330 with pictures at twice that size, so their
    rectangles are given in picture pixels. */
namespace DeckGeometry
{
constexpr int designWidth = 784;
constexpr int designHeight = 330;

/** A rectangle in picture pixels on a page of the given pixel size: width x x and height x y are formed as
    integers, then halved and divided by the design size in single precision (fractions are kept). */
inline juce::Rectangle<float> toPage (juce::Rectangle<int> picture, int width, int height) noexcept
{
    const auto sx = [width] (int v) { return (float) (width * v) * 0.5f / (float) designWidth; };
    const auto sy = [height] (int v) { return (float) (height * v) * 0.5f / (float) designHeight; };
    return { sx (picture.getX()), sy (picture.getY()), sx (picture.getWidth()), sy (picture.getHeight()) };
}
} // namespace DeckGeometry
