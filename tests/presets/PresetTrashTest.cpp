/*
 * Moves presets and folders to a trash made of temporary folders and compares snapshots of the
 * disk taken before and after. The base fixture redirects the user's trash and puts the former
 * location back afterwards. A derived fixture adds a library on a second file system and names a
 * folder there as the top of that volume, so that the volume's own trash and the copy into the
 * user's trash can both be reached. Both redirections outlive a single call, so what SetUp sets
 * TearDown has to undo. The info files of either kind of trash go through one shared check.
 */
#include <gtest/gtest.h>

#include "presets/PresetTrash.h"
#include "support/DiskSnapshot.h"
#include "support/TemporaryDocumentsFolder.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class PresetTrashTest : public ::testing::Test
{
protected:
    TemporaryDocumentsFolder documents;
    juce::File library = documents.getFolder().getChildFile ("library");
    juce::File trash = documents.getFolder().getChildFile ("data/Trash");
    // Read while the fixture is constructed, before SetUp sets the override; read any later, it
    // would hold the test's own folder.
    juce::File previousTrash = PresetTrash::getLocation();

    void SetUp() override
    {
        // Only the library is made here. The trash folder does not exist yet, so moveToTrash() has
        // to create it together with "files" and "info".
        library.createDirectory();
        PresetTrash::setLocationOverride (trash);
    }

    void TearDown() override { PresetTrash::setLocationOverride (previousTrash); }

    // The bytes must not be empty, since replaceWithData() deletes the file when given none.
    juce::File write (const juce::String& relativePath, const std::string& bytes) const
    {
        const auto file = library.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // A missing info file gives an empty text, which then fails the line count in expectInfoFor().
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
        // Guards the indexed lines below. A failed ASSERT leaves only this helper; the calling
        // test goes on.
        ASSERT_EQ (lines.size(), 3) << text;
        EXPECT_EQ (lines[0], "[Trash Info]");
        EXPECT_EQ (lines[1], "Path=" + encodedPath);
        const auto date = lines[2].fromFirstOccurrenceOf ("DeletionDate=", false, false);
        // Checks the shape of the date and not its value: 2024-01-02T03:04:05 has 19 characters,
        // with "-" at index 4, "T" at 10 and ":" at 13. The length is tested before the characters
        // are indexed.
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
    // Only the preset is gone; the folder "Keys" stays in the library even though it is now empty.
    EXPECT_TRUE (DiskSnapshot::take (library) == librarySnapshot.without ("Keys/Lead.K307Preset"));
    const auto inTrash = DiskSnapshot::take (trash);
    // The four entries are the folders "files" and "info", the preset and its info file.
    EXPECT_EQ (inTrash.size(), 4u) << DiskSnapshot::describeChanges ({}, inTrash);
    EXPECT_EQ (inTrash.at ("files/Lead.K307Preset"), "file:lead bytes");
    // The path is expected as it stands, which holds as long as the temporary folder's path has no
    // character that needs encoding.
    expectInfoFor (infoText ("Lead.K307Preset"), preset.getFullPathName());
}

TEST_F (PresetTrashTest, EqualNamesGetDistinctTrashNamesAndNothingInTheTrashIsReplaced)
{
    write ("Lead.K307Preset", "first");
    write ("Keys/Lead.K307Preset", "second");
    // Left by another program without its info file: still never replaced.
    trash.getChildFile ("files").createDirectory();
    trash.getChildFile ("files/Lead.2.K307Preset").replaceWithText ("stale");

    ASSERT_TRUE (PresetTrash::moveToTrash (library.getChildFile ("Lead.K307Preset")));
    // The second preset finds "Lead" taken by the first and "Lead.2" by the stale file, so it
    // becomes "Lead.3", with the number in front of the extension.
    ASSERT_TRUE (PresetTrash::moveToTrash (library.getChildFile ("Keys/Lead.K307Preset")));

    const auto inTrash = DiskSnapshot::take (trash);
    EXPECT_EQ (inTrash.at ("files/Lead.K307Preset"), "file:first");
    EXPECT_EQ (inTrash.at ("files/Lead.2.K307Preset"), "file:stale");
    EXPECT_EQ (inTrash.at ("files/Lead.3.K307Preset"), "file:second");
    // Trying the number 2 must not leave an info file behind, or the stale file would appear to
    // come from the second preset's folder.
    EXPECT_FALSE (inTrash.contains ("info/Lead.2.K307Preset.trashinfo"));
    expectInfoFor (infoText ("Lead.3.K307Preset"), library.getChildFile ("Keys/Lead.K307Preset").getFullPathName());
}

TEST_F (PresetTrashTest, AFolderGoesWholeAndPathsAreEncoded)
{
    // One letter of two UTF-8 bytes. The info file encodes bytes and not characters, so it becomes
    // %C3%84 below.
    const auto umlaut = juce::String::fromUTF8 ("\xc3\x84");
    write ("Bass & Keys/" + umlaut + " 1.K307Preset", "a");
    write ("Bass & Keys/Sub/b.K307Preset", "b");

    ASSERT_TRUE (PresetTrash::moveToTrash (library.getChildFile ("Bass & Keys")));

    EXPECT_FALSE (library.getChildFile ("Bass & Keys").exists());
    const auto inTrash = DiskSnapshot::take (trash);
    EXPECT_EQ (inTrash.at ("files/Bass & Keys/" + umlaut + " 1.K307Preset"), "file:a");
    EXPECT_EQ (inTrash.at ("files/Bass & Keys/Sub/b.K307Preset"), "file:b");
    // Space and "&" become %20 and %26, while the slashes between folders stay as they are.
    expectInfoFor (infoText ("Bass & Keys"), library.getFullPathName() + "/Bass%20%26%20Keys");

    // juce::Time counts months from 0, so month 0 is written as 01. The percent sign itself has to
    // be encoded as %25, or a reader would take it for the start of an escape.
    EXPECT_EQ (PresetTrash::makeInfoText (juce::File ("/p/" + umlaut + " x%.K307Preset"), juce::Time (2024, 0, 2, 3, 4, 5)),
               "[Trash Info]\nPath=/p/%C3%84%20x%25.K307Preset\nDeletionDate=2024-01-02T03:04:05\n");
}

TEST_F (PresetTrashTest, TheLongestNamesFitInTheTrash)
{
    // 255 bytes with the extension: the trash keeps a shortened name, the info file the whole path.
    const auto name = juce::String::repeatedString ("n", 255 - 11);
    // 244 letters and the 11 characters of ".K307Preset" make 255. With the 10 of ".trashinfo"
    // added, the info file's name would be 265 and could not be created.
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
    // 229 letters stay: with the extension the name has 240 bytes and its info file 250, five
    // below the limit. The extension is kept whole and the letters before it are cut.
    const auto shortened = name.substring (0, 255 - 11 - 15) + ".K307Preset";
    EXPECT_EQ (inTrash.at ("files/" + shortened), "file:long");
    expectInfoFor (infoText (shortened), preset.getFullPathName());
}

TEST_F (PresetTrashTest, NothingMissingOrHoldingTheTrashIsTrashed)
{
    EXPECT_FALSE (PresetTrash::moveToTrash (library.getChildFile ("Gone.K307Preset")));
    EXPECT_FALSE (PresetTrash::moveToTrash ({}));
    // This folder holds the trash at data/Trash, so the move would put the trash inside itself.
    EXPECT_FALSE (PresetTrash::moveToTrash (documents.getFolder()));
    EXPECT_TRUE (documents.getFolder().isDirectory());
    // An existing folder reads as "folder" in a snapshot, so the empty text means that the refused
    // calls did not even create "info".
    EXPECT_EQ (DiskSnapshot::take (trash).at ("info"), "") << "no info file without a trashed entry";
}

//==============================================================================
// Entries on another volume than the user's trash: the library on /dev/shm (a tmpfs), the user's trash on the
// disk. The test takes a folder of its own on /dev/shm as the top of that volume (it cannot mount one).

namespace
{
class PresetTrashOtherVolumeTest : public PresetTrashTest
{
protected:
    // Only picks a free name; SetUp creates the folder. The process id keeps test processes that
    // run side by side apart.
    juce::File top = juce::File ("/dev/shm").getNonexistentChildFile ("k307-trash-" + juce::String (getpid()), "", false);
    juce::File elsewhere = top.getChildFile ("library");
    juce::String uid = juce::String ((juce::int64) ::getuid());

    void SetUp() override
    {
        PresetTrashTest::SetUp();
        struct stat shm, disk;
        // The device numbers are compared only after both stat calls have succeeded. Equal numbers
        // mean one file system, where a plain rename would do and the tests would prove nothing
        // about volumes.
        if (::stat ("/dev/shm", &shm) != 0 || ::stat (documents.getFolder().getFullPathName().toRawUTF8(), &disk) != 0
            || shm.st_dev == disk.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
        ASSERT_TRUE (elsewhere.createDirectory());
        PresetTrash::setVolumeTopOverride (top);
    }

    // Also runs after a skipped SetUp, when the folder was never made and no volume top was set,
    // so each step has to work with nothing to undo.
    void TearDown() override
    {
        PresetTrash::setVolumeTopOverride ({});
        top.deleteRecursively();
        PresetTrashTest::TearDown();
    }

    juce::File put (const juce::String& relativePath, const std::string& bytes) const
    {
        const auto file = elsewhere.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    /** A folder with presets, a sub-folder and a link, and a preset beside it. */
    void fill()
    {
        put ("Keys/Lead.K307Preset", "lead");
        put ("Keys/Soft/~Pad.K307Preset", "pad");
        // The link's target is relative. It has to arrive in the trash as the same text, which
        // holds() checks.
        ASSERT_EQ (::symlink ("Lead.K307Preset", elsewhere.getChildFile ("Keys/alias").getFullPathName().toRawUTF8()), 0);
        put ("Bass.K307Preset", "bass");
    }

    /** What the folder Keys and the preset Bass hold, as their trash holds them after a move. */
    static DiskSnapshot trashed (const DiskSnapshot& library, const juce::String& filesFolder)
    {
        DiskSnapshot expected;
        for (const auto* path : { "Keys", "Keys/Lead.K307Preset", "Keys/Soft", "Keys/Soft/~Pad.K307Preset", "Keys/alias",
                                  "Bass.K307Preset" })
        {
            // A snapshot entry is "folder" or a kind followed by its content: "file:lead" passes
            // the prefix test and substr (5) leaves "lead". The link "alias" matches neither
            // branch and is left out.
            const auto entry = library.at (path);
            const auto where = filesFolder + "/" + path;
            if (entry == "folder")
                expected = expected.withFolder (where);
            else if (entry.rfind ("file:", 0) == 0)
                expected = expected.withFile (where, entry.substr (5));
        }
        return expected;
    }

    /** The entries of a snapshot below the folder, links left out (the expectation above holds none). */
    static bool holds (const juce::File& folder, const DiskSnapshot& expected, const juce::String& filesFolder)
    {
        // Compares the listed paths only, so info files and other entries in the trash do not
        // count. The link is checked separately, by its target.
        const auto actual = DiskSnapshot::take (folder);
        for (const auto* path : { "Keys", "Keys/Lead.K307Preset", "Keys/Soft", "Keys/Soft/~Pad.K307Preset",
                                  "Bass.K307Preset" })
            if (actual.at (filesFolder + "/" + path) != expected.at (filesFolder + "/" + path))
                return false;
        return actual.at (filesFolder + "/Keys/alias") == "link:Lead.K307Preset";
    }
};
} // namespace

TEST_F (PresetTrashOtherVolumeTest, EntriesGoToTheVolumesOwnTrash)
{
    // Each case prepares the top of the volume through "arrange" and then names the folder that
    // must receive the entries. For user id 1000 that is either ".Trash/1000" or ".Trash-1000".
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::String trashFolder; // below top
    };
    const auto makeShared = [&] (int mode)
    {
        const auto shared = top.getChildFile (".Trash");
        ASSERT_TRUE (shared.createDirectory());
        // The mode is set by chmod because the umask would clear bits of a mode given on creation.
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
    };
    const Case cases[] = {
        { "no shared trash: the user's own folder is made", [] {}, ".Trash-" + uid },
        { "a shared trash with the sticky bit", [&] { makeShared (01777); }, ".Trash/" + uid },
        { "a shared trash without the sticky bit is not used", [&] { makeShared (0777); }, ".Trash-" + uid },
        { "a link to a shared trash is not used",
          [&]
          {
              // The folder behind the link has the sticky bit and would be accepted under its own
              // name, so the link alone is the reason to turn it down.
              const auto real = top.getChildFile ("real-trash");
              ASSERT_TRUE (real.createDirectory());
              ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 01777), 0);
              ASSERT_EQ (::symlink ("real-trash", top.getChildFile (".Trash").getFullPathName().toRawUTF8()), 0);
          },
          ".Trash-" + uid },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A link left by a case is unlinked before the recursive deletion, so that the deletion
        // does not work through it. On a real folder or a missing name unlink() just fails, and
        // the result is ignored.
        for (const auto* name : { ".Trash", ".Trash-" })
            ::unlink (top.getChildFile (name).getFullPathName().toRawUTF8());
        for (const auto* name : { ".Trash", ".Trash-", "real-trash" })
            top.getChildFile (name).deleteRecursively();
        top.getChildFile (".Trash-" + uid).deleteRecursively();
        // The case before moved everything out of the library, so it is filled anew.
        fill();
        c.arrange();
        const auto before = DiskSnapshot::take (elsewhere);
        const auto userTrash = DiskSnapshot::take (trash);

        ASSERT_TRUE (PresetTrash::moveToTrash (elsewhere.getChildFile ("Keys")));
        ASSERT_TRUE (PresetTrash::moveToTrash (elsewhere.getChildFile ("Bass.K307Preset")));

        // The snapshot lists what is inside the library; the empty library folder itself remains.
        EXPECT_EQ (DiskSnapshot::take (elsewhere).size(), 0u);
        const auto volumeTrash = top.getChildFile (c.trashFolder);
        EXPECT_TRUE (holds (volumeTrash, trashed (before, "files"), "files"))
            << DiskSnapshot::describeChanges ({}, DiskSnapshot::take (volumeTrash));
        // The path is relative to the top of the volume, so that the volume may be mounted elsewhere.
        expectInfoFor (volumeTrash.getChildFile ("info/Keys.trashinfo").loadFileAsString(), "library/Keys");
        expectInfoFor (volumeTrash.getChildFile ("info/Bass.K307Preset.trashinfo").loadFileAsString(),
                       "library/Bass.K307Preset");
        struct stat info;
        // lstat looks at the entry itself and not through a link. With a shared trash this is the
        // user's folder inside it, not the shared folder with its wider mode.
        ASSERT_EQ (::lstat (volumeTrash.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << "made for the user alone";
        EXPECT_TRUE (DiskSnapshot::take (trash) == userTrash) << "the user's trash is not used";
    }
}

TEST_F (PresetTrashOtherVolumeTest, WithoutAVolumeTrashEntriesAreCopiedIntoTheUsersTrashAndChecked)
{
    // Something else has the name of the user's folder on the volume, and there is no shared one.
    top.getChildFile (".Trash-" + uid).replaceWithText ("not a folder");
    fill();
    const auto before = DiskSnapshot::take (elsewhere);

    ASSERT_TRUE (PresetTrash::moveToTrash (elsewhere.getChildFile ("Keys")));
    ASSERT_TRUE (PresetTrash::moveToTrash (elsewhere.getChildFile ("Bass.K307Preset")));

    EXPECT_EQ (DiskSnapshot::take (elsewhere).size(), 0u);
    EXPECT_TRUE (holds (trash, trashed (before, "files"), "files")) << DiskSnapshot::describeChanges ({}, DiskSnapshot::take (trash));
    // In the user's trash the origin is an absolute path, unlike the path relative to the volume's
    // top that the volume's own trash records.
    expectInfoFor (infoText ("Keys"), elsewhere.getChildFile ("Keys").getFullPathName());
    EXPECT_EQ (top.getChildFile (".Trash-" + uid).loadFileAsString(), "not a folder");

    // A volume folder of another user is not taken either.
    if (::getuid() == 0)
    {
        top.getChildFile (".Trash-" + uid).deleteFile();
        ASSERT_TRUE (top.getChildFile (".Trash-" + uid).createDirectory());
        // Giving a folder to another user needs root, hence the condition. Root could write into
        // that folder regardless of its mode, so only a check of the owner keeps the preset out of
        // it.
        ASSERT_EQ (::chown (top.getChildFile (".Trash-" + uid).getFullPathName().toRawUTF8(), 4321, 4321), 0);
        put ("Other.K307Preset", "other");
        ASSERT_TRUE (PresetTrash::moveToTrash (elsewhere.getChildFile ("Other.K307Preset")));
        EXPECT_EQ (DiskSnapshot::take (trash).at ("files/Other.K307Preset"), "file:other");
        EXPECT_EQ (DiskSnapshot::take (top.getChildFile (".Trash-" + uid)).size(), 0u);
    }
}

TEST_F (PresetTrashOtherVolumeTest, WhatNoTrashCanTakeStaysWhereItIs)
{
    top.getChildFile (".Trash-" + uid).replaceWithText ("not a folder");
    fill();
    // A pipe cannot be copied: the folder holding it is not copied at all.
    ASSERT_EQ (::mkfifo (elsewhere.getChildFile ("Keys/Soft/pipe").getFullPathName().toRawUTF8(), 0644), 0);
    // Taken with the pipe in place. "Keys" must stay complete, with the presets that could have
    // been copied as well, so a half-done move would show as a difference.
    const auto before = DiskSnapshot::take (elsewhere);

    EXPECT_FALSE (PresetTrash::moveToTrash (elsewhere.getChildFile ("Keys")));
    EXPECT_TRUE (DiskSnapshot::take (elsewhere) == before);

    // The user's trash cannot be used either.
    ASSERT_TRUE (trash.getChildFile ("info").createDirectory());
    // "info" is usable and "files" is not, so an info file could be written before the entry
    // itself fails. The comparison with trashBefore makes sure that none is left.
    trash.getChildFile ("files").replaceWithText ("not a folder");
    const auto trashBefore = DiskSnapshot::take (trash);
    EXPECT_FALSE (PresetTrash::moveToTrash (elsewhere.getChildFile ("Bass.K307Preset")));
    EXPECT_TRUE (DiskSnapshot::take (elsewhere) == before);
    EXPECT_TRUE (DiskSnapshot::take (trash) == trashBefore);
}

TEST (PresetTrashVolumeTop, IsTheFolderTheVolumeIsMountedAt)
{
    struct stat shm, dev;
    // If both have the same device number, /dev/shm is an ordinary folder of /dev and the expected
    // tops below would be wrong.
    if (::stat ("/dev/shm", &shm) != 0 || ::stat ("/dev", &dev) != 0 || shm.st_dev == dev.st_dev)
        GTEST_SKIP() << "/dev/shm is no mount point here";
    const auto folder = juce::File ("/dev/shm").getNonexistentChildFile ("k307-top-" + juce::String (getpid()), "", false);
    ASSERT_TRUE (folder.getChildFile ("a/b").createDirectory());
    // The preset does not exist, only its folder does, so the search has to start from a parent
    // that exists. It climbs as long as the device stays the same and stops at /dev/shm, because
    // /dev is on another one.
    EXPECT_EQ (PresetTrash::getVolumeTop (folder.getChildFile ("a/b/x.K307Preset")), juce::File ("/dev/shm"));
    EXPECT_EQ (PresetTrash::getVolumeTop (folder), juce::File ("/dev/shm"));
    // Nothing named /x is needed: the climb ends at the root, which has no parent to compare with.
    EXPECT_EQ (PresetTrash::getVolumeTop (juce::File ("/x")), juce::File ("/"));
    folder.deleteRecursively();
}
