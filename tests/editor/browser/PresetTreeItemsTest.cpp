// The preset tree's items on a real folder tree: the folder scan and its order, drag descriptions and which
// drops they take, moves, copies and imports (nothing ever replaced), and the refresh afterwards.

#include <gtest/gtest.h>

#include "editor/browser/FavoritesTreeItem.h"
#include "editor/browser/MTreeView.h"
#include "editor/browser/MTreeViewItem.h"
#include "presets/PresetFolder.h"
#include "editor/browser/SuperRootItem.h"
#include "support/CapturedMessageBoxes.h"
#include "support/DiskSnapshot.h"
#include "support/PendingMessages.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"
#include "support/editor/BrowserDrops.h"
#include "support/editor/MouseEvents.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace StateBlobFixtures;
using Box = CapturedMessageBoxes::Box;
using EditorTest::filesDescription;
using EditorTest::ShiftHeld;

namespace
{
/** The browser as far as the tree needs it: a drag container that lays the tree out (and counts how often). */
class Browser : public juce::Component,
                public juce::DragAndDropContainer
{
public:
    // setSize() calls resized() at once. That works here because tree and layouts are already
    // constructed before the constructor body runs. So layouts is 1, not 0, before a test begins,
    // and a test has to compare it with a value it took earlier.
    Browser()
    {
        setSize (300, 400);
        addAndMakeVisible (tree);
    }
    void resized() override
    {
        ++layouts;
        tree.setBounds (getLocalBounds());
    }

    MTreeView tree;
    int layouts = 0;
};

// Joins the folder names of the direct sub-items in row order, so that one string comparison
// checks which rows there are and how they are sorted. An item without sub-items gives an empty
// string.
juce::String namesOf (const MTreeViewItem& item)
{
    juce::StringArray names;
    for (int i = 0; i < item.getNumSubItems(); ++i)
        names.add (item.getSubItem (i)->folder.getFileName());
    return names.joinIntoString ("|");
}

class PresetTreeItemsTest : public ::testing::Test
{
protected:
    // Must stay the first member: root and outside are initialised from it, in declaration order.
    // Members are destroyed in reverse, so the browser is gone before this one is.
    TemporaryDocumentsFolder documents;
    juce::File root = documents.getPresetRoot();
    juce::File outside = documents.getFolder().getChildFile ("Desktop");
    Browser browser;
    // These three are set by build() and stay null in a test that does not call it. They do not
    // own the items; the tree's deleteRootItem() removes them. After a refresh has rebuilt the
    // tree, look items up again with itemFor() or from the tree's root instead of using pointers
    // taken before.
    SuperRootItem* superRoot = nullptr;
    FavoritesTreeItem* favorites = nullptr;
    MTreeViewItem* rootItem = nullptr;
    // Filled by the callback that build() hands to the favourites row and to the preset root. The
    // tests clear it before a step and check the last entry, so how often the callback ran is left
    // open.
    juce::Array<juce::File> selectedFolders;

    void SetUp() override
    {
        root.createDirectory();
        outside.createDirectory();
    }

    // The items' callback captures the fixture, so the tree is emptied while the fixture still
    // exists. Messages that a drop has queued are then run here and do not leak into the next
    // test.
    void TearDown() override
    {
        browser.tree.deleteRootItem();
        dispatchPendingMessages();
    }

    // createDirectory() also makes missing parents and accepts a folder that is already there, so
    // "Pads/Lead" creates Pads as well, and asking for "Keys" and then "Keys/Soft" is fine.
    juce::File folder (const juce::String& relative)
    {
        auto f = root.getChildFile (relative);
        f.createDirectory();
        return f;
    }

    // The content ends up in an attribute value and so in the file's bytes. Two presets of the
    // same name with different content can be told apart, which is how an overwritten file would
    // show up in a snapshot. It is inserted unescaped, so keep quotes and angle brackets out of
    // it. The extension is the caller's choice: "notes.txt" gets a preset's bytes too.
    juce::File preset (const juce::String& relative, const std::string& content = "preset")
    {
        auto f = root.getChildFile (relative);
        writeBytes (f, makeBlob (presetText ("<EXTRA id=\"bv_k307_presetname\" value=\"" + content + "\"/>")));
        return f;
    }

    // The counterpart of preset() for a full path, used for files outside the preset root.
    static juce::File presetAt (const juce::File& file, const std::string& content = "outside")
    {
        writeBytes (file, makeBlob (presetText ("<EXTRA id=\"x\" value=\"" + content + "\"/>")));
        return file;
    }

