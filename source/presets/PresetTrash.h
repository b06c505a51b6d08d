#pragma once

#include <juce_core/juce_core.h>

/** Moves deleted presets and folders to the desktop's trash, from where the user can restore them.

    On Linux this is the freedesktop.org trash. An entry on the volume of the user's own trash
    ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) is renamed into its "files" folder, and an
    "info/<name>.trashinfo" file records where it came from and when, which is what file managers need to list
    and restore it. (JUCE's File::moveToTrash writes no info file, and deletes for good when it cannot move.) An
    entry on another volume goes to that volume's own trash: "$top/.Trash/<uid>" when "$top/.Trash" is a folder
    (no link) with the sticky bit, else "$top/.Trash-<uid>", made when missing ($top being the folder the
    volume is mounted at); their info files give the path relative to $top. When neither can be used, the entry
    is copied into the user's trash, every byte of the copy compared with the original, and only then is the
    original removed. The name in a trash is reserved by creating its info file first, so two deletions never
    take the same name.

    Nothing is ever deleted here: when the entry cannot be moved into any trash the result says so and the entry
    stays where it is.
*/
class PresetTrash
{
public:
    /** Moves the file or folder into the trash; true when it is there. */
    static bool moveToTrash (const juce::File& fileOrFolder);

    /** The user's own trash folder (on Linux the one holding "files" and "info"). */
    static juce::File getLocation();

    /** Points the trash at another folder (tests use a temporary one); an empty file restores the default. */
    static void setLocationOverride (const juce::File& folder);

    /** The folder at which the volume holding the entry is mounted (on Linux; empty elsewhere). */
    static juce::File getVolumeTop (const juce::File& fileOrFolder);

    /** Makes the folder count as the top of the volume of every entry inside it (tests, which cannot mount a
        volume); an empty file restores the default. */
    static void setVolumeTopOverride (const juce::File& folder);

    /** The text of an info file for an entry that came from originalPath, deleted at the given local time. With a
        folder given to relativeTo that holds the entry, the path is written relative to it (the top of a
        volume, for that volume's own trash). */
    static juce::String makeInfoText (const juce::File& originalPath, juce::Time deletionTime,
                                      const juce::File& relativeTo = {});

private:
    PresetTrash() = delete;
};
