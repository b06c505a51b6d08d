#pragma once

#include <juce_core/juce_core.h>

/** Moves, copies and imports of the preset browser. None of them ever replaces or deletes anything that exists
    at the target: JUCE's File::moveFileTo and File::copyFileTo delete an existing target first, these report
    targetExists instead and leave both sides as they were.

    The existence test and the change are one step of the file system (a rename that refuses to replace, a file
    created only when none exists), so another instance or program creating the target meanwhile cannot lose
    its file either. A copied file appears under its name only once all its bytes are written.
*/
class PresetFileOperations
{
public:
    enum class Result
    {
        done,         // carried out
        targetExists, // something of the target's name exists; nothing was changed
        missing,      // the source does not exist
        refused,      // the source is of a kind the operation does not take; nothing was changed
        failed        // the file system refused; a folder copy may have been left partly done
    };

    /** Renames or moves a file or folder. A rename that changes only the letter case works also on volumes
        that ignore case; on others it is an ordinary rename, refused when a separate entry has the new name. */
    static Result moveNoReplace (const juce::File& source, const juce::File& target);

    /** Copies a regular file (or what a symbolic link leads to, when that is a regular file) to a new file.
        Pipes, devices, sockets and folders are refused without being opened for reading. A maximumSize above 0
        refuses larger files. */
    static Result copyFileNoReplace (const juce::File& source, const juce::File& target, juce::int64 maximumSize = 0);

    /** Copies a folder with everything in it to a new folder target. The content is listed completely before
        the first copy, so the copy never visits what it creates. Symbolic links inside the folder are neither
        followed nor copied; nor are pipes, devices and sockets. A target that is the source folder itself or
        lies inside it is refused. Entries that cannot be copied are skipped and make the result failed. */
    static Result copyFolderNoReplace (const juce::File& sourceFolder, const juce::File& targetFolder);

    /** Copies a file from outside the preset library to target: regular files (or links to one) of at most
        PresetFileIO::maximumFileSize only. */
    static Result importFile (const juce::File& source, const juce::File& target);

private:
    PresetFileOperations() = delete;
};
