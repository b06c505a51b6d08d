// The preset manager panel on a processor and a fixture preset library: layout, the current-preset record,
// loading by clicks, keys and chevrons, the red dot with the timers ticked by hand, the "Delete" rule, the
// favourites view and the editor's part (refresh after a load, A/B reveal, closing with the pages).

#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/PluginEditor.h"
#include "platform/HostLayer.h"
#include "editor/browser/MPresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/Deadline.h"
#include "support/PendingMessages.h"
#include "support/ScopedConfigurationFolder.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/MouseEvents.h"
#include "support/editor/PresetPanelFixture.h"
#include "support/editor/Snapshot.h"

#include <map>
#include <sys/stat.h>

using namespace StateBlobFixtures;

namespace juce
{
// Lets GoogleTest print a rectangle as text in a failure message instead of raw bytes. It has to
// be in the namespace juce, because GoogleTest finds it through the namespace of the argument's
// type.
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << r.toString();
}
} // namespace juce

namespace
{
// Adds to the shared fixture what these tests read again and again. The panel is created by open()
// and not in the set-up, so a test can first prepare files, records and parameters that the
// panel's constructor will see.
class MPresetManagerTest : public EditorTest::PresetPanelFixture
{
protected:
    MPresetManager& open (int width = 392, int height = 281)
    {
        // The new panel is built before the assignment destroys an old one. Tests that need the
        // old panel gone first, for instance so that it writes its settings, call manager.reset()
        // beforehand. References from an earlier open() are invalid afterwards.
        manager = std::make_unique<MPresetManager> (*processor);
        manager->setSize (width, height);
        manager->setVisible (true);
        // Delivers what was posted while the panel was built and sized, so that a test starts from
        // a settled state without a running message loop.
        dispatchPendingMessages();
        return *manager;
    }

    juce::String record() { return processor->getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(); }

    // Holds the normalised values of the parameters that have an ID. Comparing two of these maps
    // shows a change in any of them, not just in the ones a preset file names.
    std::map<juce::String, float> allParameters() const
    {
        std::map<juce::String, float> values;
        for (auto* parameter : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                values[withId->paramID] = parameter->getValue();
        return values;
    }

    juce::String listed() const
    {
        juce::StringArray names;
        for (const auto& f : manager->fileListModel.files)
            names.add (f.getFileNameWithoutExtension());
        return names.joinIntoString ("|");
    }

    juce::File selectedTreeFolder() const
    {
        auto* item = manager->presetTree.getSelectedItem (0);
        // The made-up path differs from the folders the tests expect and from an empty file, so a
        // missing selection fails with a clear message instead of a null access.
        return item != nullptr ? item->folder : juce::File ("/no selection");
    }

    // Hands the key straight to the component, so no window or keyboard focus is needed.
    void pressListKey (int keyCode) { manager->fileList.keyPressed (juce::KeyPress (keyCode)); }
    void pressTreeKey (int keyCode) { manager->presetTree.keyPressed (juce::KeyPress (keyCode)); }
};
} // namespace

//==============================================================================
TEST_F (MPresetManagerTest, LayoutTablesAtTheDesignSizeAndTwiceIt)
{
    struct Layout
    {
        int width, height;
        juce::Rectangle<int> name, previous, next, panels, tree, list;
        int indent, itemHeight, rowHeight, bottomY, bottomWidth;
        int bottomX[6];
        int itemWidthAtDepth[3]; // super root, top level, below it
    };
    // The second row is laid out from the scaled size and is not simply twice the first: the tree
    // is 156 wide and then 313, the indent 11 and then 23. The bottom buttons start at i x width /
    // 6, rounded down: at 392 the third starts at 130 (130.67) and the fourth at 196. An item's
    // width is half the panel's width less 118 at 392, then grows by one indent for each level:
    // 78, 89, 100.
    const Layout layouts[] = {
        { 392, 281, { 91, 0, 210, 19 }, { 75, 0, 15, 19 }, { 302, 0, 15, 19 }, { 39, 84, 313, 112 },
          { 0, 19, 156, 233 }, { 156, 19, 235, 233 }, 11, 21, 21, 256, 65, { 0, 65, 130, 196, 261, 326 },
          { 78, 89, 100 } },
        { 784, 562, { 182, 0, 420, 38 }, { 150, 0, 30, 38 }, { 604, 0, 30, 38 }, { 78, 168, 627, 224 },
          { 0, 38, 313, 467 }, { 313, 38, 470, 467 }, 23, 42, 42, 512, 130, { 0, 130, 261, 392, 522, 653 },
          { 156, 179, 202 } },
    };

    // Gives the tree a third level. It is created before the panel is opened, so that the root
    // item finds it as its first sub-item.
    root.getChildFile ("Keys").createDirectory();
    for (const auto& l : layouts)
    {
        SCOPED_TRACE (juce::String (l.width) + " x " + juce::String (l.height));
        auto& m = open (l.width, l.height);
        m.showBrowser (true);

        EXPECT_EQ (m.presetNameButton.getBounds(), l.name);
        EXPECT_EQ (m.previousPresetButton.getBounds(), l.previous);
        EXPECT_EQ (m.nextPresetButton.getBounds(), l.next);
        // The five warning and entry panels share one place and have to stay hidden when the
        // browser merely opens.
        for (auto* panel : std::initializer_list<juce::Component*> { &m.overwriteWarning, &m.deleteWarning, &m.renameWarning,
                                                                     &m.saveAsPanel, &m.renamePanel })
        {
            EXPECT_EQ (panel->getBounds(), l.panels);
            EXPECT_FALSE (panel->isVisible());
        }
        EXPECT_EQ (m.presetTree.getBounds(), l.tree);
        EXPECT_EQ (m.fileList.getBounds(), l.list);
        EXPECT_EQ (m.presetTree.getIndentSize(), l.indent);
        EXPECT_EQ (m.fileList.getRowHeight(), l.rowHeight);

        auto* keys = m.rootFolderItem->getSubItem (0);
        ASSERT_NE (keys, nullptr);
        const MTreeViewItem* items[] = { m.superRootItem, m.rootFolderItem, keys };
        for (int depth = 0; depth < 3; ++depth)
        {
            EXPECT_EQ (items[depth]->itemHeight, l.itemHeight) << "depth " << depth;
            EXPECT_EQ (items[depth]->itemWidth, l.itemWidthAtDepth[depth] + (depth > 0 ? 0 : 0)) << "depth " << depth;
        }
        EXPECT_EQ (m.favoritesItem->itemWidth, l.itemWidthAtDepth[1]);
        EXPECT_EQ (m.favoritesItem->itemHeight, l.itemHeight);

        juce::Button* bottom[] = { &m.newFolderButton, &m.savePresetButton, &m.saveAsButton,
                                   &m.renameButton, &m.deleteButton, &m.closeButton };
        const char* texts[] = { "New Fldr", "Save", "Save as", "Rename", "Delete", "Close" };
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ (bottom[i]->getBounds(), (juce::Rectangle<int> (l.bottomX[i], l.bottomY, l.bottomWidth, l.name.getHeight())))
                << texts[i];
            EXPECT_EQ (bottom[i]->getButtonText(), texts[i]);
            EXPECT_TRUE (bottom[i]->isVisible());
        }

        // Rows laid out at the item height; the tree needs no sideways scrolling for these short names.
        dispatchPendingMessages();
        // The root folder is the second row, one item height below the top; the favourites come
        // before it.
        EXPECT_EQ (m.rootFolderItem->getItemPosition (false).getY(), l.itemHeight);
        auto* viewport = m.presetTree.getViewport();
        EXPECT_FALSE (viewport->getHorizontalScrollBar().isVisible());
        // The pointer is put 2 px from the right edge, well within the 20 px zone that starts
        // scrolling. The view can stay at 0 only if the content is no wider than the tree.
        viewport->autoScroll (l.tree.getWidth() - 2, 40, 20, 10); // as a drag near the right edge does
        EXPECT_EQ (viewport->getViewPositionX(), 0);

        EditorTest::saveSnapshot (EditorTest::snapshot (m), "open-" + juce::String (l.width));
        m.showBrowser (false);
        for (auto* child : std::initializer_list<juce::Component*> { &m.presetTree, &m.fileList, &m.newFolderButton,
                                                                     &m.renameButton, &m.closeButton, &m.saveAsButton,
                                                                     &m.savePresetButton, &m.deleteButton })
            EXPECT_FALSE (child->isVisible());
        EXPECT_TRUE (m.presetNameButton.isVisible());
        EXPECT_EQ (m.backdropAlpha, 0.0f);
        // The panel has to go before the next size is opened, so that two panels do not exist side
        // by side on one processor.
        manager.reset();
    }
}

