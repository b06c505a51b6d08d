#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

/** What lies below a folder, entry by entry, without following symbolic links: every regular file's bytes,
    folders, link targets and other kinds. Two snapshots compare equal when nothing was created, removed,
    renamed or changed in between; describeChanges lists the differences for a failure message. */
class DiskSnapshot
{
public:
    static DiskSnapshot take (const juce::File& folder);

    bool operator== (const DiskSnapshot& other) const { return entries == other.entries; }
    bool operator!= (const DiskSnapshot& other) const { return ! operator== (other); }

    /** The snapshot with one entry (a path relative to the folder) added, replaced or removed, for building
        the expected state after an operation. */
    DiskSnapshot withFile (const juce::String& relativePath, const std::string& bytes) const;
    DiskSnapshot withFolder (const juce::String& relativePath) const;
    DiskSnapshot without (const juce::String& relativePath) const;
    /** The snapshot with the entry and, for a folder, everything below it under a new relative path. */
    DiskSnapshot withMoved (const juce::String& fromRelativePath, const juce::String& toRelativePath) const;

    /** The entry's recorded content: "file:" + bytes, "folder", "link:" + target or "other". Empty when absent. */
    std::string at (const juce::String& relativePath) const;

    bool contains (const juce::String& relativePath) const { return entries.count (relativePath.toStdString()) > 0; }
    size_t size() const { return entries.size(); }

    static std::string describeChanges (const DiskSnapshot& before, const DiskSnapshot& after);

private:
    std::map<std::string, std::string> entries;
};
