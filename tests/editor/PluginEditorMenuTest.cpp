// The editor's menu: its items and ticks, what each item does to the processor and the preset files, the user
// guides and their warning, the desktop opener, and a menu that outlives its editor.

#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "common/StaticValueLists.h"
#include "editor/PluginEditor.h"
#include "engine/ChannelEngineTestAccess.h"
#include "platform/DesktopOpener.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/FakeDesktopOpener.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/MessageQueue.h"
#include "support/editor/MouseEvents.h"
#include "support/editor/ScopedDesktopQueries.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace StateBlobFixtures;

namespace
{
/** Records what the desktop opener would open instead of starting it. */
struct CapturedOpener
{
    // The launcher captures this, so the object has to stay where it was built until its
    // destructor puts the default launcher back. A copy made elsewhere would record nothing.
    CapturedOpener()
    {
        DesktopOpener::launcher = [this] (const juce::StringArray& commandLine)
        {
            // One launch becomes one string, its arguments joined by bars: a program and a path
            // are recorded as "xdg-open|/some/path". A test can therefore compare the number, the
            // order and the arguments of all launches with one list.
            opened.add (commandLine.joinIntoString ("|"));
            return true;
        };
    }
    ~CapturedOpener() { DesktopOpener::restoreDefaultLauncher(); }

    juce::StringArray opened;
};

/** The "WARNING" dialogs on the desktop. */
std::vector<juce::DialogWindow*> warningDialogs()
{
    // The dynamic_cast skips top-level windows that are no dialogs. The result is a list of plain
    // pointers that owns nothing and goes stale as soon as a dialog is deleted.
    std::vector<juce::DialogWindow*> found;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (dialog->getName() == "WARNING")
                found.push_back (dialog);
    return found;
}

void closeWarningDialogs()
{
    // The loop runs over the returned copy of the pointers. Deleting a dialog takes it off JUCE's
    // own list of top-level windows, so walking that list by index while deleting would skip
    // entries.
    for (auto* dialog : warningDialogs())
        delete dialog;
}

/** One line per item, indented by depth: "text #id", " [x]" when ticked, "text >" for a sub-menu. */
void describe (const juce::PopupMenu& menu, juce::StringArray& lines, int depth = 0)
{
    // The iterator does not descend by itself. The recursion below does, because the depth is
    // needed for the indent.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        const auto indent = juce::String::repeatedString ("  ", depth);
        // The order of the cases matters: an item with a sub-menu is described by its text and, if
        // it has one, its id, but without tick or disabled state. "Manuals" has id 0 and so
        // becomes "Manuals >".
        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.subMenu != nullptr)
            lines.add (indent + item.text + " >" + (item.itemID != 0 ? " #" + juce::String (item.itemID) : ""));
        else
            lines.add (indent + item.text + " #" + juce::String (item.itemID) + (item.isTicked ? " [x]" : "")
                       + (item.isEnabled ? "" : " (disabled)"));
        // The sub-menu's lines directly follow the line of the item that opens it. "Dark #12" sits
        // two levels down, under "Manuals" and "EN", and so gets four spaces.
        if (item.subMenu != nullptr)
            describe (*item.subMenu, lines, depth + 1);
    }
}

// Only the ticks vary; texts, ids and order are fixed, down to the two spaces after "Classic".
// Both theme lines come from the one flag, so the expected list always has exactly one theme
// ticked.
juce::StringArray expectedMenu (bool audioDimming, bool hissDim, bool colourBlind, bool classic)
{
    const auto tick = [] (bool on) { return juce::String (on ? " [x]" : ""); };
    return {
        "About #1",
        "Manuals >",
        "  Quick Guides #3",
        "  EN >",
        "    Dark #12",
        "    Print #5",
        "  DE >",
        "    Dark #14",
        "    Print #7",
        "  JA >",
        "    Dark #16",
        "    Print #9",
        "Open Preset Folder #18",
        "Set Default Size #19",
        "Audio Dimming Transition #20" + tick (audioDimming),
        "Hiss Dim #21" + tick (hissDim),
        "Colorblind Mode #22" + tick (colourBlind),
        "VU Theme >",
        "  Modern #23" + tick (! classic),
        "  Classic  #24" + tick (classic),
    };
}

/** The process-wide options as a fresh process has them, from before the processor is made until after it is
    gone. */
struct FreshProcessWideOptions
{
    // Resetting at both ends keeps the tests independent: this call clears what earlier code in
    // the process left behind, the destructor clears what this test changed.
    FreshProcessWideOptions() { reset(); }
    ~FreshProcessWideOptions() { reset(); }

    static void reset()
    {
        ProcessWideValues::colourBlindMode = 0.0f;
        ProcessWideValues::hissDim = 0.0f;
        // NaN compares unequal to every number and to itself, so no option value can equal this
        // one.
        ProcessWideValues::hissDimOptionWritten = std::numeric_limits<double>::quiet_NaN();
    }
};

/** The glyphs a component paints: each glyph, its place relative to the first and its font's height and
    horizontal scale. A text that fits is painted the same whatever room it is given beyond that; a cut one
    loses glyphs to an ellipsis or is squeezed. */
struct PaintedGlyph
{
    int glyph;
    float x, y, height, horizontalScale;

