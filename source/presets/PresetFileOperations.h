#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Moves, copies and imports of the preset browser. None of them ever replaces or deletes anything that exists
    at the target: JUCE's File::moveFileTo and File::copyFileTo delete an existing target first, these report
    targetExists instead and leave both sides as they were.

    The existence test and the change are one step of the file system (a rename that refuses to replace, a file
    created only when none exists), so another instance or program creating the target meanwhile cannot lose
    its file either. A copied file appears under its name only once all its bytes are written.

    Where the kernel or the file system cannot refuse to replace in a rename, a file gets its new name as a
    second link before the old name goes, and a folder first reserves its new name with an empty folder. A move
    to another volume copies (into a hidden name that takes the target's name only once everything is copied),
    compares every byte of the copy with the original, and only then removes the original.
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
        otherVolume,  // (moves that may not copy) the target is on another volume; nothing was changed
        failed        // the file system refused; a folder copy may have been left partly done
    };

    /** What a move does when the target lies on another volume than the source. */
    enum class AcrossVolumes
    {
        copy,  // copies, checks the copy and removes the original
        refuse // answers otherVolume
    };

    /** Renames or moves a file or folder. A rename that changes only the letter case works also on volumes
        that ignore case; on others it is an ordinary rename, refused when a separate entry has the new name.

        Across volumes the entry is copied: files, folders and symbolic links (as links); a folder holding a
        pipe, device or socket is refused. When the original cannot be removed afterwards, a file's copy is
        removed again (the file keeps its old name and the result is failed); a folder whose content could be
        removed only in part keeps its complete copy at the target, and the result is failed. */
    static Result moveNoReplace (const juce::File& source, const juce::File& target,
                                 AcrossVolumes acrossVolumes = AcrossVolumes::copy);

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

#if ! JUCE_WINDOWS
    /** The system calls through which the moves and copies change names. Each returns 0 or -1 with errno set,
        as the system's own. Tests put others in place to run the ways taken on other kernels and file systems
        (no renameat2 or no RENAME_NOREPLACE, another volume) and to make single calls fail. */
    struct SystemCalls
    {
        std::function<int (const char* from, const char* to)> renameNoReplace; // renameat2 with RENAME_NOREPLACE
        std::function<int (const char* from, const char* to)> rename;
        std::function<int (const char* existing, const char* newName)> link;
        std::function<int (const char* path)> unlink;
    };

    /** The system's own calls. */
    static SystemCalls getSystemDefaults();

    /** Puts calls in place of the system's (an empty function keeps the system's own call) and returns those
        that were in use before. */
    static SystemCalls setSystemCalls (const SystemCalls& calls);
#endif

private:
    PresetFileOperations() = delete;
};
