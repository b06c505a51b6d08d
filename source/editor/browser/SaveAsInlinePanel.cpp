/*
 * Routes keyboard and mouse through the same two paths: Return and the check mark reach save,
 * Escape and the cross reach cancel, and each passes the decision to the owner's callback. All
 * positions follow from the panel's size.
 */
#include "editor/browser/SaveAsInlinePanel.h"

#include "editor/browser/InlinePanelLayout.h"

using namespace InlinePanelLayout;

SaveAsInlinePanel::SaveAsInlinePanel()
{
    nameEditor.setPasswordCharacter (0);
    nameEditor.setSelectAllWhenFocused (true);
    nameEditor.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff808080));
    nameEditor.onReturnKey = [this] { save(); };
    nameEditor.onEscapeKey = [this] { cancel(); };
    addAndMakeVisible (nameEditor);

    setUpButton (*this, saveButton, saveButtonLAF, checkMark, "Save");
    setUpButton (*this, cancelButton, cancelButtonLAF, ballotCross, "Cancel");
    saveButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { cancel(); };

    setVisible (false);
}

SaveAsInlinePanel::~SaveAsInlinePanel() = default;

void SaveAsInlinePanel::show (const juce::String& text)
{
    nameEditor.setText (text, false);
    nameEditor.selectAll();
    // Has to come before the focus calls, since a hidden component cannot take the keyboard focus.
    setVisible (true);
    grabKeyboardFocus();
    nameEditor.grabKeyboardFocus();
}

void SaveAsInlinePanel::save()
{
    if (onSave)
        onSave (nameEditor.getText());
}

// An owner that sets onCancel takes over hiding the panel.
void SaveAsInlinePanel::cancel()
{
    if (onCancel)
        onCancel();
    else
        setVisible (false);
}

void SaveAsInlinePanel::paint (juce::Graphics& g)
{
    fillBackground (g);
    drawOutline (g, *this);
}

void SaveAsInlinePanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // The font follows the height, so text already in the field is restyled too.
    nameEditor.applyFontToAllText (juce::Font ((float) h * 0.15f, juce::Font::plain));
    nameEditor.setBounds (fraction (w, 0.2f), preciseFraction (h, 0.2), fraction (w, 0.6f), fraction (h, 0.2f));

    // The buttons meet at mid-width: the cross spans 0.3 to 0.5, the check mark 0.5 to 0.7.
    placeButton (cancelButton, cancelButtonLAF, fraction (w, 0.3f), fraction (h, 0.7f), fraction (w, 0.2f),
                 fraction (h, 0.25f));
    placeButton (saveButton, saveButtonLAF, fraction (w, 0.5f), preciseFraction (h, 0.7), fraction (w, 0.2f),
                 fraction (h, 0.25f));
}
