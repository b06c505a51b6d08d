/*
 * Checks how option values are stored as child elements inside preset files, using real files in a
 * temporary documents folder. The fixture writes hand-made state blobs, the store's functions
 * change or read them, and the results are parsed back and compared as text, as raw bytes or by
 * inode. The first tests call the store directly with a PresetFolder. The later ones go through a
 * plugin instance, where requests from other threads wait in a hand-off until a flush, a step or
 * the closing of the instance writes them. Reading a file right after such a request therefore
 * still shows the old content.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "common/ProcessWideValues.h"
#include "platform/HostLayer.h"
#include "presets/PresetFolder.h"
#include "presets/PresetOptionStore.h"
#include "processor/PluginProcessor.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"

#include <sys/stat.h>
#include <thread>

using namespace StateBlobFixtures;

namespace
{
// childrenOf prints this element as "EXTRA:bv_k307_presetname=A". It also gives a preset the EXTRA
// element without which the all-presets writer leaves the file alone.
const std::string extraA = "<EXTRA id=\"bv_k307_presetname\" value=\"A\"/>";

class PresetOptionStoreTest : public ::testing::Test
{
protected:
    // Must stay declared before root, because members are initialised in declaration order and
    // root's initialiser calls it.
    TemporaryDocumentsFolder documents;
    juce::File root = documents.getPresetRoot();

    void SetUp() override { root.createDirectory(); }

    // Writes the bytes as they are, without building a blob around them, so a test can also create
    // files that are no preset state.
    juce::File put (const char* name, const juce::MemoryBlock& data)
    {
        auto file = root.getChildFile (name);
        writeBytes (file, data);
        return file;
    }

    // Wraps the children in a root element and a valid blob. Another rootTag, such as "Other",
    // gives a blob that is well formed but belongs to a foreign state.
    juce::File putPreset (const char* name, const std::string& children, const std::string& rootTag = "K307")
    {
        return put (name, makeBlob (presetText (children, rootTag)));
    }

    // Returns null when the file is too short for a blob or its text is no XML, so callers have to
    // test the result. On the way it checks that the stored length fits the file: a blob of 100
    // bytes must state 91.
    static std::unique_ptr<juce::XmlElement> stateOf (const juce::File& file)
    {
        const auto blob = readBytes (file);
        // Has to come before the subtraction below: the size is unsigned, so 4 - 9 would wrap
        // round to a huge number.
        if (blob.getSize() < 9)
            return {};
        // An EXPECT and not an ASSERT, since ASSERT macros cannot be used in a function that
        // returns a value; a wrong length is reported and the text is still parsed.
        EXPECT_EQ (lengthFieldOf (blob), blob.getSize() - 9);
        return juce::parseXML (juce::String (textOf (blob)));
    }

    /** "tag:id=value" for every child, in order. */
    static std::string childrenOf (const juce::File& file)
    {
        auto xml = stateOf (file);
        if (xml == nullptr)
            return "<none>";
        std::string out;
        for (auto* child : xml->getChildIterator())
        {
            // The attribute names are not printed, just the values in their stored order: id="p"
            // value="1" on a PARAM gives "PARAM:p=1", and the same attributes swapped would give
            // "PARAM:1=p".
            out += (out.empty() ? "" : " ") + child->getTagName().toStdString() + ":";
            for (int i = 0; i < child->getNumAttributes(); ++i)
                out += (i == 0 ? "" : "=") + child->getAttributeValue (i).toStdString();
        }
        return out;
    }
};
} // namespace

