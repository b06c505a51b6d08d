/*
 * Splits one amount across two K_486 stages and runs each block through both in series. Call
 * prepare before setAmount, since preparing puts both amounts back to 0.
 */
#include "engine/SaturatorPair.h"

#include <algorithm>

SaturatorPair::SaturatorPair (stk::DSPContext* contextToUse)
    : context (contextToUse),
      firstStage (std::make_unique<K_486> (contextToUse, K_486::Envelopes::unread)),
      secondStage (std::make_unique<K_486> (contextToUse, K_486::Envelopes::unread))
{
}

void SaturatorPair::setAmount (float v)
{
    // An amount of 1.5 gives 1 here and 0.5 below; 0.6 gives 0.6 and 0. Negative values reach the
    // first stage unchanged.
    firstStage->setAmount (std::min (v, 1.0f));
    secondStage->setAmount (v > 1.0f ? v - 1.0f : 0.0f);
}

void SaturatorPair::process (juce::AudioBuffer<double>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    // Exactly two channels go through in one stereo call; any other count runs channel by channel,
    // with ch passed along to select that channel's state.
    if (buffer.getNumChannels() == 2)
    {
        K_486* const stages[] { firstStage.get(), secondStage.get() };
        K_486::processInSeriesStereo (stages, 2, buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
        return;
    }

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // Each stage keeps its own state per channel, so the first stage over the block and then the second
        // gives what the two stages give sample by sample.
        K_486* const stages[] { firstStage.get(), secondStage.get() };
        K_486::processInSeries (stages, 2, buffer.getWritePointer (ch), numSamples, ch);
    }
}

void SaturatorPair::prepare (const juce::dsp::ProcessSpec& spec)
{
    firstStage->prepare (spec);
    secondStage->prepare (spec);
    firstStage->setMode (0);
    secondStage->setMode (0);
    firstStage->setDcBlockerCutoff (cutoff);
    secondStage->setDcBlockerCutoff (cutoff);
    firstStage->setAmount (0.0f);
    secondStage->setAmount (0.0f);
}
