/*
 * Follows an open request from its target to the command line handed to the launcher. One test
 * records the arguments through a fake opener, the other swaps in a lambda. The launcher is shared
 * static state, so the lambda test puts the default back at its end.
 */
#include <gtest/gtest.h>

#include "platform/DesktopOpener.h"
#include "support/FakeDesktopOpener.h"

namespace
{
TEST (DesktopOpener, HandsTheTargetToXdgOpenAsOneArgumentWithoutAShell)
{
    FakeDesktopOpener opener;
    const auto marker = opener.folder.getChildFile ("injected");
    // The space, the semicolon and the $( ) would split the text or create the marker if a shell
    // read it.
    const juce::String target = "/tmp/My Guide; touch " + marker.getFullPathName() + " $(touch " + marker.getFullPathName()
                              + ").pdf";

    ASSERT_TRUE (DesktopOpener::open (target));
    EXPECT_EQ (opener.arguments(), juce::StringArray (target));
    EXPECT_FALSE (marker.exists()) << "nothing of the target was run";
}

TEST (DesktopOpener, OpensFilesByPathAndAddressesAsText)
{
    EXPECT_EQ (DesktopOpener::commandLineFor ("https://www.brevandt.example/"),
               juce::StringArray ({ "xdg-open", "https://www.brevandt.example/" }));

    juce::StringArray captured;
    DesktopOpener::launcher = [&] (const juce::StringArray& commandLine)
    {
        captured = commandLine;
        return true;
    };
    EXPECT_TRUE (DesktopOpener::open (juce::File ("/tmp/a b/Guide.pdf")));
    EXPECT_EQ (captured, juce::StringArray ({ "xdg-open", "/tmp/a b/Guide.pdf" }));
    EXPECT_TRUE (DesktopOpener::open (juce::URL ("https://www.brevandt.example/guide")));
    EXPECT_EQ (captured[1], "https://www.brevandt.example/guide");

    // Emptied first, so that a launcher call for the empty target would show up as a refilled
    // list.
    captured.clear();
    EXPECT_FALSE (DesktopOpener::open (juce::String()));
    EXPECT_TRUE (captured.isEmpty());
    DesktopOpener::restoreDefaultLauncher();
}
} // namespace
