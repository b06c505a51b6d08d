#pragma once

#include "editor/widgets/ButtonLAF.h"

#include <functional>

/** The preset browser's question and notice panel: a message of up to two lines over a check mark (confirm)
    and, unless in single-button mode, a cross (cancel) left of it.

    The owner's onConfirm runs on a click on the check mark (without it the panel simply stays); onCancel runs
    on a click on the cross (without it the panel hides itself). The message and the mode keep their values
    between showings. Created hidden.
*/
class WarningInlinePanel : public juce::Component
{
public:
    WarningInlinePanel();
    ~WarningInlinePanel() override;

    /** Shows the panel with the text. */
    void showMessage (const juce::String& text);

    /** Single-button mode shows only the check mark, centred; otherwise the cross stands left of it. */
    void setSingleButton (bool shouldShowOnlyConfirm);

    void paint (juce::Graphics& g) override;
    void resized() override;

    LAFs::ButtonLAF okButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    LAFs::ButtonLAF cancelButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton okButton;
    juce::ToggleButton cancelButton;
    std::function<void()> onConfirm;
    std::function<void()> onCancel;
    juce::String message;
    bool singleButton = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarningInlinePanel)
};