    bool operator== (const PaintedGlyph& o) const
    {
        // Places are differences of floats and may be off by a rounding error, so 12.004 and 12.0
        // count as equal. Height and horizontal scale are compared exactly, since a squeezed text
        // shows up as a changed scale.
        return glyph == o.glyph && std::abs (x - o.x) < 0.01f && std::abs (y - o.y) < 0.01f
               && height == o.height && horizontalScale == o.horizontalScale;
    }
};

// Paints as the software renderer does and takes notes on the way, so the component under test
// runs its normal painting code.
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        // The font is part of the renderer's current state, so it has to be read during the call;
        // later text may be set in another one.
        const auto font = getFont();
        glyphs.push_back ({ glyph, t.getTranslationX(), t.getTranslationY(), font.getHeight(), font.getHorizontalScale() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    std::vector<PaintedGlyph> relativeToFirst() const
    {
        // The shift is done on a copy so that glyphs.front() stays the fixed reference. Done in
        // place, the first step would turn the reference into 0, 0 and leave all later glyphs
        // unshifted. With no glyphs the loop does not run and front() is not reached.
        auto out = glyphs;
        for (auto& g : out)
        {
            g.x -= glyphs.front().x;
            g.y -= glyphs.front().y;
        }
        return out;
    }

    std::vector<PaintedGlyph> glyphs;
};

std::vector<PaintedGlyph> glyphsPaintedAtWidth (juce::Component& c, int width)
{
    // The component is resized only for the measurement. The image gets the same width, so a glyph
    // in the added room still lies inside the picture.
    const auto bounds = c.getBounds();
    c.setSize (width, bounds.getHeight());
    juce::Image image (juce::Image::ARGB, width, bounds.getHeight(), true);
    GlyphRecorder recorder (image);
    juce::Graphics g (recorder);
    c.paintEntireComponent (g, false);
    // Puts the item back as it was, so that the next measurement and the open menu around it find
    // the original size and place.
    c.setBounds (bounds);
    return recorder.glyphs.empty() ? std::vector<PaintedGlyph>() : recorder.relativeToFirst();
}

/** Checks every item of an open menu window: its text at the menu's font is narrower than the item, and the
    item paints the same glyphs as it does with 2000 pixels more room. */
void expectNoItemIsCut (juce::Component& menuWindow, const juce::PopupMenu& menu, const juce::Font& font,
                        const juce::String& where)
{
    // Collects the texts of this level only. They are matched to the window's child components by
    // index, which works because the window has one child for each item in the same order.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    // Without equal counts the index below could name the wrong child or none. The assertion
    // leaves only this function; the calling test goes on.
    ASSERT_EQ (menuWindow.getNumChildComponents(), texts.size()) << where;

    for (int i = 0; i < texts.size(); ++i)
    {
        auto& item = *menuWindow.getChildComponent (i);
        const auto what = where + " \"" + texts[i] + "\" (" + juce::String (item.getWidth()) + " px wide)";
        EXPECT_LT (font.getStringWidthFloat (texts[i]), (float) item.getWidth()) << what;
        // The glyph list must not be empty, as two empty lists compare equal and an item that
        // painted nothing would pass as uncut.
        const auto atItsWidth = glyphsPaintedAtWidth (item, item.getWidth());
        EXPECT_FALSE (atItsWidth.empty()) << what;
        EXPECT_TRUE (atItsWidth == glyphsPaintedAtWidth (item, item.getWidth() + 2000)) << what << " is cut";
    }
}

class PluginEditorMenuTest : public ::testing::Test
{
protected:
    // The editor goes first because it works on the processor inside the host. Closing windows
    // leaves messages behind, so the queue is emptied here, while the host, the typeface and the
    // desktop set-up still exist.
    ~PluginEditorMenuTest() override
    {
        editor.reset();
        closeWarningDialogs();
        EditorTest::dispatchPendingMessages();
    }

    // Members are built from top to bottom and destroyed in reverse. Standing first, this one
    // resets the options before the host makes the processor and again after the host is gone.
    // Moving it down would break that.
    FreshProcessWideOptions freshOptions;
    // The documents folder comes before the processor: it keeps its presets (and writes its Default preset)
    // there.
    TemporaryDocumentsFolder documents;
    juce::File root = documents.getPresetRoot();
    EditorTest::ScopedDesktopQueries desktop;
    EditorTest::ScopedEmbeddedTypeface typeface;
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    // A reference into the host, which owns the processor, so it has to be declared after the
    // host. A processor of another type makes the cast throw.
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    std::unique_ptr<PluginEditor> editor;

    juce::File defaultPreset = root.getChildFile ("Default" + Identifiers::presetExtension);
    juce::File other = root.getChildFile ("Other" + Identifiers::presetExtension);
    juce::File noExtra = root.getChildFile ("NoExtra" + Identifiers::presetExtension);

    void SetUp() override
    {
        ASSERT_TRUE (defaultPreset.existsAsFile()) << "the processor writes the Default preset";
        // The two files differ in one point: this one has a stored setting, the next one has a
        // parameter only. Choosing an option is expected to reach this file and to leave the other
        // byte for byte as it was.
        writeBytes (other, makeBlob (presetText ("<PARAM id=\"p\" value=\"1\"/><EXTRA id=\"bv_k307_presetname\" "
                                                 "value=\"Other\"/>")));
        writeBytes (noExtra, makeBlob (presetText ("<PARAM id=\"p\" value=\"1\"/>")));
        // What the construction handed to the preset files is written before the test starts.
        processor.flushPendingPresetOptionWrites();
    }

    PluginEditor& open()
    {
        // make_unique builds the new editor before the assignment destroys an old one. Tests that
        // open several in turn therefore reset the pointer first, so that two editors never
        // overlap.
        editor = std::make_unique<PluginEditor> (processor);
        // The timer is driven by hand, and the first tick is the one that shows the header row.
        EditorTest::tick (*editor, PluginEditor::aboutTimer);
        return *editor;
    }

    // Toggles are stored as their state plus one: 1 is off, 2 is on, and 0 means never stored.
    // Note that setExtraValue takes the value before the id.
    void store (const juce::String& id, juce::var value) { processor.setExtraValue (value, id, Identifiers::extraTag); }

    juce::StringArray menuLines()
    {
        // The menu is built anew on each call, so the ticks show the state at this moment and not
        // that of a menu opened earlier.
        juce::StringArray lines;
        describe (editor->buildMenu(), lines);
        return lines;
    }

    bool ticked (int itemId)
    {
        // The second iterator argument makes it enter sub-menus, which the two theme items need.
        const auto menu = editor->buildMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID == itemId)
                return it.getItem().isTicked;
        // An unknown id is a failure of its own; returning false alone would let a check for "not
        // ticked" pass.
        ADD_FAILURE() << "no item " << itemId;
        return false;
    }

    /** The value text of an option in a preset file, "missing" when it has none. */
    static juce::String optionIn (const juce::File& file, const juce::String& key)
    {
        // The first entry with the key decides. Both words returned in place of a value read as 0
        // when turned into a number, so they cannot be taken for a stored 1 or 2.
        const auto xml = juce::parseXML (juce::String (textOf (readBytes (file))));
        if (xml == nullptr)
            return "unreadable";
        for (auto* child : xml->getChildWithTagNameIterator (Identifiers::extraTag))
            if (child->getStringAttribute ("id") == key)
                return child->getStringAttribute ("value");
        return "missing";
    }

    // Whole contents are compared, so even a rewrite that keeps the meaning but changes the text
    // is noticed.
    std::string bytes (const juce::File& file) const { return bytesOf (readBytes (file)); }
};

