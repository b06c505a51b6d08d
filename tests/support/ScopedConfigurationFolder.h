#pragma once

#include "platform/ConfigurationFolder.h"

/** Points the settings folder at a folder of the test for its lifetime. */
struct ScopedConfigurationFolder
{
    explicit ScopedConfigurationFolder (const juce::File& folder) : previous (ConfigurationFolder::getUserConfiguration())
    {
        ConfigurationFolder::setOverride (folder);
    }
    ~ScopedConfigurationFolder() { ConfigurationFolder::setOverride (previous); }

    ScopedConfigurationFolder (const ScopedConfigurationFolder&) = delete;
    ScopedConfigurationFolder& operator= (const ScopedConfigurationFolder&) = delete;

    juce::File previous;
};
