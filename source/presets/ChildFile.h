#pragma once

#include <juce_core/juce_core.h>

/** The one way the preset library turns a name into a path: every name read from the disk, typed by the user or
    carried by a drag or a settings file becomes a path here.

    juce::File::getChildFile reads a name as a path: on Linux a name that starts with "~" leads into a home
    folder ("~/x" into the user's, "~name" into that user's, and a "~Foo" that names no user stays a path
    relative to the working folder), and "..", "." and names holding "/" lead elsewhere. Here a name is only
    ever one plain entry directly inside its folder, with its characters exactly as they are: "~Foo" is the
    entry "~Foo", a leading dot or space stays, nothing is trimmed or expanded.
*/
class ChildFile
{
public:
    /** True for a name that can be one entry of a folder: not empty, not "." or "..", and without a separator
        ("/", and on Windows also "\" and ":"). */
    static bool isPlainName (const juce::String& name);

    /** The entry called name directly inside folder; an empty file when folder is empty or not absolute, or the
        name is no plain name. */
    static juce::File of (const juce::File& folder, const juce::String& name);

    /** The entry below folder that the plain names of relativePath lead to, separated by "/"; an empty file when
        the path is empty, ends with "/" or holds an empty, ".", ".." or other name that is no plain name. */
    static juce::File below (const juce::File& folder, const juce::String& relativePath);

    /** The file of a full path from outside (a drag, a settings file): only a path that starts at the root of the
        file system ("/"; a drive or network path on Windows), never one that starts with "~" or is relative. An
        empty file otherwise. */
    static juce::File fromAbsolutePath (const juce::String& path);

private:
    ChildFile() = delete;
};
