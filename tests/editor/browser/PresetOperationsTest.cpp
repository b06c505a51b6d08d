// The preset panel's file operations against a temporary preset library and trash: "Save" with its overwrite
// question, "Save as", "Rename" of presets and folders, "New Fldr", "Delete" and Ctrl+S. Every case compares
// the bytes of every file of the library and the trash before and after: the difference must be exactly what
// the operation is meant to change.

#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "platform/DocumentsFolder.h"
#include "platform/HostLayer.h"
#include "editor/browser/MPresetManager.h"
#include "presets/PresetFolder.h"
#include "presets/PresetTrash.h"
#include "processor/PluginProcessor.h"
#include "support/CapturedMessageBoxes.h"
#include "support/DiskSnapshot.h"
#include "support/PendingMessages.h"
#include "support/ScopedConfigurationFolder.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/BrowserDrops.h"
#include "support/editor/PresetPanelFixture.h"
#include "support/editor/Snapshot.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace StateBlobFixtures;
using Box = CapturedMessageBoxes::Box;
using EditorTest::ScopedTrash;
using EditorTest::ShiftHeld;
using EditorTest::filesDescription;

namespace
{
/** The library and the trash, entry by entry. */
struct Disk
{
    DiskSnapshot library, trash;
    bool operator== (const Disk& other) const { return library == other.library && trash == other.trash; }
};

std::string describe (const Disk& expected, const Disk& actual)
{
    return "library:\n" + DiskSnapshot::describeChanges (expected.library, actual.library) + "trash:\n"
           + DiskSnapshot::describeChanges (expected.trash, actual.trash);
}

#define EXPECT_DISK(expected) EXPECT_TRUE (diskIs (expected))

/** The bytes of an entry of a snapshot ("file:" taken off). */
std::string bytesAt (const DiskSnapshot& snapshot, const juce::String& relativePath)
{
    const auto entry = snapshot.at (relativePath);
    return entry.rfind ("file:", 0) == 0 ? entry.substr (5) : std::string();
}

class PresetOperationsTest : public EditorTest::PresetPanelFixture
{
protected:
    juce::File trashFolder = documents.getFolder().getChildFile ("data/Trash");
    ScopedTrash trash { trashFolder };
    CapturedMessageBoxes boxes;

    /** A fresh panel with the browser open at the folder (the preset root when none is given). */
    MPresetManager& open (const juce::File& folder = {})
    {
        manager.reset();
        manager = std::make_unique<MPresetManager> (*processor);
        manager->setSize (392, 281);
        manager->setVisible (true);
        manager->showBrowser (true);
        manager->folderSelected (folder == juce::File() ? root : folder);
        dispatchPendingMessages();
        return *manager;
    }

    Disk disk() const { return { DiskSnapshot::take (root), DiskSnapshot::take (trashFolder) }; }

    ::testing::AssertionResult diskIs (const Disk& expected) const
    {
        const auto actual = disk();
        if (actual == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << describe (expected, actual);
    }

    std::string state() const
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        return bytesOf (blob);
    }

    juce::String record() { return processor->getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(); }
    void setRecord (const juce::String& text) { processor->setExtraValue (text, Identifiers::presetName, Identifiers::extraTag); }

    juce::String listed() const
    {
        juce::StringArray names;
        for (const auto& f : manager->fileListModel.files)
            names.add (f.getFileNameWithoutExtension());
        return names.joinIntoString ("|");
    }

    /** Selects the listed row of the preset, as the press of a click does (nothing is loaded). */
    void select (const juce::String& name)
    {
        for (int row = 0; row < manager->fileListModel.getNumRows(); ++row)
            if (manager->fileListModel.getFile (row).getFileNameWithoutExtension() == name)
            {
                manager->fileList.selectRow (row);
                return;
            }
        ADD_FAILURE() << name << " is not listed: " << listed();
    }

    /** A click on a row: selected and loaded. */
    void clickRow (const juce::String& name)
    {
        select (name);
        manager->fileListModel.onFileClicked (manager->fileListModel.getFile (manager->fileList.getSelectedRow (0)));
    }

    /** The inline panels on screen: the message of a warning (with its mode) or the text of a name field. */
    juce::String shown() const
    {
        auto& m = *manager;
        juce::StringArray parts;
        for (auto* panel : { &m.overwriteWarning, &m.deleteWarning, &m.renameWarning })
            if (panel->isVisible())
                parts.add (panel->message + (panel->singleButton ? " [notice]" : " [question]"));
        for (auto* panel : { &m.saveAsPanel, &m.renamePanel })
            if (panel->isVisible())
                parts.add ("[name] " + panel->nameEditor.getText());
        return parts.joinIntoString (" + ");
    }

    static void check (MPresetManager::WarningInlinePanel& panel) { panel.okButton.onClick(); }
    static void cross (MPresetManager::WarningInlinePanel& panel) { panel.cancelButton.onClick(); }

    static void typeAndConfirm (MPresetManager::SaveAsInlinePanel& panel, const juce::String& text)
    {
        panel.nameEditor.setText (text, true);
        panel.saveButton.onClick();
    }

    bool ctrlS() { return manager->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)); }

    std::vector<Box> takeBoxes() { return std::exchange (boxes.boxes, {}); }

    bool browserOpen() const { return manager->closeButton.isVisible(); }

    /** A path inside the library, taken literally (File::getChildFile reads a leading "~" as a home folder). */
    juce::File inLibrary (const juce::String& relative) const { return juce::File (root.getFullPathName() + "/" + relative); }
};
} // namespace