//==============================================================================
TEST_F (PluginEditorMenuTest, ItemsIdsTextsAndTicksFreshWithClassicStoredAndWithColourBlindOn)
{
    open();
    // Nothing stored anywhere: Audio Dimming Transition on (the Default preset has no entry), the
    // process-wide options off, the Modern theme.
    EXPECT_EQ (menuLines(), expectedMenu (true, false, false, false));

    // 2 stands for Classic and 1 for Modern, the same plus-one scheme as the toggles.
    store (Identifiers::meterTheme, 2);
    EXPECT_EQ (menuLines(), expectedMenu (true, false, false, true));

    store (Identifiers::meterTheme, 1);
    ProcessWideValues::colourBlindMode = 1.0f;
    EXPECT_EQ (menuLines(), expectedMenu (true, false, true, false));

    // Never stored (0) falls back to the processor's default; a NaN reads as not 0, as an int would.
    ProcessWideValues::colourBlindMode = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (ticked (PluginEditor::colourBlindItem));
    ProcessWideValues::colourBlindMode = 0.5f;
    // 0.5 is not 0 as a float but becomes 0 as an int, so the tick has to be off.
    EXPECT_FALSE (ticked (PluginEditor::colourBlindItem));
    // Storing 0 makes the Default preset count as having no entry, so the next two ticks depend on
    // the processor's default alone.
    processor.setDefaultPresetExtraValue (0, Identifiers::audioDimming, Identifiers::extraTag);
    processor.audioDimmingTransitionDefault = 0;
    EXPECT_FALSE (ticked (PluginEditor::audioDimmingItem));
    processor.audioDimmingTransitionDefault = 1;
    EXPECT_TRUE (ticked (PluginEditor::audioDimmingItem));
}

