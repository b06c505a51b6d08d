#include "presets/PresetTrash.h"

#include "platform/FolderOverride.h"
#include "presets/ChildFile.h"
#include "presets/PresetFileOperations.h"

#if ! (JUCE_WINDOWS || JUCE_MAC)
 #include <cerrno>
 #include <cstdlib>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
FolderOverride& trashOverride()
{
    static FolderOverride folder;
    return folder;
}

FolderOverride& volumeTopOverride()
{
    static FolderOverride folder;
    return folder;
}

/** Percent-encodes every byte of the UTF-8 path except letters, digits, "-_.~" and "/". */
juce::String encodePath (const juce::String& path)
{
    juce::String encoded;
    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
            encoded << (char) c;
        else if (c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
            encoded << (char) c;
        else
            encoded << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

#if ! (JUCE_WINDOWS || JUCE_MAC)
using Result = PresetFileOperations::Result;
using AcrossVolumes = PresetFileOperations::AcrossVolumes;

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

/** The device of the entry's folder, or of the nearest folder above it that exists; false when none does. */
bool deviceOfFolder (juce::File folder, dev_t& device)
{
    for (int depth = 0; folder != juce::File() && depth < 256; ++depth)
    {
        struct stat info;
        if (::stat (pathOf (folder), &info) == 0)
        {
            device = info.st_dev;
            return true;
        }
        if (folder.isRoot())
            break;
        folder = folder.getParentDirectory();
    }
    return false;
}

/** The folder exists (made now with the given mode when missing) as a real folder, no link, owned by the user
    when ownedByUser is set. */
bool isUsableFolder (const juce::File& folder, bool ownedByUser)
{
    const auto path = folder.getFullPathName();
    struct stat info;
    if (::lstat (path.toRawUTF8(), &info) != 0)
    {
        if (errno != ENOENT || ::mkdir (path.toRawUTF8(), 0700) != 0 || ::lstat (path.toRawUTF8(), &info) != 0)
            return false;
    }
    return S_ISDIR (info.st_mode) && ! S_ISLNK (info.st_mode) && (! ownedByUser || info.st_uid == ::getuid());
}

/** Moves the entry into the trash folder (its "files" and "info" folders made when missing): reserves a free
    name with the info file, then moves without replacing anything. */
Result moveInto (const juce::File& entry, const juce::File& trash, const juce::File& relativeTo, bool ownedByUser,
                 AcrossVolumes acrossVolumes)
{
    const auto filesFolder = ChildFile::of (trash, "files");
    const auto infoFolder = ChildFile::of (trash, "info");
    // The user's trash may be the first folder below a data folder that does not exist yet either.
    if (! ownedByUser && ! trash.isDirectory())
        trash.getParentDirectory().createDirectory();
    if (filesFolder == juce::File() || ! isUsableFolder (trash, ownedByUser) || ! isUsableFolder (filesFolder, false)
        || ! isUsableFolder (infoFolder, false))
        return Result::failed;

    const bool isFolder = entry.isDirectory() && ! entry.isSymbolicLink();
    auto stem = isFolder ? entry.getFileName() : entry.getFileNameWithoutExtension();
    auto extension = isFolder ? juce::String() : entry.getFileExtension();
    // A name of dots only ("..x" has the stem "."): the extension part is kept with the stem.
    if (stem.isEmpty() || stem == "." || stem == "..")
    {
        stem = entry.getFileName();
        extension = {};
    }
    // The info file's name adds ".trashinfo" (and a number when the name is taken): a name as long as a file
    // name can be is shortened in the trash. The info file keeps the whole original path.
    while (stem.length() > 1 && (stem + ".9999" + extension + ".trashinfo").getNumBytesAsUTF8() > 255)
        stem = stem.dropLastCharacters (1);
    const auto infoText = PresetTrash::makeInfoText (entry, juce::Time::getCurrentTime(), relativeTo);

    for (int n = 1; n < 10000; ++n)
    {
        const auto trashName = n == 1 ? stem + extension : stem + "." + juce::String (n) + extension;
        const auto infoFile = ChildFile::of (infoFolder, trashName + ".trashinfo");
        const auto trashed = ChildFile::of (filesFolder, trashName);
        if (infoFile == juce::File() || trashed == juce::File())
            return Result::failed;

        // Creating the info file reserves the name.
        const int fd = ::open (pathOf (infoFile), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return Result::failed;
        }
        const auto* text = infoText.toRawUTF8();
        const auto size = (ssize_t) std::strlen (text);
        const bool written = ::write (fd, text, (size_t) size) == size;
        if (::close (fd) != 0 || ! written)
        {
            ::unlink (pathOf (infoFile));
            return Result::failed;
        }

        const auto result = PresetFileOperations::moveNoReplace (entry, trashed, acrossVolumes);
        if (result == Result::done)
            return result;

        ::unlink (pathOf (infoFile));
        if (result != Result::targetExists)
            return result;
    }
    return Result::failed;
}

/** The volume's own trash folders that may be used, in the order of preference. */
juce::Array<juce::File> volumeTrashesAt (const juce::File& top)
{
    juce::Array<juce::File> trashes;
    const auto uid = juce::String ((juce::int64) ::getuid());

    // Made by the administrator for every user: only a real folder with the sticky bit, so that no user can
    // take another's folder from it.
    const auto shared = ChildFile::of (top, ".Trash");
    struct stat info;
    if (shared != juce::File() && ::lstat (pathOf (shared), &info) == 0 && S_ISDIR (info.st_mode)
        && (info.st_mode & S_ISVTX) != 0)
        trashes.add (ChildFile::of (shared, uid));

    trashes.add (ChildFile::of (top, ".Trash-" + uid));
    return trashes;
}
#endif
} // namespace

juce::File PresetTrash::getLocation()
{
    if (const auto folder = trashOverride().get(); folder != juce::File())
        return folder;

#if JUCE_WINDOWS || JUCE_MAC
    return {};
#else
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (dataHome.startsWithChar ('/'))
        return ChildFile::of (ChildFile::fromAbsolutePath (dataHome), "Trash");

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home == juce::File())
        return {};
    return ChildFile::below (home, ".local/share/Trash");
#endif
}

