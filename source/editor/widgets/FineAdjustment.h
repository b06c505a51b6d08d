#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Prepares the drag that a press starts: with the left button held, Ctrl swaps the slider into velocity mode
    (sensitivity 0.01, threshold 0, offset 0.1); with the right button held, the right button itself does.
    So Ctrl-drag, or a drag with the right button, adjusts finely. */
void prepareFineAdjustment (juce::Slider& slider, juce::ModifierKeys held);