// A single write runs over a folder of preset variants. Each variant stands for one rule about
// which files are touched, which elements match and when a new element is appended.
TEST_F (PresetOptionStoreTest, AllPresetsWriterTable)
{
    const auto withExtra = putPreset ("WithExtra.K307Preset", "<PARAM id=\"p\" value=\"1\"/>" + extraA);
    // The file list shows the extension in any letter case: the option reaches such a file as well.
    const auto lowerExtension = putPreset ("Lower.k307preset", extraA);
    // Has no element with the requested tag. It belongs to the untouched files: this writer adds
    // an option just to presets that already carry such an element.
    const auto withoutExtra = putPreset ("NoExtra.K307Preset", "<PARAM id=\"p\" value=\"1\"/>");
    // The lower-case tag counts as a match, so this preset does get the option.
    const auto lowerTag = putPreset ("LowerTag.K307Preset", "<extra id=\"bv_k307_presetname\" value=\"L\"/>");
    // The key is present twice, under tags that differ in letter case. Both values, 7 and 8, have
    // to change, and no third element may appear.
    const auto twice = putPreset ("Twice.K307Preset", extraA + "<EXTRA id=\"bv_k307_hissdim_sldr\" value=\"7\"/>"
                                                          "<extra id=\"bv_k307_hissdim_sldr\" value=\"8\"/>");
    const auto caseKey = putPreset ("CaseKey.K307Preset", "<EXTRA id=\"BV_K307_HISSDIM_SLDR\" value=\"3\"/>");
    const auto keyOnParam = putPreset ("KeyOnParam.K307Preset", "<PARAM id=\"bv_k307_hissdim_sldr\" value=\"0\"/>" + extraA);
    // Text between elements (which JUCE's writer could not write back before a long element) is left out.
    const std::string longName (100, 'n');
    const auto withText = putPreset ("WithText.K307Preset",
                                     "\n  text <EXTRA id=\"bv_k307_presetname\" value=\"" + longName + "\"/>");
    const auto foreign = putPreset ("Foreign.K307Preset", extraA, "Other");
    // The 17 bytes are the characters alone, without the terminating null.
    const auto garbage = put ("Garbage.K307Preset", juce::MemoryBlock ("not a blob at all", 17));
    const auto empty = put ("Empty.K307Preset", {});
    const auto hidden = putPreset (".Hidden.K307Preset", extraA);
    const auto otherExtension = putPreset ("Other.txt", extraA);

    // The contents are taken before the write and compared byte for byte afterwards. Equal bytes
    // do not tell whether a file was written again; the inode comparison in the next test covers
    // that.
    std::map<juce::String, juce::MemoryBlock> untouched;
    for (const auto& f : { withoutExtra, foreign, garbage, empty, hidden, otherExtension })
        untouched[f.getFileName()] = readBytes (f);

    PresetFolder folder;
    // Passed as a double, so the stored text is "2.0". The integer 2 in the last step of this test
    // is stored as "2".
    PresetOptionStore::setAllPresetsExtraValue (folder, 2.0, Identifiers::hissDim, "EXTRA", 0);

    EXPECT_EQ (childrenOf (withExtra), "PARAM:p=1 EXTRA:bv_k307_presetname=A EXTRA:bv_k307_hissdim_sldr=2.0");
    EXPECT_EQ (childrenOf (lowerExtension), "EXTRA:bv_k307_presetname=A EXTRA:bv_k307_hissdim_sldr=2.0");
    // Matching ignores the case of the tag, but the appended element takes the tag exactly as
    // passed: "extra" stays and "EXTRA" is added behind it.
    EXPECT_EQ (childrenOf (lowerTag), "extra:bv_k307_presetname=L EXTRA:bv_k307_hissdim_sldr=2.0");
    // Both elements keep their own spelling of the tag; their values alone are replaced.
    EXPECT_EQ (childrenOf (twice),
               "EXTRA:bv_k307_presetname=A EXTRA:bv_k307_hissdim_sldr=2.0 extra:bv_k307_hissdim_sldr=2.0");
    // Keys compare exactly: a key in another case is another key.
    EXPECT_EQ (childrenOf (caseKey), "EXTRA:BV_K307_HISSDIM_SLDR=3 EXTRA:bv_k307_hissdim_sldr=2.0");
    // An element of another tag that already carries the key: nothing is appended, nothing set.
    EXPECT_EQ (childrenOf (keyOnParam), "PARAM:bv_k307_hissdim_sldr=0 EXTRA:bv_k307_presetname=A");
    EXPECT_EQ (childrenOf (withText), "EXTRA:bv_k307_presetname=" + longName + " EXTRA:bv_k307_hissdim_sldr=2.0");

    for (const auto& [name, bytes] : untouched)
        EXPECT_EQ (bytesOf (readBytes (root.getChildFile (name))), bytesOf (bytes)) << name;

    // An integer is stored as its digits.
    PresetOptionStore::setAllPresetsExtraValue (folder, 2, Identifiers::hissDim, "extra", 0);
    // The request named the tag "extra", yet the existing "EXTRA" element is reused and keeps its
    // spelling. The 2.0 becomes 2 and the number of elements stays the same.
    EXPECT_EQ (childrenOf (withExtra), "PARAM:p=1 EXTRA:bv_k307_presetname=A EXTRA:bv_k307_hissdim_sldr=2");
}

