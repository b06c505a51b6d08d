#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace stk
{

/** Direct-form filter y[n] = sum b[i] x[n-i] - sum a[i] y[n-i] with NB numerator and NA denominator
    coefficients fixed at compile time: the arithmetic of Iir::tick (the same terms summed in the same order),
    unrolled, with its histories in plain arrays. For the fixed filter sets of a stage, whose orders never
    change. A new filter passes its input unchanged.
*/
template <size_t NB, size_t NA>
class FixedOrderIir
{
    static_assert (NB >= 1 && NA >= 1, "a filter needs at least one coefficient of each kind");

public:
    FixedOrderIir() noexcept
    {
        b.fill (0.0);
        a.fill (0.0);
        b[0] = 1.0;
        a[0] = 1.0;
        clear();
    }

    /** Takes coefficient vectors of exactly NB and NA entries (others are ignored) and divides b and a[1..] by
        a[0] as Iir does; a[0] of 0 is ignored too. */
    void setCoefficients (const std::vector<double>& bCoefficients, const std::vector<double>& aCoefficients) noexcept
    {
        if (bCoefficients.size() != NB || aCoefficients.size() != NA || aCoefficients[0] == 0.0)
            return;

        for (size_t i = 0; i < NB; ++i)
            b[i] = bCoefficients[i];
        for (size_t i = 0; i < NA; ++i)
            a[i] = aCoefficients[i];

        if (a[0] != 1.0)
        {
            for (auto& coefficient : b)
                coefficient /= a[0];
            for (size_t i = 1; i < NA; ++i)
                a[i] /= a[0];
        }
    }

    void clear() noexcept
    {
        inputs.fill (0.0);
        outputs.fill (0.0);
    }

    double tick (double input) noexcept
    {
        double y = 0.0;
        inputs[0] = input;

        for (size_t i = NB - 1; i > 0; --i)
        {
            y += b[i] * inputs[i];
            inputs[i] = inputs[i - 1];
        }
        y += b[0] * inputs[0];

        for (size_t i = NA - 1; i > 1; --i)
        {
            y -= a[i] * outputs[i];
            outputs[i] = outputs[i - 1];
        }
        if constexpr (NA > 1)
        {
            y -= a[1] * outputs[1];
            outputs[1] = y;
        }
        outputs[0] = y;
        return y;
    }

    double lastOut() const noexcept { return outputs[0]; }

private:
    template <size_t, size_t>
    friend class FixedOrderIirPair; // runs two of these side by side (engine/FixedOrderIirPair.h)
    template <size_t, size_t>
    friend class FixedOrderIirPairRing; // the same with its histories in rings

    std::array<double, NB> b;
    std::array<double, NA> a;
    std::array<double, NB> inputs;
    std::array<double, NA> outputs;
};

} // namespace stk
