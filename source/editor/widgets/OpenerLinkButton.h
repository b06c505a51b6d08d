#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A hyperlink button whose address is opened through the desktop's opener (see DesktopOpener), never through
    a shell command line. */
class OpenerLinkButton : public juce::HyperlinkButton
{
public:
    OpenerLinkButton() = default;
    OpenerLinkButton (const juce::String& linkText, const juce::URL& address) : juce::HyperlinkButton (linkText, address) {}

    // Button's clicked (modifiers) overload stays as it is: it calls this one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    void clicked() override;
#pragma GCC diagnostic pop

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenerLinkButton)
};
