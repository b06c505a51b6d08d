// The preset manager's settings file: the files JUCE's PropertiesFile writes read here and back, damaged files
// are read promptly as no settings and kept aside, never overwritten.

#include <gtest/gtest.h>

#include "presets/PresetFileOperations.h"
#include "presets/PresetSettingsFile.h"
#include "support/Deadline.h"
#include "support/DiskSnapshot.h"
#include "support/MessageLoop.h"
#include "support/TemporaryDocumentsFolder.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <thread>

#ifndef K307_SETTINGS_CORPUS_DIR
 #error "K307_SETTINGS_CORPUS_DIR names the seeds of the settings fuzzer"
#endif

namespace
{
// The tests pass the file's location themselves and use these options for the format and the save
// delay. The 200 ms delay has to be long enough for a test to see that a change is not on disk
// yet, and far below the 5000 ms the tests wait for it.
juce::PropertiesFile::Options optionsForTest()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "K307 Quiltane Tape_Presets";
    options.filenameSuffix = "settings";
    options.folderName = "Brevandt";
    options.millisecondsBeforeSaving = 200;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// Yields an empty string both for an empty file and for one that cannot be read, so a comparison
// with "" does not prove that the file exists. The length is passed along, which keeps zero bytes
// inside the data.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.isEmpty() ? std::string() : std::string (static_cast<const char*> (data.getData()), data.getSize());
}

// A name that the corpus folder does not hold gives an empty string and no failure here, so the
// names used below have to match the seed files.
std::string seed (const char* name)
{
    return bytesOf (juce::File (K307_SETTINGS_CORPUS_DIR).getChildFile (name));
}

class PresetSettingsFileTest : public ::testing::Test
{
protected:
    TemporaryDocumentsFolder documents;
    // Built from the member above it, as the location is from this one: the order of declaration
    // is the order of construction.
    juce::File folder = documents.getFolder().getChildFile ("config/Brevandt");
    juce::File location = folder.getChildFile ("K307 Quiltane Tape_Presets.settings");

    void SetUp() override { folder.createDirectory(); }

    /** Written in place (File::replaceWithData would delete the file for no bytes). */
    void put (const std::string& bytes) const
    {
        // A FileOutputStream on an existing file appends to it, so the old file has to go first.
        location.deleteFile();
        juce::FileOutputStream out (location);
        ASSERT_TRUE (out.openedOk());
        out.write (bytes.data(), bytes.size());
    }

    /** The settings file made and read on another thread, within a few seconds or the test process ends. */
    std::unique_ptr<PresetSettingsFile> readWithin (const std::string& what) const
    {
        // Filled by the reader thread and returned only after join(), so the caller never sees it
        // half made.
        std::unique_ptr<PresetSettingsFile> settings;
        Deadline::runWithin (std::chrono::seconds (10), "reading the settings file " + what, [&]
                             {
                                 // join() keeps the lambda from returning before the read has
                                 // ended, which is how a read that hangs reaches the deadline.
                                 std::thread reader ([&] { settings = std::make_unique<PresetSettingsFile> (location, optionsForTest()); });
                                 reader.join();
                             });
        return settings;
    }
};

// One plain path and one with "~", "&", "<" and ">", the last three of which XML has to escape.
const juce::String lead = "/home/user/Documents/Brevandt/K307 Quiltane Tape/Presets/Lead.K307Preset";
const juce::String keys = "/home/user/Documents/Brevandt/K307 Quiltane Tape/Presets/~Keys/Soft & warm <1>.K307Preset";
} // namespace

