/*
 * Checks which values of XDG_CONFIG_HOME the lookup of the configuration folder accepts: a path
 * from the root is used as it is, and anything else falls back to .config below HOME. The test
 * lifts the override, runs each case inside its own ScopedEnvironment and sets an override again
 * at the end.
 */
#include <gtest/gtest.h>

#include "platform/ConfigurationFolder.h"

#include <cstdlib>

namespace
{
/** Sets XDG_CONFIG_HOME (or unsets it for null) and HOME for the test, and puts both back afterwards. */
struct ScopedEnvironment
{
    ScopedEnvironment (const char* configHome, const juce::String& home)
    {
        // Both old values are copied before either variable changes, since a later setenv may
        // invalidate the pointer getenv returned; had keeps an unset variable apart from an empty
        // one.
        for (auto& [name, old, had] : saved)
            if (const char* value = std::getenv (name))
            {
                old = value;
                had = true;
            }
        if (configHome != nullptr)
            setenv ("XDG_CONFIG_HOME", configHome, 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        setenv ("HOME", home.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        for (auto& [name, old, had] : saved)
            if (had)
                setenv (name, old.c_str(), 1);
            else
                unsetenv (name);
    }

    struct Saved
    {
        const char* name;
        std::string old;
        bool had = false;
    };
    Saved saved[2] { { "XDG_CONFIG_HOME", {}, false }, { "HOME", {}, false } };
};
} // namespace

#if JUCE_LINUX || JUCE_BSD
TEST (ConfigurationFolder, OnlyAPathFromTheRootIsTakenFromTheEnvironment)
{
    // Only looked up, nothing is written: the home is a temporary folder of the test.
    const auto duringTests = ConfigurationFolder::getUserConfiguration();
    const juce::TemporaryFile homeFolder;
    const auto home = homeFolder.getFile();
    // A failed ASSERT leaves the test at once, so it stands before clearOverride, while there is
    // nothing to put back.
    ASSERT_TRUE (home.createDirectory());
    ConfigurationFolder::clearOverride();

    const struct
    {
        const char* value;
        juce::File expected;
    } cases[] = {
        { "/somewhere/config", juce::File ("/somewhere/config") },
        { nullptr, home.getChildFile (".config") },
        { "", home.getChildFile (".config") },
        { "relative/config", home.getChildFile (".config") },
        { "~/elsewhere", home.getChildFile (".config") },
        { "~", home.getChildFile (".config") },
    };
    for (const auto& c : cases)
    {
        ScopedEnvironment environment (c.value, home.getFullPathName());
        EXPECT_EQ (ConfigurationFolder::getUserConfiguration().getFullPathName(), c.expected.getFullPathName())
            << (c.value != nullptr ? c.value : "(unset)");
    }

    // duringTests was read before clearOverride, so later tests get back the folder they had.
    ConfigurationFolder::setOverride (duringTests);
    home.deleteRecursively();
}
#endif
