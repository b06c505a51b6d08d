#include "presets/ChildFile.h"

namespace
{
bool isAbsoluteFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
#if JUCE_WINDOWS
    return path.length() >= 2 && (path[1] == ':' || path.startsWith ("\\\\"));
#else
    return path.startsWithChar ('/');
#endif
}
} // namespace

bool ChildFile::isPlainName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
#if JUCE_WINDOWS
    return ! name.containsAnyOf ("/\\:");
#else
    return ! name.containsChar ('/');
#endif
}

juce::File ChildFile::of (const juce::File& folder, const juce::String& name)
{
    if (! isPlainName (name) || ! isAbsoluteFolder (folder))
        return {};

    // The folder's own path is absolute and already in JUCE's normal form, and the name adds one component
    // that is neither a dot name nor holds a separator: the constructor keeps the text as it is.
    auto path = folder.getFullPathName();
    if (! path.endsWithChar (juce::File::getSeparatorChar()))
        path << juce::File::getSeparatorString();
    return juce::File (path + name);
}

juce::File ChildFile::below (const juce::File& folder, const juce::String& relativePath)
{
    if (relativePath.isEmpty())
        return {};

    juce::StringArray names;
    names.addTokens (relativePath, "/", {});
    auto file = folder;
    for (const auto& name : names)
    {
        file = of (file, name);
        if (file == juce::File())
            return {};
    }
    return file;
}

juce::File ChildFile::fromAbsolutePath (const juce::String& path)
{
#if JUCE_WINDOWS
    const bool absolute = path.length() >= 3 && ((juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':'
                                                  && (path[2] == '\\' || path[2] == '/'))
                                                 || path.startsWith ("\\\\"));
#else
    const bool absolute = path.startsWithChar ('/');
#endif
    return absolute ? juce::File (path) : juce::File();
}