TEST_F (PresetSettingsFileTest, ReadsAndWritesWhatJucesPropertiesFileWritesAndReads)
{
    // The list is one value with a line break between paths. An XML reader turns a raw line break
    // in an attribute into a space, so it must be written escaped to survive.
    const auto favourites = lead + "\n" + keys;
    {
        juce::PropertiesFile juceFile (location, optionsForTest());
        juceFile.setValue ("favoritePresets", favourites);
        juceFile.setValue ("layout", "<LAYOUT width=\"784\"><OPEN id=\"a\"/></LAYOUT>");
        ASSERT_TRUE (juceFile.save());
    }
    // Taken before the second block changes the file: the reference for the byte-for-byte
    // comparison with toText().
    const auto written = bytesOf (location);

    {
        PresetSettingsFile settings (location, optionsForTest());
        EXPECT_TRUE (settings.isValidFile());
        EXPECT_EQ (settings.getValue ("favoritePresets"), favourites);
        EXPECT_EQ (settings.getValue ("layout"), "<LAYOUT width=\"784\"><OPEN id=\"a\"/></LAYOUT>");
        EXPECT_EQ (PresetSettingsFile::toText (settings.getAllProperties()).toStdString(), written)
            << "written as JUCE writes it";

        settings.setValue ("favoritePresets", lead);
        EXPECT_TRUE (settings.needsToBeSaved());
        ASSERT_TRUE (settings.saveIfNeeded());
        EXPECT_FALSE (settings.needsToBeSaved());
    }

    // JUCE's own class is the judge here. The layout was not touched above, so its presence shows
    // that a save writes the whole set and not just the changed value.
    juce::PropertiesFile again (location, optionsForTest());
    EXPECT_TRUE (again.isValidFile());
    EXPECT_EQ (again.getValue ("favoritePresets"), lead);
    EXPECT_EQ (again.getValue ("layout"), "<LAYOUT width=\"784\"><OPEN id=\"a\"/></LAYOUT>");

    // The seed the fuzzer starts from is such a file too.
    juce::StringPairArray seeded;
    const auto favouritesSeed = seed ("favourites");
    ASSERT_TRUE (PresetSettingsFile::parse (favouritesSeed.data(), favouritesSeed.size(), seeded));
    // Only the first line of the seed's list is compared; the seed may list further favourites.
    EXPECT_EQ (seeded["favoritePresets"].upToFirstOccurrenceOf ("\n", false, false), lead);
}

TEST_F (PresetSettingsFileTest, AChangeIsWrittenShortlyAfterAndWhenTheFileGoes)
{
    {
        PresetSettingsFile settings (location, optionsForTest());
        EXPECT_TRUE (settings.isValidFile()) << "no file is no damaged file";
        settings.setValue ("favoritePresets", lead);
        // setValue() must not write at once; the file appears only after the delay.
        EXPECT_FALSE (location.exists());
        // Waiting runs the message loop, so a delayed save that depends on it gets its turn.
        EXPECT_TRUE (message_loop::runUntil ([&] { return ! settings.needsToBeSaved(); }, 5000));
        EXPECT_EQ (juce::PropertiesFile (location, optionsForTest()).getValue ("favoritePresets"), lead);
        // No message loop runs between this change and the end of the block, so the value can
        // reach the disk only through the destructor.
        settings.setValue ("favoritePresets", keys);
    }
    EXPECT_EQ (juce::PropertiesFile (location, optionsForTest()).getValue ("favoritePresets"), keys);
}

