/*
 * Moves a file or folder into the trash: Windows and macOS hand it to the system call, while other
 * platforms build the entry here. There an info file is created first to claim a name, filled with
 * the encoded origin and the date, and then the entry is moved in under that name. A taken name
 * leads to the next number, and a failed write or move removes the info file again. The folder
 * override is static state shared by the whole process and goes before the environment and the
 * home folder.
 */
#include "presets/PresetTrash.h"

#include "platform/FolderOverride.h"
#include "presets/PresetFileOperations.h"

#if ! (JUCE_WINDOWS || JUCE_MAC)
 #include <cerrno>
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

/** Percent-encodes every byte of the UTF-8 path except letters, digits, "-_.~" and "/". */
juce::String encodePath (const juce::String& path)
{
    juce::String encoded;
    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        // The unsigned cast keeps bytes from 0x80 up positive, so "é" (bytes C3 A9) becomes
        // "%C3%A9" and not a sign-extended number.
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
} // namespace

juce::File PresetTrash::getLocation()
{
    if (const auto folder = trashOverride().get(); folder != juce::File())
        return folder;

#if JUCE_WINDOWS || JUCE_MAC
    return {};
#else
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // A relative value is ignored, as the XDG base directory specification asks, and the home
    // folder is used instead.
    if (dataHome.startsWithChar ('/'))
        return juce::File (dataHome).getChildFile ("Trash");

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home == juce::File())
        return {};
    return home.getChildFile (".local/share/Trash");
#endif
}

void PresetTrash::setLocationOverride (const juce::File& folder)
{
    trashOverride().set (folder);
}

juce::String PresetTrash::makeInfoText (const juce::File& originalPath, juce::Time deletionTime)
{
    return "[Trash Info]\nPath=" + encodePath (originalPath.getFullPathName())
           + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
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
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");
    // A folder that is or contains the trash cannot be moved into itself.
    if (trash == juce::File() || fileOrFolder == trash || trash.isAChildOf (fileOrFolder))
        return false;

    // The parent comes first because mkdir makes one level only. It is tried before
    // createDirectory so that a new folder is private to the user (0700).
    for (const auto& folder : { trash, filesFolder, infoFolder })
        if (! folder.isDirectory()
            && (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && ! folder.createDirectory()))
            return false;

    // A dot in a folder name starts no extension: a second folder "Kit.v2" becomes "Kit.v2.2",
    // while a second file "Lead.xml" becomes "Lead.2.xml".
    const bool isFolder = fileOrFolder.isDirectory();
    auto stem = isFolder ? fileOrFolder.getFileName() : fileOrFolder.getFileNameWithoutExtension();
    const auto extension = isFolder ? juce::String() : fileOrFolder.getFileExtension();
    // The info file's name adds ".trashinfo" (and a number when the name is taken): a name as long as a file
    // name can be is shortened in the trash. The info file keeps the whole original path.
    while (stem.length() > 1 && (stem + ".9999" + extension + ".trashinfo").getNumBytesAsUTF8() > 255)
        stem = stem.dropLastCharacters (1);
    const auto name = stem + extension;
    const auto infoText = makeInfoText (fileOrFolder, juce::Time::getCurrentTime());

    for (int n = 1; n < 10000; ++n)
    {
        const auto trashName = n == 1 ? name : stem + "." + juce::String (n) + extension;
        const auto infoFile = infoFolder.getChildFile (trashName + ".trashinfo");

        // Creating the info file reserves the name.
        const int fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const auto* text = infoText.toRawUTF8();
        const auto size = (ssize_t) std::strlen (text);
        const bool written = ::write (fd, text, (size_t) size) == size;
        // The close stands first in the condition so that the descriptor is released even after a
        // short write, and because it can report a late write error.
        if (::close (fd) != 0 || ! written)
        {
            infoFile.deleteFile();
            return false;
        }

        const auto result = PresetFileOperations::moveNoReplace (fileOrFolder, filesFolder.getChildFile (trashName));
        if (result == PresetFileOperations::Result::done)
            return true;

        // A name can be free in "info" yet taken in "files"; its reservation is then dropped and
        // the next number tried.
        infoFile.deleteFile();
        if (result != PresetFileOperations::Result::targetExists)
            return false;
    }
    return false;
#endif
}
