/*
 * Constructs the tree's root node with no file behind it.
 */
#include "presets/SuperRootItem.h"

SuperRootItem::SuperRootItem() : MTreeViewItem (juce::File(), {}) {}
