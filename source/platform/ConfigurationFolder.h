#pragma once

#include <juce_core/juce_core.h>

/** The user's own folder for settings files: on Linux $XDG_CONFIG_HOME, else ~/.config; on macOS
    ~/Library/Application Support; on Windows the user's application data folder.

    Tests point it at a temporary folder with setOverride, so that no test touches a real home folder.
*/
class ConfigurationFolder
{
public:
    /** The folder, or an empty file when it cannot be obtained. */
    static juce::File getUserConfiguration();

    static void setOverride (const juce::File& folder);
    static void clearOverride();

private:
    ConfigurationFolder() = delete;
};
