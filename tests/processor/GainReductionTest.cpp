#include <gtest/gtest.h>

#include "common/Identifiers.h"
#include "platform/HostLayer.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
using Wrapper = juce::AudioProcessor;

// The reference cast throws std::bad_cast if the host holds another processor type, so callers
// need no null check.
PluginProcessor& processorOf (HostLayer& host) { return dynamic_cast<PluginProcessor&> (host.getProcessor()); }

struct ValueSpy : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override
    {
        last = newValue;
        ++calls;
    }
    void parameterGestureChanged (int, bool) override {}

    // Lies outside the normalised 0 to 1 range, so it cannot pass for a reported value before the
    // first callback.
    float last = -1.0f;
    int calls = 0;
};

/** The id bytes of {8E3C292C-9592-4F9D-B259-0B1E100E4198} in the SDK's layout for this platform. */
const Steinberg::TUID gainReductionIid = INLINE_UID (0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198);
const Steinberg::TUID unknownIid = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);
// Differs from gainReductionIid in its last byte alone, so a comparison that stops early would
// accept it.
const Steinberg::TUID otherIid = INLINE_UID (0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4199);
const Steinberg::TUID zeroIid = INLINE_UID (0, 0, 0, 0);
} // namespace

//==============================================================================
TEST (GainReduction, ReportTimerTable)
{
    const struct
    {
        Wrapper::WrapperType type;
        bool hasParameter, vst3Scale;
    } hosts[] = {
        { Wrapper::wrapperType_VST3, true, true },
        { Wrapper::wrapperType_AAX, true, false },
        { Wrapper::wrapperType_AudioUnit, true, false },
        { Wrapper::wrapperType_AudioUnitv3, true, false },
        { Wrapper::wrapperType_Standalone, false, false },
        { Wrapper::wrapperType_LV2, false, false },
    };

    // The reported values: VST3 hosts get 1 - 10^(-gr/20), the others (gr/35)^0.43.
    const struct
    {
        double reduction;
        bool bypass;
        float reported;
        float vst3Value, otherValue;
    } cases[] = {
        { 0.0, false, 0.0f, 0.0f, 0.0f },
        { 6.0, false, 6.0f, 0.4988f, 0.4684f },
        { 20.0, false, 20.0f, 0.9f, 0.7861f },
        { 35.0, false, 35.0f, 0.9822f, 1.0f },
        { 40.0, false, 35.0f, 0.9822f, 1.0f },
        { -3.0, false, 0.0f, 0.0f, 0.0f },
        { std::numeric_limits<double>::quiet_NaN(), false, 0.0f, 0.0f, 0.0f },
        { 20.0, true, 0.0f, 0.0f, 0.0f },
        { 6.0, false, 6.0f, 0.4988f, 0.4684f },
    };

    for (const auto& h : hosts)
    {
        HostLayer host (h.type);
        ASSERT_TRUE (host.prepare (48000.0, 512));
        auto& p = processorOf (host);
        const auto hostName = Wrapper::getWrapperTypeDescription (h.type);
        SCOPED_TRACE (hostName);

        EXPECT_TRUE (p.isTimerRunning (ProcessorTimer::peakFall));
        EXPECT_EQ (p.isTimerRunning (ProcessorTimer::gainReductionReport), h.hasParameter);

        auto* parameter = p.getValueTreeState().getParameter (Identifiers::gainReduction);
        ASSERT_EQ (parameter != nullptr, h.hasParameter);
        ValueSpy spy;
        if (parameter != nullptr)
            parameter->addListener (&spy);

        for (const auto& c : cases)
        {
            p.meters.gainReduction = c.reduction;
            p.params.bypass = c.bypass ? 1.0f : 0.0f;
            const int callsBefore = spy.calls;
            p.timerCallback (ProcessorTimer::gainReductionReport);

            const auto label = juce::String (c.reduction) + (c.bypass ? " bypassed" : "");
            EXPECT_EQ (p.gainReductionExtension.gainReductionDb.load(), c.reported) << label;
            EXPECT_EQ (p.gainReductionExtension.getGainReductionValueInDb(), c.reported > 0 ? -c.reported : 0.0)
                << label;

            if (parameter != nullptr)
            {
                const float expected = h.vst3Scale ? c.vst3Value : c.otherValue;
                EXPECT_NEAR (spy.last, expected, 1e-4) << label;
                EXPECT_EQ (spy.calls, callsBefore + 1) << label;
                EXPECT_NEAR (parameter->getValue(), expected, 1e-3) << label;
            }
        }

        if (parameter != nullptr)
            parameter->removeListener (&spy);
    }
}

