/*
 * Runs the preset library's move, copy and import operations on real files and folders and
 * compares the state of the disk before and after, so that a lost, replaced or left-over entry
 * shows. Each test runs twice, once with the no-replace rename and once with that call failing,
 * which leads to the fallback with links and reserved folders. The fixture creates the library in
 * a temporary documents folder and installs the system calls before the test body runs; tests of
 * failing steps put a further set on top. A derived fixture adds a folder on /dev/shm for moves
 * between file systems.
 */
#include <gtest/gtest.h>

#include "presets/PresetFileIO.h"
#include "presets/PresetFileOperations.h"
#include "support/DiskSnapshot.h"
#include "support/TemporaryDocumentsFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using Result = PresetFileOperations::Result;

namespace
{
const char* nameOf (Result result)
{
    // The switch has no default, so a compiler can warn when a Result is added without a name
    // here; the last return serves a value outside the enumerators.
    switch (result)
    {
        case Result::done: return "done";
        case Result::targetExists: return "targetExists";
        case Result::missing: return "missing";
        case Result::refused: return "refused";
        case Result::otherVolume: return "otherVolume";
        case Result::failed: return "failed";
    }
    return "?";
}
} // namespace

// Readable failures: gtest prints enum values through this.
static void PrintTo (Result result, std::ostream* os)
{
    *os << nameOf (result);
}

namespace
{
/** How the moves reach the file system: through renameat2 with RENAME_NOREPLACE, or as on a kernel or file
    system without it, where files move by a second link and folders by a reserved name. */
enum class Renames
{
    noReplaceFlag,
    linkAndReservation
};

// The text becomes part of the test's name, where gtest accepts only letters, digits and
// underscores, and it must differ from one parameter to the next.
std::string nameOfRenames (const ::testing::TestParamInfo<Renames>& info)
{
    return info.param == Renames::noReplaceFlag ? "NoReplaceFlag" : "LinkAndReservation";
}

/** Puts system calls in place for its lifetime. */
struct ScopedSystemCalls
{
    // setSystemCalls hands back the set that was in force, so these objects nest: an inner one
    // returns to the fixture's set and not to the defaults, as long as they are destroyed in
    // reverse order.
    explicit ScopedSystemCalls (const PresetFileOperations::SystemCalls& calls)
        : previous (PresetFileOperations::setSystemCalls (calls))
    {
    }
    ~ScopedSystemCalls() { PresetFileOperations::setSystemCalls (previous); }
    PresetFileOperations::SystemCalls previous;
};

// Starts from a default SystemCalls and replaces renameNoReplace at most. Tests that make further
// calls fail build on this result too, so that the route chosen by the parameter stays in force.
PresetFileOperations::SystemCalls callsFor (Renames renames)
{
    PresetFileOperations::SystemCalls calls;
    if (renames == Renames::linkAndReservation)
        calls.renameNoReplace = [] (const char*, const char*)
        {
            errno = EINVAL; // what a file system without the flag answers
            return -1;
        };
    return calls;
}

class PresetFileOperationsTest : public ::testing::TestWithParam<Renames>
{
protected:
    // The order of these members matters: root is derived from documents, and systemCalls comes
    // last, so its calls are the first thing undone. GetParam can be used here because gtest sets
    // the parameter before it constructs the fixture.
    TemporaryDocumentsFolder documents;
    juce::File root = documents.getFolder().getChildFile ("library");
    ScopedSystemCalls systemCalls { callsFor (GetParam()) };

    void SetUp() override { root.createDirectory(); }

    juce::File at (const juce::String& relativePath) const { return at (root, relativePath); }

    /** Taken literally: getChildFile would read a name starting with "~" as a home folder. */
    static juce::File at (const juce::File& folder, const juce::String& relativePath)
    {
        return juce::File (folder.getFullPathName() + "/" + relativePath);
    }

    juce::File write (const juce::String& relativePath, const std::string& bytes) const
    {
        return write (root, relativePath, bytes);
    }

