#include <gtest/gtest.h>

#include "presets/ChildFile.h"

#include <cstdlib>

namespace
{
const juce::String longName = juce::String::repeatedString ("n", 255);

/** Points HOME at a folder of the test, so that a name read as "~/..." would land there and not in a home. */
struct ScopedHome
{
    explicit ScopedHome (const juce::String& folder)
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        ::setenv ("HOME", folder.toRawUTF8(), 1);
    }
    ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }
    juce::String previous;
};
} // namespace

TEST (ChildFileTest, ANameIsOnePlainEntryOfItsFolderWithItsCharactersAsTheyAre)
{
    const ScopedHome home ("/home-of-the-test");
    const juce::File folder ("/library/Presets");
    const auto inFolder = [&] (const juce::String& name) { return folder.getFullPathName() + "/" + name; };

    struct Case
    {
        juce::String name;
        juce::String expected; // empty: refused
    };
    const Case cases[] = {
        { "~Foo", inFolder ("~Foo") },
        { "~", inFolder ("~") },
        { "~root", inFolder ("~root") }, // a user's name: still no home folder
        { ".hidden", inFolder (".hidden") },
        { "...", inFolder ("...") },
        { "..x", inFolder ("..x") },
        { " Lead ", inFolder (" Lead ") }, // nothing trimmed
        { "a\nb", inFolder ("a\nb") },
        { "back\\slash", inFolder ("back\\slash") },
        { longName, inFolder (longName) }, // the file system says whether it fits
        { juce::String::fromUTF8 ("\xc3\x84\xe2\x98\x85"), inFolder (juce::String::fromUTF8 ("\xc3\x84\xe2\x98\x85")) },
        { "~/x", {} },
        { "a/b", {} },
        { "/etc", {} },
        { "..", {} },
        { ".", {} },
        { "", {} },
        { "x/", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.quoted());
        const auto file = ChildFile::of (folder, c.name);
        EXPECT_EQ (file.getFullPathName(), c.expected);
        EXPECT_EQ (ChildFile::isPlainName (c.name), c.expected.isNotEmpty());
        if (c.expected.isNotEmpty())
        {
            EXPECT_EQ (file.getParentDirectory(), folder);
            EXPECT_EQ (file.getFileName(), c.name);
        }
    }

    // No folder, or one that is no absolute path: nothing.
    EXPECT_EQ (ChildFile::of ({}, "Lead"), juce::File());
    EXPECT_EQ (ChildFile::of (juce::File::createFileWithoutCheckingPath ("~"), "Lead"), juce::File());
}

TEST (ChildFileTest, RelativePathsAreMadeOfPlainNamesOnly)
{
    const ScopedHome home ("/home-of-the-test");
    const juce::File folder ("/library");

    EXPECT_EQ (ChildFile::below (folder, "~/Keys/~Lead.K307Preset").getFullPathName(), "/library/~/Keys/~Lead.K307Preset");
    EXPECT_EQ (ChildFile::below (folder, ".hidden/x").getFullPathName(), "/library/.hidden/x");
    for (const auto* refused : { "", "a//b", "a/", "/a", "a/../b", "./a", "..", "a/." })
        EXPECT_EQ (ChildFile::below (folder, refused), juce::File()) << refused;
}

TEST (ChildFileTest, OnlyPathsFromTheRootAreTakenFromOutside)
{
    const ScopedHome home ("/home-of-the-test");

    EXPECT_EQ (ChildFile::fromAbsolutePath ("/library/~Foo.K307Preset").getFullPathName(), "/library/~Foo.K307Preset");
    // juce::File would make these the home folder's entries (or a path relative to the working folder).
    for (const auto* refused : { "~/x.K307Preset", "~", "~root/x", "relative/x", "", "x" })
        EXPECT_EQ (ChildFile::fromAbsolutePath (refused), juce::File()) << refused;
}
