#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The gain-reduction interface that some VST3 hosts ask plug-ins for (bundled with JUCE); its SDK headers
// are not written for our warning level.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wshadow-field", "-Wnon-virtual-dtor",
                                     "-Wzero-as-null-pointer-constant")
#include <juce_audio_processors/format_types/pslextensions/ipslgainreduction.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>

/** Answers VST3 hosts that show a plug-in's gain reduction: they ask the plug-in's audio processor or edit
    controller for `Presonus::IGainReductionInfo` and poll it while the plug-in is active.

    The processor owns the object for its whole life, so reference counting counts nothing.
*/
class SSLGainReductionExtension : public juce::VST3ClientExtensions,
                                  public Presonus::IGainReductionInfo
{
public:
    SSLGainReductionExtension() = default;
    ~SSLGainReductionExtension() override = default;

    //==============================================================================
    /** The gain-reduction interface for its id; null and "no interface" for any other id. */
    int32_t queryIAudioProcessor (const Steinberg::TUID targetIID, void** obj) override;
    /** The same answer: hosts look for the interface on the edit controller as well. */
    int32_t queryIEditController (const Steinberg::TUID targetIID, void** obj) override;

    //==============================================================================
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID targetIID, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    /** 0 or a negative number of dB. */
    double PLUGIN_API getGainReductionValueInDb() override;

    //==============================================================================
    /** The last reported gain reduction in dB (0 or more), written by the processor's report timer. */
    std::atomic<float> gainReductionDb { 0.0f };

private:
    int32_t answer (const Steinberg::TUID targetIID, void** obj);

    JUCE_DECLARE_NON_COPYABLE (SSLGainReductionExtension)
};
