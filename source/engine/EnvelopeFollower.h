#pragma once

#include "engine/CrestFactorTimer.h"
#include "engine/TimeSmoother.h"

#include <atomic>
#include <vector>

/** Multi-channel peak or RMS envelope follower of the compressor stage, with optional program-dependent attack
    and release times.

    The switches, factors and the time scale may be written from any thread; updateCoefficients() only marks the
    coefficients for recomputation, which happens on the processing thread before the next sample, so the
    processing never sees a half-updated coefficient set. Everything else belongs to the processing thread.
*/
class EnvelopeFollower
{
public:
    EnvelopeFollower();

    /** Processing thread: stores the time and its coefficient with the current expFactor. */
    void setAttack (double time);
    void setRelease (double time);

    /** Any thread: requests expFactor and both coefficients to be recomputed (from timeScale and the times). */
    void updateCoefficients();

    /** Processing thread: carries out a pending updateCoefficients() request now. */
    void applyPendingUpdate();

    /** Processing thread: recomputes expFactor and both coefficients at once. */
    void recomputeCoefficients();

    /** Follows one sample of a channel; a channel without an envelope slot returns the rectified input. */
    double process (int channel, double sample);

    std::atomic<bool> autoAttack { false };
    std::atomic<bool> autoRelease { false };
    CrestFactorTimer crestTimer;
    TimeSmoother attackSmoother;
    TimeSmoother releaseSmoother;
    std::atomic<float> autoAttackFactor { 0.9f };
    std::atomic<float> autoReleaseFactor { 0.9f };
    std::atomic<float> timeScale { 100.0f };
    std::vector<double> envelopes;
    double sampleRate = 44100.0;
    double expFactor;
    double attackTime = 1.0;
    double releaseTime = 100.0;
    double attackCoefficient;
    double releaseCoefficient;
    std::atomic<int> levelType { 0 }; // 1 = RMS, anything else = peak

private:
    std::atomic<unsigned int> updateRequests { 0 };
    unsigned int updatesDone = 0;
};
