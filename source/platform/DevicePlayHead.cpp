/*
 * Combines two independent flags, one driven by the device's start and stop callbacks and one by
 * the application's mute, whenever the play state is asked for.
 */
#include "platform/DevicePlayHead.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> DevicePlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (isPlaying());
    return info;
}

bool DevicePlayHead::isPlaying() const noexcept
{
    // Relaxed order is enough, since neither flag announces other data to the reading thread.
    return deviceRunning.load (std::memory_order_relaxed) && ! inputMuted.load (std::memory_order_relaxed);
}

void DevicePlayHead::setInputMuted (bool shouldBeMuted) noexcept
{
    // The mute outlasts a device restart: a device started while muted still reads as stopped.
    inputMuted.store (shouldBeMuted, std::memory_order_relaxed);
}

void DevicePlayHead::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    deviceRunning.store (true, std::memory_order_relaxed);
}

// Input is ignored, and null output channels are skipped.
void DevicePlayHead::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                       int numOutputChannels, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds what every callback after the first writes: this one adds nothing.
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (outputChannelData[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);
}

void DevicePlayHead::audioDeviceStopped()
{
    deviceRunning.store (false, std::memory_order_relaxed);
}
