#include <gtest/gtest.h>

#include "editor/VersionWindowGui.h"
#include "platform/DesktopOpener.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/Snapshot.h"

namespace
{
class VersionWindowGuiTest : public ::testing::Test
{
protected:
    EditorTest::ScopedEmbeddedTypeface typeface;
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (host.getProcessor());
};

TEST_F (VersionWindowGuiTest, CardLayoutAtItsOwnDesignSizeAndAtTheEditorsDesignSize)
{
    VersionWindowGui card (processor);
    EXPECT_EQ (card.getWidth(), 500);
    EXPECT_EQ (card.getHeight(), 250);
    EXPECT_EQ (card.websiteButton.getBounds(), juce::Rectangle<int> (100, 229, 300, 17));
    EXPECT_EQ (card.aboutRequested, 0);
    EXPECT_EQ (card.aboutShownState, -1);
    EXPECT_EQ (card.websiteButton.getURL().toString (true), "https://www.brevandt.example/");
    EXPECT_EQ (card.websiteButton.getTooltip(), "https://www.brevandt.example/");
    EXPECT_TRUE (card.logoImage.isValid());

    card.setSize (392, 255);
    EXPECT_EQ (card.websiteButton.getBounds(), juce::Rectangle<int> (79, 234, 235, 17));

    // The logo fills its square (19.6, 68.7, 117.6, 117.6); the text box is the right-hand (188, 0, 204, 255).
    processor.wrapperTypeName = "VST3";
    processor.osName = "Linux";
    const auto picture = EditorTest::snapshot (card);
    EditorTest::saveSnapshot (picture, "392x255");
    const auto logoCentre = EditorTest::pixelAt (picture, 78, 127);
    EXPECT_GT (logoCentre.getAlpha(), 200);
    EXPECT_NE (logoCentre.getARGB(), EditorTest::pixelAt (picture, 10, 10).getARGB());
    int whiteInTextBox = 0, whiteLeftOfIt = 0;
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 392; ++x)
            if (EditorTest::pixelAt (picture, x, y).getBrightness() > 0.9f && (x < 19 || x > 138))
                ++(x >= 188 ? whiteInTextBox : whiteLeftOfIt);
    EXPECT_GT (whiteInTextBox, 200);
    EXPECT_EQ (whiteLeftOfIt, 0);
}

TEST_F (VersionWindowGuiTest, TextFromTheBuildDatePluginFormatAndOperatingSystem)
{
    const juce::String copyright (juce::CharPointer_UTF8 ("\xc2\xa9"));
    EXPECT_EQ (VersionWindowGui::composeText ("Jul  2 2026", "VST3", "Windows 11"),
               "K307 Quiltane Tape v1.5.0\n\nBuild date: Jul  2 2026\n\n" + copyright
                   + " 2026 Brevandt\n\nVST3 plug-in for Windows");
    EXPECT_TRUE (VersionWindowGui::composeText ("Dec 31 1999", "LV2", "Linux").endsWith ("LV2 plug-in for Linux"))
        << "a short name is shown whole";
    EXPECT_TRUE (VersionWindowGui::composeText ("Dec 31 1999", "LV2", "Linux").contains (copyright + " 1999 Brevandt"));
    EXPECT_EQ (VersionWindowGui::yearOf ("Jul  2 2026"), "2026");
    EXPECT_EQ (VersionWindowGui::yearOf ("26"), "26");

    VersionWindowGui card (processor);
    EXPECT_EQ (card.buildDate, juce::String (__DATE__));
    EXPECT_EQ (card.buildYear, juce::String (__DATE__).getLastCharacters (4));
    EXPECT_EQ (card.version, "1.5.0");
}

TEST_F (VersionWindowGuiTest, LinkOpensThroughTheDesktopOpenerWithTheAddressAsItsOneArgument)
{
    juce::StringArray opened;
    DesktopOpener::launcher = [&] (const juce::StringArray& commandLine)
    {
        opened = commandLine;
        return true;
    };
    VersionWindowGui card (processor);
    card.websiteButton.clicked();
    EXPECT_EQ (opened, juce::StringArray ({ "xdg-open", "https://www.brevandt.example/" }));
    DesktopOpener::restoreDefaultLauncher();
}
} // namespace
