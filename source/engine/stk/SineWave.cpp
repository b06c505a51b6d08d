/*
 * Keeps a phase in table samples; a tick wraps it when needed, interpolates there, then adds the
 * rate. The context must outlive the oscillator, whose destructor unregisters from it.
 */
#include "engine/stk/SineWave.h"

#include "engine/stk/DSPContext.h"

#include <array>
#include <cmath>

namespace stk
{

namespace
{
    using SineTable = std::array<double, SineWave::tableSize + 1>;

    const SineTable& sharedTable()
    {
        // Built once, thread-safely, by the first oscillator; only read afterwards.
        static const SineTable table = []
        {
            SineTable t {};
            // The last index is the guard point, so tick() can read iIndex + 1 at 2047.
            for (unsigned int i = 0; i <= SineWave::tableSize; ++i)
                t[i] = std::sin (i * 6.28318530717958 * 0.00048828125);
            return t;
        }();

        return table;
    }
} // namespace

const double* SineWave::getTable()
{
    return sharedTable().data();
}

SineWave::SineWave (DSPContext* contextToUse) : Generator (contextToUse)
{
    context->addSampleRateAlert (this);
}

SineWave::~SineWave()
{
    context->removeSampleRateAlert (this);
}

void SineWave::setFrequency (double frequency)
{
    rate = tableSize * frequency / context->sampleRate;
}

void SineWave::reset()
{
    time = 0.0;
    lastFrame[0] = 0.0;
}

void SineWave::sampleRateChanged (double newRate, double oldRate)
{
    // Going from 44100 to 88200 halves the rate, so the pitch in Hz holds.
    if (! context->ignoreSampleRateChange)
        rate = oldRate * rate / newRate;
}

void SineWave::wrapTime()
{
    const auto size = static_cast<double> (tableSize);

    // Same wrap as repeated adding/subtracting of the table size, but bounded for any value.
    time = std::isfinite (time) ? std::fmod (time, size) : 0.0;

    // fmod keeps the sign: -1 stays -1 and becomes 2047 here.
    if (time < 0.0)
        time += size;

    // A tiny negative time such as -1e-20 rounds to exactly 2048 when the size is added, which
    // would read past the guard point.
    if (time >= size)
        time -= size;
}

StkFrames& SineWave::tick (StkFrames& frames, unsigned int channel)
{
    if (channel < frames.channels() && frames.frames() == 0)
    {
        lastFrame[0] = 0.0;
        return frames;
    }

    return fillChannel (frames, channel, [this] { return tick(); });
}

} // namespace stk
