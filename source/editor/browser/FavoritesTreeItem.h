#pragma once

#include "editor/browser/MTreeViewItem.h"

/** The tree's "Favorites" row. It stands for the favourites path below the preset root, a path that is no real
    folder: selecting the row hands that path to the folder callback, whose owner then lists the favourites.
    It never shows an open/close box. */
class FavoritesTreeItem : public MTreeViewItem
{
public:
    explicit FavoritesTreeItem (std::function<void (const juce::File&)> onFolderSelected);

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return favoritesUniqueName; }
    void paintItem (juce::Graphics& g, int width, int height) override;
};
