/*
 * Runs preset reading and writing against real files on disk, including sizes at the limit, pipes,
 * folders, names of 255 bytes and writes that break off midway. The fixture gives a test its own
 * temporary folder; the test lays out files there, calls PresetFileIO or PresetOptionStore, and
 * then compares bytes and the number of directory entries. Writes that must fail run in a forked
 * child under a file size limit, so the limit does not touch the test process. The parent then
 * reads the outcome from the disk and the child's exit code.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "platform/HostLayer.h"
#include "presets/PresetFileIO.h"
#include "presets/PresetFolder.h"
#include "presets/PresetOptionStore.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace StateBlobFixtures;

namespace
{
class PresetFileIOTest : public ::testing::Test
{
protected:
    TemporaryDocumentsFolder documents;
    // Built from documents, so it has to stay declared after it: members are initialised in
    // declaration order.
    juce::File folder = documents.getFolder().getChildFile ("files");

    void SetUp() override { folder.createDirectory(); }

    // Hidden entries count as well, so a temporary file left behind raises the number. The count
    // does not descend into subfolders.
    int entriesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }

    static juce::MemoryBlock bytes (size_t size, char fill)
    {
        juce::MemoryBlock block (size);
        block.fillWith ((juce::uint8) fill);
        return block;
    }

    /** Runs the function in a child process whose file size limit is the given number of bytes; returns its
        exit code. */
    static int inChildWithFileSizeLimit (rlim_t limit, const std::function<int()>& function)
    {
        // The child works on a copy of the parent's memory: whatever the function changes in
        // captured variables is lost, and only files on disk and the exit code come back.
        const auto pid = ::fork();
        if (pid == 0)
        {
            // By default, crossing the limit kills the process with SIGXFSZ. With the signal
            // ignored, the write call returns an error instead, which the tested code meets much
            // like a full disk.
            std::signal (SIGXFSZ, SIG_IGN);
            // The limit also applies to files the function creates itself. The child leaves
            // through _exit, so no destructors or exit handlers inherited from the parent run in
            // it.
            rlimit rl { limit, limit };
            ::setrlimit (RLIMIT_FSIZE, &rl);
            ::_exit (function());
        }
        int status = 0;
        ::waitpid (pid, &status, 0);
        // A child that crashed gives -1, which callers can tell from the codes 0 and 1 that their
        // functions return.
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
};
} // namespace

TEST_F (PresetFileIOTest, ReadRefusesWhatIsNoSmallRegularFile)
{
    const auto good = folder.getChildFile ("good");
    writeBytes (good, bytes (100, 'a'));
    const auto limit = folder.getChildFile ("limit");
    writeBytes (limit, bytes (PresetFileIO::maximumFileSize, 'b'));
    const auto huge = folder.getChildFile ("huge");
    // One byte over the limit; together with the file above it pins the limit as inclusive.
    writeBytes (huge, bytes (PresetFileIO::maximumFileSize + 1, 'c'));
    const auto empty = folder.getChildFile ("empty");
    empty.create();
    const auto directory = folder.getChildFile ("directory");
    directory.createDirectory();
    const auto pipe = folder.getChildFile ("pipe");
    // An ASSERT, because without the pipe the refusal below would only repeat the case of a
    // missing file.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    juce::MemoryBlock data;
    EXPECT_TRUE (PresetFileIO::readFile (good, data));
    EXPECT_EQ (data, bytes (100, 'a'));
    EXPECT_TRUE (PresetFileIO::readFile (limit, data));
    EXPECT_EQ (data.getSize(), PresetFileIO::maximumFileSize);

    // On the first pass data still holds the bytes of the limit file, so the size of 0 shows that
    // a refused read empties the buffer rather than leaving old content in it.
    for (const auto& file : { huge, empty, directory, pipe, folder.getChildFile ("missing"), juce::File() })
    {
        // A pipe must not block the reader.
        EXPECT_FALSE (PresetFileIO::readFile (file, data)) << file.getFullPathName();
        EXPECT_EQ (data.getSize(), 0u);
    }

    EXPECT_TRUE (PresetFileIO::isRegularFile (good));
    EXPECT_FALSE (PresetFileIO::isRegularFile (directory));
    EXPECT_FALSE (PresetFileIO::isRegularFile (pipe));
}