TEST_F (MPresetManagerTest, TheClosedPanelLetsClicksThroughAndDrawsOnlyTheStrip)
{
    auto& m = open();
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Default");
    EXPECT_FALSE (m.isOpaque());
    // A null result means that the panel does not claim the point, so a click there goes to
    // whatever lies behind it. The button in the strip must still be found.
    EXPECT_EQ (m.getComponentAt (200, 150), nullptr) << "the empty area is not the panel's";
    EXPECT_EQ (m.getComponentAt (150, 10), &m.presetNameButton);

    const auto closed = EditorTest::snapshot (m);
    EditorTest::saveSnapshot (closed, "closed");
    EXPECT_EQ (EditorTest::pixelAt (closed, 200, 150).getAlpha(), 0);

    m.showBrowser (true);
    EXPECT_FLOAT_EQ (m.backdropAlpha, 0.7f);
    const auto opened = EditorTest::snapshot (m);
    // Below the tree and the list, the backdrop: black at 70 %.
    EXPECT_NEAR (EditorTest::pixelAt (opened, 200, 254).getAlpha(), 179, 2);
}

//==============================================================================
TEST_F (MPresetManagerTest, CurrentPresetRecordTable)
{
    auto& m = open();
    struct Case
    {
        juce::String relative, record, name;
    };
    // The record is the path relative to the library, with "/" between folders and without the
    // extension; the name shown is its last part. Just the preset extension is cut, in either
    // letter case, so "v1.2" keeps its dot.
    const Case cases[] = {
        { "Default.K307Preset", "Default", "Default" },
        { "Sub/Lead.K307Preset", "Sub/Lead", "Lead" },
        { "Sub/Deeper/Pad.K307Preset", "Sub/Deeper/Pad", "Pad" },
        { juce::String::fromUTF8 ("Klänge/Größe ñ.K307Preset"), juce::String::fromUTF8 ("Klänge/Größe ñ"),
          juce::String::fromUTF8 ("Größe ñ") },
        { "v1.2.K307Preset", "v1.2", "v1.2" },
        { "Lower.k307preset", "Lower", "Lower" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.relative);
        const auto file = makePreset (c.relative, 3.0f);
        m.presetChangedFlag = 0;
        m.setCurrentPreset (file, true);
        EXPECT_EQ (record(), c.record);
        EXPECT_EQ (m.presetNameButton.getButtonText(), c.name);
        EXPECT_EQ (m.currentPresetPath, file.getFullPathName());
        EXPECT_EQ (m.getCurrentPresetName(), c.name);
        EXPECT_EQ (m.presetChangedFlag, 1);
        // The second argument decides whether the call counts as a load: true raises the flag,
        // false leaves it as it was.
        m.setCurrentPreset (file, false);
        EXPECT_EQ (m.presetChangedFlag, 1) << "never cleared here";
    }

    // Records read back: a Windows record with "\", and records that name nothing inside the library.
    const auto lead = root.getChildFile ("Sub/Lead.K307Preset");
    // Sets the record behind the panel's back, as restored state would, and then asks the panel to
    // read it. "Lead" from this step is also the name that the rejected records below must leave
    // in place.
    processor->setExtraValue ("Sub\\Lead", Identifiers::presetName, Identifiers::extraTag);
    m.updatePresetName();
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Lead");
    EXPECT_EQ (m.currentPresetPath, lead.getFullPathName());
    EXPECT_EQ (m.getCurrentPresetName(), "Lead");
    EXPECT_EQ (m.getRecordedPresetFile(), lead);

    // Covers paths that climb out, an absolute path, a folder without a file name and an empty
    // record. Each has to give an empty file, and the name and path shown before have to stay.
    for (auto* outside : { "../../Outside", "/etc/passwd", "Sub/", "", "Sub/../../x" })
    {
        SCOPED_TRACE (outside);
        processor->setExtraValue (outside, Identifiers::presetName, Identifiers::extraTag);
        m.updatePresetName();
        EXPECT_EQ (m.presetNameButton.getButtonText(), "Lead") << "keeps the name shown";
        EXPECT_EQ (m.currentPresetPath, lead.getFullPathName());
        EXPECT_EQ (m.getRecordedPresetFile(), juce::File());
    }
}

