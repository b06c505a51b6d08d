#pragma once

// Only the Standalone application builds this file (with JUCE's standalone window, which the plug-in formats
// do not have).

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "platform/DevicePlayHead.h"
#include "platform/WindowSizeHints.h"

/** JUCE's standalone window with two additions:

    - the window manager is told the window's size limits and aspect ratio: the editor's limits on the display
      plus the window's own bars (title bar, input-muted notice, borders), so that the desktop scales the
      editor instead of cropping it; they are published again whenever the window or its bars change;
    - the plug-in plays while the audio device runs with its input not muted (DevicePlayHead): the Standalone
      has no transport, and the deck and the lamps follow the play state.
*/
class StandaloneWindow : public juce::StandaloneFilterWindow, private juce::Value::Listener
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    /** The hints for the editor's present limits and the window's present bars; none without an editor. */
    juce::Optional<WindowSizeHints> currentSizeHints();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void childrenChanged() override;

private:
    void valueChanged (juce::Value& value) override;
    void attachPlayHead();
    void publishSizeHints();

    DevicePlayHead playHead;
    juce::Value inputMuted;
    juce::AudioProcessor* playHeadOwner = nullptr;
    juce::ComponentPeer* paintedPeer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
