/*
 * Checks the item sizes that PopupMenuLookAndFeel works out from its menuFontHeight, and the two
 * entries that buildThemeMenu makes. The field is read when a size is asked for, so the tests set
 * it first and use one object for several font heights.
 */
#include <gtest/gtest.h>

#include "editor/widgets/PopupMenuLookAndFeel.h"
#include "editor/widgets/TextWidth.h"
#include "editor/widgets/ThemeMenu.h"
#include "support/editor/EmbeddedTypeface.h"

#include <cmath>

namespace
{
TEST (PopupMenuLookAndFeel, ItemHeightFollowsTheMenuFont)
{
    PopupMenuLookAndFeel look;
    EXPECT_FLOAT_EQ (look.menuFontHeight, 18.0f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 18.0f);

    // menu font height (0.02 x the editor's pixel height) -> item height
    const std::pair<float, int> cases[] = { { 18.0f, 50 }, { 12.6f, 36 }, { 9.14f, 26 }, { 15.74f, 44 } };
    for (const auto& [fontHeight, itemHeight] : cases)
    {
        look.menuFontHeight = fontHeight;
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize ("Set Default Size", false, 0, w, h);
        EXPECT_EQ (h, itemHeight) << fontHeight;

        // A separator keeps its 50 x 8 at each of these font heights.
        look.getIdealPopupMenuItemSize ("Set Default Size", true, 0, w, h);
        EXPECT_EQ (w, 50);
        EXPECT_EQ (h, 8);
    }

    look.menuFontHeight = 9.14f;
    int w = 0, h = 0;
    // The font alone would give 26 here, as in the cases above, so the standard height of 40 wins.
    // The 0 passed there sets no lower limit.
    look.getIdealPopupMenuItemSize ("About", false, 40, w, h);
    EXPECT_EQ (h, 40) << "never lower than the standard item height";
}

TEST (PopupMenuLookAndFeel, ItemWidthIsTheTextAtTheMenuFontPlusItsRoom)
{
    // Stays alive to the end of the test, so the expected and the actual widths are measured under
    // the same conditions.
    EditorTest::ScopedEmbeddedTypeface typeface;
    PopupMenuLookAndFeel look;

    int w = 0, h = 0;
    // Empty text has no width, which leaves just the room of 60.
    look.getIdealPopupMenuItemSize ({}, false, 0, w, h);
    EXPECT_EQ (w, 60);
    EXPECT_TRUE (getTextWidth (juce::AttributedString()).isEmpty());

    juce::AttributedString text;
    // No font is given, so the text is measured in the default one, as are the expected values
    // below.
    text.append ("Audio Dimming Transition");
    const auto bounds = getTextWidth (text);
    EXPECT_NEAR (bounds.getWidth(), juce::Font().getStringWidthFloat ("Audio Dimming Transition"), 1.0f);
    EXPECT_NEAR (bounds.getHeight(), juce::Font().getHeight(), 0.01f);
    EXPECT_FLOAT_EQ (bounds.getX(), 0.0f);

    // The text is measured at the menu's font; up to about 18 the item is 60 wider, above that the margins,
    // the tick column and the sub-menu arrow that grow with the font need more.
    const std::pair<float, int> cases[] = { { 6.0f, 60 }, { 9.14f, 60 }, { 12.6f, 60 }, { 15.74f, 60 }, { 21.6f, 70 } };
    for (const auto& [fontHeight, room] : cases)
    {
        look.menuFontHeight = fontHeight;
        // Measured at the same height the menu uses; the tolerance of 1 leaves space for rounding
        // to whole pixels.
        const auto width = juce::Font (fontHeight).getStringWidthFloat ("Audio Dimming Transition");
        look.getIdealPopupMenuItemSize ("Audio Dimming Transition", false, 0, w, h);
        EXPECT_NEAR ((float) w, width + (float) room, 1.0f) << fontHeight;
    }
}

TEST (ThemeMenu, DarkThenPrint)
{
    // The first id belongs to Dark and the second to Print. The larger one comes first, so entries
    // sorted by id would fail the test.
    const auto menu = buildThemeMenu (12, 5);
    EXPECT_EQ (menu.getNumItems(), 2);

    // The iterator starts before the first entry, so next() has to succeed before getItem() is
    // used.
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Dark");
    EXPECT_EQ (items.getItem().itemID, 12);
    EXPECT_TRUE (items.getItem().isEnabled);
    EXPECT_FALSE (items.getItem().isTicked);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Print");
    EXPECT_EQ (items.getItem().itemID, 5);
    EXPECT_TRUE (items.getItem().isEnabled);
    EXPECT_FALSE (items.getItem().isTicked);
    EXPECT_FALSE (items.next());
}
} // namespace