TEST_F (PresetFileIOTest, WriteReplacesThroughAHiddenTemporaryFile)
{
    const auto target = folder.getChildFile ("Preset.K307Preset");
    EXPECT_TRUE (PresetFileIO::writeFile (target, bytes (10, 'x')));
    EXPECT_EQ (readBytes (target), bytes (10, 'x'));

    ::chmod (target.getFullPathName().toRawUTF8(), 0600);
    EXPECT_TRUE (PresetFileIO::writeFile (target, bytes (20, 'y')));
    EXPECT_EQ (readBytes (target), bytes (20, 'y'));
    struct stat info;
    ::stat (target.getFullPathName().toRawUTF8(), &info);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ (info.st_mode & 0777, 0600u); // the replacement keeps the file's permissions
    EXPECT_EQ (entriesInFolder(), 1);

    // The same bytes again: the file is left as it is (same inode).
    const auto inode = info.st_ino;
    // Renaming a new file over the target would give it another inode, so the same number after a
    // fresh stat shows that no replacement took place.
    EXPECT_TRUE (PresetFileIO::writeFile (target, bytes (20, 'y')));
    ::stat (target.getFullPathName().toRawUTF8(), &info);
    EXPECT_EQ (info.st_ino, inode);
}

TEST_F (PresetFileIOTest, WriteTakesTheLongestNameTheFileSystemTakes)
{
    // 255 bytes with the extension: the longest name of most Linux file systems.
    const auto longest = folder.getChildFile (juce::String::repeatedString ("n", 255 - 11) + ".K307Preset");
    // The extension has 11 bytes, so 244 + 11 = 255. The first write creates the file and the
    // second replaces it; a temporary name made by lengthening this one would be too long.
    EXPECT_TRUE (PresetFileIO::writeFile (longest, bytes (10, 'x')));
    EXPECT_TRUE (PresetFileIO::writeFile (longest, bytes (12, 'y')));
    EXPECT_EQ (readBytes (longest), bytes (12, 'y'));
    // Three bytes per character: 81 * 3 + 11 = 254 bytes in only 92 characters, so a length
    // counted in characters would mislead here.
    const auto wide = folder.getChildFile (juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 81)
                                           + ".K307Preset");
    EXPECT_TRUE (PresetFileIO::writeFile (wide, bytes (10, 'x')));
    EXPECT_EQ (entriesInFolder(), 2);

    // One byte more is refused by the file system, and nothing is left behind.
    EXPECT_FALSE (PresetFileIO::writeFile (folder.getChildFile (juce::String::repeatedString ("n", 256 - 11) + ".K307Preset"),
                                           bytes (10, 'x')));
    EXPECT_EQ (entriesInFolder(), 2);
}

