/*
 * Gives juce::TreeViewItem typed access to its neighbours and adds two recursive walks over a
 * branch, one testing openness and one clearing the selection. Both walks use getSubItem, whose
 * dynamic_cast turns an item of another type into null, and they skip nulls.
 */
#include "presets/MTreeViewItem.h"

#include "presets/MTreeView.h"

MTreeViewItem::MTreeViewItem (juce::File folderToShow, std::function<void (const juce::File&)> folderCallback)
    : folder (std::move (folderToShow)), onFolderSelected (std::move (folderCallback))
{
    // The row is drawn across its full width: the selection fill covers the indent, and the clip of paintItem
    // reaches the row's right edge, whatever itemWidth says.
    setDrawsInLeftMargin (true);
    setDrawsInRightMargin (true);
}

MTreeViewItem::~MTreeViewItem() = default;

MTreeView* MTreeViewItem::getOwnerView() const noexcept
{
    return dynamic_cast<MTreeView*> (juce::TreeViewItem::getOwnerView());
}

MTreeViewItem* MTreeViewItem::getParentItem() const noexcept
{
    return dynamic_cast<MTreeViewItem*> (juce::TreeViewItem::getParentItem());
}

MTreeViewItem* MTreeViewItem::getSubItem (int index) const noexcept
{
    return dynamic_cast<MTreeViewItem*> (juce::TreeViewItem::getSubItem (index));
}

void MTreeViewItem::addSubItem (MTreeViewItem* newItem, int insertPosition)
{
    juce::TreeViewItem::addSubItem (newItem, insertPosition);
}

int MTreeViewItem::getIndentX() const noexcept
{
    // With false the position is relative to the tree's content, so scrolling does not change it.
    return getItemPosition (false).getX();
}

bool MTreeViewItem::isFullyOpen() const noexcept
{
    // An item without sub-items is judged by its own openness too, so one closed leaf makes its
    // ancestors report false.
    if (! isOpen())
        return false;
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* item = getSubItem (i); item != nullptr && ! item->isFullyOpen())
            return false;
    return true;
}

void MTreeViewItem::restoreToDefaultOpenness()
{
    setOpenness (Openness::opennessDefault);
}

void MTreeViewItem::deselectAllRecursively (MTreeViewItem* itemToIgnore)
{
    // The second false leaves other items' selection alone. The walk still continues below
    // itemToIgnore, so its sub-items are deselected; null spares nothing.
    if (this != itemToIgnore)
        setSelected (false, false);
    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* item = getSubItem (i))
            item->deselectAllRecursively (itemToIgnore);
}
