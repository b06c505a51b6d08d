/*
 * Checks that deleted presets and folders are moved to a trash folder, each with an info file that
 * records the original path and the deletion date. The fixture points the trash at a temporary
 * folder, and snapshots of the library and the trash taken around each move show what changed.
 * Names already in use, paths that need encoding and names at the length limit have tests of their
 * own.
 */
#include <gtest/gtest.h>

#include "presets/PresetTrash.h"
#include "support/DiskSnapshot.h"
#include "support/TemporaryDocumentsFolder.h"

namespace
{
class PresetTrashTest : public ::testing::Test
{
protected:
    TemporaryDocumentsFolder documents;
    juce::File library = documents.getFolder().getChildFile ("library");
    juce::File trash = documents.getFolder().getChildFile ("data/Trash");
    // Read while the fixture is constructed, before SetUp sets the override, so TearDown can
    // restore the earlier location for later tests.
    juce::File previousTrash = PresetTrash::getLocation();

    void SetUp() override
    {
        library.createDirectory();
        PresetTrash::setLocationOverride (trash);
    }

    void TearDown() override { PresetTrash::setLocationOverride (previousTrash); }

    juce::File write (const juce::String& relativePath, const std::string& bytes) const
    {
        const auto file = library.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // Takes the name that the entry has in the trash, which differs from the original when it was
    // numbered or shortened.
    juce::String infoText (const juce::String& trashName) const
    {
        return trash.getChildFile ("info/" + trashName + ".trashinfo").loadFileAsString();
    }

    /** The info file's lines, checked for the format file managers read. */
    static void expectInfoFor (const juce::String& text, const juce::String& encodedPath)
    {
        juce::StringArray lines;
        lines.addLines (text);
        lines.removeEmptyStrings();
        // Ends this helper early when the number of lines is wrong, before the single lines are
        // examined.
        ASSERT_EQ (lines.size(), 3) << text;
        EXPECT_EQ (lines[0], "[Trash Info]");
        EXPECT_EQ (lines[1], "Path=" + encodedPath);
        // A date such as 2024-01-02T03:04:05 has 19 characters, with '-' at index 4, 'T' at 10 and
        // ':' at 13. The time itself is not compared, as it depends on when the test runs.
        const auto date = lines[2].fromFirstOccurrenceOf ("DeletionDate=", false, false);
        EXPECT_TRUE (lines[2].startsWith ("DeletionDate=") && date.length() == 19
                     && date.containsOnly ("0123456789-T:") && date[4] == '-' && date[10] == 'T' && date[13] == ':')
            << text;
    }
};
} // namespace

TEST_F (PresetTrashTest, AFileGoesToTheTrashWithAnInfoFileNamingItsOrigin)
{
    const auto preset = write ("Keys/Lead.K307Preset", "lead bytes");
    const auto librarySnapshot = DiskSnapshot::take (library);

    ASSERT_TRUE (PresetTrash::moveToTrash (preset));

    EXPECT_FALSE (preset.exists());
    // The preset is the one thing missing from the library; the Keys folder, now empty, stays.
    EXPECT_TRUE (DiskSnapshot::take (library) == librarySnapshot.without ("Keys/Lead.K307Preset"));
    const auto inTrash = DiskSnapshot::take (trash);
    // The folders "files" and "info", the preset and its info file make four entries.
    EXPECT_EQ (inTrash.size(), 4u) << DiskSnapshot::describeChanges ({}, inTrash);
    EXPECT_EQ (inTrash.at ("files/Lead.K307Preset"), "file:lead bytes");
    expectInfoFor (infoText ("Lead.K307Preset"), preset.getFullPathName());
}

TEST_F (PresetTrashTest, EqualNamesGetDistinctTrashNamesAndNothingInTheTrashIsReplaced)
{
    write ("Lead.K307Preset", "first");
    write ("Keys/Lead.K307Preset", "second");
    // Left by another program without its info file: still never replaced.
    trash.getChildFile ("files").createDirectory();
    trash.getChildFile ("files/Lead.2.K307Preset").replaceWithText ("stale");

    // The order decides the names: the first file takes the plain name. The second finds that
    // taken, finds number 2 taken by the stale file, and gets number 3.
    ASSERT_TRUE (PresetTrash::moveToTrash (library.getChildFile ("Lead.K307Preset")));
    ASSERT_TRUE (PresetTrash::moveToTrash (library.getChildFile ("Keys/Lead.K307Preset")));

    const auto inTrash = DiskSnapshot::take (trash);
    EXPECT_EQ (inTrash.at ("files/Lead.K307Preset"), "file:first");
    EXPECT_EQ (inTrash.at ("files/Lead.2.K307Preset"), "file:stale");
    EXPECT_EQ (inTrash.at ("files/Lead.3.K307Preset"), "file:second");
    // The stale file had no info file before and must not receive one from a neighbour's move.
    EXPECT_FALSE (inTrash.contains ("info/Lead.2.K307Preset.trashinfo"));
    expectInfoFor (infoText ("Lead.3.K307Preset"), library.getChildFile ("Keys/Lead.K307Preset").getFullPathName());
}

TEST_F (PresetTrashTest, AFolderGoesWholeAndPathsAreEncoded)
{
    const auto umlaut = juce::String::fromUTF8 ("\xc3\x84");
    write ("Bass & Keys/" + umlaut + " 1.K307Preset", "a");
    write ("Bass & Keys/Sub/b.K307Preset", "b");

    ASSERT_TRUE (PresetTrash::moveToTrash (library.getChildFile ("Bass & Keys")));

    EXPECT_FALSE (library.getChildFile ("Bass & Keys").exists());
    const auto inTrash = DiskSnapshot::take (trash);
    EXPECT_EQ (inTrash.at ("files/Bass & Keys/" + umlaut + " 1.K307Preset"), "file:a");
    EXPECT_EQ (inTrash.at ("files/Bass & Keys/Sub/b.K307Preset"), "file:b");
    // The path is percent-encoded, so a space becomes %20 and '&' becomes %26, while the slashes
    // stay. The name inside the trash is not encoded.
    expectInfoFor (infoText ("Bass & Keys"), library.getFullPathName() + "/Bass%20%26%20Keys");

    // The umlaut is two bytes in UTF-8 and so becomes %C3%84, and the percent sign itself becomes
    // %25. Months count from 0 in juce::Time, so the 0 passed here is January.
    EXPECT_EQ (PresetTrash::makeInfoText (juce::File ("/p/" + umlaut + " x%.K307Preset"), juce::Time (2024, 0, 2, 3, 4, 5)),
               "[Trash Info]\nPath=/p/%C3%84%20x%25.K307Preset\nDeletionDate=2024-01-02T03:04:05\n");
}

TEST_F (PresetTrashTest, TheLongestNamesFitInTheTrash)
{
    // 255 bytes with the extension: the trash keeps a shortened name, the info file the whole path.
    const auto name = juce::String::repeatedString ("n", 255 - 11);
    const auto preset = library.getChildFile (name + ".K307Preset");
    {
        // (Written in place: a temporary file of a longer name could not exist.)
        juce::FileOutputStream out (preset);
        ASSERT_TRUE (out.openedOk());
        out.writeText ("long", false, false, nullptr);
    }

    ASSERT_TRUE (PresetTrash::moveToTrash (preset));

    EXPECT_FALSE (preset.exists());
    const auto inTrash = DiskSnapshot::take (trash);
    EXPECT_EQ (inTrash.size(), 4u) << DiskSnapshot::describeChanges ({}, inTrash);
    // The shortened name has 229 letters and the extension, 240 characters in all. Its info file
    // adds the 10 characters of ".trashinfo" and, at 250, stays below 255.
    const auto shortened = name.substring (0, 255 - 11 - 15) + ".K307Preset";
    EXPECT_EQ (inTrash.at ("files/" + shortened), "file:long");
    expectInfoFor (infoText (shortened), preset.getFullPathName());
}

TEST_F (PresetTrashTest, NothingMissingOrHoldingTheTrashIsTrashed)
{
    EXPECT_FALSE (PresetTrash::moveToTrash (library.getChildFile ("Gone.K307Preset")));
    EXPECT_FALSE (PresetTrash::moveToTrash ({}));
    // This folder contains the trash itself, so moving it would mean moving a folder into its own
    // inside.
    EXPECT_FALSE (PresetTrash::moveToTrash (documents.getFolder()));
    EXPECT_TRUE (documents.getFolder().isDirectory());
    EXPECT_EQ (DiskSnapshot::take (trash).at ("info"), "") << "no info file without a trashed entry";
}
