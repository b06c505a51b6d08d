/*
 * Checks what the processor does around its signal chain: cutting host blocks into pieces,
 * delaying the dry signal, handling Bypass, converting precision and replacing bad input. Most
 * tests prepare a transparent chain, so the expected output is the input itself, shifted by the
 * reported latency, and can be compared sample for sample. Where no formula gives the answer, a
 * twin instance gets the same signal in another form, and its output and meters must match. The
 * signal is a function of its index, so a later block can continue an earlier one. State carries
 * over between blocks of one host, so the order of the runs matters.
 */
#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"
#include "support/ChainTestSupport.h"
#include "support/TransparentChain.h"

#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
 #include <xmmintrin.h>
 #define K307_TEST_HAS_MXCSR 1
#else
 #define K307_TEST_HAS_MXCSR 0
#endif

namespace
{
using Wrapper = juce::AudioProcessor;

using chain_test::processorOf;
using chain_test::setParameter;

/** Modulation SW on (the transparent chain has it off): the processor reports the modulation units' 1.1 ms,
    and without the tape section the output is delayed by it as well. Returns the latency reported. */
int reportModulationLatency (PluginProcessor& p)
{
    // The latency is read straight after the parameter is set, so the processor has to update it
    // within that call and not at the next block.
    setParameter (p, Identifiers::modulationActive, 1.0f);
    return p.getLatencySamples();
}

void setBypass (PluginProcessor& p, bool on) { setParameter (p, Identifiers::bypass, on ? 1.0f : 0.0f); }

/** A signal whose samples are all different, so that any shift or replay shows. */
double signalAt (int channel, int index)
{
    // The second channel runs at twice the frequency and has a larger constant part, so swapped
    // channels show as well. The magnitude stays below 0.44.
    return 0.4 * std::sin (0.0137 * (index + 1) * (channel + 1)) + 0.0001 * (index % 97) + 0.01 * (channel + 1);
}

template <typename T>
juce::AudioBuffer<T> makeSignal (int numChannels, int numSamples, int offset = 0)
{
    juce::AudioBuffer<T> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (T) signalAt (ch, offset + i));
    return buffer;
}

/** Runs consecutive host blocks of the given sizes over the whole input; returns the concatenated output. */
template <typename T>
juce::AudioBuffer<T> runBlocks (HostLayer& host, const juce::AudioBuffer<T>& input, const std::vector<int>& sizes,
                                bool hostBypass = false)
{
    // The sizes may add up to less than the input, and the rest of the output then stays silent.
    // They must not add up to more, as the copies would run past the end.
    juce::AudioBuffer<T> output (input.getNumChannels(), input.getNumSamples());
    output.clear();
    int start = 0;
    for (int size : sizes)
    {
        // The host processes in place, so each block is a fresh copy and the input stays intact
        // for the comparison afterwards.
        juce::AudioBuffer<T> block (input.getNumChannels(), size);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, input, ch, start, size);
        if (hostBypass)
            host.processBypassed (block);
        else
            host.process (block);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            output.copyFrom (ch, start, block, ch, 0, size);
        start += size;
    }
    return output;
}

std::vector<int> repeatBlocks (int total, int size)
{
    std::vector<int> sizes;
    // The last block takes what is left: a total of 2000 in blocks of 512 gives 512, 512, 512 and
    // 464. The size must be positive, or the loop would not end.
    for (int done = 0; done < total; done += size)
        sizes.push_back (std::min (size, total - done));
    return sizes;
}

/** Output equals the input delayed by `delay` samples; the first `delay` samples are silent. */
template <typename T>
void expectDelayedCopy (const juce::AudioBuffer<T>& input, const juce::AudioBuffer<T>& output, int delay,
                        const std::string& label)
{
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The silent start holds only for a host that has processed nothing audible yet; after
            // an earlier run the delay still contains that run's last samples. With a delay of 52,
            // output sample 52 is input sample 0.
            const T expected = i >= delay ? input.getSample (ch, i - delay) : (T) 0;
            // The comparison is exact, without a tolerance. A failed ASSERT leaves only this
            // helper, and the calling test carries on.
            ASSERT_EQ (output.getSample (ch, i), expected) << label << " channel " << ch << " sample " << i;
        }
}