TEST_F (MPresetManagerTest, ARecordOutsideTheLibraryIsNeitherListedNorLoaded)
{
    // Lies beside the library folder, so the record "../Elsewhere/Trap" used below leads to a file
    // that really exists. If the record were followed, the folder would be listed.
    const auto outsideFolder = documents.getFolder().getChildFile ("Brevandt/K307 Quiltane Tape/Elsewhere");
    const auto outsidePreset = outsideFolder.getChildFile ("Trap.K307Preset");
    // A valid preset with its input at 9, a value no preset in the library has. If it were ever
    // loaded, the last check of this test would see it.
    writeBytes (outsidePreset, readBytes (makePreset ("Tmp.K307Preset", 9.0f)));
    root.getChildFile ("Tmp.K307Preset").deleteFile();
    makePreset ("A.K307Preset", 2.0f);

    auto& m = open();
    processor->setExtraValue ("../Elsewhere/Trap", Identifiers::presetName, Identifiers::extraTag);

    m.revealCurrentPreset();
    EXPECT_EQ (m.fileListModel.currentFolder, root);
    EXPECT_EQ (listed(), "Default|A");
    // The reveal falls back to the library's root with no row selected, because the recorded file
    // is not in the list.
    EXPECT_EQ (m.fileList.getNumSelectedRows(), 0);
    EXPECT_EQ (record(), "../Elsewhere/Trap") << "not registered again";

    m.presetNameButton.onClick();
    EXPECT_TRUE (m.closeButton.isVisible());
    EXPECT_EQ (m.fileListModel.currentFolder, root);
    EXPECT_EQ (listed(), "Default|A");

    // Steps twice, since the list has two files: a wrong start position would have a chance to
    // show in either step.
    for (int i = 0; i < 2; ++i)
        m.buttonClicked (&m.nextPresetButton);
    EXPECT_EQ (m.fileListModel.currentFolder, m.presetRoot) << "the chevrons never reach the outside folder";
    EXPECT_NE (value (Identifiers::input), 9.0f);
}

//==============================================================================
TEST_F (MPresetManagerTest, LoadingAForeignOrBrokenFileLeavesEveryParameterUnchanged)
{
    // Values set by hand beforehand, so that a failed load which resets the parameters would be
    // noticed as well as one that applies the file.
    set (Identifiers::input, 4.5f);
    set (Identifiers::polarity, 1.0f);
    auto& m = open();

    const auto write = [&] (const char* name, const juce::MemoryBlock& data)
    {
        auto file = root.getChildFile (name);
        writeBytes (file, data);
        return file;
    };
    const auto text = presetText ("<PARAM id=\"bv_k307_input_sldr\" value=\"-12\"/><PARAM id=\"bv_k307_pol_btn\" value=\"0\"/>");
    // The content would set the input to -12 if it were accepted; what makes it foreign is the
    // "Other" passed to presetText().
    std::vector<juce::File> files = {
        write ("Foreign.K307Preset", makeBlob (presetText ("<PARAM id=\"bv_k307_input_sldr\" value=\"-12\"/>", "Other"))),
        write ("Garbage.K307Preset", juce::MemoryBlock ("no blob at all", 14)),
        // Cut in the middle of its text (the length field still says the whole).
        write ("Truncated.K307Preset", makeBlob (text.substr (0, text.size() - 40), (juce::int64) text.size())),
    };
    const auto empty = root.getChildFile ("Empty.K307Preset");
    ASSERT_TRUE (empty.create());
    files.push_back (empty);
    // Larger than any preset: not read at all.
    files.push_back (write ("Huge.K307Preset",
                            makeBlob (presetText ("<PARAM id=\"bv_k307_input_sldr\" value=\"-12\"/><EXTRA id=\"x\" value=\""
                                                  + std::string (1024 * 1024, 'x') + "\"/>"))));
    // A pipe never blocks the panel.
    const auto pipe = root.getChildFile ("Pipe.K307Preset");
    // Opening a pipe for reading normally waits until someone writes to it. No one does here, so a
    // load that opened it would hang the test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    files.push_back (pipe);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto before = allParameters();
        // A known version is planted before each load. Finding "0" afterwards proves that the load
        // went through its steps and did not just return early, although no parameter changed.
        processor->setExtraValue ("1.5.0", Identifiers::version, Identifiers::extraTag);
        m.presetChangedFlag = 0;
        m.loadPreset (file);
        EXPECT_EQ (allParameters(), before);
        EXPECT_EQ (processor->getExtraValue (Identifiers::version, Identifiers::extraTag).toString(), "0");
        // Still recorded as the current preset, the red dot reset.
        EXPECT_EQ (record(), file.getFileNameWithoutExtension());
        EXPECT_EQ (m.presetChangedFlag, 1);
        EXPECT_FALSE (processor->presetModified);
    }

    // A real preset does change them.
    const auto good = makePreset ("Good.K307Preset", -6.0f);
    m.loadPreset (good);
    EXPECT_FLOAT_EQ (value (Identifiers::input), -6.0f);
    EXPECT_EQ (record(), "Good");

    // A folder or a missing file: nothing at all.
    m.presetChangedFlag = 0;
    m.loadPreset (root);
    m.loadPreset (root.getChildFile ("Gone.K307Preset"));
    EXPECT_EQ (m.presetChangedFlag, 0);
    EXPECT_EQ (record(), "Good");
}

