// Names that look like paths, through every operation of the preset browser that makes a path from a name:
// save as, rename of presets and folders, new folder, delete of presets and folders, drag-moves, Shift-drag
// copies of presets and folders, and imports from outside. Each case ends inside the library or the trash, or is
// refused with its message, and nothing outside the library and the trash changes: HOME points at a sentinel
// home folder and the working folder is a sentinel too (a name read as "~/x" would land in the first, a name
// "~Foo" read as a path relative to the working folder in the second), and both are compared before and after.

#include <gtest/gtest.h>

#include "editor/browser/MPresetManager.h"
#include "presets/PresetTrash.h"
#include "support/CapturedMessageBoxes.h"
#include "support/DiskSnapshot.h"
#include "support/PendingMessages.h"
#include "support/StateBlobFixtures.h"
#include "support/editor/BrowserDrops.h"
#include "support/editor/PresetPanelFixture.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace StateBlobFixtures;
using Box = CapturedMessageBoxes::Box;
using namespace EditorTest;

namespace
{
/** A path below folder taken literally: File::getChildFile would read a leading "~" as a home folder. */
juce::File literally (const juce::File& folder, const juce::String& relative)
{
    return juce::File (folder.getFullPathName() + "/" + relative);
}

juce::String lastPart (const juce::String& relative)
{
    return relative.fromLastOccurrenceOf ("/", false, false);
}

struct ScopedEnvironment
{
    ScopedEnvironment (const char* name, const juce::String& value)
        : variable (name), previous (juce::SystemStats::getEnvironmentVariable (name, {}))
    {
        ::setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment() { ::setenv (variable, previous.toRawUTF8(), 1); }
    const char* variable;
    juce::String previous;
};

struct ScopedWorkingFolder
{
    explicit ScopedWorkingFolder (const juce::File& folder)
        : previous (juce::File::getCurrentWorkingDirectory())
    {
        folder.createDirectory();
        EXPECT_TRUE (folder.setAsCurrentWorkingDirectory());
    }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
    juce::File previous;
};

// 85 three-byte characters: a typed name of 255 bytes, and an ASCII one of 255 bytes on disk.
const juce::String typedLong = juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x82\xac"), 85);
const juce::String longFolder = juce::String::repeatedString ("n", 255);
const juce::String longPreset = juce::String::repeatedString ("n", 255 - 11); // with the extension: 255 bytes

/** How a case ends: the entry that must exist afterwards ("library/..." or "trash/..."), or nothing changed in
    the library and the trash; and the message boxes shown. */
struct Outcome
{
    juce::String endsAt;
    std::vector<Box> boxes;
};

class PresetNameSafetyTest : public EditorTest::PresetPanelFixture
{
protected:
    juce::File sandbox = documents.getFolder().getChildFile ("sandbox");
    juce::File home = sandbox.getChildFile ("home");
    juce::File outside = sandbox.getChildFile ("desktop");
    juce::File trashFolder = documents.getFolder().getChildFile ("data/Trash");
    ScopedTrash trash { trashFolder };
    ScopedEnvironment scopedHome { "HOME", home.getFullPathName() };
    ScopedWorkingFolder workingFolder { sandbox.getChildFile ("work") };
    CapturedMessageBoxes boxes;

    void SetUp() override
    {
        for (const auto& folder : { home, outside })
            folder.createDirectory();
        home.getChildFile ("keep.txt").replaceWithText ("home");
        sandbox.getChildFile ("work/keep.txt").replaceWithText ("work");
        ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);
    }

    /** The library holds the folder "Pads" (the drop target) and nothing else; the trash is empty. */
    void freshLibrary()
    {
        manager.reset();
        dispatchPendingMessages();
        root.deleteRecursively();
        trashFolder.deleteRecursively();
        outside.deleteRecursively();
        outside.createDirectory();
        root.getChildFile ("Pads").createDirectory();
    }

    juce::File preset (const juce::File& folder, const juce::String& relative)
    {
        const auto file = literally (folder, relative);
        file.getParentDirectory().createDirectory();
        // Written in place: a temporary file beside a name of 255 bytes could have no longer name.
        const auto blob = makeBlob (presetText ("<EXTRA id=\"x\" value=\"" + relative.toStdString() + "\"/>"));
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && out.write (blob.getData(), blob.getSize())) << file.getFullPathName();
        return file;
    }

    /** A folder with a preset, a preset named "~Foo" and a sub-folder "~" with a preset in it. */
    juce::File folderWithContent (const juce::String& relative)
    {
        const auto folder = literally (root, relative);
        EXPECT_TRUE (folder.createDirectory());
        preset (folder, "In.K307Preset");
        preset (folder, "~Foo.K307Preset");
        preset (folder, "~/x.K307Preset");
        return folder;
    }

