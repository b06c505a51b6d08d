#pragma once

#include <juce_graphics/juce_graphics.h>

/** The bounds of the first line of a text laid out without a width limit (the x range of its glyphs, its
    ascent and descent around the origin); an empty rectangle when the text gives no line. */
juce::Rectangle<float> getTextWidth (const juce::AttributedString& text);