//==============================================================================
TEST_F (PresetOperationsTest, SaveTable)
{
    makePreset ("A.K307Preset", 1.0f);
    makePreset ("B.K307Preset", 2.0f);
    makePreset ("Sub/C.K307Preset", 3.0f);

    struct Case
    {
        const char* what;
        std::function<void (MPresetManager&)> arrange;
        std::function<void (MPresetManager&)> act;
        const char* written; // the one file that must hold the live state afterwards (nullptr: nothing changes)
        const char* shownAfter;
    };

    const Case cases[] = {
        { "a row: the question, then the cross",
          [&] (MPresetManager&) { select ("A"); },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              EXPECT_EQ (shown(), "Overwrite the preset 'A'? [question]");
              cross (m.overwriteWarning);
              EXPECT_FALSE (m.pendingAction);
          },
          nullptr, "" },
        { "a row: the question, then the check mark",
          [&] (MPresetManager&) { select ("A"); },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              check (m.overwriteWarning);
          },
          "A.K307Preset", "" },
        { "a row and Ctrl+S with no question: written at once",
          [&] (MPresetManager&) { select ("B"); },
          [&] (MPresetManager&) { EXPECT_TRUE (ctrlS()); },
          "B.K307Preset", "" },
        { "no row, the current name taken: asks, then writes",
          [&] (MPresetManager& m) { m.setCurrentPreset (root.getChildFile ("A.K307Preset"), false); },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              EXPECT_EQ (shown(), "[name] A");
              const auto before = disk();
              typeAndConfirm (m.saveAsPanel, "A");
              EXPECT_EQ (shown(), "Overwrite the preset 'A'? [question]");
              EXPECT_TRUE (disk() == before) << "nothing written before the check mark";
              check (m.overwriteWarning);
          },
          "A.K307Preset", "" },
        { "no row, a new name: written at once",
          [&] (MPresetManager& m) { m.setCurrentPreset (root.getChildFile ("A.K307Preset"), false); },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              typeAndConfirm (m.saveAsPanel, "Fresh");
          },
          "Fresh.K307Preset", "" },
        { "no row, the question waits while the browser is closed; Ctrl+S answers it",
          [&] (MPresetManager& m) { m.setCurrentPreset (root.getChildFile ("B.K307Preset"), false); },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              typeAndConfirm (m.saveAsPanel, "B");
              m.showBrowser (false);
              EXPECT_EQ (shown(), "");
              EXPECT_TRUE (ctrlS());
          },
          "B.K307Preset", "" },
        { "no row, the name panel's cross: nothing",
          [&] (MPresetManager& m) { m.setCurrentPreset (root.getChildFile ("B.K307Preset"), false); },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              m.saveAsPanel.cancelButton.onClick();
              EXPECT_FALSE (m.pendingSaveAction);
          },
          nullptr, "" },
        { "no row, an empty record: the notice",
          [&] (MPresetManager&) { setRecord (""); },
          [&] (MPresetManager& m) { m.saveButtonClicked(); },
          nullptr, "Pick a preset to save! [notice]" },
        { "no row, a record ending with a slash: the notice",
          [&] (MPresetManager&) { setRecord ("Sub/"); },
          [&] (MPresetManager& m) { m.saveButtonClicked(); },
          nullptr, "Pick a preset to save! [notice]" },
        { "the notice's check mark only hides it",
          [&] (MPresetManager&) { setRecord (""); },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              check (m.overwriteWarning);
          },
          nullptr, "" },
        { "no row, the current folder gone: the notice",
          [&] (MPresetManager& m)
          {
              m.setCurrentPreset (root.getChildFile ("A.K307Preset"), false);
              root.getChildFile ("Gone").createDirectory();
              m.folderSelected (root.getChildFile ("Gone"));
              root.getChildFile ("Gone").deleteRecursively();
          },
          [&] (MPresetManager& m) { m.saveButtonClicked(); },
          nullptr, "Pick a preset to save! [notice]" },
        { "no row in a sub-folder: saved there",
          [&] (MPresetManager& m)
          {
              m.setCurrentPreset (root.getChildFile ("A.K307Preset"), false);
              m.folderSelected (root.getChildFile ("Sub"));
          },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              EXPECT_EQ (shown(), "[name] A");
              m.saveAsPanel.saveButton.onClick();
          },
          "Sub/A.K307Preset", "" },
        { "the Default preset: proposed, asked about, rewritten",
          [&] (MPresetManager& m) { m.setCurrentPreset (root.getChildFile ("Default.K307Preset"), false); },
          [&] (MPresetManager& m)
          {
              m.saveButtonClicked();
              EXPECT_EQ (shown(), "[name] Default");
              m.saveAsPanel.saveButton.onClick();
              EXPECT_EQ (shown(), "Overwrite the preset 'Default'? [question]");
              check (m.overwriteWarning);
          },
          "Default.K307Preset", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& m = open();
        c.arrange (m);
        set (Identifiers::input, -9.0f); // a sound that no file holds yet
        processor->presetModified = true;
        m.presetChangedFlag = 0;
        const auto before = disk();

        c.act (m);

        EXPECT_TRUE (takeBoxes().empty());
        EXPECT_EQ (shown(), c.shownAfter);
        if (c.written == nullptr)
        {
            EXPECT_DISK (before);
            EXPECT_TRUE (browserOpen());
            continue;
        }

        const juce::String written (c.written);
        EXPECT_DISK ((Disk { before.library.withFile (written, state()), before.trash }));
        EXPECT_EQ (record(), written.upToLastOccurrenceOf (".", false, false)) << "the file names itself";
        EXPECT_NE (bytesAt (disk().library, written).find ("value=\"" + record().toStdString() + "\""), std::string::npos);
        EXPECT_FALSE (browserOpen()) << "a save closes the browser";
        EXPECT_FALSE (processor->presetModified) << "the red dot is cleared";
        EXPECT_EQ (m.presetChangedFlag, 1);
        EXPECT_EQ (m.fileListModel.getFile (m.fileList.getSelectedRow (0)), root.getChildFile (written));
    }
}