    // Missing parent folders are created, so a test can name a nested file directly. The bytes
    // must not be empty, since juce::File::replaceWithData deletes the file when it is given no
    // data. The folder is an argument so that the second volume can be filled the same way.
    static juce::File write (const juce::File& folder, const juce::String& relativePath, const std::string& bytes)
    {
        const auto file = at (folder, relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    juce::File folder (const juce::String& relativePath) const
    {
        const auto file = at (relativePath);
        file.createDirectory();
        return file;
    }

    // The target is stored as given, so a relative one counts from the folder that holds the link:
    // "../outside.txt" in Keys means outside.txt in the library. A failing ASSERT leaves only this
    // helper; the test itself goes on with the failure recorded.
    void link (const juce::String& relativePath, const juce::String& target) const
    {
        ASSERT_EQ (::symlink (target.toRawUTF8(), at (relativePath).getFullPathName().toRawUTF8()), 0);
    }

    void fifo (const juce::String& relativePath) const
    {
        ASSERT_EQ (::mkfifo (at (relativePath).getFullPathName().toRawUTF8(), 0644), 0);
    }

    DiskSnapshot snapshot() const { return DiskSnapshot::take (root); }
};

// As a macro it reports a failure at the line that uses it. The snapshot is taken once, so the
// comparison and the description see the same state, while the expected expression is evaluated a
// second time when they differ.
#define EXPECT_DISK(expected)                                                                                     \
    do                                                                                                            \
    {                                                                                                             \
        const auto actualDisk = snapshot();                                                                       \
        EXPECT_TRUE (actualDisk == (expected)) << DiskSnapshot::describeChanges ((expected), actualDisk);         \
    } while (false)
} // namespace

// All pairs work on the same library and must leave it untouched, so the disk is compared after
// each one; a move that went through would also upset the pairs after it.
TEST_P (PresetFileOperationsTest, MoveNeverReplacesWhatHasTheTargetName)
{
    write ("A.K307Preset", "preset A");
    write ("B.K307Preset", "preset B");
    write ("Keys/Lead.K307Preset", "lead");
    folder ("Empty");
    folder ("Pads");

    struct Case
    {
        const char* source;
        const char* target;
    };
    // Existing files, folders and empty folders: a plain rename would replace the last two kinds.
    const Case cases[] = { { "A.K307Preset", "B.K307Preset" }, { "A.K307Preset", "Pads" },
                           { "Keys", "Empty" },                { "Keys", "Pads" },
                           { "Keys", "A.K307Preset" },         { "Empty", "Pads" } };

    const auto before = snapshot();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " -> " + c.target);
        EXPECT_EQ (PresetFileOperations::moveNoReplace (at (c.source), at (c.target)), Result::targetExists);
        EXPECT_DISK (before);
    }
}

TEST_P (PresetFileOperationsTest, MoveCarriesFilesAndFoldersToNewNames)
{
    write ("A.K307Preset", "preset A");
    write ("Keys/Lead.K307Preset", "lead");
    write ("Keys/Soft/Pad.K307Preset", "pad");
    folder ("Pads");
    const auto before = snapshot();

    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at ("Pads/A.K307Preset")), Result::done);
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Keys"), at ("Pads/Keys")), Result::done);

    // A snapshot has one entry for each file and folder under its full relative path, so the move
    // of Keys takes four entries away and adds four: the folder, Lead, Soft and the Pad below
    // Soft.
    EXPECT_DISK (before.without ("A.K307Preset")
                     .without ("Keys")
                     .without ("Keys/Lead.K307Preset")
                     .without ("Keys/Soft")
                     .without ("Keys/Soft/Pad.K307Preset")
                     .withFile ("Pads/A.K307Preset", "preset A")
                     .withFolder ("Pads/Keys")
                     .withFile ("Pads/Keys/Lead.K307Preset", "lead")
                     .withFolder ("Pads/Keys/Soft")
                     .withFile ("Pads/Keys/Soft/Pad.K307Preset", "pad"));

    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Gone.K307Preset"), at ("New.K307Preset")), Result::missing);
}

// This needs a case-sensitive file system below the temporary folder: on one that folds case, the
// second write would overwrite the first file and the two folders would be one.
TEST_P (PresetFileOperationsTest, CaseVariantsAreSeparateEntriesOnACaseSensitiveVolume)
{
    write ("A.K307Preset", "upper");
    write ("a.K307Preset", "lower");
    folder ("Keys");
    folder ("keys");
    const auto before = snapshot();

    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at ("a.K307Preset")), Result::targetExists);
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Keys"), at ("keys")), Result::targetExists);
    EXPECT_DISK (before);

    // Without a twin, a change of letter case is an ordinary rename.
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("a.K307Preset"), at ("B.K307Preset")), Result::done);
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at ("a.K307Preset")), Result::done);
    // The contents show which file went where: "lower" left the name a for B first, which freed it
    // for "upper".
    EXPECT_DISK (before.without ("A.K307Preset").withFile ("a.K307Preset", "upper").withFile ("B.K307Preset", "lower"));
}

