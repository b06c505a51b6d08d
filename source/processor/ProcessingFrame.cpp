// The frame around the processing chain: float and double blocks, non-finite input, the latency-matched
// bypass, pieces no longer than prepared (and cut where the tape switches latch), the play state, the
// per-block engine steps and what the audio thread takes over from the other threads before each piece.

#include "processor/PluginProcessor.h"

#include "common/ProcessWideValues.h"

#include <cstdint>
#include <cstring>

namespace
{
/** True for NaN and both infinities; a bit test, so no compiler setting can optimise it away. */
inline bool isNonFinite (double sample) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return (bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull;
}

/** One bad host sample must never reach the filter states: NaN and infinities become silence. */
void replaceNonFiniteWithSilence (juce::AudioBuffer<double>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const double* read = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            if (isNonFinite (read[i]))
            {
                double* write = buffer.getWritePointer (ch);
                for (int j = i; j < numSamples; ++j)
                    if (isNonFinite (write[j]))
                        write[j] = 0.0;
                break;
            }
        }
    }
}

/** Length of numSamples of audio in ms (none without a sample rate). */
inline double millisecondsOf (int numSamples, double sampleRate) noexcept
{
    return sampleRate > 0.0 ? 1000.0 * numSamples / sampleRate : 0.0;
}

/** Samples by which one meter-timer tick moves a peak ramp: 0.1 s. */
inline int peakFallSamplesPerTick (double sampleRate) noexcept
{
    return (int) (float) (sampleRate * 0.1);
}

/** Runs a single-precision host block through the double conversion buffer. The conversion buffer holds one
    prepared block, so a longer host block goes through in pieces of that size (the pieces processInternal
    would cut); process receives each piece and whether it is the first. */
template <typename Process>
void processAsDouble (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<double>& conversion, int pieceLength,
                      Process&& process)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const bool inputClear = buffer.hasBeenCleared();
    pieceLength = juce::jmax (1, pieceLength);
    bool outputClear = true;

    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const int n = juce::jmin (pieceLength, numSamples - start);
        conversion.setSize (numChannels, n, false, false, true);

        if (inputClear)
        {
            conversion.clear();
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float* src = buffer.getReadPointer (ch, start);
                double* dst = conversion.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                    dst[i] = (double) src[i];
            }
        }

        process (conversion, start == 0);

        if (conversion.hasBeenCleared())
        {
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, start), n);
        }
        else
        {
            outputClear = false;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double* src = conversion.getReadPointer (ch);
                float* dst = buffer.getWritePointer (ch, start);
                for (int i = 0; i < n; ++i)
                    dst[i] = (float) src[i];
            }
        }
    }

    if (outputClear)
        buffer.clear();
}
} // namespace

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    engineBlockStep (buffer.getNumSamples());
    juce::ScopedNoDenormals noDenormals;
    updatePlayState();

    if (buffer.getNumSamples() > 0)
        processInternal (buffer, midi);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    engineBlockStep (buffer.getNumSamples());
    juce::ScopedNoDenormals noDenormals;
    updatePlayState();

    if (buffer.getNumSamples() <= 0)
        return;

    processAsDouble (buffer, conversionBuffer, (int) processSpec.maximumBlockSize,
                     [this, &midi] (juce::AudioBuffer<double>& piece, bool first)
                     {
                         juce::MidiBuffer noMidi;
                         processInternal (piece, first ? midi : noMidi);
                     });
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0)
        return;

    const int maximum = juce::jmax (1, (int) processSpec.maximumBlockSize);
    if (numSamples <= maximum)
    {
        processBypassedPiece (buffer);
        return;
    }

    for (int start = 0; start < numSamples; start += maximum)
    {
        buffer.setNotClear();
        juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                         juce::jmin (maximum, numSamples - start));
        processBypassedPiece (piece);
    }
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumSamples() <= 0)
        return;

    processAsDouble (buffer, conversionBuffer, (int) processSpec.maximumBlockSize,
                     [this] (juce::AudioBuffer<double>& piece, bool) { processBypassedPiece (piece); });
}