TEST_F (PresetFileIOTest, WriteRefusesFoldersPipesAndMissingFolders)
{
    const auto directory = folder.getChildFile ("Folder.K307Preset");
    // create() makes the parent folder too. The file inside shows later that the folder was not
    // emptied or replaced.
    directory.getChildFile ("inside").create();
    const auto pipe = folder.getChildFile ("Pipe.K307Preset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    EXPECT_FALSE (PresetFileIO::writeFile (directory, bytes (5, 'z')));
    EXPECT_TRUE (directory.getChildFile ("inside").existsAsFile());
    EXPECT_FALSE (PresetFileIO::writeFile (pipe, bytes (5, 'z')));
    // Still no regular file, so the refused write did not put one in the pipe's place.
    EXPECT_FALSE (PresetFileIO::isRegularFile (pipe));
    EXPECT_FALSE (PresetFileIO::writeFile (folder.getChildFile ("missing").getChildFile ("x"), bytes (5, 'z')));
    EXPECT_FALSE (PresetFileIO::writeFile (juce::File(), bytes (5, 'z')));
    // Just the folder and the pipe: the missing parent was not created for the write.
    EXPECT_EQ (entriesInFolder(), 2);
}

TEST_F (PresetFileIOTest, FailedWriteLeavesTheOldBytes)
{
    const auto target = folder.getChildFile ("Preset.K307Preset");
    const auto old = bytes (1000, 'o');
    writeBytes (target, old);

    // The disk "fills up" after 4 KiB: the new 64 KiB never replace the old file.
    const auto result = inChildWithFileSizeLimit (4096, [&]
    { return PresetFileIO::writeFile (target, bytes (65536, 'n')) ? 1 : 0; });
    // 0 means that writeFile reported the failure; a reported success would give 1 and a crash -1.
    EXPECT_EQ (result, 0);
    EXPECT_EQ (readBytes (target), old);
    EXPECT_EQ (entriesInFolder(), 1); // the temporary file is gone too
}

TEST_F (PresetFileIOTest, FailedOptionWriteLeavesThePresetIntact)
{
    // A preset large enough that its rewrite crosses the child's size limit.
    const auto root = documents.getPresetRoot();
    root.createDirectory();
    std::string children = "<EXTRA id=\"bv_k307_presetname\" value=\"A\"/>";
    // These elements come to 7490 characters (10 * 36 + 90 * 37 + 100 * 38), well above the 4096
    // bytes the child may write.
    for (int i = 0; i < 200; ++i)
        children += "<PARAM id=\"p" + std::to_string (i) + "\" value=\"0.123456789\"/>";
    const auto preset = root.getChildFile ("Big.K307Preset");
    writeBytes (preset, makeBlob (presetText (children)));
    const auto old = readBytes (preset);
    ASSERT_GT (old.getSize(), 4096u);

    const auto result = inChildWithFileSizeLimit (4096, [&]
    {
        PresetFolder presetFolder;
        PresetOptionStore::setAllPresetsExtraValue (presetFolder, 2, Identifiers::colourBlind, "EXTRA", 0);
        return 0;
    });
    // The function returns 0 whatever became of the write, so this only shows that the child
    // survived it. The comparison of bytes below is the real check.
    EXPECT_EQ (result, 0);
    EXPECT_EQ (readBytes (preset), old);
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // Without the limit the same write succeeds.
    PresetFolder presetFolder;
    // Shows that the size limit caused the failure above, and not a preset that the store would
    // not rewrite anyway.
    PresetOptionStore::setAllPresetsExtraValue (presetFolder, 2, Identifiers::colourBlind, "EXTRA", 0);
    EXPECT_EQ (PresetOptionStore::getDefaultPresetExtraValue (presetFolder, Identifiers::colourBlind, "EXTRA").toString(),
               "2");
}

TEST_F (PresetFileIOTest, FailedStepOfAWriteInStepsLeavesThatPresetIntactAndGoesOn)
{
    // The step of a write spread over the library rewrites one file: a failure there (the disk full for the
    // big preset) leaves that file as it was, and the next step still writes the next file.
    const auto root = documents.getPresetRoot();
    root.createDirectory();
    std::string children = "<EXTRA id=\"bv_k307_presetname\" value=\"A\"/>";
    for (int i = 0; i < 200; ++i)
        children += "<PARAM id=\"p" + std::to_string (i) + "\" value=\"0.123456789\"/>";
    const auto big = root.getChildFile ("Big.K307Preset");
    const auto small = root.getChildFile ("Small.K307Preset");
    writeBytes (big, makeBlob (presetText (children)));
    writeBytes (small, makeBlob (presetText ("<EXTRA id=\"bv_k307_presetname\" value=\"S\"/>")));
    const auto oldBig = readBytes (big);

    const auto result = inChildWithFileSizeLimit (4096, [&]
    {
        // The big file has to come first, so that the small one is written after a failure.
        for (const auto& file : { big, small })
            PresetOptionStore::setPresetExtraValue (file, 2, Identifiers::meterTheme, "EXTRA", 0);
        return 0;
    });
    EXPECT_EQ (result, 0);
    EXPECT_EQ (readBytes (big), oldBig);
    EXPECT_NE (textOf (readBytes (small)).find ("bv_metertheme_btn\" value=\"2\""), std::string::npos);
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F (PresetFileIOTest, OversizedPresetFilesAreNeitherReadNorRewritten)
{
    const auto root = documents.getPresetRoot();
    root.createDirectory();
    std::string text = presetText ("<EXTRA id=\"bv_k307_cblind_btn\" value=\"2\"/>");
    // The spaces alone are as many bytes as the limit, so the text around them takes the file over
    // it.
    text.insert (text.size() - 7, std::string (PresetFileIO::maximumFileSize, ' '));
    const auto preset = root.getChildFile ("Default.K307Preset");
    writeBytes (preset, makeBlob (text));
    const auto old = readBytes (preset);

    PresetFolder presetFolder;
    // The file holds 2, so -1 shows that its content was not used.
    EXPECT_EQ ((int) PresetOptionStore::getDefaultPresetExtraValue (presetFolder, Identifiers::colourBlind, "EXTRA"), -1);
    // Both calls write 3, which differs from the stored 2, so a rewrite would change the bytes
    // compared below.
    PresetOptionStore::setAllPresetsExtraValue (presetFolder, 3, Identifiers::colourBlind, "EXTRA", 0);
    PresetOptionStore::setDefaultPresetExtraValue (presetFolder, 3, Identifiers::colourBlind, "EXTRA");
    EXPECT_EQ (readBytes (preset), old);
}