//==============================================================================
TEST_F (MPresetManagerTest, ChevronsStepWithinTheCurrentPresetsFolder)
{
    // Each file has its own input value, so the parameter tells which preset was loaded: 1 for A,
    // 2 for B, 3 for C. The file in the root must not be reached from Sub.
    const auto a = makePreset ("Sub/A.K307Preset", 1.0f);
    const auto b = makePreset ("Sub/B.K307Preset", 2.0f);
    const auto c = makePreset ("Sub/C.K307Preset", 3.0f);
    makePreset ("Other.K307Preset", 7.0f);
    auto& m = open();
    m.loadPreset (b);
    ASSERT_FLOAT_EQ (value (Identifiers::input), 2.0f);

    // The browser shows the favourites; the chevrons still step through Sub.
    m.favoritesItem->setSelected (true, true);
    ASSERT_TRUE (m.fileListModel.showingFavorites);

    const auto next = [&] { m.buttonClicked (&m.nextPresetButton); };
    const auto previous = [&] { m.buttonClicked (&m.previousPresetButton); };

    next();
    EXPECT_FLOAT_EQ (value (Identifiers::input), 3.0f);
    EXPECT_EQ (record(), "Sub/C");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "C");
    // A step also brings the browser back to the preset's own folder, out of the favourites view.
    EXPECT_EQ (m.fileListModel.currentFolder, c.getParentDirectory());
    EXPECT_EQ (selectedTreeFolder(), c.getParentDirectory());

    // At the last file: nothing loaded, the current row selected again.
    set (Identifiers::input, 5.0f);
    m.presetChangedFlag = 0;
    next();
    EXPECT_FLOAT_EQ (value (Identifiers::input), 5.0f);
    EXPECT_EQ (m.presetChangedFlag, 0);
    // Sub has no default preset, so the rows are A, B, C and the last one is row 2.
    EXPECT_EQ (m.fileList.getSelectedRow (0), 2);

    previous();
    previous();
    EXPECT_FLOAT_EQ (value (Identifiers::input), 1.0f);
    EXPECT_EQ (record(), "Sub/A");
    set (Identifiers::input, 5.0f);
    previous();
    EXPECT_FLOAT_EQ (value (Identifiers::input), 5.0f) << "at the first file nothing is loaded";
    EXPECT_EQ (m.fileList.getSelectedRow (0), 0);

    // The current file gone: right loads the folder's first file, left nothing.
    m.loadPreset (b);
    ASSERT_TRUE (b.deleteFile());
    set (Identifiers::input, 5.0f);
    previous();
    EXPECT_FLOAT_EQ (value (Identifiers::input), 5.0f);
    EXPECT_EQ (record(), "Sub/B");
    // The result matches a position of -1 for a file that is not listed: one step to the right
    // gives row 0, which is A, and one to the left stays outside the list.
    next();
    EXPECT_FLOAT_EQ (value (Identifiers::input), 1.0f);
    EXPECT_EQ (record(), "Sub/A");
    (void) a;
}

//==============================================================================
TEST_F (MPresetManagerTest, DeleteButtonRuleTable)
{
    makePreset ("A.K307Preset", 1.0f);
    const auto sub = root.getChildFile ("Sub");
    makePreset ("Sub/B.K307Preset", 1.0f);
    auto& m = open();

    // Each case brings the panel into its state through arrange, so the table can be run twice and
    // the cases do not depend on their order.
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        bool allowed;
    };
    // Without a row the button would act on the folder, which is allowed for a sub-folder but not
    // for the library's root or the favourites. With a row it acts on the file, so the root is
    // fine; row 1 there is A, after the default preset. The root is recognised in any letter case.
    const Case cases[] = {
        { "root, no row", [&] { m.folderSelected (root); }, false },
        { "root, a row", [&] { m.folderSelected (root); m.fileList.selectRow (1); }, true },
        { "root in another letter case, no row",
          [&] { m.folderSelected (root.getParentDirectory().getChildFile ("PRESETS")); }, false },
        { "sub-folder, no row", [&] { m.folderSelected (sub); }, true },
        { "sub-folder, a row", [&] { m.folderSelected (sub); m.fileList.selectRow (0); }, true },
        { "favourites, no row", [&] { m.folderSelected (m.favoritesFolder); }, false },
    };

    // Kept so that the second round can put it back after the first has run without it.
    const auto operation = m.deleteButton.onClick;
    ASSERT_TRUE (operation != nullptr);
    for (const bool connected : { false, true })
    {
        // A button without its operation stays disabled whatever the rule says.
        m.deleteButton.onClick = connected ? operation : std::function<void()>();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (connected ? " (operation connected)" : ""));
            c.arrange();
            m.updateDeleteButton();
            EXPECT_EQ (m.isDeleteAllowed(), c.allowed);
            // Two conditions have to hold together: the rule allows it and an operation is
            // connected. The rule itself gives the same answer in both rounds.
            EXPECT_EQ (m.deleteButton.isEnabled(), connected && c.allowed);
        }
    }

    // The other buttons of the row have their operations; "New Fldr" never works in the favourites view.
    for (auto* button : { &m.savePresetButton, &m.saveAsButton, &m.renameButton, &m.closeButton })
        EXPECT_TRUE (button->isEnabled()) << button->getButtonText();
    m.folderSelected (sub);
    EXPECT_TRUE (m.newFolderButton.isEnabled());
    m.folderSelected (m.favoritesFolder);
    EXPECT_FALSE (m.newFolderButton.isEnabled()) << "never in the favourites view";
}

