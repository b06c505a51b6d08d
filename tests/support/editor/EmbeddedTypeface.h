#pragma once

// Text in snapshots is drawn with the embedded face that the editor installs as its default sans-serif face,
// so that it looks the same whatever fonts the machine has.

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorTest
{
class ScopedEmbeddedTypeface
{
public:
    ScopedEmbeddedTypeface();
    ~ScopedEmbeddedTypeface();

    ScopedEmbeddedTypeface (const ScopedEmbeddedTypeface&) = delete;
    ScopedEmbeddedTypeface& operator= (const ScopedEmbeddedTypeface&) = delete;
};
} // namespace EditorTest