struct PieceRecord
{
    int numSamples;
    int numMidiEvents;
    // Kept only to compare addresses. It must not be followed later, as the buffer may no longer
    // exist.
    const juce::MidiBuffer* midi;
};

void recordPieces (PluginProcessor& p, std::vector<PieceRecord>& pieces)
{
    // The observer keeps a reference to the vector, so the vector has to exist for as long as the
    // processor handles blocks.
    p.pieceObserver = [&pieces] (const juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& midi)
    { pieces.push_back ({ buffer.getNumSamples(), midi.getNumEvents(), &midi }); };
}

void expectSameMeters (PluginProcessor& a, PluginProcessor& b)
{
    for (int m = 0; m < MeterValues::numMeters; ++m)
    {
        // The history is compared exactly, so the two processors must have measured the same
        // pieces, not merely the same audio cut in another way.
        EXPECT_EQ (a.meters.rmsHistory[m], b.meters.rmsHistory[m]) << "meter " << m;
        EXPECT_EQ (a.meters.rmsLevel[m].load(), b.meters.rmsLevel[m].load()) << "meter " << m;
        EXPECT_EQ (a.meters.rmsNewData[m].load(), b.meters.rmsNewData[m].load()) << "meter " << m;
        EXPECT_EQ (a.meters.getPeak (m), b.meters.getPeak (m)) << "meter " << m;
    }
}
} // namespace

//==============================================================================
TEST (Frame, LongBlockEqualsItsPiecesOnATwin)
{
    for (bool bypass : { false, true })
    {
        SCOPED_TRACE (bypass ? "Bypass on" : "Bypass off");
        // One instance gets the long block, the other gets the pieces as separate host blocks.
        HostLayer whole (Wrapper::wrapperType_VST3), pieces (Wrapper::wrapperType_VST3);
        ASSERT_TRUE (prepareTransparent (whole, 48000.0, 512));
        ASSERT_TRUE (prepareTransparent (pieces, 48000.0, 512));
        auto& a = processorOf (whole);
        auto& b = processorOf (pieces);
        for (auto* p : { &a, &b })
        {
            ASSERT_EQ (reportModulationLatency (*p), 52);
            setBypass (*p, bypass);
        }

        // Three pieces at clearly different levels, so the meters show three updates.
        auto input = makeSignal<double> (2, 1300);
        input.applyGain (0, 512, 1.0);
        input.applyGain (512, 512, 0.1);
        // The levels are 20 dB apart, so a meter that skipped a piece or measured the whole block
        // at once would show another value.
        input.applyGain (1024, 276, 0.01);

        std::vector<PieceRecord> seen;
        recordPieces (a, seen);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        // One event falls into each piece: 0 is in the first 512 samples, 600 in the second and
        // 1200 in the last 276.
        midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.5f), 600);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 1200);

        juce::AudioBuffer<double> block;
        block.makeCopyOf (input);
        whole.process (block, midi);

        // The twin runs without MIDI. Its output still has to match, so the events may not
        // influence the audio.
        const auto twin = runBlocks (pieces, input, { 512, 512, 276 });

        ASSERT_EQ (seen.size(), 3u);
        EXPECT_EQ (seen[0].numSamples, 512);
        EXPECT_EQ (seen[1].numSamples, 512);
        EXPECT_EQ (seen[2].numSamples, 276);
        // The first piece gets the host's own MIDI buffer with all three events, even those
        // positioned in later pieces. The later pieces get a different, empty buffer, so no event
        // is delivered twice.
        EXPECT_EQ (seen[0].midi, &midi);
        EXPECT_EQ (seen[0].numMidiEvents, 3);
        EXPECT_NE (seen[1].midi, &midi);
        EXPECT_NE (seen[2].midi, &midi);
        EXPECT_EQ (seen[1].numMidiEvents, 0);
        EXPECT_EQ (seen[2].numMidiEvents, 0);
        // The host's buffer must come back with its events still in it.
        EXPECT_EQ (midi.getNumEvents(), 3);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1300; ++i)
                ASSERT_EQ (block.getSample (ch, i), twin.getSample (ch, i)) << ch << " " << i;

        expectSameMeters (a, b);

        // With two blocks averaged, the output history holds the last two pieces: three updates happened. The
        // output is the input delayed by the latency.
        ASSERT_EQ (a.meters.rmsHistoryLength, 2);
        if (! bypass)
        {
            // These buffers refer to the memory of the block and copy nothing. Each covers one
            // piece, from sample 512 and from sample 1024.
            juce::AudioBuffer<double> piece2 (block.getArrayOfWritePointers(), 2, 512, 512);
            juce::AudioBuffer<double> piece3 (block.getArrayOfWritePointers(), 2, 1024, 276);
            // After three updates in a history of two, the first piece has dropped out: index 0
            // holds the second piece and index 1 the third. Meter 2 follows channel 0 of the
            // output.
            EXPECT_EQ (a.meters.rmsHistory[2][0],
                       (float) MeterValues::gainToDb (piece2.getRMSLevel (0, 0, 512)));
            EXPECT_EQ (a.meters.rmsHistory[2][1],
                       (float) MeterValues::gainToDb (piece3.getRMSLevel (0, 0, 276)));
            expectDelayedCopy (input, block, 52, "the output");
        }
    }
}