//==============================================================================
TEST_F (MPresetManagerTest, RedDotFollowsChangesAfterTheDetectionStarts)
{
    const auto a = makePreset ("A.K307Preset", 1.0f);
    auto& m = open();
    // Looks for red near the top left corner of the name button in a picture of the panel. It
    // reads the current panel through manager, since a captured m would refer to a destroyed one
    // later in this test.
    const auto dotShown = [this]
    {
        // (The panel of the moment: the test builds a second one below.)
        auto& panel = *manager;
        const auto image = EditorTest::snapshot (panel);
        const auto corner = EditorTest::pixelAt (image, panel.presetNameButton.getX() + 3, panel.presetNameButton.getY() + 3);
        return corner.getRed() > 200 && corner.getGreen() < 60 && corner.getBlue() < 60;
    };
    // Runs the processor's check by hand, whether or not its timer is running, so the test does
    // not have to wait for real time.
    const auto processorTick = [&] { processor->timerCallback (ProcessorTimer::presetChangeWatch); };
    const auto reddotState = [&] { return processor->getExtraValue (Identifiers::presetModifiedState, Identifiers::extraTag).toString(); };

    EXPECT_TRUE (m.isTimerRunning (MPresetManager::dotTimer));
    EXPECT_EQ (m.getTimerInterval (MPresetManager::dotTimer), 500);
    EXPECT_TRUE (m.isTimerRunning (MPresetManager::detectionTimer)) << "detection begins a second after the panel is built";

    m.loadPreset (a);
    // A load stops the processor's watch and starts the panel's one-second wait anew, so changes
    // that belong to the load are not taken for the user's.
    EXPECT_FALSE (processor->isTimerRunning (ProcessorTimer::presetChangeWatch));
    EXPECT_TRUE (m.isTimerRunning (MPresetManager::detectionTimer));
    EXPECT_EQ (m.getTimerInterval (MPresetManager::detectionTimer), 1000);

    // A change right after the load: not marked.
    set (Identifiers::input, 6.0f);
    processorTick();
    EditorTest::tick (m, MPresetManager::dotTimer);
    EXPECT_FALSE (processor->presetModified);
    EXPECT_FALSE (dotShown());
    EXPECT_EQ (reddotState(), "0");

    // The one-shot starts the processor's watch; a later change shows after its next tick.
    EditorTest::tick (m, MPresetManager::detectionTimer);
    EXPECT_FALSE (m.isTimerRunning (MPresetManager::detectionTimer));
    EXPECT_TRUE (processor->isTimerRunning (ProcessorTimer::presetChangeWatch));
    EXPECT_EQ (processor->getTimerInterval (0), 1000);

    // Goes on and back off, so the parameter has moved even though it ends at its old value;
    // neither may mark the preset.
    set (Identifiers::bypass, 1.0f);
    set (Identifiers::bypass, 0.0f);
    processorTick();
    EXPECT_FALSE (processor->presetModified) << "Bypass never marks";
    EXPECT_FALSE (dotShown());

    // Two ticks are needed before the dot is drawn: the processor's, which marks the preset and
    // stores "1" in the state, and then the panel's own, which takes it up.
    set (Identifiers::input, 7.0f);
    EXPECT_FALSE (processor->presetModified) << "shown only at the processor's tick";
    processorTick();
    EXPECT_TRUE (processor->presetModified);
    EXPECT_EQ (reddotState(), "1");
    EditorTest::tick (m, MPresetManager::dotTimer);
    EXPECT_TRUE (dotShown());
    EditorTest::saveSnapshot (EditorTest::snapshot (m), "dot");

    // Stored with the state: a new panel shows it again.
    manager.reset();
    // Cleared by hand so that the flag found true after open() can have come only from the stored
    // state, read while the new panel is built.
    processor->presetModified = false;
    open();
    EXPECT_TRUE (processor->presetModified);
    EXPECT_TRUE (dotShown());

    // Loading clears it.
    manager->loadPreset (a);
    EXPECT_FALSE (processor->presetModified);
    EXPECT_FALSE (dotShown());
    EXPECT_EQ (reddotState(), "0");

    // Stored texts are read as numbers from outside text.
    for (const auto& [stored, shown] : std::vector<std::pair<juce::var, bool>> {
             { "1", true }, { "0", false }, { "2", true }, { "nonsense", false },
             { juce::String (std::string (200, '9')), false }, { 1, true }, { "-1", true } })
    {
        SCOPED_TRACE (stored.toString().substring (0, 20));
        // The old panel goes before the value is stored and the new one is built after it, because
        // the constructor is what reads the value.
        manager.reset();
        processor->setExtraValue (stored, Identifiers::presetModifiedState, Identifiers::extraTag);
        open();
        EXPECT_EQ (processor->presetModified, shown);
    }
}

