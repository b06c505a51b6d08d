#include "platform/DesktopOpener.h"

namespace
{
bool launchChildProcess (const juce::StringArray& commandLine)
{
    // The opener hands the target to the application and ends at once. Its process objects are kept until a
    // later launch finds them finished (asking reaps the ended child), so no thread waits for them.
    static juce::OwnedArray<juce::ChildProcess> openers;
    for (int i = openers.size(); --i >= 0;)
        if (! openers.getUnchecked (i)->isRunning())
            openers.remove (i);

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (commandLine, 0))
        return false;
    openers.add (process.release());
    return true;
}
} // namespace

std::function<bool (const juce::StringArray&)> DesktopOpener::launcher = launchChildProcess;

void DesktopOpener::restoreDefaultLauncher()
{
    launcher = launchChildProcess;
}

juce::StringArray DesktopOpener::commandLineFor (const juce::String& target)
{
    return { "xdg-open", target };
}

bool DesktopOpener::open (const juce::String& target)
{
    if (target.isEmpty() || launcher == nullptr)
        return false;
    return launcher (commandLineFor (target));
}
