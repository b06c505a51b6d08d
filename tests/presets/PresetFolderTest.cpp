/*
 * Checks where the preset folder lies, which of its entries are listed as presets, and how the
 * default preset is brought to the front. The listing tests use a temporary documents folder with
 * real files. The ordering and naming tests work on made-up paths, because only the names matter
 * there. Lists are compared as names joined with "|", so one comparison covers both content and
 * order.
 */
#include <gtest/gtest.h>

#include "presets/PresetFolder.h"
#include "support/TemporaryDocumentsFolder.h"

namespace
{
// A juce::File is only a path here; nothing is created under /presets.
juce::Array<juce::File> filesNamed (std::initializer_list<const char*> names)
{
    juce::Array<juce::File> files;
    for (auto* name : names)
        files.add (juce::File ("/presets").getChildFile (name));
    return files;
}

juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getFileName());
    return names;
}
} // namespace

TEST (PresetFolder, RootLiesBelowTheDocumentsFolder)
{
    TemporaryDocumentsFolder documents;
    PresetFolder folder;
    EXPECT_EQ (folder.getRootFolder(),
               documents.getFolder().getChildFile ("Brevandt").getChildFile ("K307 Quiltane Tape").getChildFile ("Presets"));
    // Listing never creates the folder.
    EXPECT_TRUE (folder.getPresetFiles().isEmpty());
    EXPECT_FALSE (folder.getRootFolder().exists());

    // Without a documents folder the result is an empty File, not a path built from an empty base.
    EXPECT_EQ (PresetFolder::rootFolderFor (juce::File()), juce::File());
}

TEST (PresetFolder, ListsOnlyVisiblePresetFilesDirectlyInTheRoot)
{
    TemporaryDocumentsFolder documents;
    const auto root = documents.getPresetRoot();
    root.createDirectory();
    for (auto* name : { "Warm.K307Preset", "Default.K307Preset", ".Hidden.K307Preset", "notes.txt",
                        "Warm.K307Preset.bak", ".Default.K307Preset.tmp1234", "lower.k307preset" })
        root.getChildFile (name).replaceWithText ("x");
    root.getChildFile ("Folder.K307Preset").createDirectory();
    root.getChildFile ("Sub").getChildFile ("Nested.K307Preset").create();
    root.getChildFile ("FAV").createDirectory();

    PresetFolder folder;
    auto names = namesOf (folder.getPresetFiles());
    // The order in which a directory is listed is not fixed, so the names are sorted first. Case
    // counts in this sort, which puts "lower" after "Warm".
    names.sort (false);
    // The extension in another letter case is a preset file too (the file list shows it as well).
    EXPECT_EQ (names.joinIntoString ("|"), "Default.K307Preset|Warm.K307Preset|lower.k307preset");

    // Appends to what the array already holds.
    juce::Array<juce::File> files { juce::File ("/elsewhere/.kept") };
    folder.getPresetFiles (files);
    // One entry from before plus the three presets. The hidden name stays in front, so existing
    // entries are neither filtered nor moved.
    EXPECT_EQ (files.size(), 4);
    EXPECT_EQ (files.getFirst().getFileName(), ".kept");
}

TEST (PresetFolder, MoveDefaultPresetToFrontTable)
{
    struct Case
    {
        std::initializer_list<const char*> input;
        const char* expected;
    };
    // The default swaps places with the first entry and the others do not shift: A, B, Default
    // becomes Default, B, A. In the last row the name is only part of a longer one, so nothing
    // moves.
    const Case cases[] = {
        { {}, "" },
        { { "A.K307Preset", "B.K307Preset" }, "A.K307Preset|B.K307Preset" },
        { { "A.K307Preset", "B.K307Preset", "Default.K307Preset" }, "Default.K307Preset|B.K307Preset|A.K307Preset" },
        { { "Default.K307Preset", "A.K307Preset" }, "Default.K307Preset|A.K307Preset" },
        { { "A.K307Preset", "DEFAULT.k307preset" }, "DEFAULT.k307preset|A.K307Preset" },
        // The exact name wins over a case variant wherever they stand.
        { { "A.K307Preset", "default.K307Preset", "Default.K307Preset" },
          "Default.K307Preset|default.K307Preset|A.K307Preset" },
        { { "MyDefault.K307Preset", "Default.K307Preset.old" }, "MyDefault.K307Preset|Default.K307Preset.old" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (namesOf (PresetFolder::moveDefaultPresetToFront (filesNamed (c.input))).joinIntoString ("|"),
                   c.expected);
}

TEST (PresetFolder, DefaultNameTestUsesTheFileNameInAnyCase)
{
    EXPECT_TRUE (PresetFolder::isDefaultPresetFile (juce::File ("/a/b/Default.K307Preset")));
    EXPECT_TRUE (PresetFolder::isDefaultPresetFile (juce::File ("/a/b/dEfAuLt.k307PRESET")));
    // Only the last part of the path counts, so a folder with the default name does not make its
    // files default.
    EXPECT_FALSE (PresetFolder::isDefaultPresetFile (juce::File ("/a/Default.K307Preset/Other.K307Preset")));
    EXPECT_FALSE (PresetFolder::isDefaultPresetFile (juce::File ("/a/xDefault.K307Preset")));
}
