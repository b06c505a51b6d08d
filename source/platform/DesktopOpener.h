#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Opens a file, a folder or a web address with the desktop's default application.

    The desktop's opener (xdg-open) is started as a child process with the target as its one argument, never
    through a shell, so no character of a path or an address is interpreted; an executable file is opened, not
    run. Tests replace the launcher to capture what would be opened.
*/
class DesktopOpener
{
public:
    /** Starts the opener for a path or an address; false when it could not be started (or the target is
        empty). Does not wait for the opener to finish. */
    static bool open (const juce::String& target);

    static bool open (const juce::File& file) { return open (file.getFullPathName()); }
    static bool open (const juce::URL& url) { return open (url.toString (true)); }

    /** Runs the command line (program first); returns whether it started. Replaceable by tests. */
    static std::function<bool (const juce::StringArray& commandLine)> launcher;

    /** Puts the default launcher back. */
    static void restoreDefaultLauncher();

    /** The command line that opens the target. */
    static juce::StringArray commandLineFor (const juce::String& target);

private:
    DesktopOpener() = delete;
};