TEST_F (PresetOptionStoreTest, UnchangedFilesAreNotRewritten)
{
    const auto file = putPreset ("A.K307Preset", extraA);
    PresetFolder folder;
    PresetOptionStore::setAllPresetsExtraValue (folder, 1, Identifiers::colourBlind, "EXTRA", 0);
    // Taken after the first write has appended the option, so these bytes already hold the value 1
    // and the second call finds nothing to change.
    const auto bytes = readBytes (file);

    // Writing the same value again: a rewrite would replace the file by a new one (another inode).
    const auto inodeBefore = [&] { struct stat s; ::stat (file.getFullPathName().toRawUTF8(), &s); return s.st_ino; }();
    PresetOptionStore::setAllPresetsExtraValue (folder, 1, Identifiers::colourBlind, "EXTRA", 0);
    const auto inodeAfter = [&] { struct stat s; ::stat (file.getFullPathName().toRawUTF8(), &s); return s.st_ino; }();
    EXPECT_EQ (inodeBefore, inodeAfter);
    EXPECT_EQ (readBytes (file), bytes);
}

// The single-preset writer, step by step on one folder. The file states build on each other, so
// the order of the steps matters.
TEST_F (PresetOptionStoreTest, DefaultWriterTable)
{
    PresetFolder folder;

    // Without a Default preset nothing changes.
    const auto other = putPreset ("Other.K307Preset", extraA);
    // Serves as the control for the whole test: a write meant for the Default preset must not
    // reach a neighbouring preset, even one that has an EXTRA element.
    const auto otherBytes = readBytes (other);
    PresetOptionStore::setDefaultPresetExtraValue (folder, 900, Identifiers::windowWidth, "EXTRA");
    EXPECT_EQ (readBytes (other), otherBytes);

    // Appended when missing, with "id" then "value".
    const auto defaultFile = putPreset ("Default.K307Preset", "<PARAM id=\"p\" value=\"1\"/>");
    PresetOptionStore::setDefaultPresetExtraValue (folder, 900, Identifiers::windowWidth, "EXTRA");
    // The preset held just a PARAM and still gets the option. The all-presets writer would have
    // left such a file alone, as the NoExtra file in the table above shows.
    EXPECT_EQ (childrenOf (defaultFile), "PARAM:p=1 EXTRA:bv_k307_wwidth=900");
    // childrenOf prints no attribute names, so the names and their order are checked in the raw
    // text.
    EXPECT_NE (textOf (readBytes (defaultFile)).find ("<EXTRA id=\"bv_k307_wwidth\" value=\"900\"/>"), std::string::npos);

    // Every matching element is set; none appended.
    putPreset ("Default.K307Preset", "<EXTRA id=\"bv_k307_wwidth\" value=\"1\"/><extra id=\"bv_k307_wwidth\" value=\"2\"/>");
    // The preset was written anew under the same name, so defaultFile still refers to it. The
    // values 1 and 2 both become 640.
    PresetOptionStore::setDefaultPresetExtraValue (folder, 640, Identifiers::windowWidth, "EXTRA");
    EXPECT_EQ (childrenOf (defaultFile), "EXTRA:bv_k307_wwidth=640 extra:bv_k307_wwidth=640");
    EXPECT_EQ (readBytes (other), otherBytes);

    // A case variant beside the exact name keeps its own content.
    const auto variant = putPreset ("DEFAULT.K307Preset", "<PARAM id=\"q\" value=\"9\"/>");
    // Needs a file system that tells letter case apart; elsewhere "DEFAULT" and "Default" would be
    // the same file and the step before would have overwritten the preset.
    const auto variantBytes = readBytes (variant);
    PresetOptionStore::setDefaultPresetExtraValue (folder, 512, Identifiers::windowWidth, "EXTRA");
    EXPECT_EQ (childrenOf (defaultFile), "EXTRA:bv_k307_wwidth=512 extra:bv_k307_wwidth=512");
    EXPECT_EQ (readBytes (variant), variantBytes);

    // A Default preset with a foreign root stays untouched.
    defaultFile.deleteFile();
    // Both spellings have to go, so that the file with the foreign root is the one left whose name
    // spells "default".
    variant.deleteFile();
    const auto foreign = putPreset ("default.K307Preset", extraA, "Other");
    const auto foreignBytes = readBytes (foreign);
    PresetOptionStore::setDefaultPresetExtraValue (folder, 1, Identifiers::windowWidth, "EXTRA");
    EXPECT_EQ (readBytes (foreign), foreignBytes);
}

