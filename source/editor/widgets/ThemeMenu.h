#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The sub-menu of one user-guide language: "Dark" (darkId), then "Print" (printId). */
juce::PopupMenu buildThemeMenu (int darkId, int printId);
