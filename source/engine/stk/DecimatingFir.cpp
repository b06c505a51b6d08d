/*
 * Low-pass filters a signal at the high rate and computes only the outputs that are kept. design()
 * builds the coefficients and an equally long circular history, and process() reads both, so a new
 * design also restarts the history. The write index moves in whole groups of input samples and
 * carries over between calls, which lets a stream be split into blocks.
 */
#include "engine/stk/DecimatingFir.h"

#include <algorithm>
#include <cmath>

void DecimatingFir::design (double baseRate, double cutoff, int decimation, int taps)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double a0 = 0.4265907136715391; // exact Blackman: 7938 / 18608
    constexpr double a1 = 0.4965606190885641; //                 9240 / 18608
    constexpr double a2 = 0.07684866723989682; //                1430 / 18608

    decimation = std::max (1, decimation);
    taps = std::max (0, taps);

    const int evenTaps = taps + (taps % 2);
    const int N = evenTaps + 1;
    const int centre = evenTaps / 2;
    // 32 taps and a factor of 4 give N = 33, pad = 3 and length 36. An N that is already a
    // multiple gets one whole extra group of zeros.
    const int pad = decimation - (N % decimation);

    rate = baseRate;
    factor = decimation;
    highRate = decimation * baseRate;
    length = N + pad;

    const double fc = (0.5 * baseRate + cutoff) * 0.5 / (decimation * baseRate);
    const double w = 2.0 * pi * fc;

    coefficients.assign (static_cast<size_t> (length), 0.0);

    double sum = 0.0;

    for (int i = 0; i < N; ++i)
    {
        const double window = N > 1 ? a0 - a1 * std::cos (2.0 * pi * i / (N - 1)) + a2 * std::cos (4.0 * pi * i / (N - 1))
                                    : 1.0;
        const int k = i - centre;
        // At k = 0 the quotient would be 0 / 0; its limit is w, and the window is 1 there.
        const double c = k == 0 ? w : window * std::sin (k * w) / k;

        coefficients[static_cast<size_t> (pad + i)] = c;
        sum += c;
    }

    const double inverseSum = 1.0 / sum;
    // A zero sum would make the scale infinite, so the coefficients then stay unscaled.
    const auto s = std::isfinite (inverseSum) ? static_cast<double> (static_cast<float> (inverseSum)) : 1.0;

    for (auto& c : coefficients)
        c *= s;

    history.assign (static_cast<size_t> (length), 0.0);
    writeIndex = 0;
}

void DecimatingFir::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0);
    writeIndex = 0;
}

void DecimatingFir::process (const double* input, double* output, int count) noexcept
{
    if (length <= 0 || input == nullptr || output == nullptr)
        return;

    const double* coeffs = coefficients.data();
    double* hist = history.data();

    for (int n = 0; n < count; ++n)
    {
        // The index and the length are both multiples of the factor, so this copy ends at or
        // before the end of the history.
        std::copy_n (input, factor, hist + writeIndex);
        input += factor;
        writeIndex += factor;

        if (writeIndex >= length)
            writeIndex = 0;

        // Coefficient 0 meets the oldest sample, which sits at the write index.
        const int tail = length - writeIndex;
        double y = 0.0;

        for (int j = 0; j < tail; ++j)
            y += coeffs[j] * hist[writeIndex + j];

        for (int j = tail; j < length; ++j)
            y += coeffs[j] * hist[j - tail];

        output[n] = y;
    }
}
