/*
 * Builds a plug-in processor inside a host layer and checks what its construction does to the
 * preset folder on disk and to the plug-in state. The wrapper type decides the path: a VST3
 * instance writes or loads a default preset, while an AAX instance loads none and so supplies the
 * untouched state that other instances are compared with. The fixture offers a temporary documents
 * folder whose preset root does not exist at first. Files must be laid out before the host is
 * built, because the load already happens in its constructor.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "platform/HostLayer.h"
#include "presets/PresetFolder.h"
#include "processor/PluginProcessor.h"
#include "support/StateBlobFixtures.h"
#include "support/TemporaryDocumentsFolder.h"

#include <sys/stat.h>

using namespace StateBlobFixtures;

namespace
{
class DefaultPresetLoaderTest : public ::testing::Test
{
protected:
    // Declared first because root and defaultFile are initialised from it.
    TemporaryDocumentsFolder documents;
    juce::File root = documents.getPresetRoot();
    juce::File defaultFile = root.getChildFile ("Default.K307Preset");

    // The cast to a reference throws std::bad_cast for any other processor type, so a test cannot
    // carry on with the wrong one.
    static PluginProcessor& asProcessor (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

    // getRawParameterValue returns null for an unknown ID, so the ID must name an existing
    // parameter.
    static float value (PluginProcessor& p, const juce::String& id)
    {
        return p.getValueTreeState().getRawParameterValue (id)->load();
    }

    // std::to_string writes six decimals, so 2.0f becomes "2.000000". The name goes into the XML
    // unescaped and must hold no quotes, ampersands or angle brackets.
    static juce::MemoryBlock presetWithInput (float input, const char* name)
    {
        return makeBlob (presetText ("<PARAM id=\"" + Identifiers::input.toStdString() + "\" value=\""
                                     + std::to_string (input) + "\"/><EXTRA id=\"bv_k307_presetname\" value=\"" + name
                                     + "\"/>"));
    }
};
} // namespace

TEST_F (DefaultPresetLoaderTest, EmptyRootGetsTheDefaultPresetWhichIsLoaded)
{
    ASSERT_FALSE (root.exists());
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    auto& processor = asProcessor (host);

    ASSERT_TRUE (defaultFile.existsAsFile());
    EXPECT_EQ (processor.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(), "Default");
    // The cast makes juce::var convert, so the check holds whether the property is kept as a
    // number or as text.
    EXPECT_EQ ((double) processor.getExtraValue (Identifiers::windowWidth, Identifiers::extraTag), 784.0);
    EXPECT_EQ ((double) processor.getExtraValue (Identifiers::windowHeight, Identifiers::extraTag), 562.0);
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // The file is exactly the state blob of the loaded state.
    EXPECT_EQ (readBytes (defaultFile), host.saveChunk());
    const auto text = textOf (readBytes (defaultFile));
    EXPECT_NE (text.find ("<EXTRA id=\"bv_k307_presetname\" value=\"Default\"/><EXTRA id=\"bv_k307_wwidth\" "
                          "value=\"784.0\"/><EXTRA id=\"bv_k307_wheight\" value=\"562.0\"/></K307>"),
               std::string::npos)
        << text;

    // No temporary file is left behind.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden entries too, which the line above skips, so a temporary file with a dotted
    // name would show up here.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (DefaultPresetLoaderTest, AaxInstancesLoadNothingButTheFolderExists)
{
    HostLayer host (juce::AudioProcessor::wrapperType_AAX);
    EXPECT_TRUE (root.isDirectory());
    EXPECT_FALSE (defaultFile.exists());
    EXPECT_FALSE (PluginProcessor::stateHasExtraNode (asProcessor (host).getValueTreeState()));
}

TEST_F (DefaultPresetLoaderTest, ExistingDefaultInAnyCaseIsLoadedAndNotOverwritten)
{
    struct Case
    {
        std::initializer_list<const char*> names; // each file gets the input value of its position
        const char* expectedName;
    };
    // The pairs show that the exact spelling wins in either order of writing: in the third case
    // "Default" is written second and 2.0 is expected, in the fourth it comes first and 1.0 is
    // expected. They need a file system that tells upper and lower case apart.
    const Case cases[] = {
        { { "Default.K307Preset" }, "Default.K307Preset" },
        { { "DEFAULT.k307Preset" }, "DEFAULT.k307Preset" },
        { { "default.K307Preset", "Default.K307Preset" }, "Default.K307Preset" },
        { { "Default.K307Preset", "deFault.K307Preset" }, "Default.K307Preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedName);
        // The files of the previous case would otherwise take part in the choice.
        root.deleteRecursively();
        root.createDirectory();
        std::map<juce::String, juce::MemoryBlock> written;
        float input = 1.0f;
        float expectedInput = 0.0f;
        for (auto* name : c.names)
        {
            const auto blob = presetWithInput (input, name);
            writeBytes (root.getChildFile (name), blob);
            written[name] = blob;
            if (juce::String (name) == c.expectedName)
                expectedInput = input;
            input += 1.0f;
        }

        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        auto& processor = asProcessor (host);
        EXPECT_FLOAT_EQ (value (processor, Identifiers::input), expectedInput);
        // The stored name carries the extension, unlike the plain "Default" of a newly made
        // preset, so it proves that the value came from the file.
        EXPECT_EQ (processor.getExtraValue (Identifiers::presetName, Identifiers::extraTag).toString(),
                   c.expectedName);

        for (const auto& [name, blob] : written)
            EXPECT_EQ (readBytes (root.getChildFile (name)), blob) << name;
        // A default preset written beside a differently spelled one would raise this count.
        EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFiles, "*"), (int) c.names.size());
    }
}

TEST_F (DefaultPresetLoaderTest, UnusableDefaultPresetLeavesStateAndFilesUnchanged)
{
    struct Case
    {
        const char* name;
        // An ASSERT inside one of these functions ends only that function, not the whole test.
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "garbage", [] (const juce::File& f) { f.replaceWithText ("garbage, not a state"); } },
        { "foreign root", [] (const juce::File& f) { writeBytes (f, makeBlob (presetText ("<PARAM id=\"x\" value=\"1\"/>", "Other"))); } },
        { "empty", [] (const juce::File& f) { f.create(); } },
        { "too large", [] (const juce::File& f)
          {
              // A valid state padded past the size limit.
              std::string text = presetText ("<PARAM id=\"" + Identifiers::input.toStdString() + "\" value=\"5\"/>");
              // The closing tag "</K307>" has seven characters, so the spaces go in just before it
              // and the XML stays well formed.
              text.insert (text.size() - 7, std::string (1100000, ' '));
              writeBytes (f, makeBlob (text));
          } },
        { "folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); } },
    };

    // An AAX instance loads no preset, so its chunk is what a VST3 instance must still hold after
    // a refused file.
    HostLayer reference (juce::AudioProcessor::wrapperType_AAX);
    const auto freshState = reference.saveChunk();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        root.deleteRecursively();
        root.createDirectory();
        c.make (defaultFile);
        const bool wasDirectory = defaultFile.isDirectory();
        const bool isPipe = c.name == std::string ("pipe");
        // A folder has no bytes to read, and opening a pipe that nobody writes to would block the
        // test.
        const auto before = wasDirectory || isPipe ? juce::MemoryBlock() : readBytes (defaultFile);

        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (host.saveChunk(), freshState);
        EXPECT_EQ (defaultFile.isDirectory(), wasDirectory);
        if (! wasDirectory && ! isPipe)
            EXPECT_EQ (bytesOf (readBytes (defaultFile)), bytesOf (before));
        // One entry means that no default preset or temporary file was put beside the unusable
        // one.
        EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

TEST_F (DefaultPresetLoaderTest, MissingOrUnwritableRootCreatesAndLoadsNothing)
{
    HostLayer reference (juce::AudioProcessor::wrapperType_AAX);
    const auto freshState = reference.saveChunk();

    // The root's parent is a file: the folder cannot be made.
    root.deleteRecursively();
    root.getParentDirectory().deleteRecursively();
    // The grandparent must exist before a plain file can take the parent's path.
    root.getParentDirectory().getParentDirectory().createDirectory();
    root.getParentDirectory().replaceWithText ("in the way");
    {
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (host.saveChunk(), freshState);
        EXPECT_EQ (root.getParentDirectory().loadFileAsString(), "in the way");
    }

    // The root deleted after the loader was built: the next load makes nothing.
    root.getParentDirectory().deleteFile();
    // With the blocking file gone, this constructor can make the folder again, which is then
    // deleted behind the loader's back.
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    auto& processor = asProcessor (host);
    root.deleteRecursively();
    // Called directly because the load in the constructor has already run; this one must not bring
    // the folder back.
    processor.defaultPresetLoader.loadDefaultPreset (processor);
    EXPECT_FALSE (root.exists());
}
