#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MTreeView;

/** A folder of the preset tree: a juce::TreeViewItem that shows one folder, and a juce::Component of its own
    that is never added to a parent or shown (rows on screen are the tree's own row components).

    The row height and the painted width are the fields itemHeight and itemWidth, which the tree's owner
    overwrites when it lays itself out; nothing else recomputes them. Every row is drawn across its full width
    (the selection fill reaches the indent; paintItem's clip reaches the row's right edge), while paintItem
    receives itemWidth as its width.

    An item owns its sub-items and deletes them with itself; the tree only borrows them. Sub-items added
    through addSubItem must be MTreeViewItem objects.
*/
class MTreeViewItem : public juce::Component,
                      public juce::TreeViewItem
{
public:
    MTreeViewItem (juce::File folder, std::function<void (const juce::File&)> onFolderSelected);
    ~MTreeViewItem() override;

    juce::File folder;
    std::function<void (const juce::File&)> onFolderSelected;

    int itemHeight = 20;
    int itemWidth = 50; // negative: up to the right edge of the row

    int getItemWidth() const override { return itemWidth; }
    int getItemHeight() const override { return itemHeight; }

    MTreeView* getOwnerView() const noexcept;
    MTreeViewItem* getParentItem() const noexcept;
    MTreeViewItem* getSubItem (int index) const noexcept;

    /** Appends at -1 or past the end; null is ignored. */
    void addSubItem (MTreeViewItem* newItem, int insertPosition = -1);

    /** The x of the item's painted area within its row. */
    int getIndentX() const noexcept;

    /** True when this item and every item below it is open. */
    bool isFullyOpen() const noexcept;

    /** Back to the default openness, which follows the tree's default. */
    void restoreToDefaultOpenness();

    /** Deselects this item and every item below it, except itemToIgnore. */
    void deselectAllRecursively (MTreeViewItem* itemToIgnore);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeViewItem)
};
