#pragma once

/** Derives program-dependent attack and release times from the crest factor (peak-to-mean ratio of the squared
    signal), averaged over each processed block. */
class CrestFactorTimer
{
public:
    void prepare (double sampleRate);

    /** Processes a block of at least one sample; averageAttack and averageRelease then hold the block's mean
        estimates (they stay 0 for a silent block). */
    void process (const double* samples, int numSamples);

    double attackTime = 0.0;
    double releaseTime = 0.14;
    double averageAttack = 0.0;
    double averageRelease = 0.14;
    double peakSquared = 0.0;
    double meanSquared = 0.0;
    double smoothing = 0.0;
    double maxAttack = 0.001;
    double maxRelease = 1.0;
    double crestSquared = 0.0;
};