//==============================================================================
TEST_F (MPresetManagerTest, BrowserOpensAtTheCurrentPresetAndLoadsByClicksAndKeys)
{
    makePreset ("A.K307Preset", 1.0f);
    const auto b = makePreset ("Sub/B.K307Preset", 2.0f);
    makePreset ("Sub/C.K307Preset", 3.0f);
    makePreset ("Sub/Deep/D.K307Preset", 4.0f);
    auto& m = open();
    m.loadPreset (b);

    // Closed on purpose: the browser has to find the preset's folder even when its parent in the
    // tree is not unfolded.
    m.rootFolderItem->getSubItem (0)->setOpen (false); // Sub closed by the user
    m.presetNameButton.onClick();
    EXPECT_TRUE (m.closeButton.isVisible());
    EXPECT_EQ (selectedTreeFolder(), b.getParentDirectory());
    // Files of the nested folder Deep are not part of the list; the view shows one folder at a
    // time.
    EXPECT_EQ (listed(), "B|C");
    EXPECT_EQ (m.fileList.getSelectedRow (0), 0);

    // A click on a row loads it; the tree and list stay.
    m.fileListModel.onFileClicked (m.fileListModel.getFile (1));
    EXPECT_FLOAT_EQ (value (Identifiers::input), 3.0f);
    EXPECT_EQ (record(), "Sub/C");

    // Keys of the list: up and down load, Return closes without loading.
    m.fileList.selectRow (1);
    pressListKey (juce::KeyPress::upKey);
    EXPECT_EQ (m.fileList.getSelectedRow (0), 0);
    EXPECT_FLOAT_EQ (value (Identifiers::input), 2.0f);
    pressListKey (juce::KeyPress::upKey);
    EXPECT_EQ (m.fileList.getSelectedRow (0), 0) << "stays at the first row";
    pressListKey (juce::KeyPress::downKey);
    EXPECT_FLOAT_EQ (value (Identifiers::input), 3.0f);
    pressListKey (juce::KeyPress::downKey);
    EXPECT_EQ (m.fileList.getSelectedRow (0), 1) << "stays at the last row";

    // Left: the tree takes the keys, no row stays selected; the tree's keys move the folder.
    pressListKey (juce::KeyPress::leftKey);
    EXPECT_EQ (m.fileList.getNumSelectedRows(), 0);
    // The visible order of the tree is the favourites, the root, Sub and Sub/Deep. From Sub one
    // key down gives Deep, Home gives the favourites and End gives Deep again; two keys up then
    // lead to the root.
    pressTreeKey (juce::KeyPress::downKey);
    EXPECT_EQ (selectedTreeFolder(), root.getChildFile ("Sub/Deep"));
    EXPECT_EQ (listed(), "D");
    pressTreeKey (juce::KeyPress::homeKey);
    EXPECT_EQ (selectedTreeFolder(), m.favoritesFolder);
    pressTreeKey (juce::KeyPress::endKey);
    EXPECT_EQ (selectedTreeFolder(), root.getChildFile ("Sub/Deep"));
    pressTreeKey (juce::KeyPress::upKey);
    pressTreeKey (juce::KeyPress::upKey);
    EXPECT_EQ (selectedTreeFolder(), root);
    EXPECT_EQ (listed(), "Default|A");

    // Right: the list's row loads.
    pressTreeKey (juce::KeyPress::rightKey);
    EXPECT_EQ (m.fileList.getSelectedRow (0), 0);
    EXPECT_EQ (record(), "Default");

    // Return on a folder in the tree toggles it.
    pressTreeKey (juce::KeyPress::downKey);
    ASSERT_EQ (selectedTreeFolder(), root.getChildFile ("Sub"));
    // Compared with the state before the key, because it depends on the earlier steps whether Sub
    // is open at this point.
    const bool wasOpen = m.presetTree.getSelectedItem (0)->isOpen();
    pressTreeKey (juce::KeyPress::returnKey);
    EXPECT_NE (m.presetTree.getSelectedItem (0)->isOpen(), wasOpen);

    // Double-click loads and closes.
    m.fileListModel.onFileDoubleClicked (m.fileListModel.getFile (0));
    EXPECT_FLOAT_EQ (value (Identifiers::input), 2.0f);
    EXPECT_FALSE (m.closeButton.isVisible());

    m.presetNameButton.onClick();
    EXPECT_TRUE (m.closeButton.isVisible());
    // Return in the list just closes the browser; the input stays at 2 because nothing is loaded
    // again.
    pressListKey (juce::KeyPress::returnKey);
    EXPECT_FALSE (m.closeButton.isVisible());
    EXPECT_FLOAT_EQ (value (Identifiers::input), 2.0f);

    // The name toggles: open, then closed.
    m.presetNameButton.onClick();
    m.presetNameButton.onClick();
    EXPECT_FALSE (m.closeButton.isVisible());

    // Ctrl+S goes to the save operation, and only Ctrl+S.
    int saves = 0;
    m.saveShortcut = [&] { ++saves; };
    EXPECT_TRUE (m.keyPressed (juce::KeyPress ('S', juce::ModifierKeys::ctrlModifier, 0)));
    // The plain letter has to be reported as not used, so that it can go on to other components.
    // The counter confirms that it did not save.
    EXPECT_FALSE (m.keyPressed (juce::KeyPress ('s')));
    EXPECT_EQ (saves, 1);
}

TEST_F (MPresetManagerTest, RevealingADeepPresetLeavesThePassedFoldersOpen)
{
    const auto deep = makePreset ("One/Two/Three/Deep.K307Preset", 5.0f);
    // Both neighbours get a sub-folder so that they can be opened and closed at all. Their names
    // sort before and after "One", which puts one of them ahead of the match and the other behind
    // it.
    root.getChildFile ("Alpha/Inner").createDirectory();
    root.getChildFile ("Zero/Inner").createDirectory();
    auto& m = open();
    // Writes the record directly instead of loading, so opening the browser is the first moment at
    // which the tree has to look for the folder.
    processor->setExtraValue ("One/Two/Three/Deep", Identifiers::presetName, Identifiers::extraTag);

    // The user closed the folders; the search for the preset's folder opens what it passes.
    auto* alpha = m.rootFolderItem->getSubItem (0);
    auto* one = m.rootFolderItem->getSubItem (1);
    auto* zero = m.rootFolderItem->getSubItem (2);
    ASSERT_EQ (zero->folder.getFileName(), "Zero");
    for (auto* item : { alpha, one, zero })
        item->setOpen (false);

    m.presetNameButton.onClick();
    EXPECT_EQ (selectedTreeFolder(), deep.getParentDirectory());
    EXPECT_EQ (listed(), "Deep");
    EXPECT_EQ (m.fileList.getSelectedRow (0), 0);
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Deep");
    // Climbs from the selected folder to the top of the tree; each item on the way has to be open,
    // the preset's own folder included.
    for (auto* item = m.presetTree.getSelectedItem (0); item != nullptr; item = item->getParentItem())
        EXPECT_TRUE (item->isOpen()) << item->getUniqueName();
    // The search goes through the tree in order and opens a folder to look inside. Alpha comes
    // before One and stays open although the preset is not in it; the search ends at the match, so
    // Zero is left closed.
    EXPECT_TRUE (alpha->isOpen()) << "passed on the way";
    EXPECT_FALSE (zero->isOpen()) << "after the match: not visited";

    // The reveal after an A/B switch rebuilds the tree there.
    m.revealCurrentPreset();
    EXPECT_EQ (selectedTreeFolder(), deep.getParentDirectory());
    EXPECT_EQ (m.fileList.getSelectedRow (0), 0);
}

