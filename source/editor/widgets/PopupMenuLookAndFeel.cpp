/*
 * Sizes popup menu items from one font, adding to the measured text width the room that the item's
 * height and that font call for.
 */
#include "editor/widgets/PopupMenuLookAndFeel.h"

#include "editor/widgets/TextWidth.h"

#include <cmath>

juce::Font PopupMenuLookAndFeel::getPopupMenuFont()
{
    return juce::Font (menuFontHeight, juce::Font::plain);
}

int PopupMenuLookAndFeel::getItemRoomBesideText (int itemHeight)
{
    const int margins = 2 * 1 + 2 * 5;
    // Grows with the item height: 46 gives 44 / 1.3, rounded to 34.
    const int tickColumn = juce::roundToInt ((float) (itemHeight - 2) / 1.3f);
    const int arrow = (int) (0.6f * getPopupMenuFont().getAscent());
    const int gapBeforeArrow = 3;
    return margins + tickColumn + arrow + gapBeforeArrow;
}

void PopupMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                      int standardMenuItemHeight, int& idealWidth,
                                                      int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 8;
        return;
    }

    const auto font = getPopupMenuFont();
    // Rounds up before doubling: a font height of 17 gives 2 * 23 = 46, unless the standard height
    // is larger.
    idealHeight = juce::jmax (2 * (int) std::ceil (1.35 * (double) font.getHeight()), standardMenuItemHeight);

    // Measured at the font the item is drawn with, so the text fits at every window size.
    juce::AttributedString attributed;
    attributed.append (text, font);
    // Must follow the height calculation, because the tick column depends on the final
    // idealHeight; short items still get 60.
    const int room = juce::jmax (60, getItemRoomBesideText (idealHeight));
    idealWidth = (int) std::ceil (getTextWidth (attributed).getWidth() + (float) room);
}