// Two hard links look like one file reached by two spellings of its name, so the identity of the
// file alone must not make this a change of letter case. POSIX rename does nothing and reports
// success when both names are links to the same file, so a plain rename would claim a move that
// never happened.
TEST_P (PresetFileOperationsTest, HardLinksToOneFileAreNoCaseOnlyRename)
{
    const auto a = write ("A.K307Preset", "bytes");
    ASSERT_EQ (::link (a.getFullPathName().toRawUTF8(), at ("Other.K307Preset").getFullPathName().toRawUTF8()), 0);
    const auto before = snapshot();

    EXPECT_EQ (PresetFileOperations::moveNoReplace (a, at ("Other.K307Preset")), Result::targetExists);
    EXPECT_DISK (before);
}

TEST_P (PresetFileOperationsTest, CopyNeverReplacesAndLeavesNoTemporaryFile)
{
    write ("A.K307Preset", "preset A");
    write ("B.K307Preset", "preset B");
    folder ("Pads");
    const auto before = snapshot();

    EXPECT_EQ (PresetFileOperations::copyFileNoReplace (at ("A.K307Preset"), at ("B.K307Preset")), Result::targetExists);
    EXPECT_EQ (PresetFileOperations::copyFileNoReplace (at ("A.K307Preset"), at ("Pads")), Result::targetExists);
    EXPECT_DISK (before);

    EXPECT_EQ (PresetFileOperations::copyFileNoReplace (at ("A.K307Preset"), at ("Pads/A.K307Preset")), Result::done);
    EXPECT_DISK (before.withFile ("Pads/A.K307Preset", "preset A"));

    // The first two results depend on the source: no entry is missing, and a folder is refused.
    // The third has a good source but no parent folder for the target; that folder is not created
    // on the way, so the copy has failed.
    EXPECT_EQ (PresetFileOperations::copyFileNoReplace (at ("Gone.K307Preset"), at ("C.K307Preset")), Result::missing);
    EXPECT_EQ (PresetFileOperations::copyFileNoReplace (at ("Pads"), at ("C.K307Preset")), Result::refused);
    EXPECT_EQ (PresetFileOperations::copyFileNoReplace (at ("A.K307Preset"), at ("Missing/A.K307Preset")),
               Result::failed);
    EXPECT_DISK (before.withFile ("Pads/A.K307Preset", "preset A"));

    // A name as long as a file name can be (255 bytes) is copied too.
    const auto longest = juce::String::repeatedString ("n", 255 - 11) + ".K307Preset";
    // The ending has 11 characters, so 244 + 11 gives 255. A temporary name made by adding
    // something to the target's name would be too long here.
    EXPECT_EQ (PresetFileOperations::copyFileNoReplace (at ("A.K307Preset"), at ("Pads/" + longest)), Result::done);
    EXPECT_DISK (before.withFile ("Pads/A.K307Preset", "preset A").withFile ("Pads/" + longest, "preset A"));
}

TEST_P (PresetFileOperationsTest, FolderCopyTakesFoldersAndFilesButNoLinksAndTerminatesOnLoops)
{
    write ("Keys/Lead.K307Preset", "lead");
    write ("Keys/Soft/Pad.K307Preset", "pad");
    write ("outside.txt", "not below Keys");
    folder ("Keys/Empty");
    // The link loop leads from Soft back up to Keys, and self leads to Keys itself, so a copy that
    // followed links would descend without end; the third link would bring in a file from beyond
    // the source.
    link ("Keys/Soft/loop", "..");
    link ("Keys/self", ".");
    link ("Keys/outside.K307Preset", "../outside.txt");
    fifo ("Keys/pipe");
    folder ("Copies");
    const auto before = snapshot();

    // The result is done although the links and the pipe are left out. A move to another volume
    // differs here: it keeps links and refuses a folder that holds a pipe, because it removes the
    // source afterwards.
    EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("Keys"), at ("Copies/Keys")), Result::done);

    EXPECT_DISK (before.withFolder ("Copies/Keys")
                     .withFile ("Copies/Keys/Lead.K307Preset", "lead")
                     .withFolder ("Copies/Keys/Soft")
                     .withFile ("Copies/Keys/Soft/Pad.K307Preset", "pad")
                     .withFolder ("Copies/Keys/Empty"));

    // An existing target is left alone, also when it is an empty folder.
    const auto afterCopy = snapshot();
    EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("Keys"), at ("Copies/Keys")), Result::targetExists);
    // Keys/Empty lies beside Keys/Soft and not in it, so this meets an existing target and not the
    // refusal of a copy into itself.
    EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("Keys/Soft"), at ("Keys/Empty")), Result::targetExists);
    EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("Keys"), at ("outside.txt")), Result::targetExists);
    EXPECT_DISK (afterCopy);
}