void PluginProcessor::processBypassedPiece (juce::AudioBuffer<double>& buffer)
{
    // The host's own bypass: the input comes out delayed by the latency reported to the host (unchanged
    // while none is reported). The meters keep falling meanwhile, and a tape-switch fade runs its course.
    takeOverAudioThreadRequests();
    advanceTapeSwitchFade (nullptr, buffer.getNumSamples());
    audioTimeMs += millisecondsOf (buffer.getNumSamples(), processSpec.sampleRate);

    meters.applyRequestedPeakFalls (peakFallSamplesPerTick (processSpec.sampleRate));
    replaceNonFiniteWithSilence (buffer);
    followReportedLatency();
    latencyDelay->process (buffer);
}

bool PluginProcessor::processPart (juce::AudioBuffer<double>& buffer, int start, int length, bool inputClear,
                                   juce::MidiBuffer& midi)
{
    buffer.setNotClear();
    juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
    if (inputClear)
        piece.clear();
    processInternal (piece, midi);
    return piece.hasBeenCleared();
}

void PluginProcessor::takeOverAudioThreadRequests()
{
    // A latch of the tape switches restarts the level window that the tape model averages.
    if (levelHistoryClearRequested.exchange (false))
        restartLevelFollower();

    if (tapeSwitchFadeRequested.exchange (false))
        tapeSwitchFade.start (dimLevelDb > -100.0f ? std::pow (10.0f, 0.05f * dimLevelDb) : 0.0f);
}

void PluginProcessor::advanceTapeSwitchFade (juce::AudioBuffer<double>* dimmed, int numSamples)
{
    const bool dims = dimmed != nullptr && ! dimmed->hasBeenCleared();
    tapeSwitchFade.advance (
        numSamples,
        [dims, dimmed] (int start, int length, float gain)
        {
            if (dims)
                for (int ch = 0; ch < dimmed->getNumChannels(); ++ch)
                    juce::FloatVectorOperations::multiply (dimmed->getWritePointer (ch, start), (double) gain, length);
        },
        [this] { applyTapeSwitches(); });
    dimGain.store (tapeSwitchFade.getGain(), std::memory_order_relaxed);
}

