#pragma once

#include <vector>

/** Windowed-sinc low-pass FIR that keeps one output per `factor` input samples.

    design() allocates; process() does not. The coefficient count is padded with leading zeros to a multiple
    of the factor, so one group of input samples never wraps around the circular history.
*/
class DecimatingFir
{
public:
    DecimatingFir() = default;

    /** Designs an exact-Blackman windowed sinc for the base rate, with its -6 dB point halfway between the
        cutoff and the base Nyquist frequency, normalised to unit gain at DC; clears the history. */
    void design (double rate, double cutoff, int factor, int taps);

    /** Produces count outputs from count * factor inputs. Does nothing before design(). */
    void process (const double* input, double* output, int count) noexcept;

    /** Zeroes the history. */
    void reset() noexcept;

    int getLength() const noexcept { return length; }
    int getFactor() const noexcept { return factor; }
    const std::vector<double>& getCoefficients() const noexcept { return coefficients; }

private:
    double rate = 0.0;
    double highRate = 0.0;
    int factor = 1;
    std::vector<double> coefficients;
    int length = 0;
    std::vector<double> history;
    int writeIndex = 0;
};
