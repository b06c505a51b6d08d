// The Standalone application's play head: playing while the audio device runs with its input not muted. The
// processor follows it through the audio path the application uses: a device manager with an audio processor
// player, here with a stand-in device whose blocks the test runs.

#include <gtest/gtest.h>

#include "platform/DevicePlayHead.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <utility>

namespace
{
/** A two-in, two-out device that runs a block when the test asks: the output is filled with 0.5 before the
    callback, so that what the callbacks leave there shows. */
class StandInDevice : public juce::AudioIODevice
{
public:
    StandInDevice() : juce::AudioIODevice ("Stand-in", "Stand-in") {}
    ~StandInDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || callback != nullptr)
            return;
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }
    void stop() override
    {
        if (auto* previous = std::exchange (callback, nullptr))
            previous->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }

    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs one block while started; returns the output. */
    juce::AudioBuffer<float> runBlock (float inputValue = 0.25f)
    {
        juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
        for (int c = 0; c < 2; ++c)
        {
            juce::FloatVectorOperations::fill (in.getWritePointer (c), inputValue, blockSize);
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.5f, blockSize);
        }
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(),
                                                        2, blockSize, {});
        return out;
    }

    static constexpr int blockSize = 256;

private:
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false;
};

class StandInDeviceType : public juce::AudioIODeviceType
{
public:
    StandInDeviceType() : juce::AudioIODeviceType ("Stand-in") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Stand-in" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new StandInDevice(); }
};

class StandaloneAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        devices.addAudioDeviceType (std::make_unique<StandInDeviceType>());
        devices.setCurrentAudioDeviceType ("Stand-in", true);
        ASSERT_EQ (devices.initialise (2, 2, nullptr, false), juce::String());
        device = dynamic_cast<StandInDevice*> (devices.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (device->isPlaying());
    }

    void TearDown() override
    {
        devices.removeAudioCallback (&playHead);
        devices.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        processor.setPlayHead (nullptr);
        devices.closeAudioDevice();
    }

    /** The processor in the application's audio path, with the play head in place (as the application
        leaves it) and listening to the device. */
    void connect()
    {
        processor.setPlayHead (&playHead);
        player.setProcessor (&processor);
        devices.addAudioCallback (&player);
        devices.addAudioCallback (&playHead);
    }

    std::unique_ptr<juce::AudioProcessor> created = HostLayer::createProcessor (juce::AudioProcessor::wrapperType_Standalone);
    PluginProcessor& processor = dynamic_cast<PluginProcessor&> (*created);
    juce::AudioDeviceManager devices;
    juce::AudioProcessorPlayer player;
    DevicePlayHead playHead;
    StandInDevice* device = nullptr;
};

TEST_F (StandaloneAudio, ThePluginPlaysWhileTheDeviceRunsWithItsInputUnmuted)
{
    connect();
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool playing;
    };
    const Step steps[] = {
        { "device running", [] {}, true },
        { "input muted", [this] { playHead.setInputMuted (true); }, false },
        { "input unmuted", [this] { playHead.setInputMuted (false); }, true },
        { "device stopped", [this] { devices.closeAudioDevice(); }, false },
        { "device started again", [this] { devices.restartLastAudioDevice(); }, true },
        { "muted while stopped, then started", [this]
          {
              devices.closeAudioDevice();
              playHead.setInputMuted (true);
              devices.restartLastAudioDevice();
          },
          false },
    };
    for (const auto& step : steps)
    {
        step.act();
        device = dynamic_cast<StandInDevice*> (devices.getCurrentAudioDevice());
        if (device != nullptr)
            device->runBlock();
        EXPECT_EQ (playHead.isPlaying(), step.playing) << step.what;
        ASSERT_TRUE (playHead.getPosition().hasValue());
        EXPECT_EQ (playHead.getPosition()->getIsPlaying(), step.playing) << step.what;
        // The processor reads it with every block (and, once the device has stopped, shows no transport).
        EXPECT_EQ (processor.isPlaying.load(), step.playing) << step.what;
    }
}

TEST_F (StandaloneAudio, ThePlayHeadAddsNothingToTheOutput)
{
    // Alone, it leaves silence where the device had 0.5.
    devices.addAudioCallback (&playHead);
    const auto alone = device->runBlock();
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (alone.getMagnitude (c, 0, StandInDevice::blockSize), 0.0f);

    // After another callback (the application's own, which plays the plug-in), that one's output stays.
    struct Writer : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOut, int n,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOut; ++c)
                juce::FloatVectorOperations::fill (out[c], 0.3f, n);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    } writer;
    devices.removeAudioCallback (&playHead);
    devices.addAudioCallback (&writer);
    devices.addAudioCallback (&playHead);
    const auto both = device->runBlock();
    devices.removeAudioCallback (&writer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < StandInDevice::blockSize; ++i)
            ASSERT_EQ (both.getSample (c, i), 0.3f) << "channel " << c << " sample " << i;
}

TEST_F (StandaloneAudio, WithoutThePlayHeadTheStandaloneNeverPlays)
{
    // What the application did before: the player's own play head has no transport.
    player.setProcessor (&processor);
    devices.addAudioCallback (&player);
    device->runBlock();
    EXPECT_EQ (processor.getPlayHead(), nullptr);
    EXPECT_FALSE (processor.isPlaying.load());
}
} // namespace
