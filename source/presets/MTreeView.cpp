/*
 * Narrows juce::TreeView to a tree of MTreeViewItem rows with its own colours, key forwarding and
 * frame. The typed getters pass the base class's answer through a dynamic_cast, so an item of
 * another type comes back as null, just as a missing item does.
 */
#include "presets/MTreeView.h"

#include "presets/MTreeViewItem.h"

MTreeView::MTreeView (const juce::String& name) : juce::TreeView (name)
{
    // The selection fill is drawn by TreeView inside the clip that MTreeViewItem widens to the whole row.
    setColour (selectedItemBackgroundColourId, juce::Colour (0x80d3d3d3));
    setColour (oddItemsColourId, juce::Colours::transparentBlack);
    setColour (evenItemsColourId, juce::Colours::transparentBlack);

    juce::TreeView::setIndentSize (defaultIndentSize);
}

MTreeView::~MTreeView() = default;

void MTreeView::setIndentSize (int newIndentSize)
{
    // JUCE takes a negative size as the look-and-feel's indent; here -1 becomes defaultIndentSize
    // instead, while 0 is passed on.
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
    // The key counts as consumed even without a callback, and the base method is not called, so
    // TreeView's own arrow-key navigation does not run.
    return true;
}

void MTreeView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    // Half-transparent grey over the opaque black gives about 43 per channel (85 * 128 / 255).
    g.fillAll (juce::Colour (0x80555555));
}

void MTreeView::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x80d3d3d3));
    // At width 200 the right edge falls at 220, outside the component, so only the left, top and
    // bottom lines show.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth() * 1.1f, (float) getHeight()), 1.0f);
}
