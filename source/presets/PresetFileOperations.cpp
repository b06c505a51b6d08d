#include "presets/PresetFileOperations.h"

#include "presets/ChildFile.h"
#include "presets/PresetFileIO.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <climits>
 #include <cstdio>
 #include <cstring>
 #include <dirent.h>
 #include <mutex>
 #include <fcntl.h>
 #include <set>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <utility>
 #include <vector>
#endif

using Result = PresetFileOperations::Result;

#if JUCE_WINDOWS

// Windows renames and copies refuse an existing target by themselves when asked to (MoveFileEx without
// MOVEFILE_REPLACE_EXISTING, CopyFile with bFailIfExists); JUCE's calls do not, so the target is tested first.
Result PresetFileOperations::moveNoReplace (const juce::File& source, const juce::File& target, AcrossVolumes)
{
    if (! source.exists())
        return Result::missing;
    if (target.exists() && ! (target.getFileName().equalsIgnoreCase (source.getFileName())
                              && target.getParentDirectory() == source.getParentDirectory()))
        return Result::targetExists;
    return source.moveFileTo (target) ? Result::done : Result::failed;
}

Result PresetFileOperations::copyFileNoReplace (const juce::File& source, const juce::File& target,
                                                juce::int64 maximumSize)
{
    if (! source.exists())
        return Result::missing;
    if (! source.existsAsFile() || (maximumSize > 0 && source.getSize() > maximumSize))
        return Result::refused;
    if (target.exists())
        return Result::targetExists;
    return source.copyFileTo (target) ? Result::done : Result::failed;
}

Result PresetFileOperations::copyFolderNoReplace (const juce::File& sourceFolder, const juce::File& targetFolder)
{
    if (! sourceFolder.exists())
        return Result::missing;
    if (! sourceFolder.isDirectory() || targetFolder == sourceFolder || targetFolder.isAChildOf (sourceFolder))
        return Result::refused;
    if (targetFolder.exists())
        return Result::targetExists;

    juce::Array<juce::File> entries;
    sourceFolder.findChildFiles (entries, juce::File::findFilesAndDirectories, true, "*",
                                 juce::File::FollowSymlinks::no);
    if (! targetFolder.createDirectory())
        return Result::failed;

    bool ok = true;
    for (const auto& entry : entries)
    {
        const auto relative = entry.getRelativePathFrom (sourceFolder).replaceCharacter ('\\', '/');
        const auto copy = ChildFile::below (targetFolder, relative);
        ok = (entry.isDirectory() ? copy.createDirectory().wasOk()
                                  : copyFileNoReplace (entry, copy) == Result::done) && ok;
    }
    return ok ? Result::done : Result::failed;
}

#else