TEST (Frame, BlocksAreSplitIntoPiecesOfThePreparedMaximum)
{
    // The sizes sit on both sides of the limit: 512 is still one piece, while 513 leaves a last
    // piece of a single sample.
    const struct
    {
        int blockSize;
        std::vector<int> pieces;
    } cases[] = {
        { 1, { 1 } },
        { 511, { 511 } },
        { 512, { 512 } },
        { 513, { 512, 1 } },
        { 1024, { 512, 512 } },
        { 1300, { 512, 512, 276 } },
    };

    for (bool singlePrecision : { false, true })
        for (const auto& c : cases)
        {
            HostLayer host (Wrapper::wrapperType_VST3);
            ASSERT_TRUE (prepareTransparent (host, 44100.0, 512));
            auto& p = processorOf (host);
            std::vector<PieceRecord> seen;
            recordPieces (p, seen);

            if (singlePrecision)
            {
                auto block = makeSignal<float> (2, c.blockSize);
                host.process (block);
            }
            else
            {
                auto block = makeSignal<double> (2, c.blockSize);
                host.process (block);
            }

            std::vector<int> sizes;
            for (const auto& s : seen)
                sizes.push_back (s.numSamples);
            // Comparing the whole list checks the number of pieces and their order along with
            // their sizes.
            EXPECT_EQ (sizes, c.pieces) << c.blockSize << (singlePrecision ? " float" : " double");
            // The conversion buffer never grows beyond one prepared block.
            EXPECT_LE (p.conversionBuffer.getNumSamples(), 512);
        }
}

