/*
 * Exercises the preset tree's keys, painting, layout and drop targeting by calling the component
 * directly, with items that record what the tree does to them. A test adds items under the
 * fixture's root, then calls show, which gives the root to the tree and runs the pending layout.
 * Positions mean something only after that, and later changes to the layout need another layOut.
 * Painting is judged by pixels and recorded widths, drops by a log that the fixture's items share.
 * Expected coordinates rest on a 200 by 120 tree and rows 20 high unless an item sets its own
 * height.
 */
#include <gtest/gtest.h>

#include "editor/browser/MTreeView.h"
#include "editor/browser/MTreeViewItem.h"
#include "support/PendingMessages.h"
#include "support/editor/Snapshot.h"

#include <vector>

namespace juce
{
// Readable failures.
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << r.toString();
}
} // namespace juce

namespace
{
using Drop = std::pair<juce::String, int>; // target item, insert index

/** An item that paints its area red, can be made uninterested in drops, and logs the drops it gets. */
class TestItem : public MTreeViewItem
{
public:
    // The log belongs to the caller and must outlive the item; with a null log, drops go
    // unrecorded.
    explicit TestItem (const juce::String& itemName, bool isFolder = false, std::vector<Drop>* dropLog = nullptr)
        : MTreeViewItem (juce::File(), {}), name (itemName), folderLike (isFolder), drops (dropLog)
    {
    }

    // Returns the item it was given, so a test can create, attach and keep a child in one
    // statement.
    TestItem* add (TestItem* item)
    {
        addSubItem (item);
        return item;
    }

    // A folder-like item counts as a container even while empty, which lets a test have a folder
    // without children.
    bool mightContainSubItems() override { return folderLike || getNumSubItems() > 0; }
    juce::String getUniqueName() const override { return name; }
    // Sub-items are the test's own: nothing is read from the disk on opening.
    void itemOpennessChanged (bool) override {}
    juce::String getTooltip() override { return tooltip; }

    // One flag answers for both component drags and file drags, so a test switches an item off for
    // both at once.
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return interested; }
    bool isInterestedInFileDrag (const juce::StringArray&) override { return interested; }
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int index) override { log (index); }
    void filesDropped (const juce::StringArray&, int index) override { log (index); }

    // Fills exactly the area the tree hands over, so red pixels show where that area begins and
    // ends. The width stays -1 until the item is first painted.
    void paintItem (juce::Graphics& g, int width, int height) override
    {
        paintedWidth = width;
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, width, height);
    }

    juce::String name, tooltip;
    bool folderLike;
    bool interested = true;
    int paintedWidth = -1;

private:
    void log (int index)
    {
        if (drops != nullptr)
            drops->push_back ({ name, index });
    }

    std::vector<Drop>* drops;
};

/** Records where the tree asks for open/close boxes and draws none. */
class RecordingLook : public juce::LookAndFeel_V4
{
public:
    // An item that gets no box leaves no entry, so the number of entries also tells which rows
    // were asked for one.
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour, bool,
                                   bool) override
    {
        boxes.push_back (area);
    }

    std::vector<juce::Rectangle<float>> boxes;
};

class MTreeViewTest : public ::testing::Test
{
protected:
    MTreeView tree;
    std::vector<Drop> drops;
    // A raw pointer because the tree deletes the root, and with it the attached items, in
    // TearDown. This relies on the test having called show.
    TestItem* root = new TestItem ("root", true, &drops);

    void SetUp() override { tree.setBounds (0, 0, 200, 120); }

    void TearDown() override
    {
        tree.deleteRootItem();
        tree.setLookAndFeel (nullptr);
    }

    TestItem* item (const juce::String& name, bool isFolder = false) { return new TestItem (name, isFolder, &drops); }

    /** Sets the root (hidden unless asked otherwise) and lets the tree lay its rows out. Items are open unless
        closed, as in the preset browser. */
    void show (bool rootVisible = false)
    {
        tree.setDefaultOpenness (true);
        tree.setRootItem (root);
        tree.setRootItemVisible (rootVisible);
        layOut();
    }

    void layOut()
    {
        // The pending messages are run here so that rows have their new positions before the test
        // reads them.
        tree.itemsChanged();
        dispatchPendingMessages();
    }

    // Describes a drag at a point in the tree's own coordinates, with the tree as the source
    // component.
    juce::DragAndDropTarget::SourceDetails at (int x, int y)
    {
        return { juce::var ("dragged"), &tree, { x, y } };
    }

