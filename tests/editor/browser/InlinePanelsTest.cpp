// The preset browser's inline panels in a real window: geometry, keys, clicks and how they look.

#include <gtest/gtest.h>

#include "editor/browser/SaveAsInlinePanel.h"
#include "editor/browser/WarningInlinePanel.h"
#include "support/PendingMessages.h"
#include "support/editor/DesktopWindow.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/Snapshot.h"

#include <vector>

namespace juce
{
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << r.toString();
}
} // namespace juce

namespace
{
struct Geometry
{
    int width, height;
    juce::Rectangle<int> field, cross, checkMark;
    float fontHeight;
};

// The cross's y is a single-precision fraction of the height, the check mark's a double-precision one: at a
// height of 90 they differ by a pixel.
const Geometry geometries[] = {
    { 300, 100, { 60, 20, 180, 20 }, { 90, 70, 60, 25 }, { 150, 70, 60, 25 }, 15.0f },
    { 300, 90, { 60, 18, 180, 18 }, { 90, 63, 60, 22 }, { 150, 62, 60, 22 }, 13.5f },
};

/** True when the area of the image holds dark pixels: a glyph drawn on a light button. */
bool holdsDarkPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int dark = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.3f)
                ++dark;
    return dark > 10;
}

class InlinePanelsTest : public ::testing::Test
{
protected:
    EditorTest::ScopedEmbeddedTypeface typeface;

    /** A key through the window, as the keyboard sends it; the field reports Return and Escape through
        messages, which are delivered before this returns. */
    static void press (EditorTest::DesktopWindow& window, const juce::KeyPress& key)
    {
        window.peer().handleKeyPress (key);
        dispatchPendingMessages();
    }

    static void type (EditorTest::DesktopWindow& window, const juce::String& text)
    {
        for (auto c : text)
            press (window, juce::KeyPress (c, {}, c));
    }
};
} // namespace

TEST_F (InlinePanelsTest, PanelsPlaceTheirPartsByFractionsOfTheirSize)
{
    for (const auto& g : geometries)
    {
        SCOPED_TRACE (juce::String (g.width) + " x " + juce::String (g.height));

        SaveAsInlinePanel saveAs;
        saveAs.setSize (g.width, g.height);
        EXPECT_EQ (saveAs.nameEditor.getBounds(), g.field);
        EXPECT_EQ (saveAs.cancelButton.getBounds(), g.cross);
        EXPECT_EQ (saveAs.saveButton.getBounds(), g.checkMark);
        EXPECT_FLOAT_EQ (saveAs.nameEditor.getFont().getHeight(), g.fontHeight);
        EXPECT_EQ (saveAs.saveButtonLAF.imageWidth, (float) g.checkMark.getWidth());
        EXPECT_EQ (saveAs.saveButtonLAF.imageHeight, (float) g.checkMark.getHeight());
        EXPECT_EQ (saveAs.cancelButtonLAF.imageHeight, (float) g.cross.getHeight());

        WarningInlinePanel warning;
        warning.setSize (g.width, g.height);
        EXPECT_TRUE (warning.cancelButton.isVisible());
        EXPECT_EQ (warning.cancelButton.getBounds(), g.cross);
        EXPECT_EQ (warning.okButton.getBounds(), g.checkMark);

        // Single-button mode: only the check mark, centred; and back.
        warning.setSingleButton (true);
        EXPECT_FALSE (warning.cancelButton.isVisible());
        EXPECT_EQ (warning.okButton.getBounds(), g.checkMark.withX (g.width * 2 / 5));
        warning.setSingleButton (false);
        EXPECT_TRUE (warning.cancelButton.isVisible());
        EXPECT_EQ (warning.cancelButton.getBounds(), g.cross);
        EXPECT_EQ (warning.okButton.getBounds(), g.checkMark);
    }
}