TEST (Frame, ZeroSampleBlocksDoNothing)
{
    HostLayer host (Wrapper::wrapperType_VST3), twin (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 256));
    ASSERT_TRUE (prepareTransparent (twin, 48000.0, 256));
    auto& p = processorOf (host);
    // With Bypass on and a latency of 52 the output comes from the delay, so an empty block that
    // moved it would be heard in the next one.
    for (auto* q : { &p, &processorOf (twin) })
    {
        ASSERT_EQ (reportModulationLatency (*q), 52);
        setBypass (*q, true);
    }

    const auto input = makeSignal<double> (2, 512);
    // Only the first half of the input is run here; the blocks made at the end of the test
    // continue at sample 256.
    runBlocks (host, input, { 256 });
    runBlocks (twin, input, { 256 });

    std::vector<PieceRecord> seen;
    recordPieces (p, seen);
    // The write position and the history are noted before the empty blocks, because both would
    // change if a block were processed or measured.
    const auto writeIndex = p.latencyDelay->writeIndex;
    const auto history = p.meters.rmsHistory[2];
    p.getRmsLevel (1, 0); // clears the new-data flag

    // Playing is switched on just before the empty blocks, so they are the ones that must pick up
    // the new state.
    host.setPlaying (true);
    juce::AudioBuffer<double> emptyDouble (2, 0);
    juce::AudioBuffer<float> emptyFloat (2, 0);
    host.process (emptyDouble);
    host.process (emptyFloat);
    host.processBypassed (emptyDouble);
    host.processBypassed (emptyFloat);

    EXPECT_TRUE (seen.empty());
    EXPECT_EQ (p.latencyDelay->writeIndex, writeIndex);
    EXPECT_EQ (p.meters.rmsHistory[2], history);
    EXPECT_FALSE (p.meters.rmsNewData[2].load());
    EXPECT_TRUE (p.isPlaying.load()) << "the play state is still read for an empty block";

    // The next block carries on exactly as on an instance that never saw the empty blocks.
    auto a = makeSignal<double> (2, 256, 256);
    auto b = makeSignal<double> (2, 256, 256);
    host.process (a);
    twin.process (b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
}

//==============================================================================
TEST (Frame, BypassOutputsTheInputDelayedByTheReportedLatency)
{
    // The processor computes the latency from Modulation SW and Flange SW; the dry copy follows it, and so
    // does the chain's output without the tape section, so that Bypass never moves the audio in time.
    const struct
    {
        double sampleRate;
        float modulation, flange;
        // The fraction of a sample is dropped: 1.1 ms is 48.51 samples at 44100 Hz, 52.8 at 48000
        // Hz and 105.6 at 96000 Hz, which gives 48, 52 and 105. Flange on or modulation off gives
        // 0.
        int reported;
    } cases[] = {
        { 44100.0, 1.0f, 0.0f, 48 }, { 48000.0, 1.0f, 0.0f, 52 }, { 96000.0, 1.0f, 0.0f, 105 },
        { 44100.0, 1.0f, 1.0f, 0 },  { 48000.0, 0.0f, 0.0f, 0 },  { 96000.0, 0.0f, 1.0f, 0 },
    };

    for (const auto& c : cases)
        for (bool bypass : { true, false })
        {
            const auto label = juce::String (c.sampleRate) + " Hz, modulation " + juce::String (c.modulation)
                               + ", flange " + juce::String (c.flange) + (bypass ? ", bypass" : "");
            SCOPED_TRACE (label.toStdString());

            HostLayer host (Wrapper::wrapperType_VST3);
            ASSERT_TRUE (prepareTransparent (host, c.sampleRate, 512));
            auto& p = processorOf (host);
            setParameter (p, Identifiers::modulationActive, c.modulation);
            setParameter (p, Identifiers::flange, c.flange);
            setBypass (p, bypass);
            // The latency is checked before any audio runs, so a wrong report is not mistaken for
            // a wrong delay.
            ASSERT_EQ (p.getLatencySamples(), c.reported);

            const auto input = makeSignal<double> (2, 2000);
            const auto output = runBlocks (host, input, repeatBlocks (2000, 512));
            expectDelayedCopy (input, output, c.reported, label.toStdString());

            // With Bypass on, the meters measure what the chain made of silence; the input meters read silence.
            if (bypass)
            {
                for (int m = 0; m < 4; ++m)
                    for (auto v : p.meters.rmsHistory[m])
                        EXPECT_EQ (v, -100.0f) << "meter " << m;
            }
        }
}

