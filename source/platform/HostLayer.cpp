/*
 * Drives an audio processor the way a plug-in wrapper does. The constructor creates the processor
 * and attaches the play head; prepare must then succeed before blocks are passed to process or
 * processBypassed, and release ends that phase. Every block runs under the processor's callback
 * lock, so code that holds this lock elsewhere keeps processing out.
 */
#include "platform/HostLayer.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

std::unique_ptr<juce::AudioProcessor> HostLayer::createProcessor (juce::AudioProcessor::WrapperType type)
{
    // The AudioProcessor constructor reads this type, so it must be set before the processor is
    // created. It is reset afterwards so that processors made elsewhere do not inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return created;
}

HostLayer::HostLayer (juce::AudioProcessor::WrapperType type) : processor (createProcessor (type))
{
    processor->setPlayHead (&playHead);
}

HostLayer::~HostLayer()
{
    // The processor holds a raw pointer to the play head, so it is detached here; being declared
    // after the play head, the processor is also destroyed before it.
    processor->releaseResources();
    processor->setPlayHead (nullptr);
}

bool HostLayer::supportsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output) const
{
    // Works on a copy of the current layout, so asking changes nothing. Only the main buses are
    // replaced; further buses keep their present sets.
    auto layout = processor->getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = output;
    return processor->checkBusesLayoutSupported (layout);
}

juce::Array<int> HostLayer::describeChannelCounts() const
{
    juce::Array<int> counts;
    if (supportsLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()))
        counts.add (1);
    if (supportsLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()))
        counts.add (2);
    return counts;
}

bool HostLayer::prepare (double sampleRate, int maximumBlockSize, int numChannels,
                         juce::AudioProcessor::ProcessingPrecision precision)
{
    // One channel gives mono and two give stereo.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    auto layout = processor->getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    // A refused layout returns before prepareToPlay, so the processor is not prepared for the
    // requested format.
    if (! processor->setBusesLayout (layout))
        return false;

    // A processor without double support keeps its present precision, whatever was asked for; the
    // buffer type given to process must match the one in effect. JUCE wants this set before
    // prepareToPlay.
    if (processor->supportsDoublePrecisionProcessing())
        processor->setProcessingPrecision (precision);
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    return true;
}

void HostLayer::release()
{
    processor->releaseResources();
}

void HostLayer::process (juce::AudioBuffer<float>& buffer)
{
    // The block gets no MIDI input, and any events the processor writes are discarded.
    juce::MidiBuffer midi;
    process (buffer, midi);
}

void HostLayer::process (juce::AudioBuffer<double>& buffer)
{
    juce::MidiBuffer midi;
    process (buffer, midi);
}

void HostLayer::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (processor->getCallbackLock());
    processor->processBlock (buffer, midi);
}

void HostLayer::process (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (processor->getCallbackLock());
    processor->processBlock (buffer, midi);
}

void HostLayer::processBypassed (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock sl (processor->getCallbackLock());
    processor->processBlockBypassed (buffer, midi);
}

void HostLayer::processBypassed (juce::AudioBuffer<double>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock sl (processor->getCallbackLock());
    processor->processBlockBypassed (buffer, midi);
}

void HostLayer::setPlayHeadEnabled (bool shouldHavePlayHead)
{
    processor->setPlayHead (shouldHavePlayHead ? &playHead : nullptr);
}

juce::MemoryBlock HostLayer::saveChunk()
{
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    return chunk;
}

void HostLayer::restoreChunk (const void* data, int size)
{
    processor->setStateInformation (data, size);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostLayer::PlayHead::getPosition() const
{
    // Only the playing flag is filled in, so tempo, time and the other optional values stay unset.
    // The flag is a reference to the host layer's own, so setPlaying shows at the next query.
    PositionInfo info;
    info.setIsPlaying (playingFlag);
    return info;
}
