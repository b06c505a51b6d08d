/*
 * Sizes popup menu items from the same font they are drawn with, so a change of menuFontHeight
 * alters both.
 */
#include "editor/widgets/PopupMenuLookAndFeel.h"

#include "editor/widgets/TextWidth.h"

#include <cmath>

juce::Font PopupMenuLookAndFeel::getPopupMenuFont()
{
    return juce::Font (menuFontHeight, juce::Font::plain);
}

void PopupMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                      int standardMenuItemHeight, int& idealWidth,
                                                      int& idealHeight)
{
    if (isSeparator)
    {
        // Separators have a fixed size, whatever the font.
        idealWidth = 50;
        idealHeight = 8;
        return;
    }

    const auto font = getPopupMenuFont();
    // A font height of 18 gives 24.3, rounded up to 25 and doubled to 50.
    idealHeight = 2 * (int) std::ceil (1.35 * (double) font.getHeight());

    juce::AttributedString attributed;
    attributed.append (text);
    idealWidth = (int) std::ceil (getTextWidth (attributed).getWidth() + 60.0f);

    // The standard height acts as a minimum.
    idealHeight = juce::jmax (idealHeight, standardMenuItemHeight);
}