TEST (Frame, BypassDelayFollowsALatencyChangeWithoutLosingTheSignal)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 256));
    auto& p = processorOf (host);
    ASSERT_EQ (reportModulationLatency (p), 52);
    setBypass (p, true);

    const auto input = makeSignal<double> (2, 1024);
    // Four blocks fill the delay with real signal, so the changes of latency below happen while it
    // holds audio.
    auto output = runBlocks (host, input, { 256, 256, 256, 256 });
    expectDelayedCopy (input, output, 52, "before");

    // Flanging reports no latency: the ring keeps its content, so the output stays the same signal, undelayed.
    setParameter (p, Identifiers::flange, 1.0f);
    ASSERT_EQ (p.getLatencySamples(), 0);
    // The offset continues where the last run ended. With no latency, sample i of the output must
    // be sample 1024 + i of the signal at once, without a gap.
    const auto next = makeSignal<double> (2, 512, 1024);
    output = runBlocks (host, next, { 256, 256 });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (output.getSample (ch, i), signalAt (ch, 1024 + i)) << ch << " " << i;

    // And back: the same signal, delayed again (the ring still holds the last 52 samples).
    setParameter (p, Identifiers::flange, 0.0f);
    ASSERT_EQ (p.getLatencySamples(), 52);
    output = runBlocks (host, makeSignal<double> (2, 512, 1536), { 256, 256 });
    // The first expected sample is 1536 - 52 = 1484. It was stored while the latency was 0, so the
    // delay must go on recording even when nothing is read late.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (output.getSample (ch, i), signalAt (ch, 1536 + i - 52)) << ch << " " << i;

    // A latency longer than the ring can hold (only someone else could report one) is capped, never read
    // outside the ring.
    p.setLatencySamples (100000);
    // This input repeats the previous stretch and the delay is capped at a length not named here,
    // so only finite output is required.
    output = runBlocks (host, makeSignal<double> (2, 512, 1536), { 256, 256 });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));
}

TEST (Frame, EngagingBypassNeverReplaysOldAudio)
{
    // The ring runs all the time, so each engage continues the current signal, delayed like the chain: with
    // the tape section off, the chain's output is delayed by the same latency, so the signal never jumps.
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 256));
    auto& p = processorOf (host);
    ASSERT_EQ (reportModulationLatency (p), 52);

    // Bypass is switched on again at blocks 4 and 7, each time after two blocks with it off, which
    // is where stale audio would appear.
    const bool pattern[] = { true, true, false, false, true, false, false, true, true };
    const int blockSize = 256;
    const auto input = makeSignal<double> (2, blockSize * (int) std::size (pattern));

    for (size_t b = 0; b < std::size (pattern); ++b)
    {
        setBypass (p, pattern[b]);
        const int start = (int) b * blockSize;
        juce::AudioBuffer<double> block (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, blockSize);
        host.process (block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const int n = start + i;
                // The index counts from the start of the whole run, so only the first 52 samples
                // of all are silent. Block 4 starts at 1024 and must begin with input sample 972,
                // which arrived while Bypass was off.
                const double expected = n >= 52 ? input.getSample (ch, n - 52) : 0.0;
                ASSERT_EQ (block.getSample (ch, i), expected) << "block " << b << " channel " << ch << " " << i;
            }
    }
}

