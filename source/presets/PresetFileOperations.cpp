#include "presets/PresetFileOperations.h"

#include "presets/PresetFileIO.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <dirent.h>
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
Result PresetFileOperations::moveNoReplace (const juce::File& source, const juce::File& target)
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
        const auto copy = targetFolder.getChildFile (entry.getRelativePathFrom (sourceFolder));
        ok = (entry.isDirectory() ? copy.createDirectory().wasOk()
                                  : copyFileNoReplace (entry, copy) == Result::done) && ok;
    }
    return ok ? Result::done : Result::failed;
}

#else

namespace
{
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
Result moveFolderByReservation (const std::string& from, const std::string& to)
{
    if (::mkdir (to.c_str(), 0700) != 0)
        return errno == EEXIST ? Result::targetExists : Result::failed;
    if (::rename (from.c_str(), to.c_str()) == 0)
        return Result::done;
    ::rmdir (to.c_str());
    return Result::failed;
}

/** The rename of a file where the file system cannot refuse to replace: a second name that cannot replace
    anything, then the old name goes. */
Result moveFileByLink (const std::string& from, const std::string& to)
{
    if (::link (from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? Result::targetExists : Result::failed;
    ::unlink (from.c_str());
    return Result::done;
}

/** Renames without ever replacing; failed results leave the reason in error. */
Result renameNoReplace (const std::string& from, const std::string& to, bool isFolder, int& error)
{
    error = 0;
    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Result::done;

    error = errno;
    if (error == EEXIST)
        return Result::targetExists;
    if (error == ENOENT)
        return Result::missing;
    // The call or its flag is unknown to this kernel or file system.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP)
        return isFolder ? moveFolderByReservation (from, to) : moveFileByLink (from, to);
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

/** Copies from the open source into a new hidden file beside target and gives it target's name when nothing
    has that name. */
Result copyOpenFile (int sourceFd, juce::int64 maximumSize, const juce::File& target)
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
        result = renameNoReplace (temporaryPath, pathOf (target), false, error);
    if (result != Result::done)
        ::unlink (temporaryPath.c_str());
    return result;
}

Result copyFile (const juce::File& source, const juce::File& target, juce::int64 maximumSize, bool followLinks)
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
        result = copyOpenFile (fd, maximumSize, target);

    ::close (fd);
    return result;
}

struct ListedEntry
{
    juce::String relativePath;
    bool isFolder;
};

/** Lists everything below folder that the copy takes (folders and regular files), parents before their
    content, without following any symbolic link. A folder reached a second time (through a bind mount) is
    not entered again. */
bool listFolder (const juce::String& folderPath, const juce::String& relativePrefix,
                 std::set<std::pair<dev_t, ino_t>>& visited, std::vector<ListedEntry>& entries)
{
    DIR* directory = ::opendir (folderPath.toRawUTF8());
    if (directory == nullptr)
        return false;

    bool complete = true;
    std::vector<std::pair<juce::String, bool>> children;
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
                children.push_back ({ name, true });
            else
                complete = false;
        }
        else if (S_ISREG (info.st_mode))
        {
            children.push_back ({ name, false });
        }
    }
    ::closedir (directory);

    for (const auto& [name, isFolder] : children)
    {
        const auto relative = relativePrefix + name;
        entries.push_back ({ relative, isFolder });
        if (isFolder)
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
} // namespace

Result PresetFileOperations::moveNoReplace (const juce::File& source, const juce::File& target)
{
    if (source == juce::File() || target == juce::File())
        return Result::failed;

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
        return ::rename (from.c_str(), to.c_str()) == 0 ? Result::done : Result::failed;

    int error = 0;
    const auto result = renameNoReplace (from, to, S_ISDIR (sourceInfo.st_mode), error);
    if (result == Result::failed && error == EXDEV && S_ISREG (sourceInfo.st_mode))
    {
        // Another volume: copy, then remove the original once the copy is complete.
        const auto copied = copyFile (source, target, 0, false);
        if (copied == Result::done && ::unlink (from.c_str()) != 0)
        {
            ::unlink (to.c_str());
            return Result::failed;
        }
        return copied;
    }
    return result;
}

Result PresetFileOperations::copyFileNoReplace (const juce::File& source, const juce::File& target,
                                                juce::int64 maximumSize)
{
    if (source == juce::File() || target == juce::File())
        return Result::failed;
    return copyFile (source, target, maximumSize, true);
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

    for (const auto& entry : entries)
    {
        const auto copy = targetFolder.getChildFile (entry.relativePath);
        if (entry.isFolder)
            ok = ::mkdir (pathOf (copy), 0777) == 0 && ok;
        else
            ok = copyFile (juce::File (sourcePath).getChildFile (entry.relativePath), copy, 0, false) == Result::done
                 && ok;
    }
    return ok ? Result::done : Result::failed;
}

#endif

Result PresetFileOperations::importFile (const juce::File& source, const juce::File& target)
{
    return copyFileNoReplace (source, target, (juce::int64) PresetFileIO::maximumFileSize);
}
