#pragma once

#include "editor/browser/MTreeViewItem.h"

/** The hidden root of the preset tree: it holds the favourites item and the preset root's item, has no folder,
    no row and no callback, and builds nothing when it opens. */
class SuperRootItem : public MTreeViewItem
{
public:
    SuperRootItem();

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "superRoot"; }
    void itemOpennessChanged (bool) override {}
    void paintItem (juce::Graphics&, int, int) override {}
};
