/*
 * Fills the rows from a folder or from the favourites, and turns paint calls, clicks and drags on
 * them into drawing, callbacks and favourite changes. Both views write the same row array, so a
 * row number holds only until the next refill, and every row passed in is checked against the
 * current size. Changes to the favourites go straight to the settings, while the rows stay as they
 * are until one of the views is listed again.
 */
#include "editor/browser/MListBoxModel.h"

#include "editor/browser/MListBox.h"
#include "presets/PresetFolder.h"

namespace
{
bool isDefaultName (const juce::File& file)
{
    return file.getFileNameWithoutExtension().equalsIgnoreCase ("Default");
}

// Applied on top of the folder scan, so hidden files and foreign extensions drop out whatever the
// scan returns.
bool isListedPreset (const juce::File& file)
{
    return ! file.getFileName().startsWithChar ('.') && PresetFolder::hasPresetExtension (file);
}
} // namespace

//==============================================================================
// The rows

void MListBoxModel::setFolder (const juce::File& folder)
{
    // Leaves the favourites view as well, so callers need not reset it. They do have to call
    // updateContent on the list box afterwards.
    showingFavorites = false;
    currentFolder = folder;
    files.clear();

    juce::Array<juce::File> found;
    PresetFolder::appendPresetFilesIn (folder, found);

    // Two passes keep the Default preset out of the sort: "b", "Default", "A" first becomes "A",
    // "b", and the second pass then puts "Default" in front.
    for (const auto& file : found)
        if (! isDefaultName (file) && isListedPreset (file))
            files.add (file);

    files = sortFilesByName (files);

    for (const auto& file : found)
        if (isDefaultName (file) && isListedPreset (file))
            files.insert (0, file);
}

juce::Array<juce::File> MListBoxModel::sortFilesByName (juce::Array<juce::File> filesToSort)
{
    const int n = filesToSort.size();
    if (n < 2)
        return filesToSort;

    // Equal names are swapped too, which is harmless because the number of passes is fixed. A
    // version that ran until nothing was swapped would never end with two equal names.
    for (int pass = 0; pass < n - 1; ++pass)
        for (int j = 1; j < n; ++j)
            if (! (filesToSort.getReference (j - 1).getFileNameWithoutExtension()
                       .compareIgnoreCase (filesToSort.getReference (j).getFileNameWithoutExtension()) < 0))
                filesToSort.swap (j - 1, j);
    return filesToSort;
}

void MListBoxModel::showFavorites (bool show)
{
    showingFavorites = show;
    files.clear();

    if (! show)
    {
        // Rereads the folder from disk; on this path the list box is not refreshed, so the caller
        // does that.
        setFolder (currentFolder);
        return;
    }

    for (const auto& path : favorites)
    {
        // Only absolute paths inside the library: the settings file is outside text.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;
        // A juce::File must be built from an absolute path, hence the test above.
        const juce::File file (path);
        // A favourite whose file is gone is only left out of the rows. Its path stays in the
        // favourites, so it is listed again once the file is back.
        if (! file.existsAsFile() || ! PresetFolder::hasPresetExtension (file))
            continue;
        // Without a preset root nothing is listed, so the root has to be set before this view is
        // shown.
        if (presetRoot == juce::File() || ! file.isAChildOf (presetRoot))
            continue;
        files.add (file);
    }

    files = sortFilesByName (files);

    if (listBox != nullptr)
        listBox->updateContent();
}

juce::File MListBoxModel::getFile (int row) const
{
    return juce::isPositiveAndBelow (row, files.size()) ? files.getReference (row) : juce::File();
}

int MListBoxModel::indexOfFile (const juce::String& path) const
{
    // Compares the full path with its case, unlike the sort, which ignores case.
    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFullPathName() == path)
            return i;
    return -1;
}

int MListBoxModel::getNumRows()
{
    return files.size();
}

//==============================================================================
// Favourites

void MListBoxModel::addFavorite (const juce::String& path)
{
    if (! favorites.contains (path))
        favorites.add (path);
    saveFavorites();
}

void MListBoxModel::removeFavorite (const juce::String& path)
{
    // The true ignores case, so every spelling of the path that differs only in case goes.
    favorites.removeString (path, true);
    saveFavorites();
}

void MListBoxModel::saveFavorites()
{
    // Without settings the favourites last only as long as this model.
    if (settings != nullptr)
        settings->setValue (favoritesKey, favorites.joinIntoString ("\n"));
}

