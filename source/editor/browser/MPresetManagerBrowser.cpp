// The preset panel's browser: the tree's fixed items, the folder shown in the list, revealing a file, the
// favourites view, the "Delete" rule and the keys of the tree and the list.

#include "editor/browser/MPresetManager.h"

#include "processor/PluginProcessor.h"

//==============================================================================
// Tree and list

void MPresetManager::rebuildTree (const juce::File& folderToSelect)
{
    // Deleting the root also deletes the sub-items it holds, so the three raw pointers are cleared
    // at once. treeKeyPressed and favoritesToggled test theirs for null before using it.
    presetTree.deleteRootItem();
    superRootItem = nullptr;
    favoritesItem = nullptr;
    rootFolderItem = nullptr;

    // Set before the items are made, because both clickable items are constructed with it.
    // createNewFolder calls it directly too.
    onFolderSelected = [this] (const juce::File& folder) { folderSelected (folder); };

    superRootItem = new SuperRootItem();
    favoritesItem = new FavoritesTreeItem (onFolderSelected);
    rootFolderItem = new MTreeViewItem (presetRoot, onFolderSelected);
    superRootItem->addSubItem (favoritesItem, 0);
    superRootItem->addSubItem (rootFolderItem, 1);
    presetTree.setRootItem (superRootItem);
    presetTree.setRootItemVisible (false);

    superRootItem->itemOpennessChanged (true);
    superRootItem->setSelected (true, true);
    rootFolderItem->itemOpennessChanged (true);

    if (folderToSelect != juce::File())
        selectFolderInTree (folderToSelect);
}

// Leaves the selection as it is when the tree has no item for the folder.
void MPresetManager::selectFolderInTree (const juce::File& folder)
{
    if (auto* root = presetTree.getRootItem())
    {
        if (auto* item = MTreeViewItem::findItemForPath (root, folder.getFullPathName()))
        {
            item->setOpen (true);
            item->setSelected (true, true);
            presetTree.scrollToKeepItemVisible (item);
        }
    }
}

// The favourites have no folder listing of their own: favoritesFolder is a path that serves as a
// marker, compared without regard to letter case.
void MPresetManager::folderSelected (const juce::File& folder)
{
    const bool favourites = folder.getFullPathName() == favoritesFolder.getFullPathName()
                         || folder.getFullPathName().equalsIgnoreCase (favoritesFolder.getFullPathName());
    if (favourites)
    {
        fileListModel.showFavorites (true);
    }
    else
    {
        fileListModel.showFavorites (false);
        fileListModel.setFolder (folder);
    }

    fileList.updateContent();
    fileList.deselectAllRows();
    newFolderButton.setEnabled (! favourites && newFolderButton.onClick != nullptr);
    // Must follow the deselection, since the delete rule counts selected rows. With none left, the
    // folder alone decides: a subfolder enables the button, the preset root or the favourites
    // disable it.
    updateDeleteButton();
    resized();
    repaint();
}

void MPresetManager::revealFile (const juce::File& file)
{
    if (file == juce::File() || ! file.exists())
        return;
    // The root needs its own test because isAChildOf is false for a folder compared with itself.
    if (! (file.getFullPathName().equalsIgnoreCase (presetRoot.getFullPathName()) || file.isAChildOf (presetRoot)))
        return;

    if (file.isDirectory())
    {
        selectFolderInTree (file);
        fileListModel.setFolder (file);
        fileList.updateContent();
        return;
    }

    const auto parent = file.getParentDirectory();
    if (parent.exists())
    {
        if (auto* item = MTreeViewItem::findItemForPath (presetTree.getRootItem(), parent.getFullPathName()))
        {
            item->setOpen (true);
            item->setSelected (true, true);
            presetTree.scrollToKeepItemVisible (item);
        }
    }

    // Runs even if the tree had no item for the parent. The row is looked up only after the list
    // holds the new folder, as its index belongs to that listing.
    fileListModel.setFolder (parent);
    fileList.updateContent();
    if (const int row = fileListModel.indexOfFile (file.getFullPathName()); row >= 0)
    {
        fileList.selectRow (row);
        fileList.scrollToEnsureRowIsOnscreen (row);
    }
}

void MPresetManager::favoritesToggled()
{
    if (! fileListModel.showingFavorites)
        return;

    // The favourites are listed again, so a preset whose star was just cleared leaves the list.
    fileList.selectRow (fileList.getSelectedRow (0));
    fileList.repaint();
    fileListModel.setFolder (fileListModel.currentFolder);
    // An empty file selects no folder. The rebuild replaces every tree item, so the favourites
    // selection has to be set again on the new item.
    rebuildTree ({});
    if (favoritesItem != nullptr)
        favoritesItem->setSelected (true, true);
}

