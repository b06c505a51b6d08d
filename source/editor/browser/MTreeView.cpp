#include "editor/browser/MTreeView.h"

#include "editor/browser/MTreeViewItem.h"

MTreeView::MTreeView (const juce::String& name) : juce::TreeView (name)
{
    // The selection fill is drawn by TreeView inside the clip that MTreeViewItem widens to the whole row.
    setColour (selectedItemBackgroundColourId, juce::Colour (0x80d3d3d3));
    setColour (oddItemsColourId, juce::Colours::transparentBlack);
    setColour (evenItemsColourId, juce::Colours::transparentBlack);

    juce::TreeView::setIndentSize (defaultIndentSize);

    if (auto* content = getViewport()->getViewedComponent())
        content->addComponentListener (this);
}

MTreeView::~MTreeView()
{
    if (auto* content = getViewport()->getViewedComponent())
        content->removeComponentListener (this);
}

namespace
{
/** The widest own width (at least 0) of the item and its visible descendants. */
int widestItem (const juce::TreeViewItem& item)
{
    int widest = juce::jmax (item.getItemWidth(), 0);
    if (item.isOpen())
        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (auto* sub = item.getSubItem (i))
                widest = juce::jmax (widest, widestItem (*sub));
    return widest;
}
} // namespace

bool MTreeView::itemsFitSideways() const
{
    auto* root = juce::TreeView::getRootItem();
    return root == nullptr || widestItem (*root) + 50 <= getViewport()->getMaximumVisibleWidth();
}

void MTreeView::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // juce::TreeView adds each row's indent to the content's width, so its rows would scroll sideways a level
    // early (also by the auto-scroll of a drag). While the items fit, the horizontal scroll bar is off and the
    // rows stay at x 0; the content keeps the size JUCE gives it, which the next layout would restore anyway.
    auto* viewport = getViewport();
    if (adjustingSidewaysScrolling || &component != viewport->getViewedComponent())
        return;

    const juce::ScopedValueSetter<bool> adjusting (adjustingSidewaysScrolling, true);
    const bool fits = itemsFitSideways();
    if (viewport->isHorizontalScrollBarShown() == fits)
        viewport->setScrollBarsShown (true, ! fits);
    // (The viewport may learn of the move only after this listener: the content's own position counts.)
    if (fits && component.getX() != 0)
        viewport->setViewPosition (0, -component.getY());
}

void MTreeView::setIndentSize (int newIndentSize)
{
    juce::TreeView::setIndentSize (newIndentSize >= 0 ? newIndentSize : defaultIndentSize);
}

void MTreeView::setRootItem (MTreeViewItem* newRootItem)
{
    juce::TreeView::setRootItem (newRootItem);
}

MTreeViewItem* MTreeView::getRootItem() const noexcept
{
    return dynamic_cast<MTreeViewItem*> (juce::TreeView::getRootItem());
}

MTreeViewItem* MTreeView::getItemOnRow (int index) const
{
    return dynamic_cast<MTreeViewItem*> (juce::TreeView::getItemOnRow (index));
}

MTreeViewItem* MTreeView::getSelectedItem (int index) const noexcept
{
    return dynamic_cast<MTreeViewItem*> (juce::TreeView::getSelectedItem (index));
}

MTreeViewItem* MTreeView::getItemAt (int yPosition) const noexcept
{
    return dynamic_cast<MTreeViewItem*> (juce::TreeView::getItemAt (yPosition));
}

void MTreeView::itemsChanged()
{
    if (auto* root = juce::TreeView::getRootItem())
        root->treeHasChanged();
}

bool MTreeView::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress)
        onKeyPress (key);
    return true;
}

void MTreeView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.fillAll (juce::Colour (0x80555555));
}

void MTreeView::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x80d3d3d3));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * 1.1f, (float) getHeight()), 1.0f);
}
