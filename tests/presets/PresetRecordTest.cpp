#include <gtest/gtest.h>

#include "presets/PresetRecord.h"

TEST (PresetRecordTest, RecordsNameFilesInsideThePresetRootOnly)
{
    const juce::File root ("/library/Brevandt/K307 Quiltane Tape/Presets");
    // (Joined as text: getChildFile would read a name starting with "~" as a home folder.)
    const auto inRoot = [&] (const char* relative) { return root.getFullPathName() + "/" + relative; };

    struct Case
    {
        const char* record;
        juce::String expected; // empty: no current preset
    };
    const Case cases[] = {
        { "Default", inRoot ("Default.K307Preset") },
        { "Sub/Lead", inRoot ("Sub/Lead.K307Preset") },
        { "Sub\\Deeper\\Lead", inRoot ("Sub/Deeper/Lead.K307Preset") }, // written on Windows
        { "v1.2", inRoot ("v1.2.K307Preset") },                        // a dot in the name stays
        { "./Sub//Lead", inRoot ("Sub/Lead.K307Preset") },
        { "Invalid Tree!!", inRoot ("Invalid Tree!!.K307Preset") },    // a name that exists nowhere
        { "", {} },
        { "..", {} },
        { "../Lead", {} },
        { "..\\..\\etc\\passwd", {} },
        { "Sub/../Lead", {} },      // would stay inside, but holds ".."
        { "Sub/..", {} },
        { "/etc/passwd", {} },
        { "\\\\server\\share\\x", {} },
        { "~Foo", inRoot ("~Foo.K307Preset") },   // a "~" starts a name, never a home folder
        { "~/Lead", inRoot ("~/Lead.K307Preset") }, // the folder "~" of the library
        { "~root/Lead", inRoot ("~root/Lead.K307Preset") },
        { "C:\\Presets\\Lead", {} },
        { "Sub/", {} },             // names a folder, no file
        { ".", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.record);
        EXPECT_EQ (PresetRecord::toFile (c.record, root).getFullPathName(), c.expected);
    }

    EXPECT_EQ (PresetRecord::toFile ("Default", juce::File()), juce::File());
}