TEST_F (PresetSettingsFileTest, DamagedFilesReadPromptlyOnAWorkerThreadAsNoSettingsAndAreKeptAside)
{
    // The bytes are a std::string because the binary form holds zeros: "PROP", 0x01 and three zero
    // bytes make the 8 given as its length. A plain C string would end after five.
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // JUCE's own parser never returns from the first three (found by the state fuzzer, their root renamed).
    const Case cases[] = {
        { "regression-hang-1", seed ("regression-hang-1") },
        { "regression-hang-2", seed ("regression-hang-2") },
        { "regression-hang-3", seed ("regression-hang-3") },
        { "empty", "" },
        { "cut short", seed ("favourites").substr (0, 120) },
        { "another root", "<?xml version=\"1.0\"?><K307><VALUE name=\"favoritePresets\" val=\"x\"/></K307>" },
        { "not UTF-8", "<PROPERTIES><VALUE name=\"favoritePresets\" val=\"\xff\xfe\"/></PROPERTIES>" },
        { "a document type", "<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaa\">]><PROPERTIES><VALUE name=\"x\" val=\"&a;\"/></PROPERTIES>" },
        { "JUCE's binary form", std::string ("PROP\x01\0\0\0", 8) },
        { "larger than a settings file can be", std::string (PresetSettingsFile::maximumFileSize + 1, ' ') },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts with an empty folder; otherwise the file kept aside by the case before
        // would push the next one to the name ending in ".2".
        folder.deleteRecursively();
        folder.createDirectory();
        put (c.bytes);

        const auto settings = readWithin (c.what);
        ASSERT_NE (settings, nullptr);
        EXPECT_FALSE (settings->isValidFile());
        EXPECT_EQ (settings->getAllProperties().size(), 0);
        EXPECT_EQ (settings->getKeptAsideFile(), folder.getChildFile ("K307 Quiltane Tape_Presets.settings.unreadable"));
        EXPECT_EQ (bytesOf (settings->getKeptAsideFile()), c.bytes) << "kept as it was";
        // The damaged file was moved and not copied, which leaves its name free for the save
        // below.
        EXPECT_FALSE (location.exists());

        // New favourites go to a new file; the one kept aside stays as it is.
        settings->setValue ("favoritePresets", lead);
        // isValidFile() speaks of what was read. Once the damaged file is out of the way, saving
        // works even though it returned false.
        EXPECT_TRUE (settings->save());
        EXPECT_EQ (juce::PropertiesFile (location, optionsForTest()).getValue ("favoritePresets"), lead);
        EXPECT_EQ (bytesOf (settings->getKeptAsideFile()), c.bytes);
    }

    // A second damaged file does not take the place of the first.
    put ("<PROPERTIES>");
    // The folder was not emptied after the loop, so the last case's file still holds the plain
    // ".unreadable" name and this one gets ".2".
    const auto second = readWithin ("a second damaged file");
    EXPECT_EQ (second->getKeptAsideFile(), folder.getChildFile ("K307 Quiltane Tape_Presets.settings.unreadable.2"));
    EXPECT_EQ (bytesOf (second->getKeptAsideFile()), "<PROPERTIES>");
    EXPECT_EQ (bytesOf (folder.getChildFile ("K307 Quiltane Tape_Presets.settings.unreadable")),
               cases[std::size (cases) - 1].bytes);

    // Nor a pipe or a folder in the file's place (a pipe would block a reader).
    for (const bool pipe : { true, false })
    {
        folder.deleteRecursively();
        folder.createDirectory();
        if (pipe)
            ASSERT_EQ (::mkfifo (location.getFullPathName().toRawUTF8(), 0644), 0);
        else
            ASSERT_TRUE (location.createDirectory());
        // Opening a pipe for reading waits for a writer, and there is none here, so a plain open
        // would run into the deadline.
        const auto settings = readWithin (pipe ? "a pipe" : "a folder");
        EXPECT_FALSE (settings->isValidFile());
        EXPECT_FALSE (location.exists());
        EXPECT_TRUE (settings->getKeptAsideFile().exists());
    }
}

TEST_F (PresetSettingsFileTest, ADamagedFileThatCannotBeKeptAsideIsNeverWritten)
{
    const std::string damaged = seed ("regression-hang-2");
    put (damaged);

    PresetFileOperations::SystemCalls calls;
    // Makes the step that keeps the file aside fail with an I/O error. It is installed before the
    // read because the constructor does the renaming.
    calls.renameNoReplace = [] (const char*, const char*)
    {
        errno = EIO;
        return -1;
    };
    const auto previous = PresetFileOperations::setSystemCalls (calls);
    auto settings = readWithin ("a damaged file that cannot be renamed");
    // Restored before save() is called, so the refusal below comes from the settings object's own
    // state and not from the failing rename.
    PresetFileOperations::setSystemCalls (previous);

    EXPECT_FALSE (settings->isValidFile());
    // An empty File stands for "nothing was kept aside".
    EXPECT_EQ (settings->getKeptAsideFile(), juce::File());
    settings->setValue ("favoritePresets", lead);
    EXPECT_EQ (settings->getValue ("favoritePresets"), lead) << "the favourites live in memory";
    EXPECT_FALSE (settings->save());
    // The destructor writes pending changes in the normal case, as the test of delayed saving
    // shows. Here it must leave the damaged bytes alone although a change is pending.
    settings.reset();
    EXPECT_EQ (bytesOf (location), damaged);
}