// The reader reports a missing option as the integer -1 and a found one as the text stored in the
// file, so the type of the result tells the two apart.
TEST_F (PresetOptionStoreTest, ReaderTable)
{
    PresetFolder folder;
    // Most reads use the tag "EXTRA", so it is the default and a call names just the key.
    const auto read = [&] (const juce::String& id, const juce::String& tag = "EXTRA")
    { return PresetOptionStore::getDefaultPresetExtraValue (folder, id, tag); };

    // Empty folder and missing folder.
    EXPECT_TRUE (read (Identifiers::audioDimming).isInt());
    EXPECT_EQ ((int) read (Identifiers::audioDimming), -1);

    // Without a Default preset the first file of the scan answers.
    putPreset ("Only.K307Preset", "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"2\"/>");
    EXPECT_EQ (read (Identifiers::audioDimming).toString(), "2");

    // The children are arranged so that a wrong rule shows in the result. The PARAM with the same
    // key stands first: reading "5" would mean that the tag was ignored. The last element has its
    // attributes swapped.
    const auto defaultFile = putPreset ("Default.K307Preset",
                                        "<PARAM id=\"bv_k307_cblind_btn\" value=\"5\"/>"
                                        "<EXTRA id=\"bv_k307_cblind_btn\" value=\"2.0\"/>"
                                        "<extra id=\"bv_k307_fxdim_btn\" value=\"1\"/>"
                                        "<EXTRA value=\"3\" id=\"bv_k307_vuscrew_sldr\"/>");
    const auto value = read (Identifiers::colourBlind);
    EXPECT_TRUE (value.isString());
    EXPECT_EQ (value.toString(), "2.0");
    // The result is text, but a juce::var converts it on request, so callers can use it as a
    // number directly.
    EXPECT_EQ ((double) value, 2.0);
    EXPECT_EQ (read (Identifiers::audioDimming).toString(), "1"); // the tag compares without case
    EXPECT_EQ ((int) read (Identifiers::colourBlind.toUpperCase()), -1); // the key compares exactly
    EXPECT_EQ ((int) read (Identifiers::meterTheme), -1);
    // Attributes are taken by position: the key is the first, the value the second.
    EXPECT_EQ (read ("3").toString(), "bv_k307_vuscrew_sldr");
    // In the swapped element the first attribute holds "3", so "3" is its key. The identifier
    // stands in second place and is taken for the value, so a search for it finds nothing.
    EXPECT_EQ ((int) read (Identifiers::vuScrew), -1);

    // A Default preset that is no state answers -1 even when other files hold the option.
    defaultFile.replaceWithText ("garbage");
    // Only.K307Preset is still in the folder and holds "2" for this key. The answer -1 shows that
    // the fallback to another file applies when the Default preset is absent, not when it is
    // unreadable.
    EXPECT_EQ ((int) read (Identifiers::audioDimming), -1);
}

