// The preset tree's drags and drops: drag descriptions, which drops an item takes, moves and copies inside the
// library, imports from outside and the refresh of the tree afterwards.

#include "editor/browser/MTreeViewItem.h"

#include "editor/browser/MTreeView.h"
#include "platform/DocumentsFolder.h"
#include "platform/MessageBoxes.h"
#include "presets/ChildFile.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetFileOperations.h"
#include "presets/PresetFolder.h"

namespace
{
using Result = PresetFileOperations::Result;

// Reads the live keyboard state, because the drag details carry no modifiers. itemDropped asks
// once per drop and passes the answer on, so all files of one drop are treated alike.
bool isCopyRequested()
{
    return juce::ModifierKeys::currentModifiers.isShiftDown();
}

/** Something of that name is there (a dangling link too). */
bool entryExists (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}

// Null for a var that holds no object and for an object of another class. The pointer is borrowed:
// it lives only as long as some var still refers to the object.
juce::DynamicObject* descriptionObject (const juce::var& description)
{
    return dynamic_cast<juce::DynamicObject*> (description.getObject());
}

/** True when the entry would take the place of the tree's favourites entry, whose path is "FAV" in the preset
    root: a folder called so (in any letter case) could never be opened. */
bool isFavouritesName (const juce::File& entry)
{
    const auto favourites = PresetFolder::favoritesPathFor (DocumentsFolder::getCommonDocuments());
    // Without a favourites path no name is reserved.
    return favourites != juce::File() && entry.getFullPathName().equalsIgnoreCase (favourites.getFullPathName());
}
} // namespace

//==============================================================================
// Drag descriptions

juce::var MTreeViewItem::makeFolderDragDescription (const juce::File& folderToDrag)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", "dir");
    object->setProperty ("path", folderToDrag.getFullPathName());
    // The var shares ownership of the reference-counted object, so nothing here has to delete it.
    return juce::var (object);
}

bool MTreeViewItem::getDraggedFolder (const juce::var& description, juce::File& draggedFolder)
{
    auto* object = descriptionObject (description);
    if (object == nullptr || object->getProperty ("kind").toString() != "dir")
        return false;

    // A relative path, or one from a home folder ("~"), names no folder of the library.
    draggedFolder = ChildFile::fromAbsolutePath (object->getProperty ("path").toString());
    // True only says that the description is of the folder kind. The path may still be unusable,
    // so callers test the File before they use it.
    return true;
}

bool MTreeViewItem::getDraggedFiles (const juce::var& description, juce::Array<juce::File>& files)
{
    auto* object = descriptionObject (description);
    if (object == nullptr || object->getProperty ("kind").toString() != "files")
        return false;

    // Paths that cannot be used stay in the list as entries. isInterestedInDragSource then refuses
    // the whole drag instead of silently leaving those files out.
    files.clear();
    if (const auto* paths = object->getProperty ("paths").getArray())
        for (const auto& path : *paths)
            files.add (ChildFile::fromAbsolutePath (path.toString()));
    return ! files.isEmpty();
}

juce::var MTreeViewItem::getDragSourceDescription()
{
    // An empty description makes the row undraggable, which also covers a folder that has gone
    // from the disk since the last scan.
    if (folder != juce::File() && folder.isDirectory())
        return makeFolderDragDescription (folder);
    return {};
}

//==============================================================================
// Which drops an item takes

bool MTreeViewItem::isDraggablePresetFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile() && PresetFolder::hasPresetExtension (file)
        && ! isDefaultPresetFile (file);
}

bool MTreeViewItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    // One unsuitable file refuses the whole group, so a mixed selection is never imported in part
    // because of its file types.
    for (const auto& path : files)
        if (! isDraggablePresetFile (ChildFile::fromAbsolutePath (path)))
            return false;
    return true;
}

bool MTreeViewItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    // A folder description is settled in this branch, whatever the answer. With /P/A dragged, /P/A
    // and /P/A/B refuse it while /P/C accepts it.
    if (juce::File source; getDraggedFolder (details.description, source))
    {
        // A folder never goes into itself or anything inside it: neither moved (impossible) nor copied (the
        // copy would hold itself).
        return source != juce::File() && source.isDirectory()
            && ! folder.getFullPathName().equalsIgnoreCase (source.getFullPathName()) && ! folder.isAChildOf (source);
    }

    if (juce::Array<juce::File> files; getDraggedFiles (details.description, files))
    {
        for (const auto& file : files)
            if (! isDraggablePresetFile (file))
                return false;
        return true;
    }

    return false;
}

