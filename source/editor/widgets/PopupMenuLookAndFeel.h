#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Look of the editor's popup menus: the default sans-serif face at menuFontHeight (set by the editor from its
    pixel height before each menu is shown), items 2 x ceil (1.35 x font height) high and 60 pixels wider than
    their text. */
class PopupMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupMenuLookAndFeel() = default;

    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    float menuFontHeight = 18.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupMenuLookAndFeel)
};
