#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MListBox;

/** The rows of the preset browser's file list and the favourites.

    Folder view (setFolder): the preset files directly in a folder, the Default preset first, then the others
    by name; files whose names begin with "." and other files are left out. Favourites view (showFavorites):
    the favourite presets that still exist inside the preset library, by name. The rows are read from the disk
    only by these two calls; the model does not watch the disk.

    Every row carries a star at its left: a click on it makes the preset a favourite or no longer one (and
    loads nothing), a click elsewhere on the row calls onFileClicked, a double-click onFileDoubleClicked. The
    favourites are full paths, kept in the order they were added and handed to the settings file (key
    "favoritePresets", one path per line) at every change. A drag of the selected rows carries "kind" "files"
    and "paths", the rows' full paths.
*/
class MListBoxModel : public juce::ListBoxModel
{
public:
    MListBoxModel() = default;

    std::function<void (const juce::File&)> onFileDoubleClicked;
    std::function<void (const juce::File&)> onFileClicked;
    juce::Array<juce::File> files;
    juce::File currentFolder;
    std::function<void (const juce::File&)> onFavoriteToggled;
    MListBox* listBox = nullptr;
    juce::StringArray favorites;
    bool showingFavorites = false;
    juce::PropertySet* settings = nullptr;
    /** The preset library: favourites outside it (a hand-edited settings file) are never listed. */
    juce::File presetRoot;
    /** Called whenever the list box's selected rows change, by a click, a key or the program. */
    std::function<void()> onSelectionChanged;

    static constexpr const char* favoritesKey = "favoritePresets";

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    /** (The list lets these drags leave the window, as this JUCE's list always does.) */
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    /** Lists the folder (folder view); does not refresh the list box. */
    void setFolder (const juce::File& folder);
    /** Lists the favourites (and refreshes the list box), or the current folder again. */
    void showFavorites (bool show);
    /** Sorted by name ignoring case (a bubble sort: meant for a few hundred files). */
    static juce::Array<juce::File> sortFilesByName (juce::Array<juce::File> filesToSort);

    /** The row's file; an empty file for a row that does not exist. */
    juce::File getFile (int row) const;
    /** The row of the file with exactly this full path, or -1. */
    int indexOfFile (const juce::String& path) const;

    void addFavorite (const juce::String& path);
    void removeFavorite (const juce::String& path);
    void saveFavorites();
    void loadFavorites();

    /** The star box of a row of this height: (m, m, s, s). */
    static juce::Rectangle<int> starArea (int rowHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MListBoxModel)
};