//==============================================================================
// Drops

void MTreeViewItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    // The answer may have changed since the last hover (Shift, the disk).
    if (! isInterestedInDragSource (details))
        return;

    const bool copy = isCopyRequested();
    if (juce::File source; getDraggedFolder (details.description, source))
        moveOrCopyFolder (source, copy);
    else if (juce::Array<juce::File> files; getDraggedFiles (details.description, files))
        moveOrCopyFiles (files, copy);
}

// Every refusal or failure shows one message and returns before the owner is told or the tree
// refreshed. Dropping /P/A/B onto A, where it already is, passes the hover test but ends here: the
// target is /P/A/B itself, which exists.
void MTreeViewItem::moveOrCopyFolder (const juce::File& source, bool copy)
{
    const auto target = ChildFile::of (folder, source.getFileName());
    const auto refuseName = [] { MessageBoxes::showWarning ("Move Folder", "A folder with the same name already exists here."); };
    // The favourites entry holds its name in the preset root as if a folder of that name were there.
    if (target == juce::File() || entryExists (target) || isFavouritesName (target))
    {
        refuseName();
        return;
    }

    const auto result = copy ? PresetFileOperations::copyFolderNoReplace (source, target)
                             : PresetFileOperations::moveNoReplace (source, target);
    // The name can still be taken between the check above and the operation, so this late answer
    // gets the same message.
    if (result == Result::targetExists)
    {
        refuseName();
        return;
    }
    if (result != Result::done)
    {
        MessageBoxes::showWarning (copy ? "Copy Folder" : "Move Folder",
                                   juce::String (copy ? "Copy" : "Move") + " failed. Check permissions or disk.");
        return;
    }
    // The owner hears of the move before the refresh and the selection callback run. A copy leaves
    // the old path valid, so there is nothing to tell.
    if (! copy)
        tellMoved (source, target);

    // A copy of the folder, because the callback receives it by reference and a member would
    // dangle if the callback led to this item being deleted.
    const auto targetFolder = folder;
    revealFolderLater (targetFolder.getFullPathName());
    if (onFolderSelected)
        onFolderSelected (targetFolder);
}

// Entries are handled one by one and a failure does not stop the rest: with three files of which
// one name is taken, two are moved, failures is 1 and a single message follows at the end. A file
// dropped onto the folder it already lies in counts as a failure, since its target is itself.
void MTreeViewItem::moveOrCopyFiles (const juce::Array<juce::File>& files, bool copy)
{
    int failures = 0;
    for (const auto& file : files)
    {
        const auto target = ChildFile::of (folder, file.getFileName());
        if (target == juce::File() || entryExists (target))
        {
            ++failures;
            continue;
        }
        const auto result = copy ? PresetFileOperations::copyFileNoReplace (file, target, PresetFileIO::maximumFileSize)
                                 : PresetFileOperations::moveNoReplace (file, target);
        if (result != Result::done)
            ++failures;
        else if (! copy)
            tellMoved (file, target);
    }

    const auto targetFolder = folder;
    revealFolderLater (targetFolder.getFullPathName());
    if (onFolderSelected)
        onFolderSelected (targetFolder);

    // Shown after the refresh is scheduled and the folder selected, so files that did succeed are
    // not held back by the message. Only locals are used from here on.
    if (failures > 0)
        MessageBoxes::showWarning (copy ? "Copy Preset" : "Move Preset",
                                   juce::String ("Some files could not be ") + (copy ? "copied." : "moved."));
}

// A move goes unannounced when the item is in no MTreeView or the owner has set no callback.
void MTreeViewItem::tellMoved (const juce::File& from, const juce::File& to)
{
    if (auto* view = getOwnerView(); view != nullptr && view->onEntryMoved)
        view->onEntryMoved (from, to);
}

