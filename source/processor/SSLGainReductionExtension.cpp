/*
 * Hands a VST3 host a pointer to this object when it asks for the gain-reduction interface, then
 * answers its polls with the reduction as negative dB. Both client-extension queries go through
 * answer(), while queryInterface() serves callers that already hold the pointer. The polled value
 * is a single atomic, so reading it takes no lock.
 */
#include "processor/SSLGainReductionExtension.h"

int32_t SSLGainReductionExtension::answer (const Steinberg::TUID targetIID, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;

    if (targetIID != nullptr
        && Steinberg::FUnknownPrivate::iidEqual (targetIID, Presonus::IGainReductionInfo_iid))
    {
        addRef();
        *obj = static_cast<Presonus::IGainReductionInfo*> (this);
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

int32_t SSLGainReductionExtension::queryIAudioProcessor (const Steinberg::TUID targetIID, void** obj)
{
    return answer (targetIID, obj);
}

int32_t SSLGainReductionExtension::queryIEditController (const Steinberg::TUID targetIID, void** obj)
{
    return answer (targetIID, obj);
}

Steinberg::tresult PLUGIN_API SSLGainReductionExtension::queryInterface (const Steinberg::TUID targetIID, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;

    // Unlike answer(), this also accepts the FUnknown id, the base interface.
    if (targetIID != nullptr
        && (Steinberg::FUnknownPrivate::iidEqual (targetIID, Presonus::IGainReductionInfo_iid)
            || Steinberg::FUnknownPrivate::iidEqual (targetIID, Steinberg::FUnknown_iid)))
    {
        addRef();
        *obj = static_cast<Presonus::IGainReductionInfo*> (this);
        return Steinberg::kResultOk;
    }

    *obj = nullptr;
    return Steinberg::kNoInterface;
}

double PLUGIN_API SSLGainReductionExtension::getGainReductionValueInDb()
{
    const auto reduction = (double) gainReductionDb.load();
    // Zero and NaN fail the test and give plain 0.0, not -0.0; 4.5 becomes -4.5.
    return reduction > 0.0 ? -reduction : 0.0;
}