TEST_P (PresetFileOperationsTest, FolderCopyIntoItselfOrItsOwnSubFolderIsRefused)
{
    write ("Keys/Lead.K307Preset", "lead");
    folder ("Keys/Soft/Deeper");
    link ("SoftLink", "Keys/Soft");
    link ("KeysLink", "Keys");
    const auto before = snapshot();

    // The last two targets reach into Keys through a link, so comparing the path texts would miss
    // them: SoftLink/Copy lies in Keys/Soft. The first target is the source itself and must give
    // refused, not targetExists, although it exists.
    const char* targets[] = { "Keys", "Keys/Copy", "Keys/Soft/Copy", "Keys/Soft/Deeper/Copy", "SoftLink/Copy",
                              "KeysLink/Soft/Copy" };
    for (const auto* target : targets)
    {
        SCOPED_TRACE (target);
        EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("Keys"), at (target)), Result::refused);
        // As a source, KeysLink stands for the folder it leads to, so the same targets lie inside
        // it.
        EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("KeysLink"), at (target)), Result::refused);
    }
    EXPECT_DISK (before);

    EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("Keys/Lead.K307Preset"), at ("Copy")), Result::refused);
    EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("Gone"), at ("Copy")), Result::missing);
    EXPECT_DISK (before);

    // A sibling whose name begins like the source is no sub-folder.
    EXPECT_EQ (PresetFileOperations::copyFolderNoReplace (at ("Keys/Soft"), at ("Keys/SoftCopy")), Result::done);
    EXPECT_DISK (before.withFolder ("Keys/SoftCopy").withFolder ("Keys/SoftCopy/Deeper"));
}

