/*
 * Checks what the processor tells a host about itself and which buffers it holds after a prepare.
 * A HostLayer built with a wrapper type stands between test and processor: prepare comes first,
 * process runs blocks, and the answers are read through the juce::AudioProcessor interface or, by
 * way of processorOf, straight from the processor's own fields. Every test builds its own host, so
 * none depends on what another left behind.
 */
#include <gtest/gtest.h>

#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// The reference cast throws std::bad_cast when the host holds another processor type, so a test
// fails at once and reads no fields through a wrong type.
PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }
}

TEST (ProcessorLifecycle, HostAnswers)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    auto& p = host.getProcessor();
    EXPECT_EQ (p.getName(), "K307 Quiltane Tape");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.isUsingDoublePrecision());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "K307 Quiltane Tape");
    EXPECT_TRUE (p.hasEditor());
    // ASSERT, not EXPECT: the next line dereferences the pointer, so a null one has to end the
    // test here.
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter()->getName (100), "Bypass");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorLifecycle, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    HostLayer host (juce::AudioProcessor::wrapperType_AAX);
    // Accepted are equal layouts of one or two channels and nothing else: mono to stereo fails for
    // being unequal, LCR to LCR for being too wide, and a disabled bus on either side fails as
    // well.
    const struct
    {
        Set input, output;
        bool accepted;
    } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (host.supportsLayout (c.input, c.output), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();

    EXPECT_EQ (host.describeChannelCounts(), juce::Array<int> ({ 1, 2 }));
}

TEST (ProcessorLifecycle, TheLevelWindowIsTheSameAtEveryBlockSize)
{
    // 27 levels of 512-sample segments, empty (0 dB) after every prepare, whatever block size the host names.
    for (int blockSize : { 64, 512, 1024, 8192 })
    {
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        ASSERT_TRUE (host.prepare (48000.0, blockSize));
        auto& p = processorOf (host);
        EXPECT_EQ (p.levelHistory.size(), 27) << blockSize;
        for (auto v : p.levelHistory)
            EXPECT_EQ (v, 0.0f);

        // This block lies between the two prepares, so the second check concerns a history that
        // has been through processing. Even 8192 samples are only 16 segments of 512, fewer than
        // the 27 levels held.
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        host.process (block);
        ASSERT_TRUE (host.prepare (48000.0, blockSize));
        for (auto v : p.levelHistory)
            EXPECT_EQ (v, 0.0f) << "emptied again";
    }
}

TEST (ProcessorLifecycle, PrepareWithoutABlockSizeStillGetsBuffers)
{
    for (int blockSize : { 0, -5 })
    {
        HostLayer host (juce::AudioProcessor::wrapperType_VST3);
        ASSERT_TRUE (host.prepare (44100.0, blockSize));
        auto& p = processorOf (host);
        // Both 0 and -5 must end up as 1. The field is unsigned, so -5 stored as it stands would
        // read as 4294967291.
        EXPECT_EQ (p.processSpec.maximumBlockSize, 1u);
        EXPECT_GE (p.workBuffer.getNumSamples(), 1);
        EXPECT_GT (p.levelHistoryLength, 0);

        // Blocks of any length then come out finite, in both precisions.
        for (int numSamples : { 1, 64, 4096 })
        {
            juce::AudioBuffer<double> twice (2, numSamples);
            juce::AudioBuffer<float> single (2, numSamples);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                {
                    twice.setSample (ch, i, 0.5 * std::sin (0.05 * i + ch));
                    single.setSample (ch, i, (float) (0.5 * std::sin (0.03 * i + ch)));
                }
            // Both precisions run on the same prepared instance with no prepare between them, and
            // 4096 samples is far beyond the block size of 1 in the spec.
            host.process (twice);
            host.process (single);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                {
                    ASSERT_TRUE (std::isfinite (twice.getSample (ch, i))) << blockSize << ", " << numSamples << ": " << i;
                    ASSERT_TRUE (std::isfinite (single.getSample (ch, i))) << blockSize << ", " << numSamples << ": " << i;
                }
        }
    }
}

TEST (ProcessorLifecycle, BuffersFollowTheInputChannelCount)
{
    HostLayer host (juce::AudioProcessor::wrapperType_VST3);
    // The third argument is the input channel count. With 1, the spec and the dry buffer must
    // shrink to mono, while the stereo buffers are checked for length only.
    ASSERT_TRUE (host.prepare (48000.0, 256, 1));
    auto& p = processorOf (host);
    EXPECT_EQ (p.processSpec.numChannels, 1u);
    EXPECT_EQ (p.dryBuffer.getNumChannels(), 1);
    EXPECT_EQ (p.workBuffer.getNumSamples(), 256);
    for (auto& b : p.parallelStereoBuffers)
        EXPECT_EQ (b.getNumSamples(), 256);
}

TEST (ProcessorLifecycle, CreatesAGenericEditor)
{
    HostLayer host (juce::AudioProcessor::wrapperType_Standalone);
    // createEditor hands ownership to the caller. Declared after the host, the editor is destroyed
    // first, while the processor it refers to still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor (host.getProcessor().createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->processor, &host.getProcessor());
}