// Follows the two options from the text in the Default preset to the values that a prepared
// instance works with.
TEST_F (PresetOptionStoreTest, PrepareReadsTheDimmingAndColourBlindOptions)
{
    struct Case
    {
        const char* children; // empty: no Default preset at all
        float dimming;
        float colourBlind;
    };
    // Most results are the option minus 1. For the dimming, "3" gives 2 and a missing option, read
    // as -1, gives -2, while "0" gives 1, the same as "2.5", which is cut to 2. For colour
    // blindness, "2.5" gives 1.5 and a missing option gives 0. The dimming is limited to a million
    // either way before the subtraction, which explains -1000001 and 999999.
    const Case cases[] = {
        { nullptr, -2.0f, 0.0f },
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"0\"/><EXTRA id=\"bv_k307_cblind_btn\" value=\"2.0\"/>", 1.0f, 1.0f },
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"1\"/><EXTRA id=\"bv_k307_cblind_btn\" value=\"1\"/>", 0.0f, 0.0f },
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"3\"/>", 2.0f, 0.0f },
        // Option texts that are no number read like missing options.
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"abc\"/><EXTRA id=\"bv_k307_cblind_btn\" value=\"\"/>", -2.0f, 0.0f },
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"nan\"/><EXTRA id=\"bv_k307_cblind_btn\" value=\"1e99999999999\"/>",
          -2.0f, 0.0f },
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\" 2\"/><EXTRA id=\"bv_k307_cblind_btn\" value=\"0x10\"/>", -2.0f, 0.0f },
        // Numbers are read whole; absurd ones are limited.
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"2.5\"/><EXTRA id=\"bv_k307_cblind_btn\" value=\"2.5\"/>", 1.0f, 1.5f },
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"-2147483648\"/>", -1000001.0f, 0.0f },
        { "<EXTRA id=\"bv_k307_fxdim_btn\" value=\"5555555555555555555\"/><EXTRA id=\"bv_k307_cblind_btn\" value=\"1e3\"/>",
          999999.0f, 999.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.children == nullptr ? "none" : c.children);
        // Removes what the previous case left, so that the case without children really runs
        // without a Default preset.
        root.deleteRecursively();
        root.createDirectory();
        HostLayer host (juce::AudioProcessor::wrapperType_AAX);
        auto& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
        // Written after the instance was created and before prepare, so the expected values cannot
        // come from anything read during construction.
        if (c.children != nullptr)
            putPreset ("Default.K307Preset", c.children);
        // A value that no row expects: if prepare did not set it, the comparison below would fail
        // even in the rows that expect 0.
        ProcessWideValues::colourBlindMode = 5.0f;
        ASSERT_TRUE (host.prepare (48000.0, 256));
        // Exact comparison works here, since a float holds 1.5 and whole numbers up to 16777216
        // without rounding.
        EXPECT_EQ (processor.audioDimmingTransition.load(), c.dimming);
        EXPECT_EQ (ProcessWideValues::colourBlindMode.load(), c.colourBlind);
    }
    // The value belongs to the process and outlives the instances, so it is put back to 0 for the
    // tests that run later.
    ProcessWideValues::colourBlindMode = 0.0f;
}

// Requests made on another thread are just noted. The latest value of each key survives, and the
// files change when the message thread flushes.
TEST_F (PresetOptionStoreTest, WritesFromOtherThreadsWaitForTheMessageThreadAndCoalesce)
{
    // The Default preset written by the instance holds a parameter element for every parameter; the VU screw
    // is no parameter, so the writer appends it as an option.
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    auto& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    const auto defaultFile = root.getChildFile ("Default.K307Preset");
    // Read after the instance was created, because creating it writes the Default preset. An
    // earlier snapshot would differ for that reason alone.
    const auto before = readBytes (defaultFile);

    std::thread audioThread ([&]
    {
        // A hundred requests for one key, of which the last, 99, may reach the file. The cast to
        // double makes its text "99.0".
        for (int i = 0; i < 100; ++i)
            processor.setAllPresetsExtraValue ((double) i, Identifiers::vuScrew, Identifiers::extraTag, 0);
        processor.setAllPresetsExtraValue ("Classic", Identifiers::meterTheme, Identifiers::extraTag, 0);
        // A key of its own, so it must neither replace the other two requests nor be replaced by
        // them.
        processor.setAllPresetsExtraValue (juce::var ("text"), "bv_k307_unknown", Identifiers::extraTag, 0);
    });
    // After the join all requests have been handed over and nothing else touches the file, so the
    // checks below do not depend on timing.
    audioThread.join();

    // Nothing was written on that thread.
    EXPECT_EQ (readBytes (defaultFile), before);
    EXPECT_TRUE (processor.presetOptionHandOff.hasPendingWrites());

    // The message thread (its timer calls the same flush) performs the latest request of each key.
    processor.flushPendingPresetOptionWrites();
    EXPECT_FALSE (processor.presetOptionHandOff.hasPendingWrites());

    EXPECT_EQ (PresetOptionStore::getDefaultPresetExtraValue (processor.presetFolder, Identifiers::vuScrew, "EXTRA")
                   .toString(),
               "99.0");
    EXPECT_EQ (processor.getDefaultPresetExtraValue (Identifiers::meterTheme, "EXTRA").toString(), "Classic");
    EXPECT_EQ (processor.getDefaultPresetExtraValue ("bv_k307_unknown", "EXTRA").toString(), "text");

    // On the message thread the write happens at once, and an older request still waiting cannot undo it.
    std::thread late ([&] { processor.setAllPresetsExtraValue (1.0, Identifiers::vuScrew, Identifiers::extraTag, 0); });
    // Leaves 1.0 waiting in the hand-off, older than the direct write that follows.
    late.join();
    processor.setAllPresetsExtraValue (2.0, Identifiers::vuScrew, Identifiers::extraTag, 0);
    EXPECT_EQ (processor.getDefaultPresetExtraValue (Identifiers::vuScrew, "EXTRA").toString(), "2.0");
    // If the waiting 1.0 had survived the direct write, this flush would put it over the 2.0.
    processor.flushPendingPresetOptionWrites();
    EXPECT_EQ (processor.getDefaultPresetExtraValue (Identifiers::vuScrew, "EXTRA").toString(), "2.0");
}