//==============================================================================
TEST_F (PresetOperationsTest, SaveAsTable)
{
    makePreset ("A.K307Preset", 1.0f);
    makePreset ("v1.K307Preset", 2.0f);
    root.getChildFile ("Sub").createDirectory();

    struct Case
    {
        const char* folder;
        const char* typed;
        const char* created; // nullptr: nothing changes, the message below shows
        Box message;
    };
    // In order: each case sees the files of the ones before.
    const Case cases[] = {
        { "", "A", "A(2).K307Preset", {} },
        { "", "A(2)", "A(3).K307Preset", {} },
        { "", "  A  ", "A(4).K307Preset", {} },
        { "", " . . ", nullptr, { "Save Preset", "Please enter a name." } },
        { "", "", nullptr, { "Save Preset", "Please enter a name." } },
        { "", "v1.2", "v1.2.K307Preset", {} }, // not "v1": that one stays as it is
        { "", "default", nullptr, { "Save Preset", "A file with that name already exists." } },
        { "", "DEFAULT ", nullptr, { "Save Preset", "A file with that name already exists." } },
        { "", "Default", "Default(2).K307Preset", {} }, // the Default preset itself is never replaced
        { "Sub", "default", "Sub/default.K307Preset", {} },
        { "", "..hidden", "hidden.K307Preset", {} },
        { "", "~tilde", "~tilde.K307Preset", {} }, // in the library, not in a home folder
        { "", "a/b\\c:d", "abcd.K307Preset", {} },
        { "Sub", "Lead.", "Sub/Lead.K307Preset", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.typed + "\" in \"" + c.folder + "\"");
        auto& m = open (root.getChildFile (c.folder));
        setRecord ("A");
        set (Identifiers::input, -9.0f);
        const auto before = disk();

        m.openSaveAsPanel();
        EXPECT_EQ (shown(), "[name] A");
        typeAndConfirm (m.saveAsPanel, c.typed);

        if (c.created == nullptr)
        {
            EXPECT_DISK (before);
            EXPECT_EQ (takeBoxes(), std::vector<Box> { c.message });
            EXPECT_EQ (shown(), juce::String ("[name] ") + c.typed) << "the panel stays for another name";
            EXPECT_EQ (record(), "A");
            continue;
        }

        const juce::String created (c.created);
        EXPECT_TRUE (takeBoxes().empty());
        EXPECT_DISK ((Disk { before.library.withFile (created, state()), before.trash }));
        EXPECT_EQ (record(), created.upToLastOccurrenceOf (".", false, false));
        EXPECT_EQ (m.presetNameButton.getButtonText(), inLibrary (created).getFileNameWithoutExtension());
        EXPECT_FALSE (browserOpen());
        EXPECT_EQ (shown(), "");
        EXPECT_EQ (m.fileListModel.getFile (m.fileList.getSelectedRow (0)), inLibrary (created));
    }

    // The proposed name: the current preset's, else "New Preset", fully selected; the button toggles the panel.
    for (const auto& [recorded, proposed] : std::vector<std::pair<juce::String, juce::String>> {
             { "Sub/Lead", "Lead" }, { "", "New Preset" }, { "Sub/", "New Preset" } })
    {
        SCOPED_TRACE (recorded);
        auto& m = open();
        setRecord (recorded);
        const auto before = disk();
        m.openSaveAsPanel();
        EXPECT_EQ (shown(), "[name] " + proposed);
        EXPECT_EQ (m.saveAsPanel.nameEditor.getHighlightedRegion(), juce::Range<int> (0, proposed.length()));
        m.openSaveAsPanel();
        EXPECT_EQ (shown(), "");
        EXPECT_DISK (before);
    }

    // A name that no file system takes (more than 255 bytes): the message, nothing written.
    {
        auto& m = open();
        const auto before = disk();
        m.openSaveAsPanel();
        typeAndConfirm (m.saveAsPanel, juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 120));
        EXPECT_EQ (takeBoxes(), (std::vector<Box> { { "Save Preset", "Couldn't write the preset file." } }));
        EXPECT_DISK (before);
    }

    // The folder is removed (by another instance, say) while the name panel is open: the message, and the
    // folder is not made again.
    for (const bool viaSave : { false, true })
    {
        SCOPED_TRACE (viaSave ? "Save" : "Save as");
        const auto gone = root.getChildFile ("Gone");
        gone.createDirectory();
        auto& m = open (gone);
        setRecord ("A");
        viaSave ? m.saveButtonClicked() : m.openSaveAsPanel();
        ASSERT_EQ (shown(), "[name] A");
        gone.deleteRecursively();
        const auto before = disk();
        typeAndConfirm (m.saveAsPanel, "Lead");
        EXPECT_EQ (takeBoxes(), (std::vector<Box> { { "Save Preset", "Destination folder is invalid." } }));
        EXPECT_DISK (before);
    }
}

//==============================================================================
TEST_F (PresetOperationsTest, RenameTable)
{
    makePreset ("A.K307Preset", 1.0f);
    makePreset ("B.K307Preset", 2.0f);
    makePreset ("Foo.K307Preset", 3.0f);
    makePreset ("foo.K307Preset", 4.0f);
    makePreset ("Sub/C.K307Preset", 5.0f);
    makePreset ("Sub/Default.K307Preset", 6.0f);
    const auto tooLong = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 120);

    struct Case
    {
        const char* folder;
        const char* row;
        const char* typed;
        const char* renamedTo; // nullptr: nothing changes
        Box message;
        const char* notice;
    };
    // In order: each case sees the files of the ones before.
    const Case cases[] = {
        { "", "A", "Alpha", "Alpha.K307Preset", {}, "" },
        { "", "Alpha", "alpha", "alpha.K307Preset", {}, "" }, // only the letter case
        { "", "alpha", "B", nullptr, { "Rename Preset", "A file with that name already exists." }, "" },
        { "", "alpha", "default", nullptr, { "Rename Preset", "A file with that name already exists." }, "" },
        { "", "Foo", "foo", nullptr, { "Rename Preset", "A file with that name already exists." }, "" },
        { "", "alpha", " . ", nullptr, {}, "" },
        { "", "alpha", "alpha", nullptr, {}, "" },
        { "", "alpha", "v2.0", "v2.0.K307Preset", {}, "" },
        { "", "v2.0", tooLong.toRawUTF8(), nullptr, { "Rename Preset", "Could not rename preset." }, "" },
        { "", "Default", "Other", nullptr, {}, "Cannot rename the Default Preset! [notice]" },
        { "Sub", "Default", "Other", nullptr, {}, "Cannot rename the Default Preset! [notice]" },
        { "Sub", "C", "default", "Sub/default.K307Preset", {}, "" }, // only the library's own Default is kept
        { "Sub", "default", "Other", nullptr, {}, "Cannot rename the Default Preset! [notice]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.folder) + "/" + c.row + " -> \"" + juce::String::fromUTF8 (c.typed) + "\"");
        auto& m = open (root.getChildFile (c.folder));
        select (c.row);
        const auto from = (juce::String (c.folder).isEmpty() ? juce::String() : juce::String (c.folder) + "/") + c.row
                          + ".K307Preset";
        const auto before = disk();

        m.renameButtonClicked();
        if (juce::String (c.notice).isNotEmpty())
        {
            EXPECT_EQ (shown(), c.notice);
            check (m.renameWarning);
            EXPECT_EQ (shown(), "");
            EXPECT_DISK (before);
            continue;
        }

        EXPECT_EQ (shown(), juce::String ("[name] ") + c.row);
        typeAndConfirm (m.renamePanel, juce::String::fromUTF8 (c.typed));
        EXPECT_EQ (shown(), "") << "the panel closes";

        if (c.renamedTo == nullptr)
        {
            EXPECT_DISK (before);
            if (c.message.title.isEmpty())
                EXPECT_TRUE (takeBoxes().empty());
            else
                EXPECT_EQ (takeBoxes(), std::vector<Box> { c.message });
            continue;
        }

        const juce::String to (c.renamedTo);
        EXPECT_TRUE (takeBoxes().empty());
        EXPECT_DISK ((Disk { before.library.withMoved (from, to), before.trash }));
        EXPECT_EQ (m.fileListModel.getFile (m.fileList.getSelectedRow (0)), root.getChildFile (to));
    }

    // The library itself is never renamed.
    auto& m = open();
    const auto before = disk();
    m.renameButtonClicked();
    EXPECT_EQ (shown(), "");
    EXPECT_DISK (before);
}