namespace
{
//==============================================================================
// The system calls, which tests may replace

std::mutex& systemCallsLock()
{
    static std::mutex lock;
    return lock;
}

PresetFileOperations::SystemCalls& installedSystemCalls()
{
    static PresetFileOperations::SystemCalls calls = PresetFileOperations::getSystemDefaults();
    return calls;
}

/** The calls in use, copied once per operation. */
PresetFileOperations::SystemCalls systemCalls()
{
    const std::lock_guard<std::mutex> lock (systemCallsLock());
    return installedSystemCalls();
}

//==============================================================================

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

bool sameEntry (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** The rename of a folder where the file system cannot refuse to replace: an empty folder made under the
    target's name reserves it (making it fails when anything has that name), and a folder may replace an empty
    folder. */
Result moveFolderByReservation (const PresetFileOperations::SystemCalls& calls, const std::string& from,
                                const std::string& to, int& error)
{
    if (::mkdir (to.c_str(), 0700) != 0)
    {
        error = errno;
        return error == EEXIST ? Result::targetExists : Result::failed;
    }
    if (calls.rename (from.c_str(), to.c_str()) == 0)
        return Result::done;

    error = errno;
    ::rmdir (to.c_str());
    return Result::failed;
}

/** The rename of a file where the file system cannot refuse to replace: a second name that cannot replace
    anything, then the old name goes. When the old name cannot go, the new one goes again: the file never keeps
    both names, and the failure is reported. */
Result moveFileByLink (const PresetFileOperations::SystemCalls& calls, const std::string& from,
                       const std::string& to, int& error)
{
    if (calls.link (from.c_str(), to.c_str()) != 0)
    {
        error = errno;
        return error == EEXIST ? Result::targetExists : Result::failed;
    }
    if (calls.unlink (from.c_str()) == 0)
        return Result::done;

    error = errno;
    calls.unlink (to.c_str());
    return Result::failed;
}

/** Renames without ever replacing; failed results leave the reason in error. */
Result renameNoReplace (const PresetFileOperations::SystemCalls& calls, const std::string& from,
                        const std::string& to, bool isFolder, int& error)
{
    error = 0;
    if (calls.renameNoReplace (from.c_str(), to.c_str()) == 0)
        return Result::done;

    error = errno;
    if (error == EEXIST)
        return Result::targetExists;
    if (error == ENOENT)
        return Result::missing;
    // The call or its flag is unknown to this kernel or file system.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP)
        return isFolder ? moveFolderByReservation (calls, from, to, error) : moveFileByLink (calls, from, to, error);
    return Result::failed;
}

bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}

/** Reads up to size bytes; the number read (short only at the end of the file), or -1. */
ssize_t readFully (int fd, char* buffer, size_t size)
{
    size_t total = 0;
    while (total < size)
    {
        const auto got = ::read (fd, buffer + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += (size_t) got;
    }
    return (ssize_t) total;
}

/** Opens a regular file for reading without following a link at its own name and without blocking. */
int openRegularFile (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

/** True when both are regular files with exactly the same bytes. */
bool haveSameBytes (const std::string& a, const std::string& b)
{
    const int fa = openRegularFile (a);
    if (fa < 0)
        return false;
    const int fb = openRegularFile (b);
    if (fb < 0)
    {
        ::close (fa);
        return false;
    }

    bool same = true;
    std::vector<char> bufferA (64 * 1024), bufferB (64 * 1024);
    for (;;)
    {
        const auto gotA = readFully (fa, bufferA.data(), bufferA.size());
        const auto gotB = readFully (fb, bufferB.data(), bufferB.size());
        if (gotA < 0 || gotA != gotB || std::memcmp (bufferA.data(), bufferB.data(), (size_t) gotA) != 0)
        {
            same = false;
            break;
        }
        if (gotA == 0)
            break;
    }
    ::close (fa);
    ::close (fb);
    return same;
}

/** The text of a symbolic link; false when the entry is none or cannot be read. */
bool readLinkText (const std::string& path, std::string& text)
{
    std::vector<char> buffer (PATH_MAX + 1);
    const auto length = ::readlink (path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || (size_t) length >= buffer.size())
        return false;
    text.assign (buffer.data(), (size_t) length);
    return true;
}

/** Copies from the open source into a new hidden file beside target and gives it target's name when nothing
    has that name. */
Result copyOpenFile (const PresetFileOperations::SystemCalls& calls, int sourceFd, juce::int64 maximumSize,
                     const juce::File& target)
{
    const auto temporary = PresetFileIO::temporaryFileBeside (target);
    const std::string temporaryPath = pathOf (temporary);
    const int fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Result::failed;

    Result result = Result::done;
    std::vector<char> buffer (64 * 1024);
    juce::int64 total = 0;
    for (;;)
    {
        const auto got = ::read (sourceFd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            result = Result::failed;
            break;
        }
        if (got == 0)
            break;
        total += got;
        // A file that grew past the limit while it was read.
        if (maximumSize > 0 && total > maximumSize)
        {
            result = Result::refused;
            break;
        }
        if (! writeAll (fd, buffer.data(), (size_t) got))
        {
            result = Result::failed;
            break;
        }
    }

    if (result == Result::done && ::fsync (fd) != 0)
        result = Result::failed;
    if (::close (fd) != 0 && result == Result::done)
        result = Result::failed;

    int error = 0;
    if (result == Result::done)
        result = renameNoReplace (calls, temporaryPath, pathOf (target), false, error);
    if (result != Result::done)
        ::unlink (temporaryPath.c_str());
    return result;
}

Result copyFile (const PresetFileOperations::SystemCalls& calls, const juce::File& source, const juce::File& target,
                 juce::int64 maximumSize, bool followLinks)
{
    const std::string sourcePath = pathOf (source);

    // The kind is known before the source is opened, so that no pipe or device is ever opened.
    struct stat before;
    if ((followLinks ? ::stat (sourcePath.c_str(), &before) : ::lstat (sourcePath.c_str(), &before)) != 0)
        return errno == ENOENT ? Result::missing : Result::failed;
    if (! S_ISREG (before.st_mode) || (maximumSize > 0 && before.st_size > maximumSize))
        return Result::refused;

    // Answered early to spare the copy; the final rename is what guarantees that nothing is replaced.
    struct stat existing;
    if (::lstat (pathOf (target), &existing) == 0)
        return Result::targetExists;

    const int fd = ::open (sourcePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return Result::failed;

    // The file opened must be the one tested.
    struct stat opened;
    Result result = Result::refused;
    if (::fstat (fd, &opened) != 0)
        result = Result::failed;
    else if (sameEntry (before, opened) && S_ISREG (opened.st_mode))
        result = copyOpenFile (calls, fd, maximumSize, target);

    ::close (fd);
    return result;
}

//==============================================================================
// Listing folders

enum class Kind
{
    folder,
    file,
    link,
    other // pipes, devices, sockets
};

struct ListedEntry
{
    juce::String relativePath;
    Kind kind;
};

/** Lists everything below folder, parents before their content, without following any symbolic link. A folder
    reached a second time (through a bind mount) is not entered again. False when something could not be read
    (the listing is then incomplete). */
bool listFolder (const juce::String& folderPath, const juce::String& relativePrefix,
                 std::set<std::pair<dev_t, ino_t>>& visited, std::vector<ListedEntry>& entries)
{
    DIR* directory = ::opendir (folderPath.toRawUTF8());
    if (directory == nullptr)
        return false;

    bool complete = true;
    std::vector<std::pair<juce::String, Kind>> children;
    while (auto* entry = ::readdir (directory))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);
        if (name == "." || name == "..")
            continue;

        struct stat info;
        if (::lstat ((folderPath + "/" + name).toRawUTF8(), &info) != 0)
        {
            complete = false;
            continue;
        }
        if (S_ISDIR (info.st_mode))
        {
            if (visited.insert ({ info.st_dev, info.st_ino }).second)
                children.push_back ({ name, Kind::folder });
            else
                complete = false;
        }
        else if (S_ISREG (info.st_mode))
        {
            children.push_back ({ name, Kind::file });
        }
        else if (S_ISLNK (info.st_mode))
        {
            children.push_back ({ name, Kind::link });
        }
        else
        {
            children.push_back ({ name, Kind::other });
        }
    }
    ::closedir (directory);

    for (const auto& [name, kind] : children)
    {
        const auto relative = relativePrefix + name;
        entries.push_back ({ relative, kind });
        if (kind == Kind::folder)
            complete = listFolder (folderPath + "/" + name, relative + "/", visited, entries) && complete;
    }
    return complete;
}

juce::String realPathOf (const juce::File& file)
{
    char* resolved = ::realpath (pathOf (file), nullptr);
    if (resolved == nullptr)
        return {};
    const auto path = juce::String::fromUTF8 (resolved);
    ::free (resolved);
    return path;
}

bool isSameOrInside (const juce::String& path, const juce::String& folder)
{
    return path == folder || path.startsWith (folder.endsWithChar ('/') ? folder : folder + "/");
}

/** Removes a tree that this code made itself (an unfinished copy), without following links. */
void removeOwnCopy (const std::string& path)
{
    struct stat info;
    if (::lstat (path.c_str(), &info) != 0)
        return;
    if (S_ISDIR (info.st_mode))
    {
        std::set<std::pair<dev_t, ino_t>> visited { { info.st_dev, info.st_ino } };
        std::vector<ListedEntry> entries;
        listFolder (juce::String::fromUTF8 (path.c_str()), {}, visited, entries);
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        {
            const auto entryPath = path + "/" + entry->relativePath.toStdString();
            if (entry->kind == Kind::folder)
                ::rmdir (entryPath.c_str());
            else
                ::unlink (entryPath.c_str());
        }
        ::rmdir (path.c_str());
    }
    else
    {
        ::unlink (path.c_str());
    }
}

//==============================================================================
// Moves to another volume

/** A file moved to another volume: copied, compared byte for byte, and only then the original removed. */
Result moveFileAcrossVolumes (const PresetFileOperations::SystemCalls& calls, const juce::File& source,
                              const juce::File& target)
{
    const std::string from = pathOf (source);
    const std::string to = pathOf (target);

    const auto copied = copyFile (calls, source, target, 0, false);
    if (copied != Result::done)
        return copied;

    if (! haveSameBytes (from, to) || calls.unlink (from.c_str()) != 0)
    {
        // The original stays, under its one name.
        calls.unlink (to.c_str());
        return Result::failed;
    }
    return Result::done;
}

/** A symbolic link moved to another volume: a new link with the same text, then the old one goes. */
Result moveLinkAcrossVolumes (const PresetFileOperations::SystemCalls& calls, const std::string& from,
                              const std::string& to)
{
    std::string text;
    if (! readLinkText (from, text))
        return Result::failed;
    if (::symlink (text.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? Result::targetExists : Result::failed;
    if (calls.unlink (from.c_str()) != 0)
    {
        calls.unlink (to.c_str());
        return Result::failed;
    }
    return Result::done;
}

/** Copies the listed entries of the folder from into the new folder copy (already made); true when every
    entry is there, files compared byte for byte and links holding the same text. */
bool copyListedEntries (const PresetFileOperations::SystemCalls& calls, const juce::File& from,
                        const juce::File& copy, const std::vector<ListedEntry>& entries)
{
    for (const auto& entry : entries)
    {
        const auto original = ChildFile::below (from, entry.relativePath);
        const auto duplicate = ChildFile::below (copy, entry.relativePath);
        if (original == juce::File() || duplicate == juce::File())
            return false;

        const std::string originalPath = pathOf (original);
        const std::string duplicatePath = pathOf (duplicate);
        switch (entry.kind)
        {
            case Kind::folder:
                if (::mkdir (duplicatePath.c_str(), 0777) != 0)
                    return false;
                break;
            case Kind::file:
                if (copyFile (calls, original, duplicate, 0, false) != Result::done
                    || ! haveSameBytes (originalPath, duplicatePath))
                    return false;
                break;
            case Kind::link:
            {
                std::string text, copiedText;
                if (! readLinkText (originalPath, text) || ::symlink (text.c_str(), duplicatePath.c_str()) != 0
                    || ! readLinkText (duplicatePath, copiedText) || copiedText != text)
                    return false;
                break;
            }
            case Kind::other:
                return false;
        }
    }
    return true;
}

/** A folder moved to another volume. Everything is copied into a hidden folder beside the target and checked,
    the hidden folder takes the target's name (never replacing anything), and then the original entries are
    removed, each file only after its bytes were compared with the copy's once more. */
Result moveFolderAcrossVolumes (const PresetFileOperations::SystemCalls& calls, const juce::File& source,
                                const juce::File& target, const struct stat& sourceInfo)
{
    const std::string from = pathOf (source);
    const std::string to = pathOf (target);

    struct stat existing;
    if (::lstat (to.c_str(), &existing) == 0)
        return Result::targetExists;

    std::set<std::pair<dev_t, ino_t>> visited { { sourceInfo.st_dev, sourceInfo.st_ino } };
    std::vector<ListedEntry> entries;
    if (! listFolder (juce::String::fromUTF8 (from.c_str()), {}, visited, entries))
        return Result::failed;
    for (const auto& entry : entries)
        if (entry.kind == Kind::other)
            return Result::refused;

    const auto hidden = PresetFileIO::temporaryFileBeside (target);
    const std::string hiddenPath = pathOf (hidden);
    if (::mkdir (hiddenPath.c_str(), 0777) != 0)
        return Result::failed;

    if (! copyListedEntries (calls, source, hidden, entries))
    {
        removeOwnCopy (hiddenPath);
        return Result::failed;
    }

    int error = 0;
    const auto placed = renameNoReplace (calls, hiddenPath, to, true, error);
    if (placed != Result::done)
    {
        removeOwnCopy (hiddenPath);
        return placed == Result::missing ? Result::failed : placed;
    }

    // The complete copy has the target's name: the original goes, deepest entries first, and only what was
    // listed and copied (anything added meanwhile keeps its folder, which then stays).
    bool removed = true;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        const std::string originalPath = from + "/" + entry->relativePath.toStdString();
        const std::string copyPath = to + "/" + entry->relativePath.toStdString();
        if (entry->kind == Kind::folder)
            removed = ::rmdir (originalPath.c_str()) == 0 && removed;
        else if (entry->kind == Kind::file && ! haveSameBytes (originalPath, copyPath))
            removed = false; // changed since it was copied: it stays
        else
            removed = calls.unlink (originalPath.c_str()) == 0 && removed;
    }
    removed = ::rmdir (from.c_str()) == 0 && removed;
    return removed ? Result::done : Result::failed;
}
} // namespace

PresetFileOperations::SystemCalls PresetFileOperations::getSystemDefaults()
{
    SystemCalls calls;
    calls.renameNoReplace = [] (const char* from, const char* to)
    { return ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); };
    calls.rename = [] (const char* from, const char* to) { return ::rename (from, to); };
    calls.link = [] (const char* existing, const char* newName) { return ::link (existing, newName); };
    calls.unlink = [] (const char* path) { return ::unlink (path); };
    return calls;
}

PresetFileOperations::SystemCalls PresetFileOperations::setSystemCalls (const SystemCalls& calls)
{
    const auto defaults = getSystemDefaults();
    const std::lock_guard<std::mutex> lock (systemCallsLock());
    auto previous = installedSystemCalls();
    auto& installed = installedSystemCalls();
    installed.renameNoReplace = calls.renameNoReplace ? calls.renameNoReplace : defaults.renameNoReplace;
    installed.rename = calls.rename ? calls.rename : defaults.rename;
    installed.link = calls.link ? calls.link : defaults.link;
    installed.unlink = calls.unlink ? calls.unlink : defaults.unlink;
    return previous;
}

Result PresetFileOperations::moveNoReplace (const juce::File& source, const juce::File& target,
                                            AcrossVolumes acrossVolumes)
{
    if (source == juce::File() || target == juce::File())
        return Result::failed;

    const auto calls = systemCalls();
    const std::string from = pathOf (source);
    const std::string to = pathOf (target);

    struct stat sourceInfo;
    if (::lstat (from.c_str(), &sourceInfo) != 0)
        return errno == ENOENT ? Result::missing : Result::failed;

    // A name that differs only in letter case and reaches the same entry: a volume that ignores case, on which
    // the plain rename changes the case.
    struct stat targetInfo;
    if (from != to && ::lstat (to.c_str(), &targetInfo) == 0 && sameEntry (sourceInfo, targetInfo)
        && target.getParentDirectory() == source.getParentDirectory()
        && target.getFileName().equalsIgnoreCase (source.getFileName()))
        return calls.rename (from.c_str(), to.c_str()) == 0 ? Result::done : Result::failed;

    int error = 0;
    const auto result = renameNoReplace (calls, from, to, S_ISDIR (sourceInfo.st_mode), error);
    if (result != Result::failed || error != EXDEV)
        return result;

    if (acrossVolumes == AcrossVolumes::refuse)
        return Result::otherVolume;
    if (S_ISREG (sourceInfo.st_mode))
        return moveFileAcrossVolumes (calls, source, target);
    if (S_ISLNK (sourceInfo.st_mode))
        return moveLinkAcrossVolumes (calls, from, to);
    if (S_ISDIR (sourceInfo.st_mode))
        return moveFolderAcrossVolumes (calls, source, target, sourceInfo);
    return Result::refused;
}

Result PresetFileOperations::copyFileNoReplace (const juce::File& source, const juce::File& target,
                                                juce::int64 maximumSize)
{
    if (source == juce::File() || target == juce::File())
        return Result::failed;
    return copyFile (systemCalls(), source, target, maximumSize, true);
}

Result PresetFileOperations::copyFolderNoReplace (const juce::File& sourceFolder, const juce::File& targetFolder)
{
    if (sourceFolder == juce::File() || targetFolder == juce::File())
        return Result::failed;

    struct stat sourceInfo;
    if (::stat (pathOf (sourceFolder), &sourceInfo) != 0)
        return errno == ENOENT ? Result::missing : Result::failed;
    if (! S_ISDIR (sourceInfo.st_mode))
        return Result::refused;

    // Compared as written and as the file system resolves them, so that no link leads the copy into itself.
    const auto sourcePath = realPathOf (sourceFolder);
    const auto targetParentPath = realPathOf (targetFolder.getParentDirectory());
    if (sourcePath.isEmpty() || targetParentPath.isEmpty())
        return Result::failed;
    if (targetFolder == sourceFolder || targetFolder.isAChildOf (sourceFolder)
        || isSameOrInside (targetParentPath + "/" + targetFolder.getFileName(), sourcePath))
        return Result::refused;

    struct stat existing;
    if (::lstat (pathOf (targetFolder), &existing) == 0)
        return Result::targetExists;

    std::set<std::pair<dev_t, ino_t>> visited { { sourceInfo.st_dev, sourceInfo.st_ino } };
    std::vector<ListedEntry> entries;
    bool ok = listFolder (sourcePath, {}, visited, entries);

    if (::mkdir (pathOf (targetFolder), 0777) != 0)
        return errno == EEXIST ? Result::targetExists : Result::failed;

    const auto calls = systemCalls();
    const juce::File realSource (sourcePath);
    for (const auto& entry : entries)
    {
        // Links, pipes, devices and sockets are left out.
        if (entry.kind != Kind::folder && entry.kind != Kind::file)
            continue;
        const auto copy = ChildFile::below (targetFolder, entry.relativePath);
        if (copy == juce::File())
            ok = false;
        else if (entry.kind == Kind::folder)
            ok = ::mkdir (pathOf (copy), 0777) == 0 && ok;
        else
            ok = copyFile (calls, ChildFile::below (realSource, entry.relativePath), copy, 0, false) == Result::done
                 && ok;
    }
    return ok ? Result::done : Result::failed;
}
#endif

Result PresetFileOperations::importFile (const juce::File& source, const juce::File& target)
{
    return copyFileNoReplace (source, target, (juce::int64) PresetFileIO::maximumFileSize);
}