TEST_F (PresetOptionStoreTest, PendingWritesLandWhenTheInstanceCloses)
{
    // The preset needs its EXTRA element: the all-presets writer skips presets without one, and
    // the test would then see no write at all.
    const auto file = putPreset ("A.K307Preset", extraA);
    {
        // The inner scope ends the instance's life before the file is read. Nothing flushes in
        // between, so closing the instance has to perform the write itself.
        HostLayer host (juce::AudioProcessor::wrapperType_AAX);
        auto& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
        std::thread t ([&] { processor.setAllPresetsExtraValue (2, Identifiers::colourBlind, Identifiers::extraTag, 0); });
        t.join();
    }
    EXPECT_EQ (childrenOf (file), "EXTRA:bv_k307_presetname=A EXTRA:bv_k307_cblind_btn=2");
}

// Four threads change the same four files at once, each thread with a key of its own. Storing an
// option means reading a file, changing it and replacing it, so without mutual exclusion one
// thread could put back a state that lacks another's change.
TEST_F (PresetOptionStoreTest, ConcurrentWritersOfSeveralInstancesLoseNoChange)
{
    for (int i = 0; i < 4; ++i)
        putPreset ((juce::String ("P") + juce::String (i) + ".K307Preset").toRawUTF8(), extraA);

    // Shared by all four threads. The store is called directly, without the hand-off, so the calls
    // really overlap.
    PresetFolder folder;
    const juce::String keys[] = { Identifiers::audioDimming, Identifiers::colourBlind, Identifiers::vuScrew,
                                  Identifiers::meterTheme };
    std::vector<std::thread> writers;
    // The thread number is captured by value because the loop goes on changing it. The rest can be
    // captured by reference, since the threads are joined before those variables go out of scope.
    for (int w = 0; w < 4; ++w)
        writers.emplace_back ([&, w]
        {
            for (int round = 1; round <= 10; ++round)
                PresetOptionStore::setAllPresetsExtraValue (folder, round, keys[w], "EXTRA", 0);
        });
    for (auto& t : writers)
        t.join();

    for (int i = 0; i < 4; ++i)
    {
        const auto file = root.getChildFile ("P" + juce::String (i) + ".K307Preset");
        auto xml = stateOf (file);
        ASSERT_NE (xml, nullptr);
        for (const auto& key : keys)
        {
            auto* element = xml->getChildByAttribute ("id", key);
            ASSERT_NE (element, nullptr) << key;
            // Each thread finishes with round 10. A smaller number here would mean that an older
            // state of the file had overwritten a newer one.
            EXPECT_EQ (element->getStringAttribute ("value"), "10") << key;
        }
    }
    // Counts folders as well as files: exactly the four presets may remain, so a temporary file
    // left by a write would be noticed.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4);
}

namespace
{
juce::String optionIn (const juce::File& file, const juce::String& key)
{
    juce::MemoryBlock blob;
    file.loadFileAsData (blob);
    auto xml = juce::parseXML (juce::String (textOf (blob)));
    if (xml == nullptr)
        return "<none>";
    auto* element = xml->getChildByAttribute ("id", key);
    return element == nullptr ? "<missing>" : element->getStringAttribute ("value");
}
} // namespace

