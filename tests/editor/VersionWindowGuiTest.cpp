/*
 * Checks the version card: where its parts sit at two sizes, what its text says and how its link
 * opens. The fixture sets up a typeface and a host for each test, and the tests build their own
 * cards on the processor which that host hands out. Positions are compared both on a resized card
 * and on the results of the static layout functions. The wording is checked through static
 * functions with fixed input, so the expected strings do not change with the build day or the
 * machine. The link test swaps the shared launcher and has to put it back.
 */
#include <gtest/gtest.h>

#include "editor/VersionWindowGui.h"
#include "platform/DesktopOpener.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/editor/EmbeddedTypeface.h"
#include "support/editor/Snapshot.h"

#include <regex>

namespace
{
class VersionWindowGuiTest : public ::testing::Test
{
protected:
    EditorTest::ScopedEmbeddedTypeface typeface;
    HostLayer host { juce::AudioProcessor::wrapperType_VST3 };
    // Members are initialised in declaration order, so host has to stand above this reference. The
    // cast throws std::bad_cast if the host made another type of processor.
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
    // The logo's centre is 19.6 + 58.8 = 78.4 across and 68.7 + 58.8 = 127.5 down. The pixel at
    // (10, 10) lies outside both logo and text box and stands for the plain background.
    const auto logoCentre = EditorTest::pixelAt (picture, 78, 127);
    EXPECT_GT (logoCentre.getAlpha(), 200);
    EXPECT_NE (logoCentre.getARGB(), EditorTest::pixelAt (picture, 10, 10).getARGB());
    // The scan stops at y 225, above the link at 234, and skips x 19 to 138, where the logo's own
    // bright pixels would count. What remains left of 188 must hold no white, so text spilling out
    // of its box fails the test.
    int whiteInTextBox = 0, whiteLeftOfIt = 0;
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 392; ++x)
            if (EditorTest::pixelAt (picture, x, y).getBrightness() > 0.9f && (x < 19 || x > 138))
                ++(x >= 188 ? whiteInTextBox : whiteLeftOfIt);
    EXPECT_GT (whiteInTextBox, 200);
    EXPECT_EQ (whiteLeftOfIt, 0);
}

TEST_F (VersionWindowGuiTest, LayoutTable)
{
    struct Case
    {
        int width, height;
        float textHeight;
        juce::Rectangle<float> logo;
        juce::Rectangle<int> text, link;
    };
    // Both rows follow the same proportions. At 392 x 255 the logo's side is 0.3 x 392 = 117.6,
    // centred vertically at (255 - 117.6) / 2 = 68.7; the text box is 0.8 x 255 = 204 wide and
    // ends at the right edge, so it starts at 188. The link keeps its height of 17 and ends 4
    // pixels above the bottom.
    const Case cases[] = {
        { 500, 250, 15.0f, { 25.0f, 50.0f, 150.0f, 150.0f }, { 300, 0, 200, 250 }, { 100, 229, 300, 17 } },
        { 392, 255, 15.3f, { 19.6f, 68.7f, 117.6f, 117.6f }, { 188, 0, 204, 255 }, { 79, 234, 235, 17 } },
    };

    VersionWindowGui card (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // The first row is the size the card already has, so it checks the constructor's layout;
        // the second row checks a real resize.
        card.setSize (c.width, c.height);
        EXPECT_NEAR (VersionWindowGui::textHeight ((float) c.height), c.textHeight, 1.0e-4f);
        const auto logo = VersionWindowGui::logoBounds ((float) c.width, (float) c.height);
        EXPECT_NEAR (logo.getX(), c.logo.getX(), 1.0e-4f);
        EXPECT_NEAR (logo.getY(), c.logo.getY(), 1.0e-4f);
        EXPECT_NEAR (logo.getWidth(), c.logo.getWidth(), 1.0e-4f);
        EXPECT_NEAR (logo.getHeight(), c.logo.getHeight(), 1.0e-4f);
        EXPECT_EQ (VersionWindowGui::textBounds (c.width, c.height), c.text);
        EXPECT_EQ (card.websiteButton.getBounds(), c.link);
    }
}

TEST_F (VersionWindowGuiTest, TextFromTheBuildDatePluginFormatAndOperatingSystem)
{
    // The bytes are UTF-8 and need CharPointer_UTF8, because juce::String's plain char constructor
    // expects ASCII.
    const juce::String copyright (juce::CharPointer_UTF8 ("\xc2\xa9"));
    // The system's name loses its version here: "Windows 11" ends up as "Windows". The date has
    // two spaces because __DATE__ pads a one-digit day.
    EXPECT_EQ (VersionWindowGui::composeText ("Jul  2 2026", "VST3", "Windows 11"),
               "K307 Quiltane Tape v1.5.0\n\nBuild date: Jul  2 2026\n\n" + copyright
                   + " 2026 Brevandt\n\nVST3 plug-in for Windows");
    EXPECT_TRUE (VersionWindowGui::composeText ("Dec 31 1999", "LV2", "Linux").endsWith ("LV2 plug-in for Linux"))
        << "a short name is shown whole";
    EXPECT_TRUE (VersionWindowGui::composeText ("Dec 31 1999", "LV2", "Linux").contains (copyright + " 1999 Brevandt"));
    EXPECT_EQ (VersionWindowGui::yearOf ("Jul  2 2026"), "2026");
    // Input shorter than four characters comes back whole.
    EXPECT_EQ (VersionWindowGui::yearOf ("26"), "26");

    VersionWindowGui card (processor);
    // The date the card's own file was compiled on (this test's file may have been compiled on another day).
    EXPECT_TRUE (std::regex_match (card.buildDate.toStdString(), std::regex ("[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}")))
        << card.buildDate;
    EXPECT_EQ (card.buildYear, card.buildDate.getLastCharacters (4));
    EXPECT_EQ (card.version, "1.5.0");
}

TEST_F (VersionWindowGuiTest, LinkOpensThroughTheDesktopOpenerWithTheAddressAsItsOneArgument)
{
    juce::StringArray opened;
    // The launcher is shared state and this lambda refers to the local opened, so it must not
    // outlive the test. The checks below use EXPECT, which carries on after a failure, so the
    // restoring call is still reached.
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
