// The preset tree in a real window, with a drag started by the mouse as a user does it.

#include <gtest/gtest.h>

#include "editor/browser/MTreeView.h"
#include "editor/browser/MTreeViewItem.h"
#include "support/PendingMessages.h"
#include "support/editor/DesktopWindow.h"

namespace
{
// Accepts drags from whatever source, so the tree finds a drop target on either row, and keeps the
// description of each drop it receives.
class FolderItem : public MTreeViewItem
{
public:
    explicit FolderItem (const juce::String& itemName) : MTreeViewItem (juce::File(), {}), name (itemName) {}

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return name; }
    // Sub-items are the test's own: nothing is read from the disk on opening.
    void itemOpennessChanged (bool) override {}
    juce::var getDragSourceDescription() override { return "folder " + name; }
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return true; }
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int) override
    {
        dropped.add (details.description.toString());
    }

    juce::String name;
    juce::StringArray dropped;
};

/** The drag container the tree needs, as the preset manager is. */
class Browser : public juce::Component,
                public juce::DragAndDropContainer
{
public:
    Browser()
    {
        setSize (200, 120);
        tree.setBounds (getLocalBounds());
        addAndMakeVisible (tree);
    }

    MTreeView tree;
};
} // namespace

// Row A is removed while the button is still down, then the mouse moves on and is released, so
// each later event reaches a tree whose dragged item no longer exists.
TEST (MTreeViewDragTest, DeletingTheItemWhoseRowIsDraggedEndsTheDragSafely)
{
    Browser browser;
    auto* root = new FolderItem ("root");
    auto* dragged = new FolderItem ("A");
    auto* other = new FolderItem ("B");
    root->addSubItem (dragged);
    root->addSubItem (other);
    browser.tree.setDefaultOpenness (true);
    browser.tree.setRootItem (root);
    // A hidden root takes up no row, which puts A at the top of the tree, at y 0.
    browser.tree.setRootItemVisible (false);

    {
        EditorTest::DesktopWindow window (browser);
        dispatchPendingMessages();
        // Highlights are added as children of the tree itself, so they are counted against this
        // baseline, taken before the drag.
        const int childrenWithoutHighlights = browser.tree.getNumChildComponents();

        // Sends a mouse move with the left button held. The global modifiers are set as well, so
        // code that reads them instead of the event also sees the button down.
        const auto drag = [&] (juce::Point<int> position)
        {
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
            window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(),
                                            juce::ModifierKeys::leftButtonModifier,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::Time::getCurrentTime().toMilliseconds());
        };

        // Row A is 0..20, row B 20..40: the drag starts on A and hovers over the middle of B.
        window.press ({ 50, 10 }, juce::ModifierKeys::leftButtonModifier);
        // Starting from the press at y 10, these steps move 4, 10, 16 and 20 pixels away and cross
        // from A into B at y 20.
        for (int y : { 14, 20, 26, 30 })
            drag ({ 50, y });
        ASSERT_TRUE (browser.isDragAndDropActive());
        ASSERT_EQ (browser.tree.getNumChildComponents(), childrenWithoutHighlights + 2) << "highlights over B";

        // Index 0 is A. The pointer named dragged must not be used from here on.
        root->removeSubItem (0);
        EXPECT_EQ (browser.tree.getNumChildComponents(), childrenWithoutHighlights) << "highlights gone with A";

        // With A gone, B's row moves up to 0..20, so these moves pass both over it and below it.
        for (int y : { 25, 10, 5, 30 })
            drag ({ 50, y });
        window.release ({ 50, 30 });
        dispatchPendingMessages();

        EXPECT_EQ (root->getNumSubItems(), 1);
        EXPECT_EQ (root->getSubItem (0), other);
        EXPECT_EQ (browser.tree.getItemOnRow (0), other);
    }

    // The root is created with new and is deleted through the tree, along with B, after the window
    // has closed.
    browser.tree.deleteRootItem();
}