TEST_F (PluginEditorMenuTest, ClickResetsTheChannelEngineThroughItsSlotsAndOpensTheMenuAtThePointer)
{
    ASSERT_TRUE (host.prepare (44100.0, 512, 2));
    auto& engine = processor.channelEngine;
    // setParameter only queues a value. applyPending stands in for the audio block that takes it
    // over, so that slots 7 and 8 really hold -12 and 9 before the click.
    engine.setParameter (7, -12.0f);
    engine.setParameter (8, 9.0f);
    ChannelEngineTestAccess::applyPending (engine);

    auto& e = open();
    e.buttonClicked (&e.menuButton);

    // The click only hands the defaults over: the engine keeps its values until its next block applies them.
    EXPECT_EQ (ChannelEngineTestAccess::value (engine, 7), -12.0);
    // Still the old value: a click that wrote to the engine directly would fail here.
    EXPECT_EQ (ChannelEngineTestAccess::value (engine, 8), 9.0);
    ChannelEngineTestAccess::applyPending (engine);
    for (int i = 0; i < ChannelEngine::numParameters; ++i)
    {
        if (i == 29 || i == 41 || i == 64)
            continue; // not settable
        // The list of defaults may be shorter than the number of parameters; a slot beyond its end
        // is expected to be 0.
        const double expected = i < channelEngineDefaults.size() ? (double) channelEngineDefaults[i] : 0.0;
        EXPECT_NEAR (ChannelEngineTestAccess::value (engine, i), expected, 1.0e-9) << "index " << i;
    }

    // The menu is open as a child of the window, in its look, with the font at 2 % of the window's height.
    auto* menuWindow = e.openMenuWindow.getComponent();
    // The lines below dereference the window, so the test has to stop here if the click opened
    // none.
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_EQ (menuWindow->getParentComponent(), &e);
    EXPECT_TRUE (menuWindow->isCurrentlyModal (false));
    EXPECT_EQ (&menuWindow->getLookAndFeel(), &e.popupMenuLookAndFeel);
    // The default window is 630 pixels high, which gives a font of 0.02 x 630 = 12.6.
    EXPECT_FLOAT_EQ (e.popupMenuLookAndFeel.menuFontHeight, 0.02f * 630.0f);
    EXPECT_TRUE (e.getLocalBounds().contains (menuWindow->getBounds()));

    // Dismissed: the completion reports 0 and nothing happens.
    const auto before = bytes (defaultPreset);
    // Ending the modal state does not run the completion at once. JUCE delivers it through the
    // message queue, so the checks are meaningful only after the dispatch.
    menuWindow->exitModalState (0);
    EditorTest::dispatchPendingMessages();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (bytes (defaultPreset), before);
    EXPECT_FALSE (e.aboutWindow.aboutRequested);
}