void MTreeViewItem::filesDropped (const juce::StringArray& files, int)
{
    if (! isInterestedInFileDrag (files))
        return;

    int failures = 0;
    for (const auto& path : files)
    {
        const auto source = ChildFile::fromAbsolutePath (path);
        const auto target = ChildFile::of (folder, source.getFileName());
        // The order matters: importFile runs only when the source is still a file and the target
        // name is free. The disk may have changed since the check at the top.
        if (source == juce::File() || ! source.existsAsFile() || target == juce::File() || entryExists (target)
            || PresetFileOperations::importFile (source, target) != Result::done)
            ++failures;
    }

    // Can run at once, unlike the refresh after a library move, because it deletes only the items
    // below this one and not this item itself.
    refreshAndReveal (folder.getFullPathName());

    if (failures > 0)
        MessageBoxes::showWarning ("Import Preset", "Some files could not be copied.");
}

//==============================================================================
// Refreshing and revealing

MTreeViewItem* MTreeViewItem::findItemForPath (MTreeViewItem* item, const juce::String& path)
{
    if (item == nullptr)
        return nullptr;
    if (item->folder.getFullPathName() == path)
        return item;

    // Opening a closed item makes itemOpennessChanged build its sub-items, so this has to come
    // before the loop. The item that matches is returned above without being opened.
    if (! item->isOpen())
        item->setOpen (true);

    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* found = findItemForPath (item->getSubItem (i), path))
            return found;
    return nullptr;
}

// The rebuild is put off because it deletes all items below the preset root's item, which can
// include the one whose method is calling. The lambda therefore captures the path and a weak view
// pointer, but not this item.
void MTreeViewItem::revealFolderLater (const juce::String& path)
{
    auto* view = getOwnerView();
    if (view == nullptr)
        return;

    juce::MessageManager::callAsync ([safeView = juce::Component::SafePointer<MTreeView> (view), path]
    {
        auto* tree = safeView.getComponent();
        if (tree == nullptr)
            return;

        // Weak as well: selecting an item below runs onFolderSelected, and that callback could
        // remove the parent.
        juce::Component::SafePointer<juce::Component> parent (tree->getParentComponent());
        auto* root = tree->getRootItem();
        // The preset root's item is taken to be the root's second sub-item. With fewer than two
        // there is no rebuild, only the layout at the end.
        auto* presetRootItem = root != nullptr && root->getNumSubItems() >= 2 ? root->getSubItem (1) : nullptr;
        if (presetRootItem != nullptr)
        {
            // Taken before anything is opened or cleared, as the new items know nothing of what
            // the user had closed.
            const auto savedState = presetRootItem->getOpennessState();

            presetRootItem->setOpen (true);
            presetRootItem->clearSubItems();
            // Called directly because setOpen does not report a change on an item that is already
            // open, and the sub-items have just been deleted.
            presetRootItem->itemOpennessChanged (true);
            tree->itemsChanged();

            if (auto* item = findItemForPath (presetRootItem, path))
            {
                item->setOpen (true);
                item->setSelected (true, true);
                tree->scrollToKeepItemVisible (item);
            }

            // Last: the folders the user had closed close again (the target too; it stays selected).
            if (savedState != nullptr)
                presetRootItem->restoreOpennessState (*savedState);
        }

        // The new rows get their sizes from the owner's layout, so it runs after the rebuild.
        if (parent != nullptr)
            parent->resized();
    });
}

// Works on this item itself, which stays alive while its sub-items are replaced, and finishes
// before it returns.
void MTreeViewItem::refreshAndReveal (const juce::String&)
{
    auto* view = getOwnerView();
    if (view == nullptr)
        return;

    // Saved before setOpen, so that it records the openness the user left.
    const auto savedState = getOpennessState();
    setOpen (true);
    clearSubItems();
    itemOpennessChanged (true);
    if (savedState != nullptr)
        restoreOpennessState (*savedState);
    view->itemsChanged();

    // Restoring may have closed this item again if it was closed before the drop. Opening it here
    // leaves the target open, whereas revealFolderLater lets it close.
    setOpen (true);
    setSelected (true, true);
    view->scrollToKeepItemVisible (this);
    if (auto* parent = view->getParentComponent())
        parent->resized();
}