    /** The tree as the preset manager builds it. */
    void build()
    {
        const auto callback = [this] (const juce::File& f) { selectedFolders.add (f); };
        superRoot = new SuperRootItem();
        favorites = new FavoritesTreeItem (callback);
        rootItem = new MTreeViewItem (root, callback);
        // The positions matter: favourites at 0, the preset root at 1.
        // ClosedFoldersStayClosedAfterAMoveRebuildsTheTree finds the preset root again by index 1.
        superRoot->addSubItem (favorites, 0);
        superRoot->addSubItem (rootItem, 1);
        // With this default, folders nobody has closed count as open, so a test that needs a
        // closed folder must close it itself.
        browser.tree.setDefaultOpenness (true);
        browser.tree.setRootItem (superRoot);
        browser.tree.setRootItemVisible (false);
        // Called by hand, as if the user had just opened the preset root. The tests create their
        // folders before build(), so that they are on disk by this time.
        rootItem->itemOpennessChanged (true);
        dispatchPendingMessages();
    }

    // Searches from the hidden root by full path, and may find nothing. The search opens closed
    // folders on its way, so do not call it between closing a folder and checking that it is still
    // closed.
    MTreeViewItem* itemFor (const juce::File& f)
    {
        return MTreeViewItem::findItemForPath (browser.tree.getRootItem(), f.getFullPathName());
    }

    // No source component and a position of zero: the answer to a drag can depend on the
    // description, the target and the Shift key, but not on where the drag came from.
    static juce::DragAndDropTarget::SourceDetails details (const juce::var& description)
    {
        return { description, nullptr, {} };
    }
};
} // namespace