TEST (GainReduction, ExtensionAnswersOnlyItsInterface)
{
    SSLGainReductionExtension extension;
    // Callers cast the returned void pointer straight to the interface, so a query must hand out
    // this base's address, which need not equal the address of the whole object.
    auto* expected = static_cast<Presonus::IGainReductionInfo*> (&extension);

    EXPECT_TRUE (Steinberg::FUnknownPrivate::iidEqual (gainReductionIid, Presonus::IGainReductionInfo_iid));

    using Query = int32_t (SSLGainReductionExtension::*) (const Steinberg::TUID, void**);
    for (Query query : { &SSLGainReductionExtension::queryIAudioProcessor,
                         &SSLGainReductionExtension::queryIEditController })
    {
        void* obj = reinterpret_cast<void*> (0x1);
        EXPECT_EQ ((extension.*query) (gainReductionIid, &obj), Steinberg::kResultOk);
        EXPECT_EQ (obj, expected);

        for (const auto* wrong : { &unknownIid, &otherIid, &zeroIid })
        {
            // Starting from a non-null value proves that a refused query itself clears the
            // pointer.
            obj = reinterpret_cast<void*> (0x1);
            EXPECT_EQ ((extension.*query) (*wrong, &obj), Steinberg::kNoInterface);
            EXPECT_EQ (obj, nullptr);
        }
    }

    // The interface itself answers for its own id and for FUnknown's.
    for (const auto* iid : { &gainReductionIid, &unknownIid })
    {
        void* obj = nullptr;
        EXPECT_EQ (expected->queryInterface (*iid, &obj), Steinberg::kResultOk);
        EXPECT_EQ (obj, expected);
    }
    void* obj = reinterpret_cast<void*> (0x1);
    EXPECT_EQ (expected->queryInterface (otherIid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ (obj, nullptr);

    // The count stays at 1 even after more releases than addRefs. References do not control the
    // lifetime, so a host's release cannot delete the extension, here a local variable.
    EXPECT_EQ (expected->addRef(), 1u);
    EXPECT_EQ (expected->release(), 1u);
    EXPECT_EQ (expected->release(), 1u);

#if SMTG_OS_WINDOWS
    // Windows uses the COM result codes; the cast is needed because the result type is signed.
    EXPECT_EQ ((juce::uint32) Steinberg::kNoInterface, 0x80004002u);
#endif

    EXPECT_EQ (expected->getGainReductionValueInDb(), 0.0);
    extension.gainReductionDb = 12.5f;
    EXPECT_EQ (expected->getGainReductionValueInDb(), -12.5);
}

TEST (GainReduction, HostsReachTheExtensionThroughTheProcessor)
{
    // The VST3 wrapper looks for juce::VST3ClientExtensions on the processor, for its audio processor and for
    // its edit controller.
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (host.prepare (44100.0, 512));
    auto& p = processorOf (host);
    auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (&host.getProcessor());
    ASSERT_NE (extensions, nullptr);

    p.meters.gainReduction = 20.0;
    p.timerCallback (ProcessorTimer::gainReductionReport);

    for (bool controller : { false, true })
    {
        void* obj = nullptr;
        const auto result = controller ? extensions->queryIEditController (gainReductionIid, &obj)
                                       : extensions->queryIAudioProcessor (gainReductionIid, &obj);
        ASSERT_EQ (result, Steinberg::kResultOk);
        ASSERT_NE (obj, nullptr);
        EXPECT_EQ (static_cast<Presonus::IGainReductionInfo*> (obj)->getGainReductionValueInDb(), -20.0);

        obj = reinterpret_cast<void*> (0x1);
        const auto wrong = controller ? extensions->queryIEditController (unknownIid, &obj)
                                      : extensions->queryIAudioProcessor (unknownIid, &obj);
        EXPECT_EQ (wrong, Steinberg::kNoInterface);
        EXPECT_EQ (obj, nullptr);
    }

    // Bypass reports no reduction to the extension.
    p.params.bypass = 1.0f;
    p.timerCallback (ProcessorTimer::gainReductionReport);
    EXPECT_EQ (p.gainReductionExtension.getGainReductionValueInDb(), 0.0);
}

//==============================================================================
TEST (ProcessorTimers, PresetModifiedFlag)
{
    HostLayer host (Wrapper::wrapperType_AAX);
    auto& p = processorOf (host);

    // Nothing pending: nothing changes.
    p.timerCallback (ProcessorTimer::presetChangeWatch);
    EXPECT_FALSE (p.presetModified);
    EXPECT_NE (p.getExtraValue (Identifiers::presetModifiedState, Identifiers::extraTag), juce::var (1));

    p.presetModifiedPending = true;
    p.timerCallback (ProcessorTimer::presetChangeWatch);
    EXPECT_TRUE (p.presetModified);
    EXPECT_FALSE (p.presetModifiedPending.load());
    EXPECT_EQ (p.getExtraValue (Identifiers::presetModifiedState, Identifiers::extraTag), juce::var (1));
}

TEST (ProcessorTimers, OtherTimersLeaveTheMetersAndFlagsAlone)
{
    HostLayer host (Wrapper::wrapperType_VST3);
    ASSERT_TRUE (host.prepare (48000.0, 512));
    auto& p = processorOf (host);
    p.presetModifiedPending = true;
    p.meters.gainReduction = 10.0;

    for (int id : { 8, 1, 18, 99 })
        p.timerCallback (id);

    EXPECT_TRUE (p.presetModifiedPending.load());
    EXPECT_FALSE (p.presetModified);
    EXPECT_EQ (p.meters.getPendingPeakFalls(), 0);
    EXPECT_EQ (p.gainReductionExtension.gainReductionDb.load(), 0.0f);
    EXPECT_TRUE (p.isTimerRunning (ProcessorTimer::handlerRequests));
}
