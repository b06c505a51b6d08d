#include "common/StaticValueLists.h"

const juce::Array<float> channelEngineDefaults {
    80.0f,        // 0  side-chain high-pass frequency, Hz
    0.0f,         // 1  drive of saturation stage 2, dB
    0.0f,         // 2  drive of saturation stage 1, dB
    0.0f,         // 3  dry amount
    0.0f,         // 4  input-gain switch
    0.0f,         // 5  main-path polarity
    0.0f,         // 6  output polarity
    0.0f,         // 7  compressor threshold, dB
    4.11f,        // 8  compressor ratio
    0.004042f,    // 9  compressor attack, s
    0.081f,       // 10 compressor release, s
    6.0f,         // 11 compressor gain-change limit, dB
    0.04f,        // 12 compressor knee
    0.0f,         // 13 detector listen
    1.0f,         // 14 saturation character
    0.023f,       // 15 slot 1 gain
    60.0f,        // 16 slot 1 frequency, Hz
    0.0f,         // 17 slot 2 gain
    18230.0f,     // 18 slot 2 frequency, Hz
    1.0f,         // 19 compressor automatic release
    0.0f,         // 20 compressor automatic attack
    1.90735e-06f, // 21 output trim, dB
    0.0f,         // 22 stage 1 saturator choice
    0.0f,         // 23 stage 2 saturator choice
    0.0f,         // 24 detector stereo link on
    0.0f,         // 25 slot 3 gain
    19.0f,        // 26 slot 3 frequency, Hz
    0.033f,       // 27 slot 4 gain
    949.0f,       // 28 slot 4 frequency, Hz
    1.0f,         // 29 (no effect)
    1.0f,         // 30 slot 1 mode
    1.0f,         // 31 slot 2 mode
    2.0f,         // 32 slot 3 mode
    0.0f,         // 33 slot 4 mode
    0.0f,         // 34 limiter 1 ceiling, dB
    0.0035f,      // 35 harmonics amount
    3.2f,         // 36 detector time scale
    0.0f,         // 37 limiter 1 position
    0.0f,         // 38 compressor mode
    0.0f,         // 39 oversampling on
    1.0f,         // 40 oversampling mode
    0.0f,         // 41 (no effect)
    0.0f,         // 42 difference listen
    1.0f,         // 43 slot 1 on
    1.0f,         // 44 slot 2 on
    0.0f,         // 45 slot 3 on
    1.0f,         // 46 slot 4 on
    1.0f,         // 47 mid/side mode
    0.0f,         // 48 output limiter on
    0.0f,         // 49 output limiter ceiling, dB
    0.0f,         // 50 mid/side solo
    25.0f,        // 51 drive, %
    -6.9f,        // 52 automatic attack factor
    5.6f,         // 53 automatic release factor
    -1.9f,        // 54 input gain, dB
    1.9f,         // 55 output gain, dB
    0.0f,         // 56 dynamics before the mix
    0.0f,         // 57 side-chain high-pass type
    0.0f,         // 58 dry/wet mixing rule
    1.0f,         // 59 harmonics placement
    0.0f,         // 60 DC-blocker cutoff choice
    97.0f,        // 61 detector stereo link, %
    1.0f,         // 62 attack variation on
    0.0f,         // 63 release variation on
    1.0f          // 64 (no effect)
};

const juce::Array<float> peakFrequencyList { 11.2f,  13.2f,  15.0f,  17.8f,  22.0f,  26.0f,  31.2f,  37.0f,
                                             44.2f,  50.4f,  60.1f,  72.9f,  87.7f,  106.5f, 119.8f, 146.4f,
                                             171.7f, 204.7f, 235.9f, 279.8f, 332.2f, 395.6f, 467.5f, 554.5f };

const juce::Array<float> boostQList { 0.525f, 1.913f, 0.85f, 3.095f, 1.3753f, 5.001f };

const juce::Array<float> cutQList { 0.84945f, 2.002f, 1.3745f, 3.239f, 2.224f, 5.241f };

const juce::Array<float> boostGainList { 0.0f,    0.545361f, 1.07232f, 1.58218f, 2.10066f, 2.62467f, 3.12977f,
                                         4.1473f, 5.13628f,  6.09412f, 7.03361f, 7.96297f, 8.88714f };

const juce::Array<float> cutGainList { 0.0f,       -0.205666f, -0.422244f, -0.650445f, -0.903576f,
                                       -1.1837f,   -1.47984f,  -2.16925f,  -2.98953f,  -3.97536f,
                                       -5.19986f,  -6.78459f,  -8.95881f };
