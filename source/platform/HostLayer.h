#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Plays the host wrapper for code that drives the processor without a plug-in host: it creates processors
    under a chosen wrapper type, as a wrapper does, checks the layouts a wrapper describes (mono and stereo),
    prepares, runs blocks under the processor's callback lock with a play head, and saves and restores the
    state as chunks.
*/
class HostLayer
{
public:
    /** Creates a processor as the wrapper of the given type would. */
    static std::unique_ptr<juce::AudioProcessor> createProcessor (juce::AudioProcessor::WrapperType type);

    explicit HostLayer (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3);
    ~HostLayer();

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    /** True when the processor accepts this input/output layout of its main buses. */
    bool supportsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output) const;

    /** The layouts a wrapper registers: one effect each for mono and stereo, when the processor supports them. */
    juce::Array<int> describeChannelCounts() const;

    /** Applies a layout of numChannels in and out, and prepares; returns false when the layout is refused. */
    bool prepare (double sampleRate, int maximumBlockSize, int numChannels = 2,
                  juce::AudioProcessor::ProcessingPrecision precision = juce::AudioProcessor::doublePrecision);
    void release();

    void process (juce::AudioBuffer<float>& buffer);
    void process (juce::AudioBuffer<double>& buffer);
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void process (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi);
    void processBypassed (juce::AudioBuffer<float>& buffer);
    void processBypassed (juce::AudioBuffer<double>& buffer);

    /** Transport state reported by the play head. */
    void setPlaying (bool shouldBePlaying) noexcept { playing = shouldBePlaying; }
    void setPlayHeadEnabled (bool shouldHavePlayHead);

    juce::MemoryBlock saveChunk();
    void restoreChunk (const void* data, int size);
    void restoreChunk (const juce::MemoryBlock& chunk) { restoreChunk (chunk.getData(), (int) chunk.getSize()); }

private:
    class PlayHead : public juce::AudioPlayHead
    {
    public:
        explicit PlayHead (const bool& isPlayingFlag) : playingFlag (isPlayingFlag) {}
        juce::Optional<PositionInfo> getPosition() const override;

    private:
        const bool& playingFlag;
    };

    bool playing = false;
    PlayHead playHead { playing };
    std::unique_ptr<juce::AudioProcessor> processor;
};