void MListBoxModel::loadFavorites()
{
    // Cleared before the settings check, so a model without settings ends up empty and keeps no
    // earlier favourites.
    favorites.clear();
    if (settings == nullptr)
        return;

    juce::StringArray lines;
    lines.addLines (settings->getValue (favoritesKey, {}));
    // Blank lines are skipped, but a kept line is stored untrimmed, since spaces can belong to a
    // path. Of duplicates that differ only in case, the first stays.
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            favorites.add (line);
    favorites.removeDuplicates (true);
}

//==============================================================================
// Painting, clicks and drags

juce::Rectangle<int> MListBoxModel::starArea (int rowHeight)
{
    // A row of 32 gives a margin of 4 and a star of 24. The minimums of 2 and 14 take over in low
    // rows. Painting and hit testing both use this box, so they agree.
    const int m = juce::jmax (rowHeight / 8, 2);
    const int s = juce::jmax (rowHeight - 2 * m, 14);
    return { m, m, s, s };
}

void MListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colour (0xff555555));
    // The list can ask for a row that a refill has just removed.
    if (! juce::isPositiveAndBelow (row, files.size()))
        return;

    const auto star = starArea (height);
    const bool favourite = favorites.contains (files.getReference (row).getFullPathName());

    g.setColour (juce::Colour (favourite ? 0xffffff00 : 0xffffffff));
    g.setFont (juce::Font ((float) star.getHeight() * 0.9f, juce::Font::plain));
    g.drawFittedText (juce::String::charToString ((juce::juce_wchar) (favourite ? 0x2605 : 0x2606)), star,
                      juce::Justification::centred, 1, 0.0f);

    // The name starts after the star and a gap: for a row of 32 that is 24 + 6 + 4 = 34. The width
    // is held at zero or more for very narrow lists.
    const int x = star.getWidth() + juce::jmax (height / 6, 6) + star.getX();
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (juce::Font ((float) height * 0.8f, juce::Font::plain));
    g.drawText (files.getReference (row).getFileNameWithoutExtension(),
                juce::Rectangle<float> ((float) x, 0.0f, (float) juce::jmax (width - x - 4, 0), (float) height),
                juce::Justification::centredLeft, true);
}

void MListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! juce::isPositiveAndBelow (row, files.size()) || listBox == nullptr)
        return;

    // The event arrives relative to the component that was clicked. Both positions are brought
    // into the list box's coordinates, scrolling included, so the difference is the point within
    // the row.
    const auto rowArea = listBox->getRowPosition (row, true);
    const auto local = e.getEventRelativeTo (listBox).position - rowArea.getPosition().toFloat();

    if (starArea (listBox->getRowHeight()).toFloat().contains (local))
    {
        const auto file = files.getReference (row);
        const auto path = file.getFullPathName();
        if (favorites.contains (path))
            removeFavorite (path);
        else
            addFavorite (path);

        listBox->updateContent();
        listBox->repaint (listBox->getRowPosition (row, true));
        if (onFavoriteToggled)
            onFavoriteToggled (file);
        return;
    }

    // Looks for the list among the parents of the clicked component and selects the row there,
    // without scrolling and with all other rows deselected.
    for (auto* parent = e.eventComponent != nullptr ? e.eventComponent->getParentComponent() : nullptr;
         parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* list = dynamic_cast<MListBox*> (parent))
        {
            list->selectRow (row, true, true);
            break;
        }
    }

    if (onFileClicked)
    {
        // A copy, because the callback may refill the rows and a reference into the array would
        // then dangle.
        const auto file = files.getReference (row);
        onFileClicked (file);
    }
}

void MListBoxModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, files.size()) && onFileDoubleClicked)
    {
        const auto file = files.getReference (row);
        onFileDoubleClicked (file);
    }
}

void MListBoxModel::selectedRowsChanged (int)
{
    if (onSelectionChanged)
        onSelectionChanged();
}

juce::var MListBoxModel::getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe)
{
    juce::Array<juce::var> paths;
    for (int r = 0; r < rowsToDescribe.getNumRanges(); ++r)
    {
        const auto range = rowsToDescribe.getRange (r);
        for (int row = range.getStart(); row < range.getEnd(); ++row)
        {
            if (! juce::isPositiveAndBelow (row, files.size()))
                continue;
            // One row that is no preset cancels the whole drag: an empty description makes the
            // list start none.
            if (! PresetFolder::hasPresetExtension (files.getReference (row)))
                return {};
            paths.add (files.getReference (row).getFullPathName());
        }
    }
    if (paths.isEmpty())
        return {};

    // The returned var takes a counted reference to the object and thereby owns it.
    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", "files");
    object->setProperty ("paths", paths);
    return juce::var (object);
}
