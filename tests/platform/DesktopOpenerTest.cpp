#include <gtest/gtest.h>

#include "platform/DesktopOpener.h"

#include <cstdlib>

namespace
{
// A stand-in opener first on PATH: it writes its arguments, one per line, into a file.
class FakeOpener
{
public:
    FakeOpener()
    {
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + output.getFullPathName()
                                + ".tmp\"\nmv \"" + output.getFullPathName() + ".tmp\" \"" + output.getFullPathName()
                                + "\"\n", false, false, "\n");
        script.setExecutePermission (true);
        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~FakeOpener()
    {
        setenv ("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** The arguments the opener received (waits up to ten seconds for it to finish). */
    juce::StringArray arguments() const
    {
        for (int i = 0; i < 1000 && ! output.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        juce::StringArray lines;
        output.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder { juce::File::createTempFile ("opener") };
    juce::File output { folder.getChildFile ("arguments.txt") };
    juce::String previousPath;
};

TEST (DesktopOpener, HandsTheTargetToXdgOpenAsOneArgumentWithoutAShell)
{
    FakeOpener opener;
    const auto marker = opener.folder.getChildFile ("injected");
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

    captured.clear();
    EXPECT_FALSE (DesktopOpener::open (juce::String()));
    EXPECT_TRUE (captured.isEmpty());
    DesktopOpener::restoreDefaultLauncher();
}
} // namespace
