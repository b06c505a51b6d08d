#pragma once

#include "engine/stk/Generator.h"

namespace stk
{

/** Table-lookup sine oscillator with linear interpolation.

    All oscillators share one table of 2048 points plus a guard point. The oscillator registers with its
    context, so a sample-rate broadcast keeps its frequency in Hz (unless the context's
    ignoreSampleRateChange is set).
*/
class SineWave : public Generator
{
public:
    static constexpr unsigned int tableSize = 2048;

    explicit SineWave (DSPContext* context);
    ~SineWave() override;

    /** rate = 2048 * frequency / the context's sample rate. */
    void setFrequency (double frequency);

    /** Back to the table's start; the last output becomes 0. */
    void reset();

    void sampleRateChanged (double newRate, double oldRate) override;

    /** One sample (inlined: the echo's modulation takes one every sample). */
    double tick()
    {
        if (! (time >= 0.0 && time < static_cast<double> (tableSize)))
            wrapTime();

        iIndex = static_cast<unsigned int> (time);
        alpha = time - iIndex;

        double out = table[iIndex];
        out += alpha * (table[iIndex + 1] - out);

        time += rate;
        lastFrame[0] = out;
        return out;
    }

    /** The phase step of tick() alone, for a sample whose output is not needed: the next tick() gives what it
        would have given after a tick() here (the last output is left as it was). */
    void advance()
    {
        if (! (time >= 0.0 && time < static_cast<double> (tableSize)))
            wrapTime();

        time += rate;
    }

    StkFrames& tick (StkFrames& frames, unsigned int channel = 0) override;

    double getRate() const noexcept { return rate; }

    /** The shared table (tableSize + 1 entries). */
    static const double* getTable();

private:
    /** Brings a time outside the table (or not finite) back into it. */
    void wrapTime();

    const double* table = getTable();
    double time = 0.0;
    double rate = 1.0;
    double phaseOffset = 0.0;
    unsigned int iIndex = 0;
    double alpha = 0.0;
};

} // namespace stk
