#include "platform/ConfigurationFolder.h"

#include "platform/FolderOverride.h"

namespace
{
FolderOverride& configurationOverride()
{
    // Built on first use, so it is ready even for calls made during static initialisation.
    static FolderOverride folder;
    return folder;
}
} // namespace

juce::File ConfigurationFolder::getUserConfiguration()
{
    if (const auto folder = configurationOverride().get(); folder != juce::File())
        return folder;

#if JUCE_LINUX || JUCE_BSD
    // Only a path from the root counts: a relative one is to be ignored, and JUCE would read a leading "~" as
    // the home folder.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (configHome.startsWithChar ('/'))
        return juce::File (configHome);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home == juce::File() || ! home.isDirectory())
        return {};
    return home.getChildFile (".config");
#elif JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Application Support");
#else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
}

void ConfigurationFolder::setOverride (const juce::File& folder)
{
    configurationOverride().set (folder);
}

void ConfigurationFolder::clearOverride()
{
    // An empty file is what getUserConfiguration takes as no override.
    setOverride (juce::File());
}