void PresetTrash::setLocationOverride (const juce::File& folder)
{
    trashOverride().set (folder);
}

void PresetTrash::setVolumeTopOverride (const juce::File& folder)
{
    volumeTopOverride().set (folder);
}

juce::File PresetTrash::getVolumeTop (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File())
        return {};
    if (const auto top = volumeTopOverride().get(); top != juce::File() && fileOrFolder.isAChildOf (top))
        return top;

#if JUCE_WINDOWS || JUCE_MAC
    return {};
#else
    // From the folder that holds the entry, with every link on the way resolved, up to the last folder that is
    // still on the same device.
    char* resolved = ::realpath (pathOf (fileOrFolder.getParentDirectory()), nullptr);
    if (resolved == nullptr)
        return {};
    juce::File folder (juce::String::fromUTF8 (resolved));
    std::free (resolved);

    struct stat info;
    if (::stat (pathOf (folder), &info) != 0)
        return {};
    const auto device = info.st_dev;
    while (! folder.isRoot())
    {
        const auto parent = folder.getParentDirectory();
        if (::stat (pathOf (parent), &info) != 0 || info.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
#endif
}

juce::String PresetTrash::makeInfoText (const juce::File& originalPath, juce::Time deletionTime,
                                        const juce::File& relativeTo)
{
    auto path = originalPath.getFullPathName();
    if (relativeTo != juce::File() && originalPath.isAChildOf (relativeTo))
        path = originalPath.getRelativePathFrom (relativeTo);
    return "[Trash Info]\nPath=" + encodePath (path) + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S")
           + "\n";
}

bool PresetTrash::moveToTrash (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File() || ! fileOrFolder.exists())
        return false;

#if JUCE_WINDOWS || JUCE_MAC
    // The system's own trash, which records the origin itself.
    return fileOrFolder.moveToTrash();
#else
    const auto trash = getLocation();
    if (trash == juce::File() || fileOrFolder == trash || trash.isAChildOf (fileOrFolder))
        return false;

    // On the volume of the user's trash: a rename into it. (A rename can still meet another volume, where a
    // folder of the path is a mount of its own.)
    dev_t entryDevice = 0, trashDevice = 0;
    const bool known = deviceOfFolder (fileOrFolder.getParentDirectory(), entryDevice)
                    && deviceOfFolder (trash, trashDevice);
    if (known && entryDevice == trashDevice)
    {
        const auto result = moveInto (fileOrFolder, trash, {}, false, AcrossVolumes::refuse);
        if (result != Result::otherVolume)
            return result == Result::done;
    }

    // Another volume: its own trash, where one can be used.
    if (const auto top = getVolumeTop (fileOrFolder); top != juce::File())
        for (const auto& volumeTrash : volumeTrashesAt (top))
            if (volumeTrash != juce::File() && ! volumeTrash.isAChildOf (fileOrFolder)
                && moveInto (fileOrFolder, volumeTrash, top, true, AcrossVolumes::refuse) == Result::done)
                return true;

    // Else the user's trash, by a copy that is checked before the original goes.
    return moveInto (fileOrFolder, trash, {}, false, AcrossVolumes::copy) == Result::done;
#endif
}
