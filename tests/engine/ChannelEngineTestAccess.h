/*
 * Hands tests the members of a ChannelEngine through static methods that take the engine as an
 * argument, so nothing is stored here. Number getters return copies, while the methods that return
 * references expose the engine's own objects, and changes made through them act on that engine. A
 * few methods run an engine step or set a flag, so a test that calls them alters what later reads
 * show. After a hand-over by setParameter(), applyPending comes before reading what depends on it.
 */
#pragma once

#include "engine/ChannelEngine.h"
#include "engine/CompressorStage.h"
#include "engine/DryWetProcessor.h"
#include "engine/DualStageLimiter.h"
#include "engine/FilterBand.h"
#include "engine/K_486.h"

/** Read access to the channel engine's internals for its tests. */
struct ChannelEngineTestAccess
{
    /** Applies what setParameter() handed over, as the next process() would. */
    static void applyPending (ChannelEngine& e) { e.applyPendingParameters(); }

    /** The stored value of a parameter (9 and 10 as doubles). */
    static double value (const ChannelEngine& e, int index) { return e.p (index); }

    /** Whether the slots' first filters may run beside the band passes (else all of them in the slots' order). */
    static void runSlotFiltersBesideBandPasses (ChannelEngine& e, bool beside) { e.slotFiltersBesideBandPasses = beside; }

    static int factorIndex (const ChannelEngine& e) { return e.oversamplingFactorIndex; }
    /* Runs the engine's own choice again; factorIndex() reads the member as it stands and starts
       no choice itself. */
    static void chooseOversamplingFactor (ChannelEngine& e) { e.chooseOversamplingFactor(); }
    static int sampleRateHz (const ChannelEngine& e) { return e.sampleRateHz; }

    static const LatencyDelay& latencyA (const ChannelEngine& e) { return e.latencyDelayA; }
    static const LatencyDelay& latencyB (const ChannelEngine& e) { return e.latencyDelayB; }
    /* The index k is not checked here, and the cast would turn a negative k into a huge index. The
       entry must already exist, since it is dereferenced without a test for null. */
    static juce::dsp::Oversampling<double>& oversamplerA (ChannelEngine& e, int k) { return *e.oversamplersA[(size_t) k]; }
    static juce::dsp::Oversampling<double>& oversamplerB (ChannelEngine& e, int k) { return *e.oversamplersB[(size_t) k]; }

    /* From here on most methods dereference a pointer the engine holds, so that object must have
       been created first. The reference is borrowed: it must not outlive the engine or a
       replacement of the object. */
    static K_486& grSoftClip (ChannelEngine& e) { return *e.grSoftClip; }
    static K_486& grSineShaper (ChannelEngine& e) { return *e.grSineShaper; }
    static K_486& stage1Sine (ChannelEngine& e) { return *e.stage1Sine; }
    static K_486& stage1SoftClip (ChannelEngine& e) { return *e.stage1SoftClip; }
    static K_486& stage2Sine (ChannelEngine& e) { return *e.stage2Sine; }
    static K_486& stage2SoftClip (ChannelEngine& e) { return *e.stage2SoftClip; }
    static K_486& driveSine (ChannelEngine& e) { return *e.driveSine; }
    static K_486& driveSoftClip (ChannelEngine& e) { return *e.driveSoftClip; }
    static K_486& harmonicsSoftClipBase (ChannelEngine& e) { return *e.harmonicsSoftClipBase; }
    static K_486& harmonicsSoftClipDriven (ChannelEngine& e) { return *e.harmonicsSoftClipDriven; }
    static K_486& harmonicsSineBase (ChannelEngine& e) { return *e.harmonicsSineBase; }
    static K_486& harmonicsSineDriven (ChannelEngine& e) { return *e.harmonicsSineDriven; }
    static float harmonicsGain (const ChannelEngine& e) { return e.harmonicsGain; }

    static CompressorStage& compressor (ChannelEngine& e) { return *e.compressor; }
    static DualStageLimiter& limiter (ChannelEngine& e) { return *e.limiter; }
    static DualStageLimiter& outputLimiter (ChannelEngine& e) { return *e.outputLimiter; }
    static DryWetProcessor& dryWet (ChannelEngine& e) { return *e.dryWet; }

    static FilterBand& sideChainHighPass (ChannelEngine& e) { return *e.sideChainHighPass; }
    /* Gives only the cutoff, by value, of a member separate from sideChainHighPass, so the two can
       be compared but this filter cannot be changed from here. */
    static double sideChainFilterCutoff (const ChannelEngine& e) { return e.sideChainFilter.getCutoffFrequency(); }
    static FilterBand& lowShelf1 (ChannelEngine& e) { return *e.lowShelf1; }
    static FilterBand& highShelf2 (ChannelEngine& e) { return *e.highShelf2; }
    static FilterBand& bandPass1 (ChannelEngine& e) { return *e.bandPass1; }
    static FilterBand& peak3 (ChannelEngine& e) { return *e.peak3; }
    static FilterBand& peak7 (ChannelEngine& e) { return *e.peak7; }
    static FilterBand& peak8 (ChannelEngine& e) { return *e.peak8; }

    static float ceilingDriftPrevious (const ChannelEngine& e) { return e.ceilingDrift.previous; }
    static float bandDriftPrevious (const ChannelEngine& e) { return e.bandDrift.previous; }
    /* The time is kept beside the previous value in the same drift member; read both without a
       process() between them to get a matching pair. */
    static std::uint32_t ceilingDriftTime (const ChannelEngine& e) { return e.ceilingDrift.lastApplied; }
    static std::uint32_t bandDriftTime (const ChannelEngine& e) { return e.bandDrift.lastApplied; }
};