TEST_F (PresetOperationsTest, RenamingCarriesTheCurrentPresetAndTheFavourites)
{
    const auto a = makePreset ("A.K307Preset", 1.0f);
    const auto twin = makePreset ("a.K307Preset", 2.0f);
    const auto dotted = makePreset ("Sub/v1.2.K307Preset", 3.0f);
    auto& m = open();
    m.loadPreset (a);
    m.fileListModel.addFavorite (a.getFullPathName());
    m.fileListModel.addFavorite (twin.getFullPathName());
    processor->presetModified = true;
    m.presetChangedFlag = 0;

    select ("A");
    m.renameButtonClicked();
    typeAndConfirm (m.renamePanel, "Lead");

    const auto lead = root.getChildFile ("Lead.K307Preset");
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_TRUE (twin.existsAsFile());
    EXPECT_EQ (record(), "Lead");
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Lead");
    EXPECT_EQ (m.currentPresetPath, lead.getFullPathName());
    EXPECT_FALSE (processor->presetModified) << "the red dot is cleared";
    EXPECT_EQ (m.presetChangedFlag, 1);
    // The favourite follows; the favourite of the file whose name differs only in letter case stays.
    EXPECT_EQ (m.fileListModel.favorites, juce::StringArray (twin.getFullPathName(), lead.getFullPathName()));
    EXPECT_EQ (m.settingsFile->getValue (MListBoxModel::favoritesKey),
               twin.getFullPathName() + "\n" + lead.getFullPathName());

    // A preset that is not the current one: the record stays.
    select ("a");
    m.renameButtonClicked();
    typeAndConfirm (m.renamePanel, "Twin");
    EXPECT_EQ (record(), "Lead");
    EXPECT_EQ (m.fileListModel.favorites,
               juce::StringArray (lead.getFullPathName(), root.getChildFile ("Twin.K307Preset").getFullPathName()));

    // In the favourites view the list stays the favourites, with the renamed row selected.
    m.favoritesItem->setSelected (true, true);
    ASSERT_EQ (listed(), "Lead|Twin");
    select ("Lead");
    m.renameButtonClicked();
    typeAndConfirm (m.renamePanel, "Lead 2");
    EXPECT_TRUE (m.fileListModel.showingFavorites);
    EXPECT_EQ (listed(), "Lead 2|Twin");
    EXPECT_EQ (m.fileList.getSelectedRow (0), 0);
    EXPECT_EQ (record(), "Lead 2");

    // A current preset whose name holds a dot.
    m.folderSelected (dotted.getParentDirectory());
    m.loadPreset (dotted);
    select ("v1.2");
    m.renameButtonClicked();
    typeAndConfirm (m.renamePanel, "v1.3");
    EXPECT_EQ (record(), "Sub/v1.3");
    EXPECT_TRUE (takeBoxes().empty());
}

TEST_F (PresetOperationsTest, StarsAndTheCurrentPresetGoWithMovesAndFolderRenames)
{
    const auto lead = makePreset ("Keys/Lead.K307Preset", 1.0f);
    const auto pad = makePreset ("Keys/Soft/Pad.K307Preset", 2.0f);
    const auto bass = makePreset ("Bass.K307Preset", 3.0f);
    const auto plain = makePreset ("Keys/Plain.K307Preset", 4.0f);
    // A folder whose name begins like the one moved: not inside it.
    const auto keysTwo = makePreset ("Keys 2/Other.K307Preset", 5.0f);
    root.getChildFile ("Pads").createDirectory();

    auto& m = open (root.getChildFile ("Keys"));
    m.loadPreset (lead);
    for (const auto& file : { lead, pad, bass, keysTwo })
        m.fileListModel.addFavorite (file.getFullPathName());
    processor->presetModified = true;
    const auto item = [&] (const juce::String& relative)
    {
        auto* found = MTreeViewItem::findItemForPath (m.presetTree.getRootItem(), root.getChildFile (relative).getFullPathName());
        EXPECT_NE (found, nullptr) << relative;
        return found;
    };
    const auto stars = [&]
    {
        juce::StringArray relative;
        for (const auto& path : m.fileListModel.favorites)
            relative.add (juce::File (path).getRelativePathFrom (root));
        return relative.joinIntoString ("|");
    };
    const auto stored = [&] { return m.settingsFile->getValue (MListBoxModel::favoritesKey); };

    // A drag-move of a starred preset: the star goes with it, no entry stays behind.
    item ("Pads")->itemDropped ({ filesDescription ({ bass }), nullptr, {} }, 0);
    dispatchPendingMessages();
    EXPECT_EQ (stars(), "Keys/Lead.K307Preset|Keys/Soft/Pad.K307Preset|Pads/Bass.K307Preset|Keys 2/Other.K307Preset");
    EXPECT_EQ (stored(), m.fileListModel.favorites.joinIntoString ("\n"));

    // A copy is a new preset: no star; the original keeps its own.
    {
        ShiftHeld shift;
        item ("Keys")->itemDropped ({ filesDescription ({ root.getChildFile ("Pads/Bass.K307Preset") }), nullptr, {} }, 0);
    }
    dispatchPendingMessages();
    EXPECT_TRUE (root.getChildFile ("Keys/Bass.K307Preset").existsAsFile());
    EXPECT_EQ (stars(), "Keys/Lead.K307Preset|Keys/Soft/Pad.K307Preset|Pads/Bass.K307Preset|Keys 2/Other.K307Preset");

    // A folder rename: the stars and the current preset inside go with it; the red dot stays.
    m.folderSelected (root.getChildFile ("Keys"));
    m.renameButtonClicked();
    typeAndConfirm (m.renamePanel, "Synths");
    EXPECT_EQ (stars(), "Synths/Lead.K307Preset|Synths/Soft/Pad.K307Preset|Pads/Bass.K307Preset|Keys 2/Other.K307Preset");
    EXPECT_EQ (stored(), m.fileListModel.favorites.joinIntoString ("\n"));
    EXPECT_EQ (record(), "Synths/Lead");
    EXPECT_EQ (m.currentPresetPath, root.getChildFile ("Synths/Lead.K307Preset").getFullPathName());
    EXPECT_EQ (m.presetNameButton.getButtonText(), "Lead");
    EXPECT_TRUE (processor->presetModified);

    // A folder moved by a drop: the same.
    dispatchPendingMessages();
    item ("Pads")->itemDropped ({ MTreeViewItem::makeFolderDragDescription (root.getChildFile ("Synths")), nullptr, {} }, 0);
    dispatchPendingMessages();
    EXPECT_EQ (stars(),
               "Pads/Synths/Lead.K307Preset|Pads/Synths/Soft/Pad.K307Preset|Pads/Bass.K307Preset|Keys 2/Other.K307Preset");
    EXPECT_EQ (record(), "Pads/Synths/Lead");
    EXPECT_EQ (m.currentPresetPath, root.getChildFile ("Pads/Synths/Lead.K307Preset").getFullPathName());

    // The favourites view lists every star where it now is, and the chevrons step in the current preset's folder.
    m.favoritesItem->setSelected (true, true);
    EXPECT_EQ (listed(), "Bass|Lead|Other|Pad");
    m.buttonClicked (&m.nextPresetButton);
    EXPECT_EQ (record(), "Pads/Synths/Plain");
    EXPECT_FLOAT_EQ (value (Identifiers::input), 4.0f);
    juce::ignoreUnused (plain);
    EXPECT_TRUE (takeBoxes().empty());
}

