/*
 * Hands the base class a null file and an empty second argument.
 */
#include "editor/browser/SuperRootItem.h"

SuperRootItem::SuperRootItem() : MTreeViewItem (juce::File(), {}) {}