bool MPresetManager::isDeleteAllowed() const
{
    const bool atRootOrFavourites = fileListModel.showingFavorites
                                 || fileListModel.currentFolder.getFullPathName().equalsIgnoreCase (
                                        presetRoot.getFullPathName());
    // A selected row can be deleted in any view. Without one, "Delete" means the listed folder
    // itself, so a subfolder gives true and the preset root or the favourites give false.
    return fileList.getNumSelectedRows() > 0 || ! atRootOrFavourites;
}

void MPresetManager::updateDeleteButton()
{
    deleteButton.setEnabled (isDeleteAllowed() && deleteButton.onClick != nullptr);
}

//==============================================================================
// Keys

bool MPresetManager::listKeyPressed (const juce::KeyPress& key)
{
    // Favourites can come from different folders, so the row's own file is loaded there. A folder
    // listing goes through loadAdjacentPreset with step 0, the selected row.
    const auto loadSelected = [this]
    {
        if (fileListModel.showingFavorites)
            loadPreset (fileListModel.getFile (fileList.getSelectedRow (0)));
        else
            loadAdjacentPreset (0);
    };

    if (key == juce::KeyPress::leftKey)
    {
        presetTree.grabKeyboardFocus();
        fileList.deselectAllRows();
        if (fileListModel.showingFavorites)
            deleteButton.setEnabled (false);
    }
    else if (key == juce::KeyPress::returnKey)
    {
        // Nothing is loaded here, because the up and down keys already load each row they reach.
        showBrowser (false);
        repaint();
    }
    else if (key == juce::KeyPress::downKey)
    {
        // With no row selected the last row is -1, so Down picks row 0. In a list of five, Down on
        // row 4 gives min (5, 4) = 4 and loads that row again.
        fileList.selectRow (juce::jmin (juce::jmax (fileList.getLastRowSelected() + 1, 0),
                                        fileListModel.getNumRows() - 1));
        loadSelected();
    }
    else if (key == juce::KeyPress::upKey)
    {
        fileList.selectRow (juce::jmax (fileList.getLastRowSelected() - 1, 0));
        loadSelected();
    }
    return true;
}

bool MPresetManager::treeKeyPressed (const juce::KeyPress& key)
{
    if (superRootItem == nullptr)
        return true;
    const auto mods = key.getModifiers();
    // Keys with these modifiers do nothing in the tree, yet are still reported as used.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return true;

    // Home and End pass a step larger than any real row count and rely on the tree view to stop at
    // the first or last row. The step is small enough that adding a row number does not overflow
    // an int.
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey)
        presetTree.moveSelectedRow (-1);
    else if (code == juce::KeyPress::downKey)
        presetTree.moveSelectedRow (1);
    else if (code == juce::KeyPress::homeKey)
        presetTree.moveSelectedRow (-0x3FFFFFFF);
    else if (code == juce::KeyPress::endKey)
        presetTree.moveSelectedRow (0x3FFFFFFF);
    else if (code == juce::KeyPress::pageUpKey)
        pageTree (-1);
    else if (code == juce::KeyPress::pageDownKey)
        pageTree (1);
    else if (code == juce::KeyPress::returnKey)
    {
        if (auto* item = presetTree.getSelectedItem (0); item != nullptr && item->mightContainSubItems())
            item->setOpen (! item->isOpen());
    }
    else if (code == juce::KeyPress::rightKey)
    {
        // Returns to the row last selected in the list, or starts at row 0, loads it and hands the
        // focus over, so the next arrow key goes to listKeyPressed.
        const int last = fileList.getLastRowSelected();
        fileList.selectRow (last >= 0 ? last : 0);
        if (fileListModel.showingFavorites)
        {
            loadPreset (fileListModel.getFile (fileList.getSelectedRow (0)));
            updateDeleteButton();
        }
        else
        {
            loadAdjacentPreset (0);
        }
        fileList.grabKeyboardFocus();
    }
    return true;
}

void MPresetManager::pageTree (int direction)
{
    auto* first = presetTree.getSelectedItem (0);
    if (first == nullptr)
        return;

    // Positions are relative to the tree's content, not the visible area, so scrolling while the
    // selection moves does not shift the target.
    const auto position = first->getItemPosition (false);
    const int height = presetTree.getHeight();
    // A page is the view's height less one row. With 20-pixel rows, a 200-pixel view and the
    // selection at y 400, the target is 580 going down and 220 going up, nine rows either way.
    const int target = direction < 0 ? position.getY() + position.getHeight() - height
                                     : position.getY() - position.getHeight() + height;

    for (;;)
    {
        const int rowBefore = presetTree.getSelectedItem (0) != nullptr
                                  ? presetTree.getSelectedItem (0)->getRowNumberInTree() : -1;
        presetTree.moveSelectedRow (direction);
        auto* selected = presetTree.getSelectedItem (0);
        // At the first or last row the move changes nothing; without this test the loop would
        // never end when the target lies beyond the tree's ends.
        if (selected == nullptr || selected->getRowNumberInTree() == rowBefore)
            return;
        const int y = selected->getItemPosition (false).getY();
        if (direction < 0 ? y <= target : y >= target)
            return;
    }
}