TEST (Frame, HostBypassDelaysByTheReportedLatency)
{
    // The block sizes cover a delay longer than the block (105 samples with blocks of 1) and a
    // block longer than the prepared 512 (1300).
    const struct
    {
        double sampleRate;
        bool modulation;
        int reported;
        int blockSize;
    } cases[] = { { 96000.0, false, 0, 512 }, { 44100.0, true, 48, 512 }, { 48000.0, true, 52, 100 },
                  { 48000.0, true, 52, 1300 }, { 96000.0, true, 105, 1 } };

    for (bool singlePrecision : { false, true })
        for (const auto& c : cases)
        {
            const auto label = std::string (singlePrecision ? "float" : "double") + ", latency "
                               + std::to_string (c.reported) + ", blocks of " + std::to_string (c.blockSize);
            HostLayer host (Wrapper::wrapperType_VST3);
            ASSERT_TRUE (prepareTransparent (host, c.sampleRate, 512));
            auto& p = processorOf (host);
            setParameter (p, Identifiers::modulationActive, c.modulation ? 1.0f : 0.0f);
            ASSERT_EQ (p.getLatencySamples(), c.reported) << label;

            std::vector<PieceRecord> seen;
            recordPieces (p, seen);
            if (singlePrecision)
            {
                const auto input = makeSignal<float> (2, 2600);
                // The last argument sends the blocks through processBypassed. The plugin's own
                // Bypass parameter is not touched here.
                expectDelayedCopy (input, runBlocks (host, input, repeatBlocks (2600, c.blockSize), true),
                                   c.reported, label);
            }
            else
            {
                const auto input = makeSignal<double> (2, 2600);
                expectDelayedCopy (input, runBlocks (host, input, repeatBlocks (2600, c.blockSize), true),
                                   c.reported, label);
            }
            // The observer is called for pieces that go through the chain, so an empty list shows
            // that the chain was left out.
            EXPECT_TRUE (seen.empty()) << "the host's bypass does not run the chain";
            EXPECT_LE (p.conversionBuffer.getNumSamples(), 512);
        }
}

//==============================================================================
TEST (Frame, FloatAndDoublePathsAgree)
{
    for (bool bypass : { false, true })
    {
        HostLayer single (Wrapper::wrapperType_VST3), twin (Wrapper::wrapperType_VST3);
        // This instance is prepared for single precision and the twin with the default, so each
        // runs the format it was prepared for.
        ASSERT_TRUE (prepareTransparent (single, 44100.0, 512, 2, Wrapper::singlePrecision));
        ASSERT_TRUE (prepareTransparent (twin, 44100.0, 512));
        for (auto* p : { &processorOf (single), &processorOf (twin) })
        {
            ASSERT_EQ (reportModulationLatency (*p), 48);
            setBypass (*p, bypass);
        }

        const auto floatInput = makeSignal<float> (2, 3000);
        juce::AudioBuffer<double> doubleInput;
        // The double input is made from the float samples, not from signalAt, so both sides start
        // from the same rounded values.
        doubleInput.makeCopyOf (floatInput);

        // The sizes add up to 3000 and mix short blocks, one longer than prepared and one of a
        // single sample, so the pieces end at uneven places.
        const std::vector<int> sizes { 300, 1300, 512, 1, 887 };
        const auto floatOut = runBlocks (single, floatInput, sizes);
        const auto doubleOut = runBlocks (twin, doubleInput, sizes);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 3000; ++i)
                ASSERT_FLOAT_EQ (floatOut.getSample (ch, i), (float) doubleOut.getSample (ch, i))
                    << (bypass ? "bypass " : "") << ch << " " << i;
        expectSameMeters (processorOf (single), processorOf (twin));
    }
}

TEST (Frame, MarkedClearBlocksComeBackMarkedClear)
{
    // Also with a latency: the delayed copy of silence is silence.
    for (bool delayed : { false, true })
        for (int blockSize : { 256, 1300 })
        {
            HostLayer host (Wrapper::wrapperType_VST3);
            ASSERT_TRUE (prepareTransparent (host, 48000.0, 512));
            if (delayed)
            {
                ASSERT_EQ (reportModulationLatency (processorOf (host)), 52);
            }

            juce::AudioBuffer<float> single (2, blockSize);
            // clear() also sets the buffer's own mark that it is silent. hasBeenCleared() reads
            // that mark and not the samples, so processing has to keep or restore it.
            single.clear();
            host.process (single);
            EXPECT_TRUE (single.hasBeenCleared()) << blockSize;

            juce::AudioBuffer<double> twice (2, blockSize);
            twice.clear();
            host.process (twice);
            EXPECT_TRUE (twice.hasBeenCleared()) << blockSize;
        }

    // With Bypass on, a clear block brings out the tail of the signal before it.
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 512));
    auto& p = processorOf (host);
    ASSERT_EQ (reportModulationLatency (p), 52);
    setBypass (p, true);
    auto signal = makeSignal<float> (2, 512);
    host.process (signal);
    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    host.process (silent);
    // The mark must be gone here, because the block now carries the delayed end of the signal and
    // a caller that trusts the mark would skip it.
    EXPECT_FALSE (silent.hasBeenCleared());
    // Output sample 0 is signal sample 460 and output sample 51 is the last one, 511. From 52 on,
    // the silent block itself comes out.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (silent.getSample (0, i), i < 52 ? (float) signalAt (0, 512 - 52 + i) : 0.0f) << i;
}