TEST_F (PluginEditorMenuTest, MenuFontAndItemHeightFollowTheWindowHeight)
{
    struct Case
    {
        int fx, lowerBar; // stored toggle + 1
        int height;
        float font;
        int itemHeight;
    };
    // The font is 2 % of the window's height: 457 gives 9.14, 630 gives 12.6 and 787 gives 15.74.
    // The item height is a whole number of pixels, so it is compared exactly.
    const Case cases[] = { { 1, 2, 457, 9.14f, 26 }, { 2, 1, 630, 12.6f, 36 }, { 2, 2, 787, 15.74f, 44 } };

    for (const auto& c : cases)
    {
        // The editor takes its size from the stored values when it is made, so they have to be
        // stored before open().
        store (Identifiers::expandFx, c.fx);
        store (Identifiers::expandLowerBar, c.lowerBar);
        auto& e = open();
        ASSERT_EQ (e.getHeight(), c.height);
        e.buttonClicked (&e.menuButton);
        EXPECT_NEAR (e.popupMenuLookAndFeel.menuFontHeight, c.font, 1.0e-4f);
        // The look reports through both references. The width depends on the text and is not
        // checked here.
        int width = 0, height = 0;
        e.popupMenuLookAndFeel.getIdealPopupMenuItemSize ("Set Default Size", false, 0, width, height);
        EXPECT_EQ (height, c.itemHeight) << c.height;
        editor.reset(); // closes its menu
        // The menu window is deleted by a message. Left undelivered, it would still be around when
        // the next case opens its own menu.
        EditorTest::dispatchPendingMessages();
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

//==============================================================================
TEST_F (PluginEditorMenuTest, NoItemOfTheMenuOrItsSubMenusIsCutAtAnyWindowSize)
{
    // From the smallest window (both panels collapsed) to the largest one of a 1920 x 1200 display.
    desktop.displayArea = { 0, 0, 1920, 1200 };
    struct Case
    {
        int width, fx, lowerBar; // stored width, stored toggles + 1
        int height;
    };
    // Fonts run from 0.02 x 300 = 6 to 0.02 x 1080 = 21.6 pixels. The largest height, 1080, is 90
    // % of the display's 1200.
    const Case cases[] = { { 784, 1, 1, 300 }, { 784, 2, 1, 630 }, { 784, 2, 2, 787 }, { 1344, 2, 1, 1080 } };

    for (const auto& c : cases)
    {
        store (Identifiers::windowWidth, c.width);
        store (Identifiers::expandFx, c.fx);
        store (Identifiers::expandLowerBar, c.lowerBar);
        auto& e = open();
        ASSERT_EQ (e.getHeight(), c.height);
        const auto where = juce::String (e.getWidth()) + " x " + juce::String (e.getHeight());

        e.buttonClicked (&e.menuButton);
        auto* window = e.openMenuWindow.getComponent();
        ASSERT_NE (window, nullptr) << where;
        const auto font = e.popupMenuLookAndFeel.getPopupMenuFont();
        EXPECT_FLOAT_EQ (font.getHeight(), 0.02f * (float) c.height);
        // A second build of the menu, used only for its texts. It matches the open window because
        // nothing changes the editor's state in between.
        const auto menu = e.buildMenu();
        expectNoItemIsCut (*window, menu, font, where + ", menu");
        // The main menu has to be gone before a sub-menu is shown, since the sub-menu's window is
        // found below as the currently modal component.
        window->exitModalState (0);
        EditorTest::dispatchPendingMessages();

        // Each sub-menu, opened in the same look inside the same window.
        std::function<void (const juce::PopupMenu&, const juce::String&)> checkSubMenus =
            [&] (const juce::PopupMenu& m, const juce::String& path)
        {
            for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            {
                if (it.getItem().subMenu == nullptr)
                    continue;
                // A copy, since the menu being walked is const and the look has to be set on the
                // one that is shown.
                auto sub = *it.getItem().subMenu;
                const auto subPath = path + " > " + it.getItem().text;
                sub.setLookAndFeel (&e.popupMenuLookAndFeel);
                sub.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&e.menuButton).withParentComponent (&e));
                // Shown on its own, the sub-menu opens as a modal window. The next two checks make
                // sure that one was opened and that it belongs to this editor.
                auto* subWindow = juce::Component::getCurrentlyModalComponent();
                ASSERT_NE (subWindow, nullptr) << subPath;
                ASSERT_TRUE (e.isParentOf (subWindow)) << subPath;
                expectNoItemIsCut (*subWindow, sub, font, where + subPath);
                subWindow->exitModalState (0);
                EditorTest::dispatchPendingMessages();
                // Goes deeper only after this level is closed. The path grows with each step, for
                // instance to " > Manuals > EN", and tells in a failure which menu was meant.
                checkSubMenus (sub, subPath);
            }
        };
        checkSubMenus (menu, "");

        editor.reset();
        EditorTest::dispatchPendingMessages();
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

//==============================================================================
TEST_F (PluginEditorMenuTest, OptionItemsChangeTheProcessorAndEveryPresetFileInStepsAndTheTickFollows)
{
    struct Case
    {
        const char* what;
        int item, itemBack;
        // A reference, so each row has to name an identifier that outlives the table.
        const juce::String& key;
        double written, writtenBack; // the value in every preset file after each choice
        // Reads the live state, not the menu's tick, so that the two can be compared with each
        // other.
        std::function<bool (PluginEditor&)> isOn;
        bool onAfterItem;
        int tickedItem;
        // Hiss Dim is a parameter too: a file that stores the parameter (as the Default preset does) gets no
        // option entry of the same id.
        bool inDefaultPreset = true;
    };
    // The values follow the plus-one scheme. Audio Dimming Transition starts on, so its first
    // choice writes 1 (off) and its second 2 (on); the other three start off and write 2, then 1.
    const Case cases[] = {
        { "Audio Dimming Transition", PluginEditor::audioDimmingItem, PluginEditor::audioDimmingItem,
          Identifiers::audioDimming, 1.0, 2.0,
          [this] (PluginEditor&) { return processor.audioDimmingTransition.load() != 0.0f; }, false,
          PluginEditor::audioDimmingItem },
        { "Hiss Dim", PluginEditor::hissDimItem, PluginEditor::hissDimItem, Identifiers::hissDim, 2.0, 1.0,
          [this] (PluginEditor& e)
          {
              // Hiss Dim lives in the parameter, the button and the process-wide value. The first
              // two must agree, and it counts as on only when the process-wide value is set as
              // well.
              const bool parameter = processor.apvts.getRawParameterValue (Identifiers::hissDim)->load() != 0.0f;
              EXPECT_EQ (parameter, e.hissDimButton.getToggleState());
              return parameter && ProcessWideValues::hissDim.load() != 0.0f;
          },
          true, PluginEditor::hissDimItem, false },
        { "Colorblind Mode", PluginEditor::colourBlindItem, PluginEditor::colourBlindItem, Identifiers::colourBlind,
          2.0, 1.0, [] (PluginEditor&) { return ProcessWideValues::colourBlindMode.load() != 0.0f; }, true,
          PluginEditor::colourBlindItem },
        { "VU Theme", PluginEditor::classicThemeItem, PluginEditor::modernThemeItem, Identifiers::meterTheme, 2.0, 1.0,
          [this] (PluginEditor& e)
          {
              // The theme is held by the button, by the meters and by the stored value, which
              // count differently: Classic is 1 in the meter but 2 in the stored state.
              auto& page = e.pageContainer.mainPage;
              const bool classic = page.meterThemeButton.getToggleState();
              EXPECT_EQ (page.leftMeter.meterTheme, classic ? 1 : 0);
              EXPECT_EQ ((int) processor.getExtraValue (Identifiers::meterTheme, Identifiers::extraTag), classic ? 2 : 1)
                  << "the live state";
              return classic;
          },
          true, PluginEditor::classicThemeItem },
    };

    // One editor serves all rows. Each row ends with the choice that takes the option back, so the
    // next one starts from a known state.
    auto& e = open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto untouched = bytes (noExtra);
        // Before the first choice the tick has to be the opposite of what that choice brings;
        // otherwise the row would prove no change.
        EXPECT_EQ (ticked (c.tickedItem), ! c.onAfterItem);

        for (const auto& [item, written, on] : { std::tuple { c.item, c.written, c.onAfterItem },
                                                 std::tuple { c.itemBack, c.writtenBack, ! c.onAfterItem } })
        {
            // Cleared before each choice, so that the flag checked at the end was raised by this
            // choice and not by an earlier one.
            processor.editorRefreshRequested = false;
            e.handleMenuResult (item);
            EXPECT_EQ (c.isOn (e), on) << "at once";

            // The library is written a few files at a time on the message thread's timer, the Default preset
            // first: the click itself writes none of them.
            EXPECT_TRUE (processor.presetOptionHandOff.hasPendingWrites());
            // The file holds the previous value or none. On the first choice of Audio Dimming
            // Transition it reads as 0 and not 1, on the second as 1 and not 2.
            EXPECT_NE (optionIn (other, c.key).getDoubleValue(), written);
            // Writes everything queued now, in place of waiting for the timer's steps.
            processor.flushPendingPresetOptionWrites();
            if (c.inDefaultPreset)
                EXPECT_EQ (optionIn (defaultPreset, c.key).getDoubleValue(), written);
            else
                EXPECT_EQ (optionIn (defaultPreset, c.key), "missing");
            EXPECT_EQ (optionIn (other, c.key).getDoubleValue(), written);
            EXPECT_EQ (bytes (noExtra), untouched) << "a file without stored settings is left alone";

            EXPECT_EQ (ticked (c.tickedItem), on);
            // Only Audio Dimming Transition is expected to ask for an editor refresh; for the
            // other items the flag has to stay clear.
            EXPECT_EQ (processor.editorRefreshRequested, item == PluginEditor::audioDimmingItem);
        }
    }

    // Classic, then Modern: exactly one theme is ticked.
    e.handleMenuResult (PluginEditor::classicThemeItem);
    EXPECT_TRUE (ticked (PluginEditor::classicThemeItem));
    EXPECT_FALSE (ticked (PluginEditor::modernThemeItem));
}

TEST_F (PluginEditorMenuTest, ColourBlindModeFromOneInstanceSwapsThePicturesOfEveryOpenEditor)
{
    // Declared before its editor, so that at the end of the test the editor is destroyed first and
    // its processor after it.
    HostLayer secondHost { juce::AudioProcessor::wrapperType_VST3 };
    auto& first = open();
    PluginEditor second (dynamic_cast<PluginProcessor&> (secondHost.getProcessor()));
    EditorTest::tick (second, PluginEditor::aboutTimer);

    first.handleMenuResult (PluginEditor::colourBlindItem);
    // Both editors have to be ticked: the option is shared by the process, but each editor changes
    // its own pictures on its own refresh timer.
    EditorTest::tick (first, PluginEditor::refreshTimer);
    EditorTest::tick (second, PluginEditor::refreshTimer);
    for (auto* e : { &first, &second })
        for (const auto& look : e->pageContainer.getColourBlindLooks())
            EXPECT_EQ (look.variant(), 1);
    // Settles whatever the second instance has queued while the documents folder still exists.
    dynamic_cast<PluginProcessor&> (secondHost.getProcessor()).flushPendingPresetOptionWrites();
}

TEST_F (PluginEditorMenuTest, SetDefaultSizeWritesOnlyTheDefaultPresetAndANewInstanceOpensWithIt)
{
    store (Identifiers::windowWidth, 1000);
    store (Identifiers::expandFx, 2);
    store (Identifiers::expandLowerBar, 1);
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 1000);
    // The default proportions are kept: 1000 x 630 / 784 = 803.57, with the fraction dropped.
    ASSERT_EQ (e.getHeight(), 803);

    const auto otherBefore = bytes (other), noExtraBefore = bytes (noExtra);
    // Cleared here so that the check below sees only what the menu choice did.
    processor.editorRefreshRequested = false;
    e.handleMenuResult (PluginEditor::setDefaultSizeItem);

    // Read without a flush, unlike the option items: this choice writes the one file at once and
    // queues nothing.
    EXPECT_EQ (optionIn (defaultPreset, Identifiers::windowWidth), "1000");
    EXPECT_EQ (optionIn (defaultPreset, Identifiers::expandFx), "2");
    EXPECT_EQ (optionIn (defaultPreset, Identifiers::expandLowerBar), "1");
    EXPECT_EQ (bytes (other), otherBefore);
    EXPECT_EQ (bytes (noExtra), noExtraBefore);
    EXPECT_FALSE (processor.presetOptionHandOff.hasPendingWrites());
    EXPECT_EQ ((int) processor.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag), 1000);
    EXPECT_TRUE (processor.editorRefreshRequested);
    EXPECT_EQ (e.getWidth(), 1000) << "the open window keeps its size";

    // A new instance starts from the Default preset: 1000 wide, FX panel expanded, lower bar collapsed.
    HostLayer newHost { juce::AudioProcessor::wrapperType_VST3 };
    // The new host's processor uses the same documents folder, so it reads the Default preset
    // written above.
    PluginEditor newEditor (dynamic_cast<PluginProcessor&> (newHost.getProcessor()));
    EXPECT_EQ (newEditor.getWidth(), 1000);
    EXPECT_EQ (newEditor.getHeight(), 803);

    // Without a Default preset only the live width changes.
    ASSERT_TRUE (defaultPreset.deleteFile());
    // 900 x 630 / 784 = 723.2, so this size has the default proportions.
    e.setSize (900, 723);
    e.handleMenuResult (PluginEditor::setDefaultSizeItem);
    EXPECT_FALSE (defaultPreset.exists());
    // Compared with the width the window really has, whatever setSize made of the 900.
    EXPECT_EQ ((int) processor.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag), e.getWidth());
    EXPECT_EQ (bytes (other), otherBefore);
}

