/*
 * Replaces the global desktop query hooks with lambdas that read this object's fields at call
 * time, so a test can change an answer after construction.
 */
#include "support/editor/ScopedDesktopQueries.h"

#include "editor/widgets/DesktopQueries.h"

namespace EditorTest
{
ScopedDesktopQueries::ScopedDesktopQueries()
{
    DesktopQueries::displayUserArea = [this] (juce::Rectangle<int>) { return displayArea; };
    DesktopQueries::currentModifiers = [this] { return modifiers; };
    DesktopQueries::realtimeModifiers = [this] { return realtimeModifiers; };
    DesktopQueries::windowHasFocus = [this] (const juce::Component&) { return focused; };
    DesktopQueries::isMouseOverOrDragging = [this] (const juce::Component& c) { return hovered.count (&c) > 0; };
    DesktopQueries::isMouseButtonDown = [this] (const juce::Component& c) { return pressed.count (&c) > 0; };
}

ScopedDesktopQueries::~ScopedDesktopQueries()
{
    // The hooks hold this object's address, so they must be replaced before it goes.
    DesktopQueries::restoreDefaults();
}
} // namespace EditorTest