TEST_F (PresetOperationsTest, FolderRenameTable)
{
    makePreset ("Sub/C.K307Preset", 1.0f);
    makePreset ("Sub/Inner/D.K307Preset", 2.0f);
    root.getChildFile ("Other").createDirectory();
    root.getChildFile ("Deep/Inner").createDirectory();
    makePreset ("Twin/T.K307Preset", 3.0f);
    root.getChildFile ("twin").createDirectory();
    const auto tooLong = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 120);

    const Box folderTaken { "Rename Folder", "A folder with that name already exists." };
    struct Case
    {
        const char* folder;
        const char* typed;
        const char* renamedTo; // nullptr: nothing changes
        Box message;
    };
    // In order: each case sees the folders of the ones before.
    const Case cases[] = {
        { "Sub", "Keys", "Keys", {} },
        { "Keys", "keys", "keys", {} }, // only the letter case
        { "keys", "Other", nullptr, folderTaken },
        { "keys", "FAV", nullptr, folderTaken }, // the favourites entry's name in the library
        { "keys", "fav", nullptr, folderTaken },
        { "Twin", "twin", nullptr, folderTaken }, // a separate folder in another letter case
        { "keys", " .. ", nullptr, {} },
        { "keys", "keys", nullptr, {} },
        { "keys", tooLong.toRawUTF8(), nullptr, { "Rename Folder", "Could not rename folder." } },
        { "Deep/Inner", "FAV", "Deep/FAV", {} }, // deeper down the name is free
        { "keys/Inner", "~x", "keys/~x", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.folder) + " -> \"" + juce::String::fromUTF8 (c.typed) + "\"");
        const auto folder = root.getChildFile (c.folder);
        auto& m = open (folder);
        const auto before = disk();

        m.renameButtonClicked();
        EXPECT_EQ (shown(), "[name] " + folder.getFileName());
        typeAndConfirm (m.renamePanel, juce::String::fromUTF8 (c.typed));
        EXPECT_EQ (shown(), "");

        if (c.renamedTo == nullptr)
        {
            EXPECT_DISK (before);
            if (c.message.title.isEmpty())
                EXPECT_TRUE (takeBoxes().empty());
            else
                EXPECT_EQ (takeBoxes(), std::vector<Box> { c.message });
            EXPECT_EQ (m.fileListModel.currentFolder, folder);
            continue;
        }

        // Everything inside moves along, byte for byte.
        const auto target = inLibrary (c.renamedTo);
        EXPECT_TRUE (takeBoxes().empty());
        EXPECT_DISK ((Disk { before.library.withMoved (c.folder, c.renamedTo), before.trash }));
        EXPECT_EQ (m.fileListModel.currentFolder, target);
        ASSERT_NE (m.presetTree.getSelectedItem (0), nullptr);
        EXPECT_EQ (m.presetTree.getSelectedItem (0)->folder, target);
    }
}

//==============================================================================
TEST_F (PresetOperationsTest, DeleteMovesToTheTrashWithItsInfoFile)
{
    const auto c = makePreset ("Sub/C.K307Preset", 1.0f);
    makePreset ("Sub/D.K307Preset", 2.0f);
    makePreset ("Full/E.K307Preset", 3.0f);
    root.getChildFile ("Empty").createDirectory();

    // A preset.
    {
        auto& m = open (root.getChildFile ("Sub"));
        m.fileListModel.addFavorite (c.getFullPathName());
        select ("C");
        const auto before = disk();
        m.deleteButtonClicked();
        EXPECT_EQ (shown(), "Delete preset 'C'? [question]");
        check (m.deleteWarning);
        EXPECT_EQ (shown(), "");

        const auto info = PresetTrash::makeInfoText (c, juce::Time::getCurrentTime());
        const auto trashedInfo = trashFolder.getChildFile ("info/C.K307Preset.trashinfo").loadFileAsString();
        EXPECT_EQ (trashedInfo.upToLastOccurrenceOf ("DeletionDate=", true, false),
                   info.upToLastOccurrenceOf ("DeletionDate=", true, false));
        EXPECT_DISK ((Disk { before.library.without ("Sub/C.K307Preset"),
                             before.trash.withFolder ("files").withFolder ("info")
                                 .withFile ("files/C.K307Preset", bytesAt (before.library, "Sub/C.K307Preset"))
                                 .withFile ("info/C.K307Preset.trashinfo", trashedInfo.toStdString()) }));
        EXPECT_EQ (listed(), "D");
        EXPECT_EQ (m.fileList.getNumSelectedRows(), 0);
        EXPECT_TRUE (m.fileListModel.favorites.isEmpty()) << "its star goes with it";
    }

    // The Default preset: the notice, and its check mark deletes nothing.
    {
        auto& m = open();
        select ("Default");
        const auto before = disk();
        m.deleteButtonClicked();
        EXPECT_EQ (shown(), "Cannot delete the Default Preset! [notice]");
        check (m.deleteWarning);
        EXPECT_EQ (shown(), "");
        EXPECT_DISK (before);
    }

    // The library itself is never offered.
    {
        auto& m = open();
        const auto before = disk();
        EXPECT_FALSE (m.deleteButton.isEnabled());
        m.deleteButtonClicked();
        EXPECT_EQ (shown(), "");
        EXPECT_DISK (before);
    }

    // Folders: the question says whether anything is inside.
    {
        auto& m = open (root.getChildFile ("Empty"));
        m.deleteButtonClicked();
        EXPECT_EQ (shown(), "Delete folder 'Empty'? [question]");
        cross (m.deleteWarning);
    }
    {
        auto& m = open (root.getChildFile ("Full"));
        const auto before = disk();
        m.deleteButtonClicked();
        EXPECT_EQ (m.deleteWarning.message, "Delete folder 'Full'? \r It is not empty");
        EXPECT_EQ (shown(), "Delete folder 'Full'? \r It is not empty [question]");
        cross (m.deleteWarning);
        EXPECT_DISK (before) << "the cross deletes nothing";

        m.deleteButtonClicked();
        check (m.deleteWarning);
        const auto info = trashFolder.getChildFile ("info/Full.trashinfo").loadFileAsString();
        EXPECT_TRUE (info.contains ("Path=" + root.getChildFile ("Full").getFullPathName().replace (" ", "%20")));
        EXPECT_DISK ((Disk { before.library.without ("Full").without ("Full/E.K307Preset"),
                             before.trash.withFolder ("files/Full")
                                 .withFile ("files/Full/E.K307Preset", bytesAt (before.library, "Full/E.K307Preset"))
                                 .withFile ("info/Full.trashinfo", info.toStdString()) }));
        EXPECT_EQ (m.fileListModel.currentFolder, root);
        EXPECT_EQ (m.presetTree.getSelectedItem (0)->folder, root);
    }
}