#if K307_TEST_HAS_MXCSR
TEST (Frame, FlushToZeroDuringTheBlockAndTheControlRegisterRestored)
{
    // The two bits of the SSE control register that flush tiny results to zero and treat tiny
    // inputs as zero.
    constexpr unsigned int ftzDaz = 0x8040;
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 512));
    auto& p = processorOf (host);
    std::vector<unsigned int> inside;
    // The observer runs during the block on the processing thread, whose control register it
    // reads. The values are stored and checked after the loop.
    p.pieceObserver = [&inside] (const juce::AudioBuffer<double>&, const juce::MidiBuffer&)
    { inside.push_back (_mm_getcsr()); };

    const auto original = _mm_getcsr();
    // Round toward zero and no flushing: an unusual state that must come back untouched.
    for (unsigned int before : { (original & ~ftzDaz & ~0x6000u) | 0x6000u, original | ftzDaz })
    {
        _mm_setcsr (before);
        auto d = makeSignal<double> (2, 700);
        host.process (d);
        const auto afterDouble = _mm_getcsr();
        auto f = makeSignal<float> (2, 700);
        host.process (f);
        const auto afterFloat = _mm_getcsr();
        // The normal register comes back before the assertions, so they do not run with the
        // changed rounding.
        _mm_setcsr (original);

        EXPECT_EQ (afterDouble, before);
        EXPECT_EQ (afterFloat, before);
    }

    // Without this check the loop below would pass with nothing recorded. Blocks of 700 samples
    // give two pieces each.
    ASSERT_FALSE (inside.empty());
    for (auto csr : inside)
        EXPECT_EQ (csr & ftzDaz, ftzDaz);
}
#endif

//==============================================================================
TEST (Frame, NonFiniteInputIsTreatedAsSilence)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (bool singlePrecision : { false, true })
        for (bool bypass : { false, true })
        {
            SCOPED_TRACE (std::string (singlePrecision ? "float" : "double") + (bypass ? ", bypass" : ""));
            HostLayer host (Wrapper::wrapperType_VST3), twin (Wrapper::wrapperType_VST3);
            ASSERT_TRUE (prepareTransparent (host, 48000.0, 512));
            ASSERT_TRUE (prepareTransparent (twin, 48000.0, 512));
            for (auto* p : { &processorOf (host), &processorOf (twin) })
            {
                ASSERT_EQ (reportModulationLatency (*p), 52);
                setBypass (*p, bypass);
            }

            auto bad = makeSignal<double> (2, 512);
            auto cleaned = makeSignal<double> (2, 512);
            const struct
            {
                int channel, index;
                // The positions include the first and the last sample of the block, and one
                // infinity of each sign.
                double value;
            } badSamples[] = { { 0, 0, nan }, { 0, 100, inf }, { 1, 101, -inf }, { 1, 511, nan } };
            for (const auto& s : badSamples)
            {
                bad.setSample (s.channel, s.index, s.value);
                // The twin gets a zero at the same places, which defines what a bad sample has to
                // count as, one sample at a time with its neighbours kept.
                cleaned.setSample (s.channel, s.index, 0.0);
            }

            juce::AudioBuffer<double> outBad, outClean;
            if (singlePrecision)
            {
                juce::AudioBuffer<float> fb, fc;
                // The conversion to float keeps NaN and infinity, so the single precision path
                // meets the same bad samples.
                fb.makeCopyOf (bad);
                fc.makeCopyOf (cleaned);
                host.process (fb);
                twin.process (fc);
                outBad.makeCopyOf (fb);
                outClean.makeCopyOf (fc);
            }
            else
            {
                outBad.makeCopyOf (bad);
                outClean.makeCopyOf (cleaned);
                host.process (outBad);
                twin.process (outClean);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (outBad.getSample (ch, i))) << ch << " " << i;
                    ASSERT_EQ (outBad.getSample (ch, i), outClean.getSample (ch, i)) << ch << " " << i;
                }
            // The meters have to match too, since one NaN that reached a level would spoil the
            // measured value.
            expectSameMeters (processorOf (host), processorOf (twin));

            // The next clean blocks are processed normally (and the bad samples come out as silence).
            const auto next = makeSignal<double> (2, 1024, 512);
            const auto a = runBlocks (host, next, { 512, 512 });
            const auto b = runBlocks (twin, next, { 512, 512 });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 1024; ++i)
                {
                    ASSERT_TRUE (std::isfinite (a.getSample (ch, i)));
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;
                    // The first 52 samples still belong to the block before, including the bad
                    // sample at 511, which is due at index 51. They are compared only with the
                    // twin.
                    if (i >= 52)
                    {
                        ASSERT_EQ (a.getSample (ch, i), next.getSample (ch, i - 52));
                    }
                }
        }
}