    static juce::Colour pixel (const juce::Image& image, int x, int y) { return EditorTest::pixelAt (image, x, y); }

    /** The colour of a pixel after the given fills, for comparisons with what the tree paints. */
    static juce::Colour filled (std::initializer_list<juce::uint32> fills)
    {
        // Blending is left to the renderer instead of being worked out by hand. Fills apply in
        // order, so a half-transparent one mixes with those before it.
        const auto image = EditorTest::composite (1, 1, [&] (juce::Graphics& g)
                                                  {
                                                      for (auto argb : fills)
                                                          g.fillAll (juce::Colour (argb));
                                                  });
        return pixel (image, 0, 0);
    }

    // Allows a difference of 2 per channel, for rounding when translucent colours are blended.
    static bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
               && std::abs (a.getBlue() - b.getBlue()) <= 2 && std::abs (a.getAlpha() - b.getAlpha()) <= 2;
    }
};
} // namespace

TEST_F (MTreeViewTest, EveryKeyIsUsedWithOrWithoutAHandlerAndNothingScrollsOrMovesByKeys)
{
    // Twenty rows of 20 make 400 pixels of content in a tree 120 high, so there is room to scroll
    // and an unmoved view proves something.
    for (int i = 0; i < 20; ++i)
        root->add (item ("row " + juce::String (i)));
    show();
    root->getSubItem (3)->setSelected (true, true);
    ASSERT_GT (tree.getViewport()->getViewedComponent()->getHeight(), tree.getHeight());

    const juce::KeyPress keys[] = { juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::upKey),
                                    juce::KeyPress (juce::KeyPress::pageDownKey), juce::KeyPress (juce::KeyPress::endKey),
                                    juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('x') };

    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_TRUE (tree.keyPressed (key));
        // The viewport is asked separately because a viewport can scroll on keys of its own
        // accord.
        EXPECT_TRUE (tree.getViewport()->keyPressed (key));
    }

    std::vector<juce::KeyPress> handled;
    // The handler declines each key by returning false, yet the tree must still report the key as
    // used.
    tree.onKeyPress = [&] (const juce::KeyPress& key)
    {
        handled.push_back (key);
        return false;
    };
    for (const auto& key : keys)
        EXPECT_TRUE (tree.keyPressed (key));

    // Each key reached the handler once and in order. The earlier presses came before it was set,
    // so they are absent.
    EXPECT_EQ (handled, std::vector<juce::KeyPress> (std::begin (keys), std::end (keys)));
    EXPECT_EQ (tree.getSelectedItem (0), root->getSubItem (3));
    EXPECT_EQ (tree.getViewport()->getViewPositionY(), 0);
}

TEST_F (MTreeViewTest, RowsAreDrawnFullWidthAndTheTopLevelBoxTakesTheDefaultIndent)
{
    RecordingLook look;
    tree.setLookAndFeel (&look);
    auto* folder = root->add (item ("folder", true));
    auto* leaf = root->add (item ("leaf"));
    show();
    folder->setSelected (true, true);
    // The pixel columns below assume this default indent of 8.
    ASSERT_EQ (tree.getIndentSize(), MTreeView::defaultIndentSize);

    const auto image = EditorTest::snapshot (tree);
    EditorTest::saveSnapshot (image, "rows");

    // The depth-0 folder's box covers x 0 to 8; the leaf has none.
    ASSERT_EQ (look.boxes.size(), 1u);
    EXPECT_EQ (look.boxes[0], juce::Rectangle<float> (0.0f, 0.0f, 8.0f, 20.0f));

    // Painted areas start at the indent with itemWidth 50; the selection fills the row's indent and its right
    // part, an unselected row shows the background there.
    EXPECT_EQ (folder->paintedWidth, 50);
    // The background is a translucent grey over black; a selected row adds a lighter translucent
    // grey on top.
    const auto background = filled ({ 0xff000000, 0x80555555 });
    const auto selection = filled ({ 0xff000000, 0x80555555, 0x80d3d3d3 });
    for (int y : { 4, 10, 16 })
    {
        EXPECT_TRUE (near (pixel (image, 4, y), selection)) << "folder row, x 4, y " << y;
        // With indent 8 and width 50 the item covers x 8 to 57, so these checks take its first and
        // last columns and the one just after.
        EXPECT_TRUE (near (pixel (image, 8, y), juce::Colours::red)) << "folder row, x 8, y " << y;
        EXPECT_TRUE (near (pixel (image, 57, y), juce::Colours::red)) << "folder row, x 57, y " << y;
        EXPECT_TRUE (near (pixel (image, 58, y), selection)) << "folder row, x 58, y " << y;
        EXPECT_TRUE (near (pixel (image, 198, y), selection)) << "folder row, x 198, y " << y;

        EXPECT_TRUE (near (pixel (image, 4, 20 + y), background)) << "leaf row, x 4, y " << 20 + y;
        EXPECT_TRUE (near (pixel (image, 8, 20 + y), juce::Colours::red)) << "leaf row, x 8, y " << 20 + y;
        EXPECT_TRUE (near (pixel (image, 100, 20 + y), background)) << "leaf row, x 100, y " << 20 + y;
    }
    EXPECT_TRUE (near (pixel (image, 100, 80), background)) << "below the rows";

    // The outline: top, left and bottom edges, none on the right.
    const auto outline = filled ({ 0xff000000, 0x80555555, 0x80d3d3d3 });
    EXPECT_TRUE (near (pixel (image, 100, 119), outline));
    EXPECT_TRUE (near (pixel (image, 0, 100), outline));
    EXPECT_TRUE (near (pixel (image, 199, 100), background));
    EXPECT_EQ (leaf->paintedWidth, 50);

    // A full-width item gets the row's width less the indent.
    leaf->itemWidth = -1;
    layOut();
    // Taken only to make the tree paint again, which updates the recorded width: 200 - 8 = 192.
    EditorTest::snapshot (tree);
    EXPECT_EQ (leaf->paintedWidth, 192);
}

