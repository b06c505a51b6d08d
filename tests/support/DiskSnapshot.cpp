/*
 * Walks a folder tree into a sorted map from relative path to a tagged string, so that comparing
 * two disk states becomes comparing two maps. The with... and without methods edit a copy of that
 * map and never touch the disk, which lets a test derive the expected state from an earlier
 * snapshot. Paths are joined with "/" and carry no leading slash, and callers must use the same
 * form.
 */
#include "support/DiskSnapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace
{
// Recurses with folder as the real path and prefix as the part recorded in keys: empty at the top,
// then "a/" inside "a". A folder that can't be opened adds nothing below itself.
void scan (const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& entries)
{
    DIR* directory = ::opendir (folder.c_str());
    if (directory == nullptr)
        return;
    while (auto* entry = ::readdir (directory))
    {
        const std::string name (entry->d_name);
        if (name == "." || name == "..")
            continue;
        const auto path = folder + "/" + name;
        const auto relative = prefix + name;
        struct stat info;
        // lstat describes a link itself, where stat would follow it and could lead the recursion
        // out of the tree or round a loop.
        if (::lstat (path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR (info.st_mode))
        {
            entries[relative] = "folder";
            scan (path, relative + "/", entries);
        }
        else if (S_ISREG (info.st_mode))
        {
            std::ifstream in (path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            entries[relative] = "file:" + bytes.str();
        }
        else if (S_ISLNK (info.st_mode))
        {
            char target[4096];
            // readlink adds no terminating null, so the string is built from the returned length;
            // a failure (-1) records an empty target.
            const auto length = ::readlink (path.c_str(), target, sizeof (target));
            entries[relative] = "link:" + std::string (target, length > 0 ? (size_t) length : 0);
        }
        else
        {
            entries[relative] = "other";
        }
    }
    ::closedir (directory);
}

std::string shortened (const std::string& content)
{
    return content.size() > 40 ? content.substr (0, 40) + "... (" + std::to_string (content.size()) + " bytes)"
                               : content;
}
} // namespace

DiskSnapshot DiskSnapshot::take (const juce::File& folder)
{
    DiskSnapshot snapshot;
    scan (folder.getFullPathName().toStdString(), {}, snapshot.entries);
    return snapshot;
}

DiskSnapshot DiskSnapshot::withFile (const juce::String& relativePath, const std::string& bytes) const
{
    auto copy = *this;
    copy.entries[relativePath.toStdString()] = "file:" + bytes;
    return copy;
}

DiskSnapshot DiskSnapshot::withFolder (const juce::String& relativePath) const
{
    auto copy = *this;
    copy.entries[relativePath.toStdString()] = "folder";
    return copy;
}

DiskSnapshot DiskSnapshot::without (const juce::String& relativePath) const
{
    auto copy = *this;
    copy.entries.erase (relativePath.toStdString());
    return copy;
}

DiskSnapshot DiskSnapshot::withMoved (const juce::String& fromRelativePath, const juce::String& toRelativePath) const
{
    const auto from = fromRelativePath.toStdString();
    const auto to = toRelativePath.toStdString();
    DiskSnapshot copy;
    for (const auto& [path, content] : entries)
    {
        // The slash in the prefix test keeps siblings apart: moving "a" to "b" turns "a/x" into
        // "b/x" but leaves "ab" alone.
        if (path == from)
            copy.entries[to] = content;
        else if (path.rfind (from + "/", 0) == 0)
            copy.entries[to + path.substr (from.size())] = content;
        else
            copy.entries[path] = content;
    }
    return copy;
}

std::string DiskSnapshot::at (const juce::String& relativePath) const
{
    const auto found = entries.find (relativePath.toStdString());
    return found != entries.end() ? found->second : std::string();
}

// The first pass finds removed and changed entries, the second those present only in after. A
// renamed entry therefore shows as one removal and one addition.
std::string DiskSnapshot::describeChanges (const DiskSnapshot& before, const DiskSnapshot& after)
{
    std::string text;
    for (const auto& [path, content] : before.entries)
    {
        const auto found = after.entries.find (path);
        if (found == after.entries.end())
            text += "  removed " + path + "\n";
        else if (found->second != content)
            text += "  changed " + path + ": " + shortened (content) + " -> " + shortened (found->second) + "\n";
    }
    for (const auto& [path, content] : after.entries)
        if (before.entries.count (path) == 0)
            text += "  added " + path + ": " + shortened (content) + "\n";
    return text.empty() ? "  (no changes)\n" : text;
}