TEST_P (PresetFileOperationsTest, ImportTakesOnlySmallRegularFilesAndNeverReplaces)
{
    // This folder lies beside the library, so the sources do not appear in the snapshots taken of
    // root.
    const auto outside = documents.getFolder().getChildFile ("desktop");
    outside.createDirectory();
    const auto put = [&] (const juce::String& name, const std::string& bytes)
    {
        const auto file = outside.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };
    // A failure is noted with EXPECT because ASSERT needs a function that returns void, and this
    // lambda returns the file.
    const auto makeLink = [&] (const juce::String& name, const juce::String& target)
    {
        const auto file = outside.getChildFile (name);
        EXPECT_EQ (::symlink (target.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        return file;
    };

    // The limit is inclusive: a file of exactly this many bytes is imported, and one byte more is
    // refused.
    const auto limit = (size_t) PresetFileIO::maximumFileSize;
    const auto small = put ("Small.K307Preset", "small");
    const auto atLimit = put ("Limit.K307Preset", std::string (limit, 'l'));
    const auto tooLarge = put ("Large.K307Preset", std::string (limit + 1, 'L'));
    const auto pipe = outside.getChildFile ("Pipe.K307Preset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    const auto zero = makeLink ("Zero.K307Preset", "/dev/zero");
    const auto pipeLink = makeLink ("PipeLink.K307Preset", pipe.getFullPathName());
    // What counts is the kind of entry a link leads to: this one ends at a regular file and is
    // imported with that file's bytes, while the links to the device and to the pipe are refused.
    const auto fileLink = makeLink ("Linked.K307Preset", small.getFullPathName());
    const auto subFolder = outside.getChildFile ("Folder.K307Preset");
    subFolder.createDirectory();
    write ("Taken.K307Preset", "already here");
    const auto taken = put ("Taken.K307Preset", "from outside");

    const auto before = snapshot();
    // Opening the pipe or reading /dev/zero would block or never end; a refusal returns at once.
    for (const auto& refused : { tooLarge, pipe, zero, pipeLink, subFolder })
    {
        SCOPED_TRACE (refused.getFileName());
        // Each source is tried under a name that is free in the library, so the refusal can only
        // come from the source and not from a taken target.
        EXPECT_EQ (PresetFileOperations::importFile (refused, at (refused.getFileName())), Result::refused);
    }
    EXPECT_EQ (PresetFileOperations::importFile (taken, at ("Taken.K307Preset")), Result::targetExists);
    EXPECT_EQ (PresetFileOperations::importFile (outside.getChildFile ("Gone.K307Preset"), at ("Gone.K307Preset")),
               Result::missing);
    EXPECT_DISK (before);

    EXPECT_EQ (PresetFileOperations::importFile (small, at ("Small.K307Preset")), Result::done);
    EXPECT_EQ (PresetFileOperations::importFile (atLimit, at ("Limit.K307Preset")), Result::done);
    EXPECT_EQ (PresetFileOperations::importFile (fileLink, at ("Linked.K307Preset")), Result::done);
    EXPECT_DISK (before.withFile ("Small.K307Preset", "small")
                     .withFile ("Limit.K307Preset", std::string (limit, 'l'))
                     .withFile ("Linked.K307Preset", "small"));
}

TEST_P (PresetFileOperationsTest, AFailedStepOfAMoveIsReportedAndLeavesTheEntryUnderOneName)
{
    // With the no-replace flag a move within the volume is one call, so the failing unlink, link
    // and rename below are never reached and the move is done. Only the fallback has steps that
    // can fail halfway, and there the entry must end up under its old name alone.
    const bool oneCall = GetParam() == Renames::noReplaceFlag;
    write ("A.K307Preset", "preset A");
    write ("Keys/Lead.K307Preset", "lead");
    folder ("Pads");
    const auto start = snapshot();
    const auto fileMoved = start.withMoved ("A.K307Preset", "Pads/A.K307Preset");
    const auto folderMoved = start.withMoved ("Keys", "Pads/Keys");

    // Makes an unlink that fails with EIO for one path and passes other names on to the system, so
    // that removing the new name still works. Paths are compared as text, so it takes effect only
    // for exactly this full path. The inner lambda owns its copy of the text and can outlive this
    // call.
    const auto failing = [] (const juce::File& path)
    {
        return [failing = path.getFullPathName().toStdString()] (const char* name)
        {
            if (failing == name)
            {
                errno = EIO;
                return -1;
            }
            return ::unlink (name);
        };
    };

    {
        // The old name cannot go: the new one goes again, and the failure is reported.
        auto calls = callsFor (GetParam());
        calls.unlink = failing (at ("A.K307Preset"));
        // The failing set lasts to the end of this block, so the move back that follows runs with
        // the fixture's own calls.
        ScopedSystemCalls failingUnlink (calls);
        EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at ("Pads/A.K307Preset")),
                   oneCall ? Result::done : Result::failed);
        EXPECT_DISK (oneCall ? fileMoved : start);
    }
    if (oneCall)
    {
        // The move went through in this variant, so the file is put back: the next block again
        // expects to begin with the state in start.
        ASSERT_EQ (PresetFileOperations::moveNoReplace (at ("Pads/A.K307Preset"), at ("A.K307Preset")), Result::done);
    }

    {
        // The second name cannot be made.
        auto calls = callsFor (GetParam());
        calls.link = [] (const char*, const char*)
        {
            errno = EIO;
            return -1;
        };
        // The reserved folder cannot be renamed onto.
        calls.rename = [] (const char*, const char*)
        {
            errno = EIO;
            return -1;
        };
        ScopedSystemCalls failingCalls (calls);
        // In the fallback a file gets its second name first. That step already fails here, so
        // there is nothing to take back and the disk must equal start.
        EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at ("Pads/A.K307Preset")),
                   oneCall ? Result::done : Result::failed);
        EXPECT_DISK (oneCall ? fileMoved : start);
        if (oneCall)
        {
            // The failing calls are still in place, but this branch runs only with the flag, where
            // the move back needs neither link nor rename.
            ASSERT_EQ (PresetFileOperations::moveNoReplace (at ("Pads/A.K307Preset"), at ("A.K307Preset")), Result::done);
        }

        // A folder takes the other path through the fallback: an empty folder reserves the
        // target's name, the rename onto it fails, and the reservation has to go again.
        EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Keys"), at ("Pads/Keys")),
                   oneCall ? Result::done : Result::failed);
        // (No reserved folder is left.)
        EXPECT_DISK (oneCall ? folderMoved : start);
    }
}