void PluginProcessor::processInternal (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int maximum = (int) processSpec.maximumBlockSize;

    // Blocks longer than the prepared maximum are processed completely in pieces that refer to the caller's
    // memory; only the first piece gets the caller's MIDI. When every piece comes back marked clear, so does
    // the block.
    if (maximum > 0 && numSamples > maximum)
    {
        const bool inputClear = buffer.hasBeenCleared();
        bool allClear = true;
        for (int start = 0; start < numSamples; start += maximum)
        {
            juce::MidiBuffer noMidi;
            allClear = processPart (buffer, start, juce::jmin (maximum, numSamples - start), inputClear,
                                    start == 0 ? midi : noMidi)
                    && allClear;
        }
        if (allClear)
            buffer.clear();
        return;
    }

    takeOverAudioThreadRequests();

    // The tape switches latch at the bottom of their fade exactly where it falls in the audio: the piece is cut
    // there, the first part plays with the old switches, the rest with the new ones.
    if (const int untilBottom = tapeSwitchFade.samplesUntilBottom(); untilBottom > 0 && untilBottom < numSamples)
    {
        const bool inputClear = buffer.hasBeenCleared();
        juce::MidiBuffer noMidi;
        const bool firstClear = processPart (buffer, 0, untilBottom, inputClear, midi);
        const bool secondClear = processPart (buffer, untilBottom, numSamples - untilBottom, inputClear, noMidi);
        if (firstClear && secondClear)
            buffer.clear();
        return;
    }

    const int numChannels = buffer.getNumChannels();
    meters.applyRequestedPeakFalls (peakFallSamplesPerTick (processSpec.sampleRate));
    replaceNonFiniteWithSilence (buffer);

    // Dry copy, delayed by the reported latency. The ring is fed with every piece, so engaging Bypass or
    // leaving the tape section continues the current signal.
    const bool inputClear = buffer.hasBeenCleared();
    dryBuffer.setSize (numChannels, numSamples, false, false, true);
    if (inputClear)
    {
        dryBuffer.clear();
    }
    else
    {
        dryBuffer.setNotClear();
        for (int ch = 0; ch < numChannels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }
    followReportedLatency();
    latencyDelay->process (dryBuffer);
    if (inputClear)
        markClearWhenSilent (dryBuffer);

    // Bypass, or an LV2 host's own bypass: the chain keeps running, on silence (a NaN value counts as on).
    const bool bypassOn = params.bypass.load (std::memory_order_relaxed) != 0.0f
                       || (hostBypass != nullptr && hostBypass->get());
    if (bypassOn && ! buffer.hasBeenCleared())
        buffer.clear();

    if (ProcessWideValues::meterRawInput.load (std::memory_order_relaxed) == 0.0f)
    {
        updateRmsMeter (buffer, 0, meters.rmsLevel[0], meters.rmsHistory[0], meters.rmsNewData[0]);
        updateRmsMeter (buffer, 1, meters.rmsLevel[1], meters.rmsHistory[1], meters.rmsNewData[1]);
    }

    // Without the tape section nothing in the chain delays the signal; it then works on the delayed dry copy,
    // so that the output keeps the latency reported to the host in every tape mode. The tape mode is read
    // once per piece: a switch latched at the bottom of the tape-switch fade (the end of a piece) takes
    // effect, input and chain together, with the next piece.
    chainTapeMode = latchedTapeMode.load();
    if (chainTapeMode != 0 && ! bypassOn)
        copyDelayedDry (buffer);

    if (pieceObserver)
        pieceObserver (buffer, midi);

    processChain (buffer, midi);
    audioTimeMs += millisecondsOf (numSamples, processSpec.sampleRate);

    updateRmsMeter (buffer, 0, meters.rmsLevel[2], meters.rmsHistory[2], meters.rmsNewData[2]);
    updateRmsMeter (buffer, 1, meters.rmsLevel[3], meters.rmsHistory[3], meters.rmsNewData[3]);
    updatePeakLevel (buffer, 0, meters.peakLevel[2]);
    updatePeakLevel (buffer, 1, meters.peakLevel[3]);

    if (bypassOn)
        copyDelayedDry (buffer);
}

void PluginProcessor::copyDelayedDry (juce::AudioBuffer<double>& buffer) noexcept
{
    if (dryBuffer.hasBeenCleared())
    {
        buffer.clear();
        return;
    }

    buffer.setNotClear();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, dryBuffer, ch, 0, buffer.getNumSamples());
}

void PluginProcessor::markClearWhenSilent (juce::AudioBuffer<double>& buffer) noexcept
{
    // A silent input brings the ring's tail out; once that has passed, the delayed copy is silence again.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const double* data = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (data[i] != 0.0)
                return;
    }
    buffer.clear();
}

void PluginProcessor::followReportedLatency() noexcept
{
    // Only the read position moves: the ring keeps its length and content, so the dry signal runs on.
    auto& delay = *latencyDelay;
    const int capacity = delay.ringLength - juce::jmax (1, (int) delay.spec.maximumBlockSize);
    const int reported = latencyPublisher.latency.load (std::memory_order_relaxed);
    delay.delay = juce::jlimit (0, juce::jmax (0, capacity), reported);
}

void PluginProcessor::updatePlayState()
{
    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            playing = position->getIsPlaying();
    isPlaying.store (playing);
}

void PluginProcessor::engineBlockStep (int numSamples)
{
    tapeDelay1->skipBlend (numSamples);
    tapeDelay2->skipBlend (numSamples);
}