TEST_F (InlinePanelsTest, NameEntryTakesTheTypedNameOnReturnAndCancelsOnEscape)
{
    SaveAsInlinePanel panel;
    panel.setSize (300, 100);
    std::vector<juce::String> saved;
    int cancelled = 0;
    panel.onSave = [&] (juce::String name) { saved.push_back (name); };
    panel.onCancel = [&] { ++cancelled; };

    EXPECT_FALSE (panel.isVisible());
    EditorTest::DesktopWindow window (panel);
    panel.setVisible (false);

    panel.show ("New Preset");
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.nameEditor.hasKeyboardFocus (false));
    EXPECT_EQ (panel.nameEditor.getHighlightedText(), "New Preset");

    type (window, "Lead 2");
    EXPECT_EQ (panel.nameEditor.getText(), "Lead 2");
    press (window, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (saved, std::vector<juce::String> { "Lead 2" });
    EXPECT_TRUE (panel.isVisible()) << "the owner hides the panel";

    // An emptied field shows the hint and saves an empty name, untrimmed names as typed.
    panel.show ("Lead 2");
    press (window, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (panel.nameEditor.getText(), "");
    EXPECT_EQ (panel.nameEditor.getTextToShowWhenEmpty(), "Preset name");
    press (window, juce::KeyPress (juce::KeyPress::returnKey));
    // The hint shows while the field has no focus.
    panel.saveButton.grabKeyboardFocus();
    EditorTest::saveSnapshot (EditorTest::snapshot (panel), "empty-name");
    panel.nameEditor.grabKeyboardFocus();
    type (window, " a. ");
    window.click (panel.saveButton.getBounds().getCentre());
    EXPECT_EQ (saved, (std::vector<juce::String> { "Lead 2", "", " a. " }));

    panel.show ("Lead 3"); // the click gave the button the focus
    press (window, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (cancelled, 1);
    window.click (panel.cancelButton.getBounds().getCentre());
    EXPECT_EQ (cancelled, 2);
    EXPECT_TRUE (panel.isVisible());

    // Without a cancel callback a cancel hides the panel.
    panel.onCancel = nullptr;
    panel.show ("x");
    press (window, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (panel.isVisible());
    panel.show ("x");
    window.click (panel.cancelButton.getBounds().getCentre());
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (saved.size(), 3u);
}

TEST_F (InlinePanelsTest, WarningConfirmsOrCancelsThroughTheOwnerAndHidesOnlyOnAnUnhandledCancel)
{
    WarningInlinePanel panel;
    panel.setSize (300, 100);
    EditorTest::DesktopWindow window (panel);
    panel.setVisible (false);

    panel.showMessage ("Overwrite the preset 'Lead'?");
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.message, "Overwrite the preset 'Lead'?");

    // No callbacks: the check mark leaves the panel on screen, the cross hides it.
    window.click (panel.okButton.getBounds().getCentre());
    EXPECT_TRUE (panel.isVisible());
    window.click (panel.cancelButton.getBounds().getCentre());
    EXPECT_FALSE (panel.isVisible());

    int confirmed = 0, cancelled = 0;
    panel.onConfirm = [&] { ++confirmed; };
    panel.onCancel = [&] { ++cancelled; };
    panel.showMessage ("Delete preset 'Lead'?");
    window.click (panel.okButton.getBounds().getCentre());
    window.click (panel.cancelButton.getBounds().getCentre());
    EXPECT_EQ (confirmed, 1);
    EXPECT_EQ (cancelled, 1);
    EXPECT_TRUE (panel.isVisible());

    // In single-button mode the cross's place left of the centred check mark is no button.
    panel.setSingleButton (true);
    ASSERT_EQ (panel.okButton.getX(), 120);
    window.click ({ 100, 80 });
    EXPECT_EQ (cancelled, 1);
    window.click (panel.okButton.getBounds().getCentre());
    EXPECT_EQ (confirmed, 2);
    EXPECT_EQ (panel.message, "Delete preset 'Lead'?") << "the message stays until the owner sets another";
}

TEST_F (InlinePanelsTest, PanelsShowTheirGlyphsAndAMessageOfAtMostTwoLines)
{
    SaveAsInlinePanel saveAs;
    saveAs.setSize (300, 100);
    saveAs.nameEditor.setText ("New Preset", false);
    const auto saveAsImage = EditorTest::snapshot (saveAs);
    EditorTest::saveSnapshot (saveAsImage, "save-as");

    WarningInlinePanel warning;
    warning.setSize (300, 100);
    warning.message = "A message that is much too long for two lines of the panel's width at the panel's font "
                      "height, so that it is squeezed and cut";
    const auto warningImage = EditorTest::snapshot (warning);
    EditorTest::saveSnapshot (warningImage, "warning");
    // The longest question, whose line break JUCE lays out without fitting it into the band.
    warning.message = "Delete folder 'Keys'? \r It is not empty";
    EditorTest::saveSnapshot (EditorTest::snapshot (warning), "not-empty-question");
    warning.message = "Cannot delete the Default Preset!";
    warning.setSingleButton (true);
    EditorTest::saveSnapshot (EditorTest::snapshot (warning), "notice");

    // The glyphs come from the embedded face: dark strokes on the light buttons.
    for (const auto* image : { &saveAsImage, &warningImage })
    {
        EXPECT_TRUE (holdsDarkPixels (*image, saveAs.saveButton.getBounds().reduced (4)));
        EXPECT_TRUE (holdsDarkPixels (*image, saveAs.cancelButton.getBounds().reduced (4)));
    }

    // The message stays inside its band from 0.3 to 0.5 of the height.
    const auto lit = [&] (int y)
    {
        for (int x = 1; x < 299; ++x)
            if (warningImage.getPixelAt (x, y).getBrightness() > 0.6f)
                return true;
        return false;
    };
    EXPECT_TRUE (lit (35) || lit (40) || lit (45));
    for (int y : { 5, 15, 25, 55, 65 })
        EXPECT_FALSE (lit (y)) << "y " << y;
}
