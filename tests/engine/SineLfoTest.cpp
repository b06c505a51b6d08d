#include "engine/SineLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The phases are juce::dsp::Oscillator's: an oscillator on the same sine (one value at a time, in the pair form)
// gives the same bits as the block form (four values at a time where the processor has AVX), block after block,
// while the frequency glides and while it rests, for odd block lengths.
TEST (SineLfo, RunsTheOscillatorsPhases)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SineLfo lfo;
        lfo.prepare (rate, 512);
        juce::dsp::Oscillator<double> reference ([] (double x) { return SineLfo::sine (x); });
        reference.prepare ({ rate, 512, 1 });

        juce::AudioBuffer<double> block (1, 512);
        std::vector<double> values (512);
        const int lengths[] { 512, 1, 37, 300, 64 };
        for (int b = 0; b < 200; ++b)
        {
            if (b % 40 == 0)
            {
                const double hz = 1.88 + 0.37 * b;
                lfo.setFrequency (hz);
                reference.setFrequency (hz);
            }
            const int n = lengths[b % 5];
            juce::dsp::AudioBlock<double> audio (block.getArrayOfWritePointers(), 1, (size_t) n);
            audio.clear();
            reference.process (juce::dsp::ProcessContextReplacing<double> (audio));
            lfo.generate (values.data(), n);
            ASSERT_EQ (std::memcmp (values.data(), block.getReadPointer (0), sizeof (double) * (size_t) n), 0)
                << rate << " block " << b;
        }
        EXPECT_EQ (lfo.getFrequency(), reference.getFrequency());
    }
}

// The polynomial sine keeps within 4e-16 of the library's sine over the whole phase range, ends included.
TEST (SineLfo, SineIsWithinFourTenthsOfAQuadrillionth)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    double worst = 0.0, worstAt = 0.0;
    for (int i = -1000000; i <= 1000000; ++i)
    {
        const double x = pi * i / 1000000.0;
        const double difference = std::abs (SineLfo::sine (x) - std::sin (x));
        if (difference > worst)
        {
            worst = difference;
            worstAt = x;
        }
    }
    EXPECT_LE (worst, 4.0e-16) << "at " << worstAt;
    EXPECT_EQ (SineLfo::sine (0.0), 0.0);
    EXPECT_NEAR (SineLfo::sine (0.5 * pi), 1.0, 1.0e-16);
    EXPECT_NEAR (SineLfo::sine (-pi), 0.0, 2.0e-16);
}
