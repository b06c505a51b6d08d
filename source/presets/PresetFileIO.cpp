/*
 * Reads small preset files whole and replaces them through a temporary file that takes the
 * target's name. writeFile first uses readFile to learn whether the bytes are already there, and
 * writes only when they are not. No method here takes the lock from getWriteLock itself: a caller
 * that reads, changes and writes a file has to hold it over the whole sequence.
 */
#include "presets/PresetFileIO.h"

#include "presets/ChildFile.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
#if ! JUCE_WINDOWS
// A write may take fewer bytes than asked: if 600 of 1000 are taken, the next pass writes 400 from
// offset 600.
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0)
        {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // Without this, a call that takes nothing would repeat forever.
        if (written == 0)
            return false;
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}
#endif
} // namespace

juce::File PresetFileIO::temporaryFileBeside (const juce::File& target)
{
    // The target's name is shortened in it, so that a target whose name is as long as a file name can be
    // still gets a temporary file.
    auto stem = target.getFileName();
    // Counted in bytes because file systems commonly limit names to 255 of them: 200 plus the dot,
    // ".tmp" and up to 16 hex digits makes at most 221.
    while (stem.getNumBytesAsUTF8() > 200)
        stem = stem.dropLastCharacters (1);
    return ChildFile::of (target.getParentDirectory(),
                          "." + stem + ".tmp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
}

juce::CriticalSection& PresetFileIO::getWriteLock()
{
    // Built on first use, which C++ makes thread-safe. The lock is re-entrant, so a thread holding
    // it may take it again.
    static juce::CriticalSection lock;
    return lock;
}

bool PresetFileIO::isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts as one.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}

bool PresetFileIO::readFile (const juce::File& file, juce::MemoryBlock& destination)
{
    destination.reset();
    if (file == juce::File())
        return false;

#if JUCE_WINDOWS
    if (! file.existsAsFile())
        return false;
    const auto size = file.getSize();
    if (size <= 0 || (juce::uint64) size > maximumFileSize)
        return false;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    destination.setSize ((size_t) size);
    if (in.read (destination.getData(), (int) size) != (int) size)
    {
        destination.reset();
        return false;
    }
    return true;
#else
    // Opened without blocking, so that a pipe in place of a preset cannot stall the caller; the checks run
    // on the opened file, so nothing can be swapped in between.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = false;
    struct stat info;
    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size > 0
        && (juce::uint64) info.st_size <= maximumFileSize)
    {
        const auto expected = (size_t) info.st_size;
        // One byte more than expected tells a file that grew while it was read.
        destination.setSize (expected + 1);
        auto* out = static_cast<char*> (destination.getData());
        size_t total = 0;
        for (;;)
        {
            // With expected at 100, an unchanged file yields 100 bytes and then 0, which sets ok.
            // A grown file reaches 101 and leaves the loop with ok still false; one cut to 80 ends
            // early and fails the size comparison below.
            const auto got = ::read (fd, out + total, expected + 1 - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                ok = got == 0;
                break;
            }
            total += (size_t) got;
            if (total > expected)
                break;
        }
        ok = ok && total == expected;
        if (ok)
            destination.setSize (total);
    }
    ::close (fd);

    if (! ok)
        destination.reset();
    return ok;
#endif
}

bool PresetFileIO::writeFile (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || (data == nullptr && numBytes > 0))
        return false;

    if (target.exists() && ! isRegularFile (target))
        return false;

    if (target.exists())
    {
        juce::MemoryBlock existing;
        // readFile rejects empty and oversized files, so such a target is rewritten even if its
        // bytes match.
        if (readFile (target, existing) && existing.getSize() == numBytes
            && std::memcmp (existing.getData(), data, numBytes) == 0)
            return true;
    }

    const auto parent = target.getParentDirectory();
    if (! parent.isDirectory())
        return false;

    const auto temporary = temporaryFileBeside (target);

#if JUCE_WINDOWS
    {
        // The inner block closes the stream before the file is measured and moved.
        juce::FileOutputStream out (temporary);
        if (! out.openedOk())
            return false;
        const bool written = out.write (data, numBytes);
        out.flush();
        if (! written || out.getStatus().failed())
        {
            temporary.deleteFile();
            return false;
        }
    }
    if ((size_t) temporary.getSize() != numBytes || ! temporary.moveFileTo (target))
    {
        temporary.deleteFile();
        return false;
    }
    return true;
#else
    const auto temporaryPath = temporary.getFullPathName();
    // O_EXCL makes the call fail if the name is already taken, so no existing file is overwritten.
    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;

    bool ok = writeAll (fd, static_cast<const char*> (data), numBytes);

    // After the rename the target is the new file, so the old one's permission bits are carried
    // over. Without an old target the mode stays 0666 less the umask.
    struct stat targetInfo;
    if (ok && ::stat (target.getFullPathName().toRawUTF8(), &targetInfo) == 0)
        ::fchmod (fd, targetInfo.st_mode & 07777);

    // The bytes must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    ok = ok && ::fsync (fd) == 0;

    struct stat written;
    ok = ok && ::fstat (fd, &written) == 0 && (size_t) written.st_size == numBytes;
    // close stands first so that the descriptor is released even when ok is already false.
    ok = (::close (fd) == 0) && ok;

    // Both names are in one folder, so the rename replaces the target in a single step and readers
    // see either the old or the new content.
    ok = ok && ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! ok)
        ::unlink (temporaryPath.toRawUTF8());
    return ok;
#endif
}