TEST (Frame, NonFiniteInputThroughTheHostBypass)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 512));
    ASSERT_EQ (reportModulationLatency (processorOf (host)), 52);

    auto block = makeSignal<double> (2, 512);
    block.setSample (0, 500, std::numeric_limits<double>::quiet_NaN());
    // This sample is due at 3 + 52 = 55, still in the first block, while the one at 500 comes out
    // in the second.
    block.setSample (1, 3, std::numeric_limits<double>::infinity());
    host.processBypassed (block);
    auto after = makeSignal<double> (2, 512, 512);
    host.processBypassed (after);

    for (auto* b : { &block, &after })
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (b->getSample (ch, i))) << ch << " " << i;
    // Sample 500 is due at 552, which is index 40 of the second block, and must come out as zero.
    EXPECT_EQ (after.getSample (0, 500 + 52 - 512), 0.0);
}

TEST (Frame, PlayStateComesFromThePlayHead)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 48000.0, 512));
    auto& p = processorOf (host);

    // Without a play head the state has to be false, even though the host says it is playing. The
    // last case then checks that it can become true again.
    const struct
    {
        bool playHead, playing, expected;
    } cases[] = { { true, true, true }, { true, false, false }, { false, true, false }, { true, true, true } };

    for (bool singlePrecision : { false, true })
        for (const auto& c : cases)
        {
            host.setPlayHeadEnabled (c.playHead);
            host.setPlaying (c.playing);
            if (singlePrecision)
            {
                juce::AudioBuffer<float> block (2, 64);
                block.clear();
                host.process (block);
            }
            else
            {
                juce::AudioBuffer<double> block (2, 64);
                block.clear();
                host.process (block);
            }
            // The state is read after each block, as it is the call to process that updates it.
            EXPECT_EQ (p.isPlaying.load(), c.expected) << c.playHead << c.playing;
        }
}

TEST (Frame, MonoProcessing)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (prepareTransparent (host, 44100.0, 512, 1));
    auto& p = processorOf (host);
    ASSERT_EQ (reportModulationLatency (p), 48);

    const auto input = makeSignal<double> (1, 1500);
    // Bypass on has to go first: its check expects 48 silent samples, which only an empty delay
    // gives. The host is not prepared again in between.
    for (bool bypass : { true, false })
    {
        setBypass (p, bypass);
        // Both blocks are longer than the prepared 512, so one channel is split into pieces as
        // well.
        const auto output = runBlocks (host, input, { 700, 800 });
        if (bypass)
            expectDelayedCopy (input, output, 48, "mono, bypass");
        else
            for (int i = 48; i < 1500; ++i)
                ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - 48)) << "mono " << i;
    }
}