//==============================================================================
// Moves to another volume: the library on the disk, the target on /dev/shm (a tmpfs), and back.

namespace
{
class PresetFileOperationsAcrossVolumesTest : public PresetFileOperationsTest
{
protected:
    // The process id keeps runs that happen at the same time apart. This only picks a free name;
    // SetUp creates the folder once it is known that a second file system exists.
    juce::File other = juce::File ("/dev/shm").getNonexistentChildFile ("k307-tests-" + juce::String (getpid()), "", false);

    void SetUp() override
    {
        // The base class goes first because stat needs the library folder to exist. Two paths are
        // on different file systems when their st_dev differ; if they are equal, the moves would
        // be ordinary renames and the tests would show nothing about copying, so they are skipped.
        PresetFileOperationsTest::SetUp();
        struct stat shm, library;
        if (::stat ("/dev/shm", &shm) != 0 || ::stat (root.getFullPathName().toRawUTF8(), &library) != 0
            || shm.st_dev == library.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
        ASSERT_TRUE (other.createDirectory());
    }

    // This folder is outside the temporary documents folder, so it has to be removed here. gtest
    // calls TearDown after a skipped SetUp as well.
    void TearDown() override { other.deleteRecursively(); }

    DiskSnapshot otherSnapshot() const { return DiskSnapshot::take (other); }
};

/** The entries of a snapshot below a relative folder, as a snapshot of that folder. */
DiskSnapshot below (const DiskSnapshot& snapshot, const juce::String& folder, const std::vector<juce::String>& paths)
{
    DiskSnapshot result;
    // Only the listed paths are looked up. One that the snapshot does not hold matches neither
    // branch and is left out, so a missing entry shows when two results are compared.
    for (const auto& path : paths)
    {
        const auto entry = snapshot.at (folder + "/" + path);
        // Entries are texts: "folder" for a folder, and "file:" followed by the content for a
        // file. Cutting the first five characters turns "file:pad" into "pad".
        if (entry == "folder")
            result = result.withFolder (path);
        else if (entry.rfind ("file:", 0) == 0)
            result = result.withFile (path, entry.substr (5));
    }
    return result;
}
} // namespace

// A move between volumes has to be checked on both sides, since a lost source and a left-over copy
// show in different snapshots.
#define EXPECT_OTHER(expected)                                                                                    \
    do                                                                                                            \
    {                                                                                                             \
        const auto actualOther = otherSnapshot();                                                                 \
        EXPECT_TRUE (actualOther == (expected)) << DiskSnapshot::describeChanges ((expected), actualOther);       \
    } while (false)

TEST_P (PresetFileOperationsAcrossVolumesTest, NothingIsReplacedAndNothingLost)
{
    write ("A.K307Preset", "preset A");
    write ("Keys/Lead.K307Preset", "lead");
    // The leading "~" must survive the copy as an ordinary character and not be read as a home
    // folder.
    write ("Keys/Soft/~Pad.K307Preset", "pad");
    folder ("Keys/Empty");
    link ("Keys/alias.K307Preset", "Lead.K307Preset");
    write (other, "B.K307Preset", "preset B");
    at (other, "Pads").createDirectory();
    at (other, "Empty").createDirectory();
    const auto start = snapshot();
    const auto otherStart = otherSnapshot();

    // Whatever has the target's name stays, and so does the source.
    for (const auto* target : { "B.K307Preset", "Pads", "Empty" })
    {
        SCOPED_TRACE (target);
        EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at (other, target)), Result::targetExists);
        EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Keys"), at (other, target)), Result::targetExists);
    }
    // A move that may not copy says so.
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at (other, "A.K307Preset"),
                                                   PresetFileOperations::AcrossVolumes::refuse),
               Result::otherVolume);
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Keys"), at (other, "Keys"),
                                                   PresetFileOperations::AcrossVolumes::refuse),
               Result::otherVolume);
    // None of the eight attempts above may have changed either side.
    EXPECT_DISK (start);
    EXPECT_OTHER (otherStart);

    // A file and a folder with everything in it (the link as a link), and no hidden copy left behind.
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at (other, "Pads/A.K307Preset")), Result::done);
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Keys"), at (other, "Pads/Keys")), Result::done);
    // The library held nothing but A and Keys, so after both moves its snapshot equals an empty
    // one.
    EXPECT_DISK (DiskSnapshot());
    const auto moved = otherSnapshot();
    // The seven new entries are preset A, the folder Keys, and in it Lead, Soft, the ~Pad below
    // Soft, Empty and the alias. The count catches an extra entry that the lookups by name below
    // would not notice.
    EXPECT_EQ (moved.size(), otherStart.size() + 7) << DiskSnapshot::describeChanges (otherStart, moved);
    EXPECT_EQ (moved.at ("Pads/A.K307Preset"), "file:preset A");
    // The expected entry is taken from the library's first snapshot, so each one must arrive as
    // the kind it was, with the same content.
    for (const auto* path : { "Keys", "Keys/Lead.K307Preset", "Keys/Soft", "Keys/Soft/~Pad.K307Preset", "Keys/Empty",
                              "Keys/alias.K307Preset" })
        EXPECT_EQ (moved.at (juce::String ("Pads/") + path), start.at (path)) << path;

    // And back.
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at (other, "Pads/Keys"), at ("Keys")), Result::done);
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at (other, "Pads/A.K307Preset"), at ("A.K307Preset")), Result::done);
    // After the round trip both sides must equal their first snapshots, so the copies on the
    // second volume have to be gone as well.
    EXPECT_DISK (start);
    EXPECT_OTHER (otherStart);
}

