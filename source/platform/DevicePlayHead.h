#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The transport of the Standalone application, which has none of its own: the audio device running counts as
    playing, and a device that is stopped, or whose input the application mutes, as stopped.

    It is one of the audio device manager's callbacks, so it hears when the device starts and stops (it adds
    silence to the output), and the processor asks it for the play state from the audio thread.
*/
class DevicePlayHead : public juce::AudioPlayHead, public juce::AudioIODeviceCallback
{
public:
    DevicePlayHead() = default;

    /** Playing while the device runs with its input not muted; no other position. */
    juce::Optional<PositionInfo> getPosition() const override;

    bool isPlaying() const noexcept;

    /** The application's input mute (message thread). */
    void setInputMuted (bool shouldBeMuted) noexcept;

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;

private:
    std::atomic<bool> deviceRunning { false };
    std::atomic<bool> inputMuted { false };

    JUCE_DECLARE_NON_COPYABLE (DevicePlayHead)
};
