#pragma once

#include "editor/widgets/ButtonLAF.h"

#include <functional>

/** The preset browser's one-line name entry, shown over the browser for saving under a new name and for
    renaming: a name field with a cross (cancel) and a check mark (save) below it.

    It knows nothing about presets: the owner's onSave receives the field's whole text (untrimmed, possibly
    empty) on Return or a click on the check mark, and onCancel runs on Escape or a click on the cross. The
    panel never hides itself after a callback; without onCancel a cancel hides it. Created hidden.
*/
class SaveAsInlinePanel : public juce::Component,
                          public juce::TextEditor::Listener
{
public:
    SaveAsInlinePanel();
    ~SaveAsInlinePanel() override;

    /** Puts the text into the field (without a change message), selects all of it, shows the panel and gives
        the field the keyboard focus, so that typing replaces the text. */
    void show (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor nameEditor;
    LAFs::ButtonLAF saveButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    LAFs::ButtonLAF cancelButtonLAF { LAFs::ButtonLAF::textButtonSet, 0, false };
    juce::ToggleButton saveButton;
    juce::ToggleButton cancelButton;
    std::function<void (juce::String)> onSave;
    std::function<void()> onCancel;

private:
    void save();
    void cancel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveAsInlinePanel)
};
