#pragma once

#include <juce_core/juce_core.h>

/** Bounded reads and safe replacement of preset files.

    A preset file is a few kilobytes; anything larger than maximumFileSize, a folder, a pipe or any other
    non-regular file is never read. A write goes to a hidden temporary file beside the target and replaces
    the target only after every byte was written and checked, so a failed write leaves the old file as it was.
    A file that already holds exactly the new bytes is not rewritten.
*/
class PresetFileIO
{
public:
    static constexpr size_t maximumFileSize = 1024 * 1024;

    /** True when the file exists as a regular file (not a folder, pipe, device or socket). */
    static bool isRegularFile (const juce::File& file);

    /** Reads the whole file; false (and an empty block) when it is missing, not a regular file, empty,
        larger than maximumFileSize or unreadable. */
    static bool readFile (const juce::File& file, juce::MemoryBlock& destination);

    /** Replaces the file's content with the data. Returns true when the file holds the data afterwards
        (also when it already did). A target that exists but is no regular file is refused. */
    static bool writeFile (const juce::File& target, const void* data, size_t numBytes);
    static bool writeFile (const juce::File& target, const juce::MemoryBlock& data)
    {
        return writeFile (target, data.getData(), data.getSize());
    }

    /** A name for a new file beside the target that no listing shows (hidden, without the preset extension),
        for writing the target's next content completely before it takes the target's name. */
    static juce::File temporaryFileBeside (const juce::File& target);

    /** The one lock of the process that serialises every read-modify-write of preset files, so that no
        instance discards another's change. */
    static juce::CriticalSection& getWriteLock();

private:
    PresetFileIO() = delete;
};
