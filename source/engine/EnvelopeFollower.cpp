/*
 * Tracks a level per channel with a one-pole smoother that uses the attack coefficient while the
 * input lies above the stored value and the release coefficient otherwise. A request only raises a
 * counter; process() compares it with the count already served and recomputes both coefficients
 * before using them.
 */
#include "engine/EnvelopeFollower.h"

#include "engine/LevelDetector.h"

#include <cmath>

EnvelopeFollower::EnvelopeFollower()
{
    recomputeCoefficients();
}

void EnvelopeFollower::setAttack (double time)
{
    attackTime = time;
    attackCoefficient = LevelDetector::coefficientFor (expFactor, time);
}

void EnvelopeFollower::setRelease (double time)
{
    releaseTime = time;
    releaseCoefficient = LevelDetector::coefficientFor (expFactor, time);
}

void EnvelopeFollower::updateCoefficients()
{
    updateRequests.fetch_add (1, std::memory_order_release);
}

void EnvelopeFollower::applyPendingUpdate()
{
    const auto requests = updateRequests.load (std::memory_order_acquire);

    if (requests != updatesDone)
    {
        updatesDone = requests;
        recomputeCoefficients();
    }
}

void EnvelopeFollower::recomputeCoefficients()
{
    // The count is taken before the time scale is read, so a request that arrives during the
    // computation is served at the next sample.
    updatesDone = updateRequests.load (std::memory_order_acquire);
    expFactor = -2.0 * 3.14159265358979323846 * static_cast<double> (timeScale.load (std::memory_order_relaxed))
                / sampleRate;
    attackCoefficient = LevelDetector::coefficientFor (expFactor, attackTime);
    releaseCoefficient = LevelDetector::coefficientFor (expFactor, releaseTime);
}

double EnvelopeFollower::process (int channel, double sample)
{
    applyPendingUpdate();

    const bool rms = levelType.load (std::memory_order_relaxed) == 1;
    const double x = rms ? sample * sample : std::abs (sample);

    if (channel < 0 || channel >= static_cast<int> (envelopes.size()))
        return rms ? std::sqrt (x) : x;

    double& stored = envelopes[static_cast<size_t> (channel)];
    // With c = 0.9, a stored value of 0 and x = 1, the result is 1 + 0.9 * (0 - 1) = 0.1. In RMS
    // mode the slot holds the squared level.
    const double c = x > stored ? attackCoefficient : releaseCoefficient;
    const double value = x + c * (stored - x);

    // A non-finite input must not stick in the envelope: the follower restarts from silence.
    stored = std::isfinite (value) ? value : 0.0;

    return rms ? std::sqrt (value) : value;
}