// Covers writes that are spread over many small steps: how much one step does, how a newer value
// replaces one in progress, and how an immediate write cancels a stepped one.
TEST_F (PresetOptionStoreTest, WritesInStepsNeverHoldUpTheMessageThreadForTheWholeLibrary)
{
    constexpr int numPresets = 60;
    juce::Array<juce::File> presets;
    for (int i = 0; i < numPresets; ++i)
        presets.add (putPreset (("P" + std::to_string (i) + ".K307Preset").c_str(), extraA));
    // Makes 61 files in all, which is why the full counts below are numPresets + 1.
    const auto defaultPreset = putPreset ("Default.K307Preset", extraA);

    HostLayer host (juce::AudioProcessor::wrapperType_AAX);
    auto& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    auto& handOff = processor.presetOptionHandOff;
    // Counts the files that hold the value right now, from 0 to 61. It reads them from disk each
    // time, so it shows how far a stepped write has come.
    auto countWith = [&] (const juce::String& value)
    {
        int n = optionIn (defaultPreset, Identifiers::meterTheme) == value ? 1 : 0;
        for (const auto& f : presets)
            n += optionIn (f, Identifiers::meterTheme) == value ? 1 : 0;
        return n;
    };

    // The click returns before any file is touched.
    processor.setAllPresetsExtraValueInSteps (2, Identifiers::meterTheme, Identifiers::extraTag, 0);
    EXPECT_EQ (countWith ("2"), 0);
    EXPECT_TRUE (handOff.hasPendingWrites());

    // One step writes a few files, the Default preset first (new instances read their options from it).
    EXPECT_TRUE (handOff.performStep());
    const int afterOneStep = countWith ("2");
    EXPECT_GE (afterOneStep, 1);
    // The upper bound is what keeps a single step short, however large the library is.
    EXPECT_LE (afterOneStep, PresetOptionHandOff::maximumFilesPerStep);
    EXPECT_EQ (optionIn (defaultPreset, Identifiers::meterTheme), "2");

    // A second click while the first is still being written: the newer value replaces it everywhere.
    processor.setAllPresetsExtraValueInSteps (1, Identifiers::meterTheme, Identifiers::extraTag, 0);
    int steps = 0;
    // performStep returns true while there is work left. The limit of 62 allows up to one step for
    // each of the 61 files and ends the test if the work never runs out.
    while (handOff.performStep())
        ASSERT_LT (++steps, numPresets + 2);
    // Includes the files that the first step had already set to 2: the newer request starts over
    // and does not just continue with the rest.
    EXPECT_EQ (countWith ("1"), numPresets + 1);
    EXPECT_FALSE (handOff.hasPendingWrites());

    // Other options in flight at once are each written; an immediate write of the same option cancels the
    // stepped one, which must not land afterwards.
    processor.setAllPresetsExtraValueInSteps (0.5, Identifiers::vuScrew, Identifiers::extraTag, 0);
    processor.setAllPresetsExtraValueInSteps (2, Identifiers::meterRawInput, Identifiers::extraTag, 0);
    processor.setAllPresetsExtraValueInSteps (2, Identifiers::meterTheme, Identifiers::extraTag, 0);
    // Comes from the message thread, so it writes at once, while a stepped write of 2 for the same
    // key is still waiting.
    processor.setAllPresetsExtraValue (1, Identifiers::meterTheme, Identifiers::extraTag, 0);
    // The files held "1" before this step too, so the count that matters is the one after the
    // flush, where a surviving stepped write would show as "2".
    EXPECT_EQ (countWith ("1"), numPresets + 1);
    // Performs the waiting steps of the other two options in one go.
    processor.flushPendingPresetOptionWrites();
    EXPECT_FALSE (handOff.hasPendingWrites());
    EXPECT_EQ (countWith ("1"), numPresets + 1);
    for (const auto& f : presets)
    {
        EXPECT_EQ (optionIn (f, Identifiers::vuScrew), "0.5");
        EXPECT_EQ (optionIn (f, Identifiers::meterRawInput), "2");
    }
}

// A request from another thread uses the ordinary call and not the stepped one, but its files are
// still written a few at a time.
TEST_F (PresetOptionStoreTest, RequestsOfOtherThreadsAreWrittenInStepsToo)
{
    for (int i = 0; i < 40; ++i)
        putPreset (("P" + std::to_string (i) + ".K307Preset").c_str(), extraA);

    HostLayer host (juce::AudioProcessor::wrapperType_AAX);
    auto& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
    std::thread t ([&] { processor.setAllPresetsExtraValue (2, Identifiers::colourBlind, Identifiers::extraTag, 0); });
    t.join();

    int steps = 0;
    while (processor.presetOptionHandOff.performStep())
        ++steps;
    // The call that returns false ends the loop uncounted, and the integer division rounds down,
    // so this is a lower bound for the steps needed by 40 files.
    EXPECT_GE (steps, 40 / PresetOptionHandOff::maximumFilesPerStep);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (optionIn (root.getChildFile ("P" + juce::String (i) + ".K307Preset"), Identifiers::colourBlind), "2");
}
