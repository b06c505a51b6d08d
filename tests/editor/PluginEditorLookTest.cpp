// The whole window as a user sees it, against committed pictures: at the default size and at the largest size a
// 1920 x 1080 display allows, with the default panels and with every panel expanded. What the window draws is
// held to these pictures whatever way its images are decoded, cut and resampled.

#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "editor/PluginEditor.h"
#include "support/editor/EditorFixture.h"
#include "support/editor/ManualTimers.h"
#include "support/editor/Snapshot.h"

namespace
{
class PluginEditorLook : public EditorTest::EditorFixture
{
};

struct LookCase
{
    const char* golden;
    double storedWidth;
    int fx, lowerBar; // stored toggle + 1
    int width, height;
};

TEST_F (PluginEditorLook, TheWholeWindowAtTheDefaultAndTheLargestSizes)
{
    const LookCase cases[] = {
        { "PluginEditor-default", 784, 2, 1, 784, 630 },
        { "PluginEditor-largest", 100000, 2, 1, 1209, 972 },
        { "PluginEditor-all-panels-largest", 100000, 2, 2, 968, 972 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.golden);
        store (Identifiers::windowWidth, c.storedWidth);
        store (Identifiers::expandFx, c.fx);
        store (Identifiers::expandLowerBar, c.lowerBar);
        editor = std::make_unique<PluginEditor> (processor);
        ASSERT_EQ (editor->getWidth(), c.width);
        ASSERT_EQ (editor->getHeight(), c.height);
        EditorTest::tick (*editor, PluginEditor::aboutTimer); // the first tick shows the header row

        // Twice: the second picture is drawn from what the first one decoded and resampled.
        for (int pass = 0; pass < 2; ++pass)
        {
            auto picture = EditorTest::snapshot (*editor);
            EditorTest::saveSnapshot (picture, juce::String (c.golden) + "-unmasked-" + juce::String (pass));

            // Text is rasterised slightly differently by different compilers' builds of the font renderer: the
            // preset name and the meters' read-outs are checked elsewhere and masked here.
            juce::Graphics g (picture);
            g.setColour (juce::Colours::magenta);
            auto& name = editor->presetManager.presetNameButton;
            g.fillRect (editor->getLocalArea (name.getParentComponent(), name.getBounds()));
            for (auto* meter : { &editor->pageContainer.mainPage.leftMeter, &editor->pageContainer.mainPage.rightMeter })
            {
                const auto w = (float) meter->getWidth(), h = (float) meter->getHeight();
                for (float x : { 60.0f, 530.0f })
                    g.fillRect (editor->getLocalArea (meter, juce::Rectangle<int> ((int) (w * x / 784.0f),
                                                                                   (int) (h * 185.0f / 255.0f),
                                                                                   (int) (w * 170.0f / 784.0f),
                                                                                   (int) (h * 50.0f / 255.0f))));
            }
            EXPECT_TRUE (EditorTest::matchesGolden (picture, c.golden)) << "pass " << pass;
        }
        editor.reset();
    }
}
} // namespace
