#pragma once

// What the preset browser's drop tests share: the Shift key held during a drop, the drag description of
// preset files, and the trash pointed at a folder of the test.

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetTrash.h"

namespace EditorTest
{
/** Sets the Shift key as currentModifiers for its lifetime (a drop with it held copies). */
struct ShiftHeld
{
    ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier; }
    ~ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

/** The description the file list gives a drag of these preset files. */
inline juce::var filesDescription (const juce::Array<juce::File>& files)
{
    juce::Array<juce::var> paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());
    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", "files");
    object->setProperty ("paths", paths);
    return juce::var (object);
}

/** Points the trash at a folder for its lifetime. */
struct ScopedTrash
{
    explicit ScopedTrash (const juce::File& folder) : previous (PresetTrash::getLocation())
    {
        PresetTrash::setLocationOverride (folder);
    }
    ~ScopedTrash() { PresetTrash::setLocationOverride (previous); }

    ScopedTrash (const ScopedTrash&) = delete;
    ScopedTrash& operator= (const ScopedTrash&) = delete;

    juce::File previous;
};
} // namespace EditorTest