TEST_F (PresetOperationsTest, DeleteFollowsNoLinkAndNeverDeletesForGood)
{
    // A folder holding only a link to a folder outside the library: not empty; the link goes, not its target.
    const auto outside = documents.getFolder().getChildFile ("Outside");
    writeBytes (outside.getChildFile ("keep.K307Preset"), juce::MemoryBlock ("keep", 4));
    const auto linked = root.getChildFile ("Linked");
    linked.createDirectory();
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), linked.getChildFile ("out").getFullPathName().toRawUTF8()), 0);
    const auto outsideBefore = DiskSnapshot::take (outside);

    auto& m = open (linked);
    m.deleteButtonClicked();
    EXPECT_EQ (shown(), "Delete folder 'Linked'? \r It is not empty [question]");
    check (m.deleteWarning);
    EXPECT_FALSE (linked.exists());
    EXPECT_TRUE (trashFolder.getChildFile ("files/Linked/out").isSymbolicLink());
    EXPECT_TRUE (DiskSnapshot::take (outside) == outsideBefore);

    // A trash that cannot be used: the preset stays where it is, nothing is deleted.
    const auto b = makePreset ("B.K307Preset", 1.0f);
    const auto unusable = documents.getFolder().getChildFile ("not a folder");
    writeBytes (unusable, juce::MemoryBlock ("x", 1));
    ScopedTrash broken (unusable);
    auto& again = open();
    again.fileListModel.addFavorite (b.getFullPathName());
    select ("B");
    const auto before = disk();
    again.deleteButtonClicked();
    check (again.deleteWarning);
    EXPECT_DISK (before);
    EXPECT_EQ (listed(), "Default|B");
    EXPECT_EQ (again.fileListModel.favorites, juce::StringArray (b.getFullPathName())) << "it keeps its star";
    EXPECT_EQ (takeBoxes(), (std::vector<Box> { { "Delete Preset", "Could not move preset 'B' to the trash." } }));
}

