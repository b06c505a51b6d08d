#include "engine/stk/DelayL.h"

#include "engine/stk/DSPContext.h"

#include <cmath>

namespace stk
{

DelayL::DelayL (DSPContext* contextToUse, double initialDelay, unsigned long maxDelay) : Filter (contextToUse)
{
    // This error type throws, so construction stops here; the warnings in setDelay() return and
    // let the correction run.
    if (initialDelay < 0.0 || maxDelay == 0)
        context->handleError ("DelayL::DelayL: delay must be >= 0.0, maxDelay must be > 0!", StkError::FunctionArgument);

    if (initialDelay > static_cast<double> (maxDelay))
        context->handleError ("DelayL::DelayL: maxDelay must be > than delay argument!", StkError::FunctionArgument);

    if (maxDelay + 1 > inputs.size())
        inputs.resize (maxDelay + 1, 1, 0.0);

    writePoint = 0;
    setTargetDelay (initialDelay);
    doNextOut = true;
}

DelayL::~DelayL() = default;

void DelayL::reportCorrection (int corrected)
{
    if (corrected > 0)
        context->handleError ("DelayL::setDelay: argument too big ... setting to maximum!", StkError::Warning);
    else if (corrected < 0)
        context->handleError ("DelayL::setDelay: argument less than zero ... setting to zero!", StkError::Warning);
}

inline void DelayL::placeRead (double newDelay)
{
    if (std::isnan (newDelay))
        return; // no defined position; keep the current one

    const auto place = readPlaceFor (newDelay, writePoint, inputs.size());
    if (place.corrected != 0)
        reportCorrection (place.corrected);

    readPoint = place.point;
    delay = place.delay;
    alpha = place.alpha;
    omAlpha = 1.0 - alpha;
    doNextOut = true;
}

void DelayL::setDelay (double newDelay)
{
    placeRead (newDelay);
}

void DelayL::setTargetDelay (double newDelay)
{
    targetDelay = newDelay;

    if (! smoothDelay)
        setDelay (newDelay);
}

void DelayL::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    delaySmoother.prepare (newSpec);
    // Set after the smoother's own prepare() and before the coefficient update, so a speed chosen
    // earlier does not survive.
    delaySmoother.speed = static_cast<double> (0.001f);
    delaySmoother.updateCoefficient();
}

void DelayL::setMaximumDelay (unsigned long length)
{
    if (length < inputs.size())
        return;

    // The write point stays a valid index because the ring only grows.
    inputs.resize (length + 1, 1, 0.0);

    // The read point is an index into the ring: place it again for the new size, keeping the delay.
    setDelay (delay);
}

void DelayL::clear()
{
    // Only the contents are zeroed; the delay and both ring positions stay.
    Filter::clear();
    nextOutput = 0.0;
    doNextOut = true;
}

double DelayL::computeNextOut() noexcept
{
    if (doNextOut)
    {
        const auto ringSize = static_cast<uint32_t> (inputs.size());
        const uint32_t nextPoint = readPoint + 1 < ringSize ? readPoint + 1 : 0;
        nextOutput = inputs[readPoint] * omAlpha + inputs[nextPoint] * alpha;
        doNextOut = false;
    }

    return nextOutput;
}

double DelayL::tick (double input)
{
    if (smoothDelay)
        placeRead (delaySmoother.getNextValue (targetDelay));

    const auto ringSize = static_cast<uint32_t> (inputs.size());

    inputs[writePoint] = input * gain;

    if (++writePoint >= ringSize)
        writePoint = 0;

    doNextOut = true;
    lastFrame[0] = computeNextOut();
    doNextOut = true;

    if (++readPoint >= ringSize)
        readPoint = 0;

    return lastFrame[0];
}

void DelayL::process (double* samples, int numSamples)
{
    if (samples == nullptr || numSamples <= 0)
        return;

    // tick()'s steps with the positions, the smoother and the last output in the loop's own values (the ring's
    // writes could otherwise stand for any of them), handed back after the block.
    const auto ringSize = static_cast<uint32_t> (inputs.size());
    double* ring = &inputs[0];
    uint32_t write = writePoint, read = readPoint;
    double now = delay, fraction = alpha, rest = omAlpha, out = lastFrame[0];
    double smoothed = delaySmoother.current, goal = delaySmoother.target;
    const double step = delaySmoother.coefficient, snapDistance = delaySmoother.lowerBound * delaySmoother.snapScale;
    const bool glide = smoothDelay;
    const double target = targetDelay, scale = gain;

    // A smoother resting on its target gives the same delay at every sample of the block. Where that delay's
    // read positions are all exact (a multiple of 2^-24 within a ring of fewer than 2^29 samples, not held at
    // an end), its place at each sample is the last one moved on by a sample, which the loop does anyway: it
    // is placed at the first sample only.
    const double grid = 16777216.0; // 2^24
    int placedSamples = numSamples;
    if (glide && std::isfinite (target) && smoothed == target && target >= 0.0 && target + 1.0 <= ringSize
        && ringSize < (1u << 29) && std::floor (target * grid) == target * grid)
        placedSamples = 1;

    for (int i = 0; i < numSamples; ++i)
    {
        if (glide && i < placedSamples)
        {
            const double newDelay = MSmoother::stepTowards (smoothed, goal, target, step, snapDistance);
            if (! std::isnan (newDelay))
            {
                const auto place = readPlaceFor (newDelay, write, ringSize);
                if (place.corrected != 0)
                    reportCorrection (place.corrected);
                read = place.point;
                now = place.delay;
                fraction = place.alpha;
                rest = 1.0 - fraction;
            }
        }

        ring[write] = samples[i] * scale;
        if (++write >= ringSize)
            write = 0;

        const uint32_t nextPoint = read + 1 < ringSize ? read + 1 : 0;
        out = ring[read] * rest + ring[nextPoint] * fraction;
        samples[i] = out;

        if (++read >= ringSize)
            read = 0;
    }

    writePoint = write;
    readPoint = read;
    delay = now;
    alpha = fraction;
    omAlpha = rest;
    nextOutput = out;
    doNextOut = true;
    lastFrame[0] = out;
    delaySmoother.current = smoothed;
    delaySmoother.target = goal;
}

StkFrames& DelayL::tick (StkFrames& frames, unsigned int channel)
{
    if (channel >= frames.channels() || frames.frames() == 0)
        return frames;

    // The delay holds for the whole block, so the glide's duration depends on the block size,
    // unlike in the single-sample tick.
    if (smoothDelay)
        setDelay (delaySmoother.getNextValue (targetDelay));

    const auto ringSize = static_cast<uint32_t> (inputs.size());
    const unsigned int hop = frames.channels();

    for (size_t i = 0; i < frames.frames(); ++i)
    {
        double& sample = frames[i * hop + channel];

        inputs[writePoint] = sample * gain;

        if (++writePoint >= ringSize)
            writePoint = 0;

        doNextOut = true;
        sample = computeNextOut();
        lastFrame[0] = sample;
        doNextOut = true;

        if (++readPoint >= ringSize)
            readPoint = 0;
    }

    return frames;
}

} // namespace stk