TEST_F (MTreeViewTest, IndentIsTheOwnersOnceSet)
{
    auto* folder = root->add (item ("folder", true));
    auto* child = folder->add (item ("child"));
    show();
    // Under a hidden root the folder is indented one step and its child two, so 2 * 8 = 16 here
    // and 2 * 11 = 22 below.
    EXPECT_EQ (child->getIndentX(), 16);

    tree.setIndentSize (11);
    layOut();
    EXPECT_EQ (tree.getIndentSize(), 11);
    EXPECT_EQ (folder->getIndentX(), 11);
    EXPECT_EQ (child->getIndentX(), 22);

    // A negative size drops the owner's value and brings the default back.
    tree.setIndentSize (-1);
    EXPECT_EQ (tree.getIndentSize(), MTreeView::defaultIndentSize);
}

TEST_F (MTreeViewTest, PositionsAndTotalHeightsFollowOpennessAndTheItemsOwnHeights)
{
    auto* tall = root->add (item ("tall"));
    tall->itemHeight = 30;
    auto* closed = root->add (item ("closed", true));
    closed->add (item ("hidden child"));
    auto* open = root->add (item ("open", true));
    auto* openChild = open->add (item ("open child"));
    openChild->itemHeight = 25;
    openChild->itemWidth = -1;

    struct Expected
    {
        MTreeViewItem* item;
        juce::Rectangle<int> visibleRoot, hiddenRoot; // x = indent, y, width, height = total height
    };
    // Heights include open descendants: open is 20 + 25 = 45, and the root is 20 + 30 + 20 + 45 =
    // 115, with nothing added for the hidden child. Hiding the root moves everything up by 20 and
    // left by one indent, but its own total stays 115. The full-width child gets 200 - 24 = 176,
    // then 200 - 16 = 184.
    const Expected table[] = {
        { root, { 8, 0, 50, 115 }, { 0, -20, 50, 115 } },
        { tall, { 16, 20, 50, 30 }, { 8, 0, 50, 30 } },
        { closed, { 16, 50, 50, 20 }, { 8, 30, 50, 20 } },
        { open, { 16, 70, 50, 45 }, { 8, 50, 50, 45 } },
        { openChild, { 24, 90, 176, 25 }, { 16, 70, 184, 25 } },
    };

    show (true);
    closed->setOpen (false); // an item without a tree is closed already, so this must wait for the tree
    layOut();
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.item->getUniqueName() + " (root shown)");
        EXPECT_EQ (row.item->getItemPosition (false), row.visibleRoot);
    }
    EXPECT_EQ (tree.getViewport()->getViewedComponent()->getHeight(), 115);
    EXPECT_EQ (tree.getNumRowsInTree(), 5);

    tree.setRootItemVisible (false);
    layOut();
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.item->getUniqueName() + " (root hidden)");
        EXPECT_EQ (row.item->getItemPosition (false), row.hiddenRoot);
    }
    // The content loses the hidden root's row: 115 - 20 = 95.
    EXPECT_EQ (tree.getViewport()->getViewedComponent()->getHeight(), 95);
    EXPECT_EQ (tree.getItemAt (55), open);
    EXPECT_EQ (tree.getItemOnRow (3), openChild);

    // Without a tooltip the name is built from the depth and the index among siblings, not the row
    // in the whole tree: this item is on row 3 but is called row 0.
    EXPECT_EQ (openChild->getAccessibilityName(), "Level 1 row 0");
    EXPECT_EQ (closed->getAccessibilityName(), "Level 0 row 1");
    openChild->tooltip = "Drums";
    EXPECT_EQ (openChild->getAccessibilityName(), "Drums");
}