TEST_F (PresetOperationsTest, AFolderOnAnotherVolumeGoesToThatVolumesTrashOrStaysAndSaysSo)
{
    // The documents folder on /dev/shm (a tmpfs), the user's trash on the disk; the test's own folder there
    // stands for the top of that volume.
    struct stat shm, disk;
    if (::stat ("/dev/shm", &shm) != 0 || ::stat (documents.getFolder().getFullPathName().toRawUTF8(), &disk) != 0
        || shm.st_dev == disk.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const auto top = juce::File ("/dev/shm").getNonexistentChildFile ("k307-volume-" + juce::String (getpid()), "", false);
    const auto otherDocuments = top.getChildFile ("Documents");
    ASSERT_TRUE (otherDocuments.createDirectory());
    DocumentsFolder::setOverride (otherDocuments);
    PresetTrash::setVolumeTopOverride (top);
    const auto otherRoot = PresetFolder::rootFolderFor (otherDocuments);
    const auto volumeTrash = top.getChildFile (".Trash-" + juce::String ((juce::int64) ::getuid()));

    const auto deleteFolder = [&] (const juce::String& name)
    {
        auto& m = open (otherRoot.getChildFile (name));
        m.deleteButtonClicked();
        EXPECT_EQ (shown(), "Delete folder '" + name + "'? \r It is not empty [question]");
        check (m.deleteWarning);
    };
    writeBytes (otherRoot.getChildFile ("Keys/Lead.K307Preset"), juce::MemoryBlock ("lead", 4));
    writeBytes (otherRoot.getChildFile ("Pads/Soft.K307Preset"), juce::MemoryBlock ("soft", 4));

    deleteFolder ("Keys");
    EXPECT_FALSE (otherRoot.getChildFile ("Keys").exists());
    EXPECT_EQ (DiskSnapshot::take (volumeTrash).at ("files/Keys/Lead.K307Preset"), "file:lead");
    EXPECT_TRUE (takeBoxes().empty());

    // No trash can take it: the volume's folder is taken by a file, and the user's trash is no folder.
    volumeTrash.deleteRecursively();
    volumeTrash.replaceWithText ("not a folder");
    const auto unusable = documents.getFolder().getChildFile ("not a folder");
    writeBytes (unusable, juce::MemoryBlock ("x", 1));
    {
        ScopedTrash broken (unusable);
        const auto before = DiskSnapshot::take (otherRoot);
        deleteFolder ("Pads");
        EXPECT_TRUE (DiskSnapshot::take (otherRoot) == before) << "the folder stays, nothing deleted";
        EXPECT_EQ (takeBoxes(), (std::vector<Box> { { "Delete Folder", "Could not move folder 'Pads' to the trash." } }));
        EXPECT_EQ (manager->fileListModel.currentFolder, otherRoot.getChildFile ("Pads"));
    }

    manager.reset();
    PresetTrash::setVolumeTopOverride ({});
    DocumentsFolder::setOverride (documents.getFolder());
    top.deleteRecursively();
}

TEST_F (PresetOperationsTest, DeleteIsOfferedForTheRowTheBrowserOpensAt)
{
    const auto a = makePreset ("A.K307Preset", 1.0f);
    auto& m = open();
    m.loadPreset (a);
    m.showBrowser (false);
    m.fileList.deselectAllRows();
    ASSERT_FALSE (m.deleteButton.isEnabled());

    // Opening selects the current preset's row without a click (a click would load it again).
    set (Identifiers::input, -9.0f);
    m.presetNameButton.onClick();
    ASSERT_EQ (m.fileList.getSelectedRow (0), m.fileListModel.indexOfFile (a.getFullPathName()));
    EXPECT_TRUE (m.deleteButton.isEnabled());
    m.deleteButton.onClick();
    EXPECT_EQ (shown(), "Delete preset 'A'? [question]");
    EXPECT_FLOAT_EQ (value (Identifiers::input), -9.0f) << "the sound is left as it is";

    // And for the rows that the keys select.
    m.fileList.deselectAllRows();
    EXPECT_FALSE (m.deleteButton.isEnabled());
    m.fileList.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_TRUE (m.deleteButton.isEnabled());
}

TEST_F (PresetOperationsTest, DeletingAFavouriteKeepsTheFavouritesView)
{
    const auto a = makePreset ("Sub/A.K307Preset", 1.0f);
    const auto b = makePreset ("B.K307Preset", 2.0f);
    auto& m = open (root.getChildFile ("Sub"));
    m.fileListModel.addFavorite (a.getFullPathName());
    m.fileListModel.addFavorite (b.getFullPathName());
    m.favoritesItem->setSelected (true, true);
    ASSERT_EQ (listed(), "A|B");

    select ("A");
    m.deleteButtonClicked();
    check (m.deleteWarning);
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (m.fileListModel.showingFavorites);
    EXPECT_EQ (listed(), "B");
    EXPECT_FALSE (m.deleteButton.isEnabled()) << "no row: the hidden folder is not offered";
    m.deleteButtonClicked();
    EXPECT_EQ (shown(), "");
}

TEST_F (PresetOperationsTest, NothingOutsideTheLibraryIsWrittenRenamedOrDeleted)
{
    // A folder beside the library, listed as if it were one of its folders, with a preset row selected.
    const auto elsewhere = documents.getFolder().getChildFile ("Elsewhere");
    writeBytes (elsewhere.getChildFile ("X.K307Preset"), juce::MemoryBlock ("x", 1));
    auto& m = open (elsewhere);
    const auto before = disk();
    const auto outside = DiskSnapshot::take (elsewhere);

    m.openSaveAsPanel();
    typeAndConfirm (m.saveAsPanel, "Lead");
    EXPECT_EQ (takeBoxes(), (std::vector<Box> { { "Save Preset", "Destination folder is invalid." } }));
    m.saveAsPanel.cancelButton.onClick();
    using Operation = void (MPresetManager::*)();
    for (const Operation operation : { &MPresetManager::renameButtonClicked, &MPresetManager::deleteButtonClicked,
                                       &MPresetManager::createNewFolder })
    {
        (m.*operation)();
        EXPECT_EQ (shown(), "") << "the folder itself is never offered";
    }

    select ("X");
    for (const Operation operation : { &MPresetManager::saveButtonClicked, &MPresetManager::renameButtonClicked,
                                       &MPresetManager::deleteButtonClicked })
    {
        (m.*operation)();
        EXPECT_EQ (shown(), "") << "a preset outside is never offered";
    }
    EXPECT_TRUE (ctrlS());

    EXPECT_DISK (before);
    EXPECT_TRUE (DiskSnapshot::take (elsewhere) == outside);
    EXPECT_TRUE (takeBoxes().empty());
}

//==============================================================================
TEST_F (PresetOperationsTest, NewFolderTakesTheNextFreeNameAndOpensItsRename)
{
    root.getChildFile ("New Folder").createDirectory();
    root.getChildFile ("New Folder (2)").createDirectory();
    auto& m = open();
    const auto before = disk();

    m.newFolderButton.onClick();

    const auto made = root.getChildFile ("New Folder (3)");
    EXPECT_DISK ((Disk { before.library.withFolder ("New Folder (3)"), before.trash }));
    EXPECT_EQ (m.fileListModel.currentFolder, made);
    ASSERT_NE (m.presetTree.getSelectedItem (0), nullptr);
    EXPECT_EQ (m.presetTree.getSelectedItem (0)->folder, made);
    EXPECT_EQ (shown(), "[name] New Folder (3)");
    EXPECT_EQ (m.renamePanel.nameEditor.getHighlightedRegion(), juce::Range<int> (0, 14)) << "all of it selected";
    dispatchPendingMessages(); // the tree lays its rows out later
    EditorTest::saveSnapshot (EditorTest::snapshot (m), "rename-new-folder");

    typeAndConfirm (m.renamePanel, "Drums");
    EXPECT_DISK ((Disk { before.library.withFolder ("Drums"), before.trash }));
    EXPECT_EQ (m.fileListModel.currentFolder, root.getChildFile ("Drums"));

    // Never while the favourites are shown.
    m.favoritesItem->setSelected (true, true);
    EXPECT_FALSE (m.newFolderButton.isEnabled());
    const auto withDrums = disk();
    m.createNewFolder();
    EXPECT_DISK (withDrums);
}

//==============================================================================
TEST_F (PresetOperationsTest, ANewFolderThatCannotBeMadeSaysSo)
{
    const auto keys = root.getChildFile ("Keys");
    ASSERT_TRUE (keys.createDirectory());
    auto& m = open (keys);

    // Replaced by a file since it was listed: nothing can be made inside it.
    ASSERT_TRUE (keys.deleteRecursively());
    writeBytes (keys, juce::MemoryBlock ("x", 1));
    const auto before = disk();
    m.newFolderButton.onClick();
    EXPECT_DISK (before);
    EXPECT_EQ (takeBoxes(), (std::vector<Box> { { "New Folder", "Could not create folder." } }));
    EXPECT_EQ (shown(), "") << "no rename for a folder that is not there";
}

TEST_F (PresetOperationsTest, AFailedWriteLeavesTheOldPresetAndSaysSo)
{
    // A preset of about 3 KB: less than any write buffer, so a write that fails only when flushed is caught.
    processor->setExtraValue (juce::String::repeatedString ("notes ", 200), "bv_k307_testnotes", Identifiers::extraTag);
    const auto a = makePreset ("A.K307Preset", 1.0f);
    ASSERT_GE (a.getSize(), 3000);
    ASSERT_LT (a.getSize(), 4096);
    auto& m = open();
    select ("A");
    set (Identifiers::input, -9.0f);
    m.saveButtonClicked();
    ASSERT_EQ (shown(), "Overwrite the preset 'A'? [question]");
    const auto before = disk();

    // The check mark while this process may write no file larger than 100 bytes (a full disk or a quota).
    // Only the soft limit is lowered, so it can be raised again; the signal a write past it would raise is
    // ignored meanwhile, so the write fails with EFBIG instead. (A forked child would run the editor's code
    // without the threads it needs, and can hang on a lock another thread held at the fork.)
    struct rlimit original;
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    auto limited = original;
    limited.rlim_cur = 100;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);

    check (m.overwriteWarning);

    ::setrlimit (RLIMIT_FSIZE, &original);
    std::signal (SIGXFSZ, previousHandler);

    const std::vector<Box> expected { { "Error whilst saving", "Couldn't overwrite the selected preset!" } };
    EXPECT_EQ (boxes.boxes, expected);
    EXPECT_TRUE (browserOpen());
    EXPECT_EQ (record(), "A") << "the record already names the file, as after any attempt";
    EXPECT_DISK (before) << "the old bytes survive and no temporary file is left";

    // Without the limit the same question, asked again, writes the file.
    takeBoxes();
    m.saveButtonClicked();
    ASSERT_EQ (shown(), "Overwrite the preset 'A'? [question]");
    check (m.overwriteWarning);
    EXPECT_TRUE (takeBoxes().empty());
    EXPECT_DISK ((Disk { before.library.withFile ("A.K307Preset", state()), before.trash }));
}

