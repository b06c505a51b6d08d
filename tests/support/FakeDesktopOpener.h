#pragma once

// A stand-in for the desktop's opener, first on PATH while the object exists: an "xdg-open" script that writes
// the arguments it was given, one per line, into a file. The real launcher of DesktopOpener starts it as it
// would start the desktop's own.

#include <juce_core/juce_core.h>

#include <cstdlib>

class FakeDesktopOpener
{
public:
    FakeDesktopOpener()
    {
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + output.getFullPathName()
                                    + ".tmp\"\nmv \"" + output.getFullPathName() + ".tmp\" \"" + output.getFullPathName()
                                    + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~FakeDesktopOpener()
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

    FakeDesktopOpener (const FakeDesktopOpener&) = delete;
    FakeDesktopOpener& operator= (const FakeDesktopOpener&) = delete;
};
