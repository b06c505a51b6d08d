#pragma once

#include <juce_core/juce_core.h>

/** Moves deleted presets and folders to the desktop's trash, from where the user can restore them.

    On Linux this is the freedesktop.org trash of the user ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash):
    the entry goes to its "files" folder and an "info/<name>.trashinfo" file records where it came from and
    when, which is what file managers need to list and restore it. (JUCE's File::moveToTrash writes no info
    file, and deletes for good when it cannot move.) The name in the trash is reserved by creating its info
    file first, so two deletions never take the same name.

    Nothing is ever deleted here: when the entry cannot be moved into the trash (for instance a folder on
    another volume) the result says so and the entry stays where it is.
*/
class PresetTrash
{
public:
    /** Moves the file or folder into the trash; true when it is there. */
    static bool moveToTrash (const juce::File& fileOrFolder);

    /** The trash folder in use (on Linux the one holding "files" and "info"). */
    static juce::File getLocation();

    /** Points the trash at another folder (tests use a temporary one); an empty file restores the default. */
    static void setLocationOverride (const juce::File& folder);

    /** The text of an info file for an entry that came from originalPath, deleted at the given local time. */
    static juce::String makeInfoText (const juce::File& originalPath, juce::Time deletionTime);

private:
    PresetTrash() = delete;
};
