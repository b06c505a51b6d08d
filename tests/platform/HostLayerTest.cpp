/*
 * Runs the processor as a host would: creates it under a wrapper type, prepares a channel layout,
 * processes blocks with a transport and carries saved chunks between instances. Each test builds
 * its own HostLayer objects, so what passes from one instance to another does so through a chunk.
 */
#include <gtest/gtest.h>

#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

TEST (HostLayer, CreatesProcessorsUnderTheChosenWrapperType)
{
    using P = juce::AudioProcessor;
    for (const auto type : { P::wrapperType_AAX, P::wrapperType_VST3, P::wrapperType_LV2, P::wrapperType_Standalone })
    {
        HostLayer host (type);
        EXPECT_EQ (host.getProcessor().wrapperType, type);
        EXPECT_EQ (dynamic_cast<PluginProcessor&> (host.getProcessor()).wrapperTypeName,
                   P::getWrapperTypeDescription (type));
    }
    // The next processor made outside the layer is no longer of that type.
    HostLayer::createProcessor (P::wrapperType_AAX);
    // Made right after an AAX creation, so a wrapper type left over from that call would show
    // here.
    std::unique_ptr<P> plain (HostLayer::createProcessor (P::wrapperType_Undefined));
    EXPECT_EQ (plain->wrapperType, P::wrapperType_Undefined);
}

TEST (HostLayer, PreparesTheRequestedLayoutAndRefusesOthers)
{
    HostLayer host;
    EXPECT_TRUE (host.prepare (48000.0, 256, 1));
    EXPECT_EQ (host.getProcessor().getMainBusNumInputChannels(), 1);
    EXPECT_TRUE (host.prepare (48000.0, 256, 2));
    EXPECT_EQ (host.getProcessor().getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (host.prepare (48000.0, 256, 6));
}

TEST (HostLayer, PlayHeadReportsTheTransport)
{
    HostLayer host;
    ASSERT_TRUE (host.prepare (44100.0, 64));
    auto& p = dynamic_cast<PluginProcessor&> (host.getProcessor());
    juce::AudioBuffer<float> block (2, 64);
    block.clear();

    host.setPlaying (true);
    host.process (block);
    // The flag is read after a block because the processor takes the transport from the play head
    // while processing.
    EXPECT_TRUE (p.isPlaying.load());

    host.setPlaying (false);
    host.process (block);
    EXPECT_FALSE (p.isPlaying.load());

    host.setPlaying (true);
    // Playing stays switched on, so the missing play head alone must turn the flag off.
    host.setPlayHeadEnabled (false);
    host.process (block);
    EXPECT_FALSE (p.isPlaying.load()) << "no play head means not playing";
}

TEST (HostLayer, ChunksRoundTripBetweenInstances)
{
    HostLayer first;
    // Index 13 depends on the order of the parameters; inserting one before Output means changing
    // it here and below.
    first.getProcessor().getParameters()[13]->setValueNotifyingHost (0.25f); // Output
    const auto chunk = first.saveChunk();
    ASSERT_GT (chunk.getSize(), 9u);

    HostLayer second;
    second.restoreChunk (chunk);
    EXPECT_NEAR (second.getProcessor().getParameters()[13]->getValue(), 0.25f, 1e-4f);
    // The restored value may differ by up to 0.0001, but saving again must give identical bytes.
    EXPECT_EQ (second.saveChunk(), chunk);
}