TEST_F (MTreeViewTest, DropsTargetTheFolderInTheMiddleHalfOfAClosedRowAndOtherwiseAParent)
{
    auto* a = root->add (item ("A", true)); //  rows:  A 0..20
    a->add (item ("A1"));
    auto* b = root->add (item ("B", true)); //         B 20..40 (open)
    b->add (item ("B1"));                   //         B1 40..60
    auto* c = root->add (item ("C"));       //         C 60..80
    show();
    a->setOpen (false);
    layOut();

    struct Case
    {
        int x, y;
        Drop expected;
    };
    // On closed A, y 6 to 14 drops into it, while 5 and 15 already go to the root, before or after
    // A. Open B passes even its middle to the root, at its own index 1. Below the middle of B1 the
    // x decides the level: 50 inserts after B1 inside B, 0 inserts after B in the root. Below the
    // last row the drop is appended to the root.
    const Case cases[] = {
        { 50, 10, { "A", 0 } },    { 50, 6, { "A", 0 } },     { 50, 14, { "A", 0 } },
        { 50, 5, { "root", 0 } },  { 50, 3, { "root", 0 } },  { 50, 15, { "root", 1 } },
        { 50, 17, { "root", 1 } }, { 50, 30, { "root", 1 } }, { 50, 25, { "root", 1 } },
        { 50, 50, { "B1", 0 } },   { 50, 57, { "B", 1 } },    { 0, 57, { "root", 2 } },
        { 50, 70, { "C", 0 } },    { 50, 100, { "root", 3 } },
    };

    for (const auto& drop : cases)
    {
        SCOPED_TRACE ("x " + juce::String (drop.x) + ", y " + juce::String (drop.y));
        const std::vector<Drop> expected { drop.expected };
        // Cleared before each drop, so the comparison also fails if one drop is delivered twice.
        drops.clear();
        tree.itemDropped (at (drop.x, drop.y));
        EXPECT_EQ (drops, expected);

        drops.clear();
        tree.filesDropped ({ "/some/file.K307Preset" }, drop.x, drop.y);
        EXPECT_EQ (drops, expected);
    }

    // An item that does not want the drop is no target, and its parent's interest decides.
    c->interested = false;
    drops.clear();
    tree.itemDropped (at (50, 70));
    // Index 2 is C's own place among the root's children, so the drop would land in front of C.
    EXPECT_EQ (drops, (std::vector<Drop> { { "root", 2 } }));
    root->interested = false;
    drops.clear();
    tree.itemDropped (at (50, 70));
    EXPECT_TRUE (drops.empty());
}

TEST_F (MTreeViewTest, HighlightsShowOnlyOverATargetThatWantsTheDrag)
{
    auto* a = root->add (item ("A", true));
    auto* b = root->add (item ("B"));
    show();
    const int childrenWithoutHighlights = tree.getNumChildComponents();

    tree.itemDragEnter (at (50, 10));
    EXPECT_EQ (tree.getNumChildComponents(), childrenWithoutHighlights + 2);

    // The root must refuse too, or it would take the drop as B's parent and the highlights would
    // stay.
    a->interested = false;
    b->interested = false;
    root->interested = false;
    tree.itemDragMove (at (50, 30));
    EXPECT_EQ (tree.getNumChildComponents(), childrenWithoutHighlights);

    b->interested = true;
    // The highlights return on a move alone, without a new enter.
    tree.itemDragMove (at (50, 30));
    EXPECT_EQ (tree.getNumChildComponents(), childrenWithoutHighlights + 2);

    tree.itemDragExit (at (50, 30));
    EXPECT_EQ (tree.getNumChildComponents(), childrenWithoutHighlights);
}
