/*
 * Makes an embedded font the default look-and-feel's sans-serif face while the object lives; a
 * missing resource changes nothing, and destruction sets the face to null.
 */
#include "support/editor/EmbeddedTypeface.h"

#include "BinaryData.h"

namespace EditorTest
{
ScopedEmbeddedTypeface::ScopedEmbeddedTypeface()
{
    int size = 0;
    if (const auto* face = BinaryData::getNamedResource ("DejaVuSansCondensed_ttf", size))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (
            juce::Typeface::createSystemTypefaceFor (face, (size_t) size));
}

ScopedEmbeddedTypeface::~ScopedEmbeddedTypeface()
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (nullptr);
}
} // namespace EditorTest