    MPresetManager& open (const juce::File& folder)
    {
        manager.reset();
        manager = std::make_unique<MPresetManager> (*processor);
        manager->setSize (392, 281);
        manager->setVisible (true);
        manager->showBrowser (true);
        manager->folderSelected (folder);
        dispatchPendingMessages();
        return *manager;
    }

    bool select (const juce::String& name)
    {
        for (int row = 0; row < manager->fileListModel.getNumRows(); ++row)
            if (manager->fileListModel.getFile (row).getFileNameWithoutExtension() == name)
            {
                manager->fileList.selectRow (row);
                return true;
            }
        return false;
    }

    static void typeAndConfirm (MPresetManager::SaveAsInlinePanel& panel, const juce::String& text)
    {
        panel.nameEditor.setText (text, true);
        panel.saveButton.onClick();
    }

    MTreeViewItem& padsItem()
    {
        auto* item = MTreeViewItem::findItemForPath (manager->presetTree.getRootItem(),
                                                     root.getChildFile ("Pads").getFullPathName());
        EXPECT_NE (item, nullptr);
        return *item;
    }

    void drop (const juce::var& description, bool copy)
    {
        open (root);
        std::unique_ptr<ShiftHeld> shift (copy ? new ShiftHeld() : nullptr);
        padsItem().itemDropped ({ description, nullptr, {} }, 0);
        shift.reset();
        dispatchPendingMessages();
    }

    /** Runs one operation on a fresh library and checks how it ends. */
    void check (const juce::String& operation, const juce::String& name, const std::function<void()>& act,
                const Outcome& expected)
    {
        SCOPED_TRACE (operation + " " + name.quoted());
        const auto sandboxBefore = DiskSnapshot::take (sandbox);
        const auto libraryBefore = DiskSnapshot::take (root);
        const auto trashBefore = DiskSnapshot::take (trashFolder);
        boxes.boxes.clear();

        act();
        manager.reset();
        dispatchPendingMessages();

        const auto sandboxAfter = DiskSnapshot::take (sandbox);
        EXPECT_TRUE (sandboxAfter == sandboxBefore)
            << "outside the library and the trash:\n" << DiskSnapshot::describeChanges (sandboxBefore, sandboxAfter);
        EXPECT_EQ (boxes.boxes, expected.boxes);

        if (expected.endsAt.isEmpty())
        {
            EXPECT_TRUE (DiskSnapshot::take (root) == libraryBefore)
                << DiskSnapshot::describeChanges (libraryBefore, DiskSnapshot::take (root));
            EXPECT_TRUE (DiskSnapshot::take (trashFolder) == trashBefore);
        }
        else if (expected.endsAt.startsWith ("trash/"))
        {
            EXPECT_TRUE (literally (trashFolder, "files/" + expected.endsAt.fromFirstOccurrenceOf ("/", false, false)).exists())
                << expected.endsAt << "\n" << DiskSnapshot::describeChanges (trashBefore, DiskSnapshot::take (trashFolder));
        }
        else
        {
            EXPECT_TRUE (literally (root, expected.endsAt.fromFirstOccurrenceOf ("/", false, false)).exists())
                << expected.endsAt << "\n" << DiskSnapshot::describeChanges (libraryBefore, DiskSnapshot::take (root));
        }
    }
};

const Outcome unchanged {};

Outcome endsAt (const juce::String& where)
{
    return { where, {} };
}

Outcome refusedWith (const juce::String& title, const juce::String& message)
{
    return { {}, { { title, message } } };
}
} // namespace

