#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the editor's popup menus: the default sans-serif face at menuFontHeight (set by the editor from its
    pixel height before each menu is shown), items 2 x ceil (1.35 x font height) high and wide enough for their
    text at that font: 60 pixels wider than the text, or more where the item's margins, tick column and
    sub-menu arrow (which grow with the font) need more. */
class PopupMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupMenuLookAndFeel() = default;

    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    float menuFontHeight = 18.0f;

private:
    /** What an item of this height takes beside its text when LookAndFeel_V4 draws it: its one-pixel and
        five-pixel side margins, the tick column (as wide as the largest font that fits the item), the
        sub-menu arrow and the gap before it. */
    int getItemRoomBesideText (int itemHeight);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupMenuLookAndFeel)
};
