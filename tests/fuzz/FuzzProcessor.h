#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/DocumentsFolder.h"
#include "platform/HostLayer.h"

#include <memory>

/** What a fuzz target keeps for its whole run: JUCE, a documents folder of its own in the temporary folder (so
    no run touches a real one) and one processor, created as the given wrapper would create it. */
struct FuzzProcessor
{
    FuzzProcessor (juce::AudioProcessor::WrapperType wrapperType, const char* documentsName)
    {
        documents = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile (documentsName, "", false);
        documents.createDirectory();
        DocumentsFolder::setOverride (documents);
        processor = HostLayer::createProcessor (wrapperType);
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::File documents;
    std::unique_ptr<juce::AudioProcessor> processor;
};
