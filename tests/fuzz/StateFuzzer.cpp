// libFuzzer target: any bytes handed to the processor's state restore must leave a usable processor behind:
// no crash, no leak, every parameter finite, and the saved state restorable again.

#include "FuzzProcessor.h"

#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>

namespace
{
struct FuzzEnvironment : FuzzProcessor
{
    // Outside AAX the instance writes and loads the Default preset once, as in a host.
    FuzzEnvironment() : FuzzProcessor (juce::AudioProcessor::wrapperType_VST3, "k307-fuzz-documents")
    {
        processor->getStateInformation (initialState);
    }

    void checkParameters (const char* when) const
    {
        for (auto* parameter : processor->getParameters())
        {
            const auto normalised = parameter->getValue();
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto plain = ranged != nullptr ? ranged->convertFrom0to1 (normalised) : normalised;
            if (! std::isfinite (normalised) || ! std::isfinite (plain) || normalised < 0.0f || normalised > 1.0f)
            {
                std::fprintf (stderr, "%s: parameter %s holds %f\n", when, parameter->getName (64).toRawUTF8(),
                              (double) normalised);
                std::abort();
            }
        }
    }

    juce::MemoryBlock initialState;
};

FuzzEnvironment* environment = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept for the whole run and reachable from here, so the leak check at exit only reports real leaks.
    environment = new FuzzEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = *environment->processor;

    // Every input starts from the same state.
    processor.setStateInformation (environment->initialState.getData(), (int) environment->initialState.getSize());

    processor.setStateInformation (data, (int) size);
    environment->checkParameters ("after restore");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    environment->checkParameters ("after restoring the saved state");

    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);
    if (savedAgain.getSize() < 9)
    {
        std::fprintf (stderr, "the saved state is no state blob\n");
        std::abort();
    }
    return 0;
}