//==============================================================================
TEST_F (MPresetManagerTest, FavouritesAreStarredListedAndKeptInTheSettingsFile)
{
    const auto a = makePreset ("A.K307Preset", 1.0f);
    const auto b = makePreset ("Sub/B.K307Preset", 2.0f);
    auto& m = open();
    EXPECT_EQ (m.settingsFile->getFile(),
               documents.getFolder().getChildFile ("config/Brevandt/K307 Quiltane Tape_Presets.settings"));

    // Added in the order B, A, while the view lists A first: the view sorts by name and does not
    // follow the order of adding.
    m.fileListModel.addFavorite (b.getFullPathName());
    m.fileListModel.addFavorite (a.getFullPathName());
    m.favoritesItem->setSelected (true, true);
    EXPECT_TRUE (m.fileListModel.showingFavorites);
    EXPECT_EQ (listed(), "A|B");

    // Loading from the favourites view.
    pressListKey (juce::KeyPress::downKey);
    EXPECT_FLOAT_EQ (value (Identifiers::input), 1.0f);
    pressListKey (juce::KeyPress::downKey);
    EXPECT_FLOAT_EQ (value (Identifiers::input), 2.0f);
    EXPECT_EQ (record(), "Sub/B");

    // Clearing a star in the favourites view takes the row away.
    m.fileListModel.removeFavorite (a.getFullPathName());
    m.fileListModel.onFavoriteToggled (a);
    EXPECT_TRUE (m.fileListModel.showingFavorites);
    EXPECT_EQ (listed(), "B");
    EXPECT_EQ (selectedTreeFolder(), m.favoritesFolder);

    // Written when the panel goes, read back by the next one.
    manager.reset();
    auto xml = juce::parseXML (documents.getFolder().getChildFile ("config/Brevandt/K307 Quiltane Tape_Presets.settings"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("name", "favoritePresets")->getStringAttribute ("val"), b.getFullPathName());
    auto& again = open();
    EXPECT_EQ (again.fileListModel.favorites, juce::StringArray (b.getFullPathName()));
}

TEST_F (MPresetManagerTest, ADamagedSettingsFileOpensPromptlyWithNoFavouritesAndIsKeptAside)
{
    const auto a = makePreset ("A.K307Preset", 1.0f);
    const auto settings = documents.getFolder().getChildFile ("config/Brevandt/K307 Quiltane Tape_Presets.settings");
    const auto keptAside = settings.getSiblingFile (settings.getFileName() + ".unreadable");

    // JUCE's own XML parser never returns from these texts: the panel's constructor would never return.
    for (const char* name : { "regression-hang-1", "regression-hang-2", "regression-hang-3" })
    {
        SCOPED_TRACE (name);
        const auto damaged = juce::File (K307_SETTINGS_CORPUS_DIR).getChildFile (name);
        // Removes what the last round left behind, both the new settings file and the one kept
        // aside, so each damaged text meets a fresh folder.
        settings.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (damaged.copyFileTo (settings));

        // Guards against an endless loop: if the constructor does not return, the test fails after
        // ten seconds with the name of the text instead of hanging the whole run.
        Deadline::runWithin (std::chrono::seconds (10), std::string ("opening the panel over ") + name, [&] { open(); });
        auto& m = *manager;
        EXPECT_TRUE (m.fileListModel.favorites.isEmpty());
        m.favoritesItem->setSelected (true, true);
        EXPECT_EQ (listed(), "");
        // The damaged file has been moved, not copied: nothing is left at its old place, and the
        // file aside is compared byte for byte with the source.
        EXPECT_FALSE (settings.exists());
        EXPECT_TRUE (keptAside.hasIdenticalContentTo (damaged)) << "kept as it was";

        // A new star is kept in a new file; the damaged one stays aside, untouched.
        m.fileListModel.addFavorite (a.getFullPathName());
        manager.reset();
        // Read with the panel's own options, so the new file is checked in the format the panel
        // will expect the next time.
        EXPECT_EQ (juce::PropertiesFile (settings, MPresetManager::getSettingsOptions()).getValue ("favoritePresets"),
                   a.getFullPathName());
        EXPECT_TRUE (keptAside.hasIdenticalContentTo (damaged));
    }
}

TEST_F (MPresetManagerTest, AaxInstancesGetTheDefaultPresetWhenThePanelAsks)
{
    // The order matters: the panel refers to the old processor, and replacing the host destroys
    // that processor. The fixture's pointer then has to be set to the new one before it is used
    // again.
    manager.reset();
    host = std::make_unique<HostLayer> (juce::AudioProcessor::wrapperType_AAX);
    processor = &dynamic_cast<PluginProcessor&> (host->getProcessor());
    // Deleted so that its presence further down proves that the panel's request wrote it anew.
    root.getChildFile ("Default.K307Preset").deleteFile();
    ASSERT_FALSE (PluginProcessor::stateHasExtraNode (processor->apvts));

    auto& m = open();
    m.loadDefaultPresetIfNeeded();
    EXPECT_TRUE (root.getChildFile ("Default.K307Preset").existsAsFile());
    EXPECT_EQ (record(), "Default");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Default");

    // Once the state holds settings, nothing again.
    set (Identifiers::input, 3.0f);
    // The value 3 would be overwritten if the default preset were loaded a second time; the call
    // has to see that the state already holds settings.
    m.loadDefaultPresetIfNeeded();
    EXPECT_FLOAT_EQ (value (Identifiers::input), 3.0f);
}

//==============================================================================
TEST_F (MPresetManagerTest, EditorPlacesThePanelAndFollowsItsLoads)
{
    const auto a = makePreset ("A.K307Preset", 1.0f);
    const auto b = makePreset ("B.K307Preset", 2.0f);
    // The editor brings its own panel, so this test does not use open() or manager.
    PluginEditor editor (*processor);
    auto& panel = editor.presetManager;
    ASSERT_EQ (editor.getWidth(), 784);
    // Centred in the editor: (784 - 392) / 2 = 196.
    EXPECT_EQ (panel.getBounds(), (juce::Rectangle<int> (196, 4, 392, 281)));
    EXPECT_TRUE (panel.isVisible());
    EXPECT_FALSE (panel.closeButton.isVisible());
    EXPECT_EQ (panel.presetNameButton.getButtonText(), "Default");

    // A load: the editor's timer takes it up, resets the dot and keeps its width.
    panel.loadPreset (a);
    EXPECT_EQ (panel.presetChangedFlag, 1);
    // The flag is how the panel tells the editor about a load: the panel raises it, and the editor
    // clears it at its next refresh after taking up the change. The width must not follow the
    // preset.
    EditorTest::tick (editor, PluginEditor::refreshTimer);
    EXPECT_EQ (panel.presetChangedFlag, 0);
    EXPECT_EQ (editor.getWidth(), 784);
    EXPECT_EQ (processor->getExtraValue (Identifiers::windowWidth, Identifiers::extraTag).toString(), "784");

    // A/B: B starts as A's copy; load B there, switch back: A's preset is revealed.
    editor.abSwitchButton.setToggleState (true, juce::sendNotificationSync);
    panel.loadPreset (b);
    // Ticked before switching back, so the flag from loading b is already cleared and a flag
    // raised by the reveal would be seen below.
    EditorTest::tick (editor, PluginEditor::refreshTimer);
    editor.abSwitchButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (record(), "A");
    EXPECT_EQ (panel.presetNameButton.getButtonText(), "A");
    EXPECT_EQ (panel.fileList.getSelectedRow (0), panel.fileListModel.indexOfFile (a.getFullPathName()));
    EXPECT_EQ (panel.presetChangedFlag, 0) << "a reveal is no load";
    EXPECT_FLOAT_EQ (value (Identifiers::input), 1.0f);

    // Hiding the pages closes the browser.
    panel.showBrowser (true);
    // Hiding the pages closes the browser but must not hide the panel as a whole, because the
    // strip with the preset name belongs to it.
    editor.setControlsVisible (false);
    EXPECT_FALSE (panel.closeButton.isVisible());
    EXPECT_TRUE (panel.isVisible()) << "the strip itself stays";
    editor.setControlsVisible (true);
}

TEST_F (MPresetManagerTest, StoredSizesOfALoadedPresetAreReadAsOutsideText)
{
    // A preset written elsewhere with sizes no display has, and panel states that are no toggle.
    processor->setExtraValue ("1e30", Identifiers::windowWidth, Identifiers::extraTag);
    processor->setExtraValue ("99999999999999999999", Identifiers::expandFx, Identifiers::extraTag);
    processor->setExtraValue ("-7", Identifiers::expandLowerBar, Identifiers::extraTag);
    juce::MemoryBlock blob;
    // Packs the state with the planted values into a preset file. Ordinary values are put back
    // right after it, so the editor opens at its normal size and meets the bad ones through the
    // load.
    processor->getStateInformation (blob);
    const auto hostile = root.getChildFile ("Hostile.K307Preset");
    writeBytes (hostile, blob);
    processor->setExtraValue (784, Identifiers::windowWidth, Identifiers::extraTag);
    processor->setExtraValue (0, Identifiers::expandFx, Identifiers::extraTag);
    processor->setExtraValue (0, Identifiers::expandLowerBar, Identifiers::extraTag);

    PluginEditor editor (*processor);
    ASSERT_EQ (editor.getWidth(), 784);
    editor.presetManager.loadPreset (hostile);
    // The loaded width is replaced by the window's own before the size is applied; the width read directly:
    processor->setExtraValue ("1e30", Identifiers::windowWidth, Identifiers::extraTag);
    editor.applyStoredSize();
    // The huge width is held to the limits and not thrown away: the window ends up larger than the
    // design width but within 1728 x 972.
    EXPECT_LE (editor.getWidth(), 1728);
    EXPECT_LE (editor.getHeight(), 972);
    EXPECT_GT (editor.getWidth(), 784);
    // The stored number is far too large for an integer, yet it has to end as a plain on state of
    // the button.
    EXPECT_TRUE (editor.pageContainer.expandFxButton.getToggleState());

    // Unlike the huge but finite width above, these give no usable number: not a number, infinite,
    // negative, empty, beyond the range of a double, or digits followed by letters. Each has to
    // lead to the design width of 784.
    for (auto* width : { "nan", "inf", "-5", "", "1e400", "12abc" })
    {
        SCOPED_TRACE (width);
        processor->setExtraValue (width, Identifiers::windowWidth, Identifiers::extraTag);
        editor.applyStoredSize();
        EXPECT_EQ (editor.getWidth(), 784) << "no usable width: the design width";
    }

    // Takes up the load of the hostile preset, whose flag is still waiting; the refresh has to
    // finish and clear it even with the last bad width stored.
    EditorTest::tick (editor, PluginEditor::refreshTimer);
    EXPECT_EQ (editor.presetManager.presetChangedFlag, 0);
}