TEST_F (PluginEditorMenuTest, DismissedAndUnknownResultsDoNothing)
{
    auto& e = open();
    // Taken after open(), so that changes made by opening the editor do not count.
    const auto state = processor.apvts.copyState().toXmlString();
    const auto files = bytes (defaultPreset) + bytes (other);
    // 0 is what a dismissed menu reports. 2 is a gap in the numbering, 25 lies just past the last
    // item, and 99 and -1 are far outside.
    for (int result : { 0, 2, 25, 99, -1 })
        e.handleMenuResult (result);
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), state);
    EXPECT_EQ (bytes (defaultPreset) + bytes (other), files);
    EXPECT_FALSE (processor.presetOptionHandOff.hasPendingWrites());
    EXPECT_TRUE (warningDialogs().empty());
    EXPECT_EQ (e.aboutWindow.aboutRequested, 0);
}

//==============================================================================
TEST_F (PluginEditorMenuTest, UserGuidePathsForEveryId)
{
    struct Case
    {
        int item;
        const char* fileName;
        bool inMenu;
    };
    // The row order is checked too: row i is compared with userGuidePaths[i]. It does not follow
    // the ids, as row 0 has id 12 and row 1 id 5, so sorting the table would break the test.
    const Case cases[] = {
        { 12, "EN_D.pdf", true },  { 5, "EN.pdf", true },   { 13, "FR_D.pdf", false }, { 6, "FR.pdf", false },
        { 14, "DE_D.pdf", true },  { 7, "DE.pdf", true },   { 15, "IT_D.pdf", false }, { 8, "IT.pdf", false },
        { 17, "ES_D.pdf", false }, { 10, "ES.pdf", false }, { 16, "JA_D.pdf", true },  { 9, "JA.pdf", true },
        { 11, "ZH_D.pdf", false }, { 4, "ZH.pdf", false },
    };
    const auto folder = documents.getFolder().getChildFile ("Brevandt/K307 Quiltane Tape/User Guides");

    auto& e = open();
    // The ids are gathered with the sub-menus included, where all the guide items are. A guide can
    // have a path without being offered, as FR with 13 and 6 does.
    juce::Array<int> menuIds;
    const auto menu = e.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        menuIds.add (it.getItem().itemID);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto expected = folder.getChildFile ("K307 Quiltane Tape User Guide-" + juce::String (c.fileName));
        EXPECT_EQ (e.userGuidePaths[i], expected.getFullPathName()) << "path " << i;
        EXPECT_EQ (e.userGuidePathFor (c.item), expected.getFullPathName()) << "id " << c.item;
        EXPECT_EQ (menuIds.contains (c.item), c.inMenu) << "id " << c.item;
    }
    // 3 and 18 lie directly on either side of the guide ids 4 to 17, and both give an empty path.
    EXPECT_EQ (e.userGuidePathFor (3), juce::String());
    EXPECT_EQ (e.userGuidePathFor (18), juce::String());
}

