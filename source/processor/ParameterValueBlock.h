/*
 * Holds the settings as floats that threads share without a lock. The initialisers are what a
 * reader gets before the first store. Each slot is atomic on its own, but nothing joins two of
 * them, so a reader that loads a pair during an update can get one new value and one old. The
 * atomics also make the block non-copyable, so a snapshot has to load slot by slot.
 */
#pragma once

#include <atomic>

/** The current value of every parameter and internal setting, one atomic float per slot.

    Writers store with sequentially consistent stores (the parameter handler on any thread, the tape model on
    the audio thread); the processing chain reads every block.
*/
struct ParameterValueBlock
{
    /* Five bands times thirteen fields. A field sits at band x 13 + offset, both counted from 0:
       the threshold (offset 5) of the third band is 2 x 13 + 5 = 31 and starts at -33.2. A field
       added to the bands moves the later indices. */
    static constexpr int numDynamicBandValues = 65;

    std::atomic<float> infoDump { 0.0f };
    /* Switches are floats like the rest, so addBoolParameter and addFloatParameter can take the
       same pointer type for a slot. */
    std::atomic<float> bypass { 0.0f };
    std::atomic<float> polarityFlip { 0.0f };
    std::atomic<float> stageFocus { 2.0f };
    std::atomic<float> centerSw { 0.0f };

    /** Five bands of thirteen: on, frequency, Q, gain, dynamic mode, threshold, release, attack, knee, ratio,
        side-chain low-pass, side-chain high-pass, solo. */
    std::atomic<float> DynamicBandValues[numDynamicBandValues] {
        { 1.0f }, { 24.12f },   { 0.9f }, { 0.0f },       { 0.0f }, { -23.0f }, { 20.0f },
        { 61.8f }, { 0.9f },    { 1.2f }, { 120.0f },     { 10.0f }, { 0.0f },
        { 1.0f }, { 319.64f },  { 1.8f }, { 0.0f },       { 0.0f }, { -34.3f }, { 30.6f },
        { 105.0f }, { 5.0f },   { 1.5f }, { 715.89f },    { 319.7f }, { 0.0f },
        { 1.0f }, { 1090.0f },  { 3.8f }, { 0.0f },       { 1.0f }, { -33.2f }, { 60.0f },
        { 30.0f }, { 0.9f },    { 2.1f }, { 1640.0f },    { 336.72f }, { 0.0f },
        { 1.0f }, { 1560.0f },  { 2.5f }, { 0.0f },       { 0.0f }, { -28.2f }, { 61.9f },
        { 4.0f }, { 4.0f },     { 2.6f }, { 3790.0f },    { 1010.0f }, { 0.0f },
        { 1.0f }, { 11006.2f }, { 1.8f }, { 0.1999998f }, { 0.0f }, { -40.0f }, { 5.0f },
        { 1.2f }, { 6.8f },     { 1.8f }, { 20000.0f },   { 5070.0f }, { 0.0f },
    };

    std::atomic<float> bandSw { 2.0f };
    std::atomic<float> mix { 100.0f };

    std::atomic<float> modulationSw { 1.0f };
    std::atomic<float> modDepthBase { 0.0f };
    std::atomic<float> modRateBase { 0.0f };

    std::atomic<float> delaySw { 0.0f };
    std::atomic<float> delayIps { 0.0f };
    std::atomic<float> delayFeedback { 0.0f };
    std::atomic<float> delayOffset { 0.0f };
    std::atomic<float> delayBlend { 50.0f };
    std::atomic<float> delayLowPass { 21000.0f };
    std::atomic<float> delayHighPass { 1.0f };

    std::atomic<float> input { 0.0f };
    std::atomic<float> output { 0.0f };

    std::atomic<float> channelEngineOn { 0.0f };
    std::atomic<float> parallelStereoOn { 0.0f };
    std::atomic<float> parallelSaturationMode { 0.0f };
    std::atomic<float> channelEngineAmount { 0.35f };
    std::atomic<float> biasBandsOn { 0.0f };
    std::atomic<float> biasBandFrequency { 10.0f };
    std::atomic<float> biasBandAmount { 0.0f };
    std::atomic<float> outputDynamicsOn { 0.0f };
    std::atomic<float> limiterCeiling { 0.0f };
    std::atomic<float> limiterRelease { 3.0f };

    std::atomic<float> gainReduction { 0.0f };

    std::atomic<float> saturationDrive { 0.0f };

    std::atomic<float> hiss { 0.0f };
    /* Starts at the same value as hiss, so the two agree until one of them is stored. */
    std::atomic<float> effectiveHiss { 0.0f };

    std::atomic<float> sideTrim { 0.0f };
    std::atomic<float> midSideMode { 0.0f };
    std::atomic<float> trimFollowsReduction { 0.0f };

    std::atomic<float> shelfPosSw { 0.0f };
    std::atomic<float> lowShelfSw { 1.0f };
    std::atomic<float> lowShelfGain { 0.0f };
    std::atomic<float> highShelfSw { 1.0f };
    std::atomic<float> highShelfGain { 0.0f };

    /* applyTapeSwitches copies the three tape slots into the processor's latched integers, which
       the chain reads; a store here alone does not switch the chain. */
    std::atomic<float> tapeSw { 0.0f };
    std::atomic<float> formulaSw { 0.0f };
    std::atomic<float> ipsSw { 0.0f };

    std::atomic<float> loFiSw { 0.0f };
    std::atomic<float> loFiRange { 0.0f };

    std::atomic<float> biasLowSw { 1.0f };
    std::atomic<float> biasLowRange { 0.0f };
    std::atomic<float> effectiveBiasLow { 0.0f };

    std::atomic<float> biasHighSw { 1.0f };
    std::atomic<float> biasHighRange { 0.0f };
    std::atomic<float> effectiveBiasHigh { 0.0f };

    std::atomic<float> modulationFloor { 10.0f };

    std::atomic<float> modMode { 1.0f };

    std::atomic<float> wow { 10.0f };
    std::atomic<float> effectiveWow { 10.0f };
    std::atomic<float> flutter { 10.0f };
    std::atomic<float> effectiveFlutter { 10.0f };

    std::atomic<float> flangeSw { 0.0f };
};