TEST (PresetTreeItemNames, NaturalOrderTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        // The expected order of a against b: -1 for before, 0 for equal, 1 for after.
        int sign;
    };
    // Letter case is ignored and a run of digits counts as one number: "Bass 2" comes before "bass
    // 10" because 2 < 10, although the character '2' is greater than '1'. Leading zeros do not
    // count, so 007 equals 7. If one name is the start of the other, the shorter one comes first.
    const Case cases[] = {
        { "Bass 2", "bass 10", -1 },
        { "Lead 007", "lead 7", 0 },
        { "Pad", "Pad 1", -1 },
        { "set 9", "Set 9a", -1 },
        { "Set 9a", "Set 10", -1 },
        { "a", "B", -1 },
        { "b", "A", 1 },
        { "x10", "x9", 1 },
        { "x010", "x10", 0 },
        { "", "", 0 },
        { "", "a", -1 },
        { "a", "", 1 },
        // Numbers beyond 64 bits neither overflow nor crash.
        { "v100000000000000000000000", "v2", 1 },
        { "Ärger 2", "ärger 10", -1 },
    };
    for (const auto& c : cases)
    {
        // fromUTF8() is needed for the row with the umlauts: JUCE's plain constructor from const
        // char* expects ASCII.
        const int result = MTreeViewItem::compareNamesNaturally (juce::String::fromUTF8 (c.a), juce::String::fromUTF8 (c.b));
        // Reduces any result to its sign, as the comparison may return other values than 1 and -1:
        // 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
        EXPECT_EQ ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F (PresetTreeItemsTest, SubFoldersAreSortedNaturallyAndHiddenOnesLeftOut)
{
    // "Only hidden" is created on the way to its two hidden sub-folders and has no visible one.
    for (auto* name : { "Set 10", "set 9", "Set 9a", ".hidden", "Only hidden/.inner", "Only hidden/.also" })
        folder (name);
    // Files must not become rows, whether they are presets or not.
    preset ("notes.txt");
    preset ("Lead.K307Preset");

    build();
    // Sorting by character codes would give "Only hidden|Set 10|Set 9a|set 9" instead.
    EXPECT_EQ (namesOf (*rootItem), "Only hidden|set 9|Set 9a|Set 10");
    EXPECT_EQ (namesOf (*superRoot), "FAV|Presets");

    auto* onlyHidden = rootItem->getSubItem (0);
    EXPECT_FALSE (onlyHidden->mightContainSubItems()) << "a folder of hidden folders shows no open/close box";
    EXPECT_EQ (onlyHidden->getNumSubItems(), 0);
    EXPECT_TRUE (rootItem->mightContainSubItems());
    EXPECT_FALSE (favorites->mightContainSubItems());
    EXPECT_TRUE (superRoot->mightContainSubItems());

    EXPECT_EQ (superRoot->getUniqueName(), "superRoot");
    // JUCE keys the saved openness of a tree by these unique names, so siblings must differ. A
    // real folder uses its full path. The favourites row has a folder too, but its unique name is
    // not a path.
    EXPECT_EQ (favorites->getUniqueName(), "virtual:FAVORITES");
    EXPECT_EQ (favorites->folder, root.getChildFile ("FAV"));
    EXPECT_EQ (rootItem->getUniqueName(), root.getFullPathName());
}

TEST_F (PresetTreeItemsTest, FolderLinksBackIntoTheirBranchAreLeftOutAndTheBuildEnds)
{
    const auto a = folder ("A");
    folder ("A/B");
    folder ("C");
    const auto external = outside.getChildFile ("Shared");
    external.getChildFile ("Inner").createDirectory();

    // symlink() takes the target first and the link second. Following this link would lead from A
    // to the root and into A again, without end.
    ASSERT_EQ (::symlink (root.getFullPathName().toRawUTF8(), a.getChildFile ("back to root").getFullPathName().toRawUTF8()), 0);
    // A relative target is resolved from the folder that holds the link: ".." in A/B means A, and
    // "." in C means C itself. Both lead back to a folder already on the branch.
    ASSERT_EQ (::symlink ("..", a.getChildFile ("B/up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (".", root.getChildFile ("C/self").getFullPathName().toRawUTF8()), 0);
    // The file system's root is not a preset folder, but it contains the whole branch, so
    // following it would come back to C as well.
    ASSERT_EQ (::symlink ("/", root.getChildFile ("C/everything").getFullPathName().toRawUTF8()), 0);
    // Two siblings pointing into each other.
    ASSERT_EQ (::symlink ("../E", folder ("D").getChildFile ("to E").getFullPathName().toRawUTF8()), 0);
    // E is created only here. The link in D was made before its target existed, which symlink()
    // allows, and it resolves by the time build() scans.
    ASSERT_EQ (::symlink ("../D", folder ("E").getChildFile ("to D").getFullPathName().toRawUTF8()), 0);
    // A link to a folder elsewhere is an ordinary folder of the tree.
    ASSERT_EQ (::symlink (external.getFullPathName().toRawUTF8(), root.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);

    // Returning from here is part of the test: a scan that followed the links back would not come
    // to an end.
    build();

    EXPECT_EQ (namesOf (*rootItem), "A|C|D|E|Linked");
    EXPECT_EQ (namesOf (*itemFor (a)), "B");
    // B holds nothing but the link "up" to A, its own parent, so no row is left.
    EXPECT_EQ (itemFor (a.getChildFile ("B"))->getNumSubItems(), 0);
    EXPECT_FALSE (itemFor (root.getChildFile ("C"))->mightContainSubItems());
    // D holds E's link, which holds nothing more: the link back to D is left out.
    auto* d = itemFor (root.getChildFile ("D"));
    ASSERT_EQ (namesOf (*d), "to E");
    EXPECT_EQ (d->getSubItem (0)->getNumSubItems(), 0);
    // The item is found under the link's own path in the preset root, not under the path of the
    // folder it points to.
    EXPECT_EQ (namesOf (*itemFor (root.getChildFile ("Linked"))), "Inner");
}

TEST_F (PresetTreeItemsTest, DragDescriptionsAndWhatTheyBring)
{
    folder ("Keys");
    build();

    auto* keys = itemFor (root.getChildFile ("Keys"));
    ASSERT_NE (keys, nullptr);
    const auto description = keys->getDragSourceDescription();
    ASSERT_NE (description.getDynamicObject(), nullptr);
    EXPECT_EQ (description["kind"].toString(), "dir");
    EXPECT_EQ (description["path"].toString(), root.getChildFile ("Keys").getFullPathName());

    juce::File dragged;
    // Both getDragged functions return whether the description is of their kind and hand the
    // result back through the second argument. A folder drag must be refused by getDraggedFiles(),
    // so that a drop cannot be taken for both.
    EXPECT_TRUE (MTreeViewItem::getDraggedFolder (description, dragged));
    EXPECT_EQ (dragged, root.getChildFile ("Keys"));
    juce::Array<juce::File> files;
    EXPECT_FALSE (MTreeViewItem::getDraggedFiles (description, files));

    // The hidden root and the favourites row are no real folders: nothing is dragged.
    EXPECT_TRUE (superRoot->getDragSourceDescription().isVoid());
    EXPECT_TRUE (favorites->getDragSourceDescription().isVoid());

    // Neither file exists. Reading a description does not look at the disk; a missing file is
    // turned down later, by isInterestedInDragSource(), as the drag interest table shows.
    EXPECT_TRUE (MTreeViewItem::getDraggedFiles (filesDescription ({ root.getChildFile ("a"), root.getChildFile ("b") }), files));
    EXPECT_EQ (files.size(), 2);
    // An empty list counts as no file drag at all.
    EXPECT_FALSE (MTreeViewItem::getDraggedFiles (filesDescription ({}), files));
    // The right word but a plain string: the kind has to be a property of an object.
    EXPECT_FALSE (MTreeViewItem::getDraggedFolder ("dir", dragged));
    EXPECT_FALSE (MTreeViewItem::getDraggedFiles (juce::var(), files));
}

TEST_F (PresetTreeItemsTest, DragInterestTable)
{
    const auto keys = folder ("Keys");
    const auto soft = folder ("Keys/Soft");
    const auto lead = folder ("Lead");
    const auto plain = preset ("Plain.K307Preset");
    const auto lower = preset ("lower.k307preset");
    const auto defaultPreset = preset ("Default.K307Preset");
    const auto defaultOtherCase = preset ("Keys/default.k307PRESET");
    const auto defaultCopy = preset ("Default copy.K307Preset");
    const auto notPreset = preset ("notes.txt");
    // Has the preset extension but is a folder, so a test of the name alone would let it through.
    const auto aFolderNamedLikeAPreset = folder ("Folder.K307Preset");
    build();

    const auto folderDrag = [] (const juce::File& f) { return MTreeViewItem::makeFolderDragDescription (f); };
    struct Case
    {
        const char* what;
        juce::var description;
        juce::File target; // an empty file: the favourites row
        bool move, copy;
    };
    // Both columns agree in every row: Shift changes what a drop does, not whether it is taken.
    // Being taken is no promise of success either. A folder dropped onto its parent or a preset
    // dropped onto its own folder passes here, and the drop itself then reports the taken name.
    const Case cases[] = {
        { "folder onto itself", folderDrag (keys), keys, false, false },
        { "folder onto its child", folderDrag (keys), soft, false, false },
        { "folder onto a sibling", folderDrag (keys), lead, true, true },
        { "folder onto its parent", folderDrag (soft), root, true, true },
        { "folder onto the favourites row", folderDrag (keys), {}, false, false },
        { "missing folder", folderDrag (root.getChildFile ("Gone")), lead, false, false },
        { "preset onto a folder", filesDescription ({ plain }), keys, true, true },
        { "preset, extension in another case", filesDescription ({ lower }), keys, true, true },
        { "presets onto the folder holding them", filesDescription ({ plain, lower }), root, true, true },
        { "preset onto the favourites row", filesDescription ({ plain }), {}, false, false },
        { "the Default preset", filesDescription ({ defaultPreset }), keys, false, false },
        { "the Default preset in another case", filesDescription ({ defaultOtherCase }), lead, false, false },
        { "a preset named Default copy", filesDescription ({ defaultCopy }), keys, true, true },
        { "no preset file", filesDescription ({ notPreset }), keys, false, false },
        { "a folder named like a preset", filesDescription ({ aFolderNamedLikeAPreset }), keys, false, false },
        { "one bad file spoils the drag", filesDescription ({ plain, defaultPreset }), keys, false, false },
        { "a missing file", filesDescription ({ root.getChildFile ("Gone.K307Preset") }), keys, false, false },
        { "a text", juce::var ("files"), keys, false, false },
        { "nothing", juce::var(), keys, false, false },
    };

    for (const auto& c : cases)
    {
        auto* target = c.target == juce::File() ? static_cast<MTreeViewItem*> (favorites) : itemFor (c.target);
        ASSERT_NE (target, nullptr) << c.what;
        EXPECT_EQ (target->isInterestedInDragSource (details (c.description)), c.move) << c.what << " (move)";
        // Created after the first check and held until the end of this round, so the check above
        // runs without Shift and the one below with it.
        ShiftHeld shift;
        EXPECT_EQ (target->isInterestedInDragSource (details (c.description)), c.copy) << c.what << " (copy)";
    }
    // The hidden root has no folder: nothing dropped below the last row lands anywhere.
    EXPECT_FALSE (superRoot->isInterestedInDragSource (details (filesDescription ({ plain }))));

    // Files dragged in from outside: the same preset-file test.
    const auto fromOutside = presetAt (outside.getChildFile ("New.K307Preset"));
    auto* keysItem = itemFor (keys);
    EXPECT_TRUE (keysItem->isInterestedInFileDrag ({ fromOutside.getFullPathName() }));
    // As with drags inside the browser, one unsuitable file turns down the whole drag.
    EXPECT_FALSE (keysItem->isInterestedInFileDrag ({ fromOutside.getFullPathName(), notPreset.getFullPathName() }));
    EXPECT_FALSE (keysItem->isInterestedInFileDrag ({ presetAt (outside.getChildFile ("DEFAULT.K307Preset")).getFullPathName() }));
    // JUCE's File expects absolute paths, so a relative one is not accepted as a file.
    EXPECT_FALSE (keysItem->isInterestedInFileDrag ({ "relative/New.K307Preset" }));
    EXPECT_FALSE (favorites->isInterestedInFileDrag ({ fromOutside.getFullPathName() }));
}

TEST_F (PresetTreeItemsTest, FileDropWithOneCollisionMovesTheOthersAndOverwritesNothing)
{
    const auto keys = folder ("Keys");
    const auto a = preset ("A.K307Preset", "a");
    const auto b = preset ("B.K307Preset", "b at the root");
    const auto c = preset ("C.K307Preset", "c");
    preset ("Keys/B.K307Preset", "b in Keys");
    build();

    // The move comes first and empties the root of A and C, so the copy round has to put them
    // back. a, b and c are just paths and stay valid throughout.
    for (const bool copy : { false, true })
    {
        SCOPED_TRACE (copy ? "copy" : "move");
        if (copy)
        {
            // Back to the start: A and C at the root again.
            for (auto* name : { "A.K307Preset", "C.K307Preset" })
                ASSERT_TRUE (keys.getChildFile (name).moveFileTo (root.getChildFile (name)));
        }
        // Taken after the files are back in place, so that each round is compared with its own
        // starting point.
        const auto before = DiskSnapshot::take (root);
        selectedFolders.clear();

        CapturedMessageBoxes boxes;
        {
            // Holds Shift for the copy round and nothing for the move. The inner block releases it
            // before the results are checked and the queued refresh runs.
            std::unique_ptr<ShiftHeld> shift (copy ? new ShiftHeld() : nullptr);
            // Looked up anew in each round, because the refresh after the first one has rebuilt
            // the tree.
            auto* target = itemFor (keys);
            ASSERT_TRUE (target->isInterestedInDragSource (details (filesDescription ({ a, b, c }))));
            target->itemDropped (details (filesDescription ({ a, b, c })), 0);
        }

        // The expected state is derived from the earlier one: A and C appear in Keys with the
        // bytes they had in the root. substr (5) leaves out the first five characters of the
        // snapshot's entry, and withFile() is given the rest. Neither B is mentioned, so both must
        // be unchanged.
        auto expected = before.withFile ("Keys/A.K307Preset", before.at ("A.K307Preset").substr (5))
                            .withFile ("Keys/C.K307Preset", before.at ("C.K307Preset").substr (5));
        // A move also takes A and C out of the root. B stays there, because its name is taken in
        // Keys.
        if (! copy)
            expected = expected.without ("A.K307Preset").without ("C.K307Preset");
        const auto after = DiskSnapshot::take (root);
        EXPECT_TRUE (after == expected) << DiskSnapshot::describeChanges (expected, after);

        // One box for the whole drop, however many files failed. The ASSERT stops the test before
        // boxes[0] is read from an empty list.
        ASSERT_EQ (boxes.boxes.size(), 1u);
        EXPECT_EQ (boxes.boxes[0], (Box { copy ? "Copy Preset" : "Move Preset",
                                          copy ? "Some files could not be copied." : "Some files could not be moved." }));
        // The callback has already run here, before the queued messages are dispatched.
        EXPECT_EQ (selectedFolders.getLast(), keys);

        // The tree is rebuilt later and shows the target.
        dispatchPendingMessages();
        auto* shown = browser.tree.getSelectedItem (0);
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->folder, keys);
    }

    // Onto the folder that holds it: every file fails, nothing changes.
    const auto before = DiskSnapshot::take (root);
    // After the copy round Keys holds A, so A meets its own name when it is dropped there.
    CapturedMessageBoxes boxes;
    itemFor (keys)->itemDropped (details (filesDescription ({ keys.getChildFile ("A.K307Preset") })), 0);
    EXPECT_TRUE (DiskSnapshot::take (root) == before);
    EXPECT_EQ (boxes.boxes, (std::vector<Box> { { "Move Preset", "Some files could not be moved." } }));
    dispatchPendingMessages();
}

TEST_F (PresetTreeItemsTest, FolderDropsMoveCopyOrRefuseATakenName)
{
    const auto keys = folder ("Keys");
    const auto lead = folder ("Lead");
    preset ("Lead/Saw.K307Preset", "saw");
    // An empty folder whose name is enough to collide with Lead when that is dropped onto Pads.
    folder ("Pads/Lead");
    build();

    {
        // A taken name: refused, titled "Move Folder" also for a copy.
        for (const bool copy : { false, true })
        {
            const auto before = DiskSnapshot::take (root);
            CapturedMessageBoxes boxes;
            std::unique_ptr<ShiftHeld> shift (copy ? new ShiftHeld() : nullptr);
            itemFor (root.getChildFile ("Pads"))->itemDropped (details (MTreeViewItem::makeFolderDragDescription (lead)), 0);
            EXPECT_TRUE (DiskSnapshot::take (root) == before);
            EXPECT_EQ (boxes.boxes, (std::vector<Box> { { "Move Folder", "A folder with the same name already exists here." } }));
        }
        // Onto its own parent: the same.
        CapturedMessageBoxes boxes;
        // The root already has an entry called Lead, namely the dragged folder itself, so this
        // counts as a taken name.
        rootItem->itemDropped (details (MTreeViewItem::makeFolderDragDescription (lead)), 0);
        EXPECT_EQ (boxes.boxes, (std::vector<Box> { { "Move Folder", "A folder with the same name already exists here." } }));
    }

    {
        // With Shift held, Lead is copied into Keys: the original must remain and its content must
        // arrive byte for byte.
        ShiftHeld shift;
        itemFor (keys)->itemDropped (details (MTreeViewItem::makeFolderDragDescription (lead)), 0);
    }
    EXPECT_TRUE (lead.getChildFile ("Saw.K307Preset").existsAsFile());
    EXPECT_EQ (readBytes (keys.getChildFile ("Lead/Saw.K307Preset")), readBytes (lead.getChildFile ("Saw.K307Preset")));
    // Runs the queued refresh, so that the next lookups work on the rebuilt tree.
    dispatchPendingMessages();

    // Without Shift this is a move. Keys now contains the copy of Lead, so everything arrives one
    // level deeper: Keys/Lead/Saw becomes Pads/Lead/Keys/Lead/Saw.
    itemFor (root.getChildFile ("Pads/Lead"))->itemDropped (details (MTreeViewItem::makeFolderDragDescription (keys)), 0);
    EXPECT_FALSE (keys.exists());
    EXPECT_TRUE (root.getChildFile ("Pads/Lead/Keys/Lead/Saw.K307Preset").existsAsFile());
    dispatchPendingMessages();
    ASSERT_NE (browser.tree.getSelectedItem (0), nullptr);
    EXPECT_EQ (browser.tree.getSelectedItem (0)->folder, root.getChildFile ("Pads/Lead"));

    // A folder into its own child is refused before anything happens, copy or not.
    const auto before = DiskSnapshot::take (root);
    // Keys lies two levels below Pads by now, so the check has to cover descendants of any depth,
    // not just direct children. One snapshot spans both attempts.
    for (const bool copy : { false, true })
    {
        std::unique_ptr<ShiftHeld> shift (copy ? new ShiftHeld() : nullptr);
        itemFor (root.getChildFile ("Pads/Lead/Keys"))
            ->itemDropped (details (MTreeViewItem::makeFolderDragDescription (root.getChildFile ("Pads"))), 0);
    }
    EXPECT_TRUE (DiskSnapshot::take (root) == before);
}

TEST_F (PresetTreeItemsTest, AFolderNamedLikeTheFavouritesEntryCannotComeIntoTheRoot)
{
    // Two folders where the file system tells letter case apart, and one and the same where it
    // does not. The loop below works either way, as each attempt must leave the disk unchanged.
    folder ("Sub/fav");
    folder ("Sub/FAV");
    preset ("Sub/fav/Lead.K307Preset", "lead");
    const auto keys = folder ("Keys");
    build();

    // In the preset root the favourites entry holds the name, in any letter case; moved or copied.
    for (const auto* name : { "Sub/fav", "Sub/FAV" })
        for (const bool copy : { false, true })
        {
            SCOPED_TRACE (juce::String (name) + (copy ? " copied" : " moved"));
            const auto before = DiskSnapshot::take (root);
            CapturedMessageBoxes boxes;
            std::unique_ptr<ShiftHeld> shift (copy ? new ShiftHeld() : nullptr);
            rootItem->itemDropped (details (MTreeViewItem::makeFolderDragDescription (root.getChildFile (name))), 0);
            EXPECT_TRUE (DiskSnapshot::take (root) == before);
            EXPECT_EQ (boxes.boxes, (std::vector<Box> { { "Move Folder", "A folder with the same name already exists here." } }));
        }

    // Anywhere else it is a folder like any other.
    itemFor (keys)->itemDropped (details (MTreeViewItem::makeFolderDragDescription (root.getChildFile ("Sub/fav"))), 0);
    // The same folder that the root refused arrives in Keys with its content, so the name is
    // reserved in the root alone.
    EXPECT_TRUE (keys.getChildFile ("fav/Lead.K307Preset").existsAsFile());
    dispatchPendingMessages();
}

TEST_F (PresetTreeItemsTest, ExternalDropOfThreeFilesWithTheMiddleOneTaken)
{
    const auto keys = folder ("Keys");
    preset ("Keys/Y.K307Preset", "y in Keys");
    build();

    const auto x = presetAt (outside.getChildFile ("X.K307Preset"), "x");
    const auto y = presetAt (outside.getChildFile ("Y.K307Preset"), "y from outside");
    const auto z = presetAt (outside.getChildFile ("Z.K307Preset"), "z");
    const auto before = DiskSnapshot::take (root);
    // An import must leave its sources alone, so the outside folder gets a snapshot of its own.
    const auto outsideBefore = DiskSnapshot::take (outside);

    CapturedMessageBoxes boxes;
    auto* target = itemFor (keys);
    const juce::StringArray dropped { x.getFullPathName(), y.getFullPathName(), z.getFullPathName() };
    ASSERT_TRUE (target->isInterestedInFileDrag (dropped));
    {
        ShiftHeld shift; // plays no part: an import is a copy
        // No dispatchPendingMessages() follows: unlike itemDropped(), whose refresh waits for the
        // message loop, an import must have updated the selection by the time it returns.
        target->filesDropped (dropped, 0);
    }

    // X and Z arrive although Y, between them, fails: a collision skips one file and does not end
    // the import. The two Y files differ in content, so overwriting would show.
    const auto expected = before.withFile ("Keys/X.K307Preset", bytesOf (readBytes (x)))
                              .withFile ("Keys/Z.K307Preset", bytesOf (readBytes (z)));
    const auto after = DiskSnapshot::take (root);
    EXPECT_TRUE (after == expected) << DiskSnapshot::describeChanges (expected, after);
    EXPECT_TRUE (DiskSnapshot::take (outside) == outsideBefore);
    EXPECT_EQ (boxes.boxes, (std::vector<Box> { { "Import Preset", "Some files could not be copied." } }));

    // Refreshed and shown at once.
    auto* shown = browser.tree.getSelectedItem (0);
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->folder, keys);
}

TEST_F (PresetTreeItemsTest, SpecialAndHugeFilesAreNeverImported)
{
    const auto keys = folder ("Keys");
    build();

    const auto pipe = outside.getChildFile ("Pipe.K307Preset");
    // Opening a pipe for reading blocks until someone opens it for writing, so an import that
    // simply tried to read it would hang the test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeros = outside.getChildFile ("Zeros.K307Preset");
    // A link with a preset's name to a device that delivers zeros without end: copying it would
    // not finish.
    ASSERT_EQ (::symlink ("/dev/zero", zeros.getFullPathName().toRawUTF8()), 0);
    const auto huge = outside.getChildFile ("Huge.K307Preset");
    {
        juce::FileOutputStream out (huge);
        // 1048577 zero bytes, one more than 1 MiB. The stream closes with the inner block, so the
        // file is complete before it is dropped.
        juce::MemoryBlock block (1024 * 1024 + 1, true);
        out.write (block.getData(), block.getSize());
    }

    const auto before = DiskSnapshot::take (root);
    for (const auto& file : { pipe, zeros, huge })
    {
        SCOPED_TRACE (file.getFileName());
        CapturedMessageBoxes boxes;
        // Dropped without asking isInterestedInFileDrag() first: the import itself has to refuse
        // these files. Each goes alone and must produce its own message.
        itemFor (keys)->filesDropped ({ file.getFullPathName() }, 0);
        EXPECT_EQ (boxes.boxes, (std::vector<Box> { { "Import Preset", "Some files could not be copied." } }));
    }
    EXPECT_TRUE (DiskSnapshot::take (root) == before);
}

TEST_F (PresetTreeItemsTest, ClosedFoldersStayClosedAfterAMoveRebuildsTheTree)
{
    const auto keys = folder ("Keys");
    folder ("Keys/Soft");
    const auto lead = folder ("Lead");
    folder ("Lead/Mono");
    const auto moved = preset ("Saw.K307Preset");
    build();

    // (The search opens the closed folders it passes: both are found before either is closed.)
    auto* keysItem = itemFor (keys);
    auto* leadItem = itemFor (lead);
    keysItem->setOpen (false);
    leadItem->setOpen (false);
    // Makes sure that Keys really was closed, as the check after the rebuild would prove nothing
    // otherwise.
    ASSERT_FALSE (keysItem->isOpen());
    const auto layoutsBefore = browser.layouts;

    leadItem->itemDropped (details (filesDescription ({ moved })), 0);
    EXPECT_TRUE (lead.getChildFile ("Saw.K307Preset").existsAsFile());
    // Compares the item pointers, not the folders: right after the drop the old item must still be
    // in place, since it is replaced later.
    EXPECT_EQ (rootItem->getSubItem (0), keysItem) << "the rebuild waits for the message loop";

    dispatchPendingMessages();

    // The rows are reached by index from the tree's current root. rootItem dates from before the
    // rebuild, and itemFor() could open the very folders whose closed state is checked below.
    auto* presetRootItem = browser.tree.getRootItem()->getSubItem (1);
    auto* keysNow = presetRootItem->getSubItem (0);
    auto* leadNow = presetRootItem->getSubItem (1);
    EXPECT_EQ (keysNow->folder, keys);
    EXPECT_EQ (leadNow->folder, lead);
    EXPECT_FALSE (keysNow->isOpen()) << "closed by the user before, closed again";
    EXPECT_FALSE (leadNow->isOpen()) << "the target was closed before: closed again";
    EXPECT_TRUE (leadNow->isSelected()) << "and it stays selected";
    EXPECT_GT (browser.layouts, layoutsBefore) << "the browser lays out the new rows";
}

TEST_F (PresetTreeItemsTest, ClicksHandTheFolderToTheCallback)
{
    const auto keys = folder ("Keys");
    folder ("Keys/Soft");
    const auto lead = folder ("Lead");
    build();

    auto* keysItem = itemFor (keys);
    selectedFolders.clear();
    keysItem->itemClicked (EditorTest::mouseEvent (browser, {}));
    EXPECT_EQ (selectedFolders.getLast(), keys);
    EXPECT_TRUE (keysItem->isSelected());

    // Also a click on the selected row shows the folder again.
    selectedFolders.clear();
    // JUCE reports no selection change for an item that is already selected, so the callback must
    // not depend on such a change alone.
    keysItem->itemClicked (EditorTest::mouseEvent (browser, {}));
    EXPECT_EQ (selectedFolders.getLast(), keys);
    EXPECT_TRUE (keysItem->isSelected());

    selectedFolders.clear();
    favorites->itemClicked (EditorTest::mouseEvent (browser, {}));
    EXPECT_EQ (selectedFolders.getLast(), root.getChildFile ("FAV"));
    // Clicking the favourites row takes the selection away from Keys, so one row is selected at a
    // time.
    EXPECT_FALSE (keysItem->isSelected());

    ASSERT_TRUE (keysItem->isOpen());
    // Keys has the visible sub-folder Soft, so a double click closes it and the next one opens it
    // again.
    keysItem->itemDoubleClicked (EditorTest::mouseEvent (browser, {}));
    EXPECT_FALSE (keysItem->isOpen());
    keysItem->itemDoubleClicked (EditorTest::mouseEvent (browser, {}));
    EXPECT_TRUE (keysItem->isOpen());

    auto* leadItem = itemFor (lead);
    leadItem->itemDoubleClicked (EditorTest::mouseEvent (browser, {}));
    EXPECT_TRUE (leadItem->isOpen()) << "no visible sub-folders: the openness stays";
}

// Needs no build(): the check is static and looks at the file alone.
TEST_F (PresetTreeItemsTest, DefaultPresetTest)
{
    const auto defaultPreset = preset ("Default.K307Preset");
    // The extension plays no part and neither does letter case: what counts is the name before the
    // extension, here "dEfAuLt".
    const auto lower = preset ("Keys/dEfAuLt.txt");
    const auto copy = preset ("Default copy.K307Preset");
    // The dot is the first character, so "Default" is not the name before an extension here.
    const auto dotted = preset (".Default");
    const auto asFolder = folder ("Sub/Default.K307Preset");

    EXPECT_TRUE (MTreeViewItem::isDefaultPresetFile (defaultPreset));
    EXPECT_TRUE (MTreeViewItem::isDefaultPresetFile (lower));
    EXPECT_FALSE (MTreeViewItem::isDefaultPresetFile (copy));
    EXPECT_FALSE (MTreeViewItem::isDefaultPresetFile (dotted));
    EXPECT_FALSE (MTreeViewItem::isDefaultPresetFile (asFolder));
    // The name would match, but the file has to exist.
    EXPECT_FALSE (MTreeViewItem::isDefaultPresetFile (root.getChildFile ("Gone/Default.K307Preset")));
    EXPECT_FALSE (MTreeViewItem::isDefaultPresetFile (juce::File()));
}