TEST_F (PluginEditorMenuTest, AnExistingGuideIsOpenedByTheDesktopEvenWithItsExecuteBitAndNeverRun)
{
    FakeDesktopOpener opener;
    auto& e = open();
    // The guide is a shell script that would create this file if it were run, so a missing marker
    // shows that the desktop was only given its path.
    const auto marker = opener.folder.getChildFile ("guide-was-run");
    const juce::File guide (e.userGuidePathFor (9));
    ASSERT_TRUE (guide.getParentDirectory().createDirectory());
    ASSERT_TRUE (guide.replaceWithText ("#!/bin/sh\ntouch \"" + marker.getFullPathName() + "\"\n"));
    // With this bit set the file could be started as a program, which makes the marker a real
    // test.
    ASSERT_TRUE (guide.setExecutePermission (true));

    e.handleMenuResult (9); // JA, Print
    EXPECT_EQ (opener.arguments(), juce::StringArray (guide.getFullPathName()));
    EXPECT_FALSE (marker.exists()) << "the file was opened, not run";
    EXPECT_TRUE (warningDialogs().empty());
}

TEST_F (PluginEditorMenuTest, AMissingGuideADirectoryOrNoPathShowTheWarningDialog)
{
    CapturedOpener opener;
    auto& e = open();
    // A directory takes the place of the EN print guide, so the path exists but is not a file.
    const juce::File directoryGuide (e.userGuidePathFor (5));
    ASSERT_TRUE (directoryGuide.createDirectory());

    // The cases reach the dialog by different ways: three through menu ids, one of which is in no
    // menu, and two by passing a path directly, first an empty and then a relative one.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        { "missing JA print guide", [&] { e.handleMenuResult (9); } },
        { "a directory at the EN print path", [&] { e.handleMenuResult (5); } },
        { "a guide that is not offered in the menu", [&] { e.handleMenuResult (4); } },
        { "no documents folder", [&] { e.openUserGuide ({}); } },
        { "a relative path", [&] { e.openUserGuide ("User Guides/Guide.pdf"); } },
    };
    for (const auto& [what, choose] : cases)
    {
        SCOPED_TRACE (what);
        choose();
        const auto dialogs = warningDialogs();
        // Exactly one dialog: none left from the case before and no second one from this choice.
        // The assertion also protects front() from an empty list.
        ASSERT_EQ (dialogs.size(), 1u);
        auto* dialog = dialogs.front();
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_TRUE (dialog->isUsingNativeTitleBar());
        EXPECT_TRUE (dialog->isResizable());
        EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xff555555));
        auto* label = dynamic_cast<juce::Label*> (dialog->getContentComponent());
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), "File does not exist!");
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xfff5f5f5));
        // Launched at 300 x 200; the window is sized for it with JUCE's own title bar, which the native one
        // then replaces, so the label may come out a little larger.
        EXPECT_GE (label->getWidth(), 300);
        EXPECT_GE (label->getHeight(), 200);
        // Centred on the screen: there is no component to centre it around.
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        EXPECT_LE (dialog->getScreenBounds().getCentre().getDistanceFrom (display->userArea.getCentre()), 30)
            << dialog->getScreenBounds().toString();

        // The escape key closes it.
        EXPECT_TRUE (static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        // The key press only starts the closing; the dialog leaves the desktop when its messages
        // are delivered.
        EditorTest::dispatchPendingMessages();
        EXPECT_TRUE (warningDialogs().empty());
    }
    // None of the five cases may have reached the opener, not even before its dialog came up.
    EXPECT_TRUE (opener.opened.isEmpty());
}

