/*
 * Draws the yellow "Favorites" row and gives the base item the favourites path below the common
 * documents folder together with the callback. Text size and inset follow the row, so nothing here
 * needs a layout call.
 */
#include "editor/browser/FavoritesTreeItem.h"

#include "platform/DocumentsFolder.h"
#include "presets/PresetFolder.h"

FavoritesTreeItem::FavoritesTreeItem (std::function<void (const juce::File&)> callback)
    : MTreeViewItem (PresetFolder::favoritesPathFor (DocumentsFolder::getCommonDocuments()), std::move (callback))
{
}

void FavoritesTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0xffffff00));
    g.setFont (juce::Font ((float) height * 0.8f, juce::Font::plain));
    g.drawText ("Favorites", juce::Rectangle<int> ((int) ((float) width * 0.12f), 0, juce::jmax (width, 0), height),
                juce::Justification::centredLeft, true);
}
