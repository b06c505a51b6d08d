#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MTreeView;

/** A folder of the preset tree: a juce::TreeViewItem that shows one folder on disk, and a juce::Component of its
    own that is never added to a parent or shown (rows on screen are the tree's own row components).

    The item core: the row height and the painted width are the fields itemHeight and itemWidth, which the
    tree's owner overwrites when it lays itself out; nothing else recomputes them. Every row is drawn across its
    full width (the selection fill reaches the indent; paintItem's clip reaches the row's right edge), while
    paintItem receives itemWidth as its width. An item owns its sub-items and deletes them with itself; the tree
    only borrows them. Sub-items added through addSubItem must be MTreeViewItem objects.

    The folder: opening the item builds its sub-items from the folder's visible sub-folders (hidden ones and
    links that lead back to the folder or one of its ancestors are left out), sorted in natural order; in a
    tree whose folders are open by default this builds the whole sub-tree at once. Selecting or clicking the
    row hands the folder to onFolderSelected. The item drags its folder ("kind" "dir" with "path") and takes
    drops into its folder: folders and preset files of the library are moved, or copied while Shift is held,
    and preset files dropped from outside are imported. Nothing existing is ever replaced: a name that is
    taken makes that entry fail, with a message box. The Default preset is never moved, copied or imported by
    dragging, a folder never goes into itself or anything inside it, and no folder takes the name of the
    favourites entry ("FAV" in any letter case) in the preset root. The tree's onEntryMoved hears of every move.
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

    //==============================================================================
    // The folder

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    /** Opening rebuilds the sub-items from the disk (the favourites item is kept); closing changes nothing. */
    void itemOpennessChanged (bool isNowOpen) override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemDoubleClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int insertIndex) override;

    /** True when the item's folder holds a sub-folder that the tree shows. Scans the disk on every call and
        stops at the first one. */
    static bool hasVisibleSubfolders (const MTreeViewItem& item);

    /** True for an existing file (no folder) whose name without extension is "Default" in any letter case. */
    static bool isDefaultPresetFile (const juce::File& file);

    /** A preset file that a drag may bring into the library: an existing file (no folder) with the preset
        extension, and not the Default preset. */
    static bool isDraggablePresetFile (const juce::File& file);

    /** Natural order: runs of digits compare by their numbers (leading zeros ignored), everything else
        character by character ignoring case. Negative when a sorts first, 0 when equal, positive otherwise. */
    static int compareNamesNaturally (juce::String a, juce::String b);

    /** The drag description of a folder: "kind" "dir" and "path" its full path. */
    static juce::var makeFolderDragDescription (const juce::File& folder);
    /** The folder of a folder drag; false for any other description. */
    static bool getDraggedFolder (const juce::var& description, juce::File& folder);
    /** The files of a preset-file drag ("kind" "files" with "paths"); false for any other description and when
        it names no file. */
    static bool getDraggedFiles (const juce::var& description, juce::Array<juce::File>& files);

    /** Soon (on the message thread's next round) rebuilds the preset root's item from the disk, keeping the
        folders the user closed closed, and selects and shows the folder of the given path. Holds only a weak
        reference to the tree: nothing happens once the tree is gone. */
    void revealFolderLater (const juce::String& path);

    /** At once rebuilds this item's sub-tree from the disk, keeping its openness, and selects and shows the
        item (its path is the given one). */
    void refreshAndReveal (const juce::String& path);

    /** Depth-first search below item (item included) for the folder of the path (compared exactly); closed
        folders met on the way are opened. */
    static MTreeViewItem* findItemForPath (MTreeViewItem* item, const juce::String& path);

    static constexpr const char* favoritesUniqueName = "virtual:FAVORITES";

private:
    void rebuildSubItems();
    /** True when a sub-folder may be shown under this item: not hidden, and not a way back to this folder
        or one of its ancestors (a folder link that would make the tree endless). */
    bool showsSubfolder (const juce::File& subfolder) const;
    void moveOrCopyFolder (const juce::File& source, bool copy);
    void moveOrCopyFiles (const juce::Array<juce::File>& files, bool copy);
    /** Tells the tree's owner (MTreeView::onEntryMoved) of a moved file or folder. */
    void tellMoved (const juce::File& from, const juce::File& to);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTreeViewItem)
};