TEST_F (PresetNameSafetyTest, TypedNamesStayPlainEntriesOfTheirFolder)
{
    struct Case
    {
        juce::String typed;
        juce::String cleaned; // the name it becomes; empty: refused
    };
    const Case cases[] = {
        { "~Foo", "~Foo" }, { "~", "~" },           { "~/x", "~x" },   { "..", "" },
        { ".hidden", "hidden" }, { "a/b", "ab" }, { typedLong, typedLong }, { "a\nb", "ab" },
    };

    for (const auto& c : cases)
    {
        const bool tooLongForAPreset = c.typed == typedLong; // 255 bytes and the extension

        freshLibrary();
        check ("save as", c.typed, [&]
               {
                   auto& m = open (root);
                   m.openSaveAsPanel();
                   typeAndConfirm (m.saveAsPanel, c.typed);
                   if (c.cleaned.isNotEmpty() && ! tooLongForAPreset)
                       EXPECT_EQ (m.getCurrentPresetName(), c.cleaned);
               },
               c.cleaned.isEmpty()   ? refusedWith ("Save Preset", "Please enter a name.")
               : tooLongForAPreset ? refusedWith ("Save Preset", "Couldn't write the preset file.")
                                   : endsAt ("library/" + c.cleaned + ".K307Preset"));

        freshLibrary();
        makePreset ("Lead.K307Preset", 1.0f);
        check ("rename preset", c.typed, [&]
               {
                   auto& m = open (root);
                   ASSERT_TRUE (select ("Lead"));
                   m.renameButtonClicked();
                   typeAndConfirm (m.renamePanel, c.typed);
               },
               c.cleaned.isEmpty()   ? unchanged
               : tooLongForAPreset ? refusedWith ("Rename Preset", "Could not rename preset.")
                                   : endsAt ("library/" + c.cleaned + ".K307Preset"));

        freshLibrary();
        folderWithContent ("Keys");
        check ("rename folder", c.typed, [&]
               {
                   auto& m = open (root.getChildFile ("Keys"));
                   m.renameButtonClicked();
                   typeAndConfirm (m.renamePanel, c.typed);
               },
               c.cleaned.isEmpty() ? unchanged : endsAt ("library/" + c.cleaned + "/~/x.K307Preset"));

        freshLibrary();
        check ("new folder", c.typed, [&]
               {
                   auto& m = open (root);
                   m.newFolderButton.onClick();
                   typeAndConfirm (m.renamePanel, c.typed);
               },
               endsAt ("library/" + (c.cleaned.isEmpty() ? juce::String ("New Folder") : c.cleaned)));
    }
}

TEST_F (PresetNameSafetyTest, NamesOnTheDiskStayPlainEntriesWhereverTheyGo)
{
    // The entry's path relative to its folder: "~/x" is the entry "x" of a folder "~", "a/b" the entry "b" of a
    // folder "a"; ".." exists as a name of no entry and comes only as the end of a dragged path.
    const juce::String names[] = { "~Foo", "~", "~/x", "..", ".hidden", "a/b", longFolder, "a\nb" };

    for (const auto& name : names)
    {
        const bool dots = name == "..";
        const auto presetPath = (name == longFolder ? longPreset : name) + ".K307Preset";
        const auto presetName = lastPart (presetPath);
        const bool hidden = name == ".hidden";

        freshLibrary();
        if (! dots)
            preset (root, presetPath);
        check ("delete preset", name, [&]
               {
                   auto& m = open (literally (root, presetPath).getParentDirectory());
                   // A hidden preset is not listed, so it is never offered.
                   EXPECT_EQ (select (presetName.upToLastOccurrenceOf (".", false, false)), ! (dots || hidden));
                   m.deleteButtonClicked();
                   m.deleteWarning.okButton.onClick();
               },
               dots || hidden ? unchanged
               : name == longFolder
                   ? endsAt ("trash/" + longPreset.substring (0, 255 - 11 - 15) + ".K307Preset")
                   : endsAt ("trash/" + presetName));

        freshLibrary();
        if (! dots)
            folderWithContent (name);
        check ("delete folder", name, [&]
               {
                   auto& m = open (literally (root, name));
                   m.deleteButtonClicked();
                   m.deleteWarning.okButton.onClick();
               },
               dots ? unchanged
               : name == longFolder ? endsAt ("trash/" + longFolder.substring (0, 255 - 15) + "/~/x.K307Preset")
                                    : endsAt ("trash/" + lastPart (name) + "/~/x.K307Preset"));

        for (const bool copy : { false, true })
        {
            const juce::String how (copy ? "Shift-drag copy" : "drag-move");

            freshLibrary();
            const auto dragged = dots ? literally (root, "Pads/..") : preset (root, presetPath);
            check (how + " preset", name, [&] { drop (filesDescription ({ dragged }), copy); },
                   dots ? unchanged : endsAt ("library/Pads/" + presetName));

            freshLibrary();
            const auto draggedFolder = dots ? literally (root, "Pads/..") : folderWithContent (name);
            check (how + " folder", name, [&] { drop (MTreeViewItem::makeFolderDragDescription (draggedFolder), copy); },
                   dots ? refusedWith ("Move Folder", "A folder with the same name already exists here.")
                        : endsAt ("library/Pads/" + lastPart (name) + "/~/x.K307Preset"));
        }

        freshLibrary();
        const auto imported = dots ? literally (outside, "..") : preset (outside, presetPath);
        check ("import", name, [&]
               {
                   open (root);
                   padsItem().filesDropped ({ imported.getFullPathName() }, 0);
               },
               dots ? unchanged : endsAt ("library/Pads/" + presetName));
    }
}
