/*
 * Builds a two-item menu; nonzero ids keep a choice distinct from dismissal.
 */
#include "editor/widgets/ThemeMenu.h"

juce::PopupMenu buildThemeMenu (int darkId, int printId)
{
    juce::PopupMenu menu;
    menu.addItem (darkId, "Dark");
    menu.addItem (printId, "Print");
    return menu;
}