TEST_F (PluginEditorMenuTest, QuickGuidesAndThePresetFolderOpenThroughTheDesktopOpener)
{
    CapturedOpener opener;
    auto& e = open();

    e.handleMenuResult (PluginEditor::quickGuidesItem);
    e.handleMenuResult (PluginEditor::openPresetFolderItem);
    // The order of the list is that of the two choices, so swapped launches would fail as well.
    juce::StringArray expected;
    expected.add ("xdg-open|https://www.brevandt.example/k307/quick-guide");
    expected.add ("xdg-open|" + root.getFullPathName());
    EXPECT_EQ (opener.opened, expected);

    // A missing preset folder: nothing opens, nothing is reported.
    opener.opened.clear();
    // This removes the preset files too, so nothing after this point may rely on them.
    ASSERT_TRUE (root.deleteRecursively());
    e.handleMenuResult (PluginEditor::openPresetFolderItem);
    EXPECT_TRUE (opener.opened.isEmpty());
    EXPECT_TRUE (warningDialogs().empty());
}

//==============================================================================
TEST_F (PluginEditorMenuTest, AboutRefreshesTheHostInformationOpensOnTheNextTickAndAClickOutsideClosesIt)
{
    auto& e = open();
    // Values no real host reports, so the checks after the choice can pass only if both fields
    // were filled in again.
    processor.wrapperTypeName = "stale";
    processor.osName = "stale";

    e.handleMenuResult (PluginEditor::aboutItem);
    EXPECT_EQ (processor.wrapperTypeName, "VST3");
    EXPECT_EQ (processor.osName, juce::SystemStats::getOperatingSystemName());
    // The choice only leaves a request and takes the blurred picture. The window itself appears on
    // the next tick of the refresh timer.
    EXPECT_EQ (e.aboutWindow.aboutRequested, 1);
    EXPECT_TRUE (e.blurredSnapshot.isValid());
    EditorTest::tick (e, PluginEditor::refreshTimer);
    EXPECT_TRUE (e.aboutWindow.isVisible());
    EXPECT_FALSE (e.menuButton.isVisible());

    // The point is given relative to the About window. The press is handed to the editor directly,
    // and the window is hidden only when the About timer ticks.
    e.mouseDown (EditorTest::mouseEvent (e.aboutWindow, { 30.0f, 30.0f }));
    EditorTest::tick (e, PluginEditor::aboutTimer);
    EXPECT_FALSE (e.aboutWindow.isVisible());
    EXPECT_TRUE (e.menuButton.isVisible());
}

//==============================================================================
TEST_F (PluginEditorMenuTest, AChoiceArrivingAfterTheEditorHasClosedDoesNothing)
{
    // The callback is taken from a living editor and kept beyond it, as happens when a menu
    // reports its result late.
    const auto callback = open().makeMenuCallback();
    editor.reset();
    // Taken after the editor is gone, so that anything written by closing it is not put down to
    // the callback.
    const auto files = bytes (defaultPreset) + bytes (other);
    const auto state = processor.apvts.copyState().toXmlString();

    // The element type is spelled out so that the plain 9, a user guide, joins the named items in
    // one list of int. It would bring up the warning dialog if the callback still acted.
    for (int item : std::initializer_list<int> { PluginEditor::classicThemeItem, PluginEditor::colourBlindItem, PluginEditor::setDefaultSizeItem,
                      PluginEditor::audioDimmingItem, PluginEditor::hissDimItem, PluginEditor::aboutItem, 9 })
        callback (item);

    EXPECT_EQ (ProcessWideValues::colourBlindMode.load(), 0.0f);
    EXPECT_FALSE (processor.presetOptionHandOff.hasPendingWrites());
    EXPECT_EQ (bytes (defaultPreset) + bytes (other), files);
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), state);
    EXPECT_TRUE (warningDialogs().empty());
}

TEST_F (PluginEditorMenuTest, ClosingTheEditorWithItsMenuOpenDismissesTheMenu)
{
    auto& e = open();
    e.buttonClicked (&e.menuButton);
    // A SafePointer turns null when its component is deleted, so the test can ask about the window
    // after the editor has gone.
    juce::Component::SafePointer<juce::Component> menuWindow (e.openMenuWindow.getComponent());
    ASSERT_NE (menuWindow.getComponent(), nullptr);

    editor.reset();
    // The window still exists here: closing the editor ends its modal state at once, while the
    // deletion waits for the message queue.
    EXPECT_FALSE (menuWindow->isCurrentlyModal (false));
    EditorTest::dispatchPendingMessages();
    EXPECT_EQ (menuWindow.getComponent(), nullptr) << "the menu window is deleted";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (ProcessWideValues::colourBlindMode.load(), 0.0f);
}
} // namespace