TEST_P (PresetFileOperationsAcrossVolumesTest, WhatCannotBeMovedStaysWhereItIs)
{
    write ("A.K307Preset", "preset A");
    write ("Keys/Lead.K307Preset", "lead");
    write ("Keys/Pad.K307Preset", "pad");
    write ("Odd/Lead.K307Preset", "lead");
    fifo ("Odd/pipe");
    const auto start = snapshot();
    const auto otherStart = otherSnapshot();

    // A pipe cannot be copied: the folder is refused before anything is copied.
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Odd"), at (other, "Odd")), Result::refused);
    EXPECT_DISK (start);
    EXPECT_OTHER (otherStart);

    auto calls = callsFor (GetParam());
    // Exactly two paths in the library cannot be removed: A for the move of a single file, and Pad
    // for the move of a folder. Other names still go to the system call, including the copies on
    // the second volume, which the clean-up after a failed file move has to remove.
    calls.unlink = [pad = at ("Keys/Pad.K307Preset").getFullPathName().toStdString(),
                    a = at ("A.K307Preset").getFullPathName().toStdString()] (const char* name)
    {
        if (pad == name || a == name)
        {
            errno = EIO;
            return -1;
        }
        return ::unlink (name);
    };
    ScopedSystemCalls failingUnlink (calls);

    // The original file cannot go: its copy goes again, and the file keeps its one name.
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("A.K307Preset"), at (other, "A.K307Preset")), Result::failed);
    EXPECT_DISK (start);
    EXPECT_OTHER (otherStart);

    // A folder whose content can only partly go: the complete copy is at the target, the rest stays.
    EXPECT_EQ (PresetFileOperations::moveNoReplace (at ("Keys"), at (other, "Keys")), Result::failed);
    const std::vector<juce::String> keys { "Lead.K307Preset", "Pad.K307Preset" };
    // Cutting both snapshots down to the two presets below Keys lets the contents be compared
    // although the folders lie on different volumes.
    EXPECT_TRUE (below (otherSnapshot(), "Keys", keys) == below (start, "Keys", keys))
        << DiskSnapshot::describeChanges (below (start, "Keys", keys), below (otherSnapshot(), "Keys", keys));
    EXPECT_EQ (snapshot().at ("Keys/Pad.K307Preset"), "file:pad");
    // A snapshot answers with an empty text for a path it does not hold. Lead is gone from the
    // library while Pad is still there, so after this failure the copy on the other volume is the
    // only complete one and must not be cleaned up.
    EXPECT_EQ (snapshot().at ("Keys/Lead.K307Preset"), "");
}

// A derived fixture does not take over the instantiation of its base, so each suite needs its own.
// The prefix may be the same because the suite names differ.
INSTANTIATE_TEST_SUITE_P (Renames, PresetFileOperationsAcrossVolumesTest,
                          ::testing::Values (Renames::noReplaceFlag, Renames::linkAndReservation), nameOfRenames);

INSTANTIATE_TEST_SUITE_P (Renames, PresetFileOperationsTest,
                          ::testing::Values (Renames::noReplaceFlag, Renames::linkAndReservation), nameOfRenames);