//==============================================================================
TEST_F (PresetOperationsTest, AClickOnAnotherRowUnderAQuestionDoesNotRedirectIt)
{
    makePreset ("A.K307Preset", 1.0f);
    makePreset ("B.K307Preset", 2.0f);
    makePreset ("Sub/C.K307Preset", 3.0f);

    // Save: the question names A; B is clicked (and loaded) meanwhile; the check mark writes A.
    {
        auto& m = open();
        select ("A");
        m.saveButtonClicked();
        EditorTest::saveSnapshot (EditorTest::snapshot (m), "overwrite-question");
        clickRow ("B");
        const auto before = disk();
        check (m.overwriteWarning);
        EXPECT_DISK ((Disk { before.library.withFile ("A.K307Preset", state()), before.trash }));
        EXPECT_EQ (record(), "A");
    }
    // Ctrl+S answers the open question the same way.
    {
        auto& m = open();
        select ("A");
        m.saveButtonClicked();
        clickRow ("B");
        set (Identifiers::input, -4.0f);
        const auto before = disk();
        EXPECT_TRUE (ctrlS());
        EXPECT_DISK ((Disk { before.library.withFile ("A.K307Preset", state()), before.trash }));
    }
    // Delete: A goes to the trash, B stays.
    {
        auto& m = open();
        select ("A");
        m.deleteButtonClicked();
        clickRow ("B");
        check (m.deleteWarning);
        EXPECT_FALSE (root.getChildFile ("A.K307Preset").exists());
        EXPECT_TRUE (trashFolder.getChildFile ("files/A.K307Preset").existsAsFile());
        EXPECT_TRUE (root.getChildFile ("B.K307Preset").existsAsFile());
    }
    // Rename of a preset: B is renamed, not Default clicked meanwhile.
    {
        auto& m = open();
        select ("B");
        m.renameButtonClicked();
        clickRow ("Default");
        typeAndConfirm (m.renamePanel, "Bass");
        EXPECT_TRUE (root.getChildFile ("Bass.K307Preset").existsAsFile());
        EXPECT_FALSE (root.getChildFile ("B.K307Preset").exists());
        EXPECT_TRUE (root.getChildFile ("Default.K307Preset").existsAsFile());
    }
    // Rename of a folder: a click on one of its presets does not turn it into a preset rename.
    {
        auto& m = open (root.getChildFile ("Sub"));
        m.renameButtonClicked();
        ASSERT_EQ (shown(), "[name] Sub");
        clickRow ("C");
        typeAndConfirm (m.renamePanel, "Keys");
        EXPECT_TRUE (root.getChildFile ("Keys/C.K307Preset").existsAsFile());
        EXPECT_FALSE (root.getChildFile ("Sub").exists());
    }
    EXPECT_TRUE (takeBoxes().empty());
}

//==============================================================================
TEST_F (PresetOperationsTest, OneInlinePanelAtATimeAndTheDefaultNamesOnTheButtons)
{
    makePreset ("A.K307Preset", 1.0f);
    makePreset ("Sub/C.K307Preset", 1.0f);
    auto& m = open (root.getChildFile ("Sub"));

    // Rename open for the folder, then Delete for a preset: only the question shows, and it is the one answered.
    m.renameButtonClicked();
    select ("C");
    m.deleteButtonClicked();
    EXPECT_EQ (shown(), "Delete preset 'C'? [question]");
    cross (m.deleteWarning);

    // The buttons themselves run the operations.
    m.folderSelected (root);
    select ("Default");
    m.renameButton.onClick();
    EXPECT_EQ (shown(), "Cannot rename the Default Preset! [notice]");
    m.deleteButton.onClick();
    EXPECT_EQ (shown(), "Cannot delete the Default Preset! [notice]");
    m.savePresetButton.onClick();
    EXPECT_EQ (shown(), "Overwrite the preset 'Default'? [question]");
    m.saveAsButton.onClick();
    EXPECT_EQ (shown(), "[name] Default");
    EditorTest::saveSnapshot (EditorTest::snapshot (m), "save-as");
    m.saveAsPanel.cancelButton.onClick();
    EXPECT_EQ (shown(), "");
}

TEST_F (PresetOperationsTest, LegalNameRule)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "Lead", "Lead" },           { "  Lead  ", "Lead" },  { "Lead. . ", "Lead" },   { "...Lead", "Lead" },
        { ". . Lead", "Lead" },       { " . . ", "" },         { "..", "" },             { "v1.2", "v1.2" },
        { "a/b\\c:d*e?f", "abcdef" }, { "\"#@,;<>^|", "" },    { "Bass 2", "Bass 2" },
        // A leading "~" is an ordinary character of a name: the file is always made as the plain entry "~home"
        // of its folder, never read as a home folder (the name table of PresetNameSafetyTest shows it).
        { "~home", "~home" },         { "~", "~" },            { "~/x", "~x" },
        // Line breaks and other control characters go: the favourites keep one path per line.
        { "a\nb", "ab" },             { "\tLead\r\n", "Lead" }, { juce::String ("x") + juce::String::charToString (0x7f), "x" },
    };
    for (const auto& [typed, clean] : cases)
        EXPECT_EQ (MPresetManager::makeLegalPresetName (typed), clean) << typed;
}
