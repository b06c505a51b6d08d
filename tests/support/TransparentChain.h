#pragma once

// For tests of the processing frame around the chain (splitting, dry copy, bypass, meters): a processor whose
// chain hands every block back unchanged.

#include "common/Identifiers.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

/** Prepares like HostLayer::prepare, with the chain made transparent first: Tape SW "ON" (the tape section
    and the tape model never run, so the stages they switch on stay off), both shelves off and Modulation SW
    off (no latency reported, so the output is not delayed either). Input and Output at 0 dB then leave every
    sample as it is. */
inline bool prepareTransparent (HostLayer& host, double sampleRate, int maximumBlockSize, int numChannels = 2,
                                juce::AudioProcessor::ProcessingPrecision precision = juce::AudioProcessor::doublePrecision)
{
    auto& p = dynamic_cast<PluginProcessor&> (host.getProcessor());
    for (const auto& [id, value] : { std::pair<juce::String, float> { Identifiers::tapeMode, 1.0f },
                                     std::pair<juce::String, float> { Identifiers::modulationActive, 0.0f },
                                     std::pair<juce::String, float> { Identifiers::lowShelfActive, 0.0f },
                                     std::pair<juce::String, float> { Identifiers::highShelfActive, 0.0f } })
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getValueTreeState().getParameter (id)))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    // The prepare step replays the parameters and latches the tape switches at once.
    return host.prepare (sampleRate, maximumBlockSize, numChannels, precision) && p.latchedTapeMode.load() == 1;
}
