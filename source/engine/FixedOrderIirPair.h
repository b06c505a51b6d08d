#pragma once

#include "engine/DoublePair.h"
#include "engine/stk/FixedOrderIir.h"

#include <array>
#include <cstddef>

namespace stk
{

/** Two FixedOrderIir filters of one order run side by side, one per lane of a DoublePair (usually the left and
    the right channel of a stage): their coefficients and histories are taken in with load() and handed back
    with store(). tick() takes the terms in the order FixedOrderIir::tick takes them, lane by lane, so each lane
    gives exactly what its own filter would.
*/
template <size_t NB, size_t NA>
class FixedOrderIirPair
{
public:
    void load (const FixedOrderIir<NB, NA>& left, const FixedOrderIir<NB, NA>& right) noexcept
    {
        for (size_t i = 0; i < NB; ++i)
        {
            b[i] = DoublePair (left.b[i], right.b[i]);
            inputs[i] = DoublePair (left.inputs[i], right.inputs[i]);
        }
        for (size_t i = 0; i < NA; ++i)
        {
            a[i] = DoublePair (left.a[i], right.a[i]);
            outputs[i] = DoublePair (left.outputs[i], right.outputs[i]);
        }
    }

    void store (FixedOrderIir<NB, NA>& left, FixedOrderIir<NB, NA>& right) const noexcept
    {
        for (size_t i = 0; i < NB; ++i)
        {
            left.inputs[i] = inputs[i].first();
            right.inputs[i] = inputs[i].second();
        }
        for (size_t i = 0; i < NA; ++i)
        {
            left.outputs[i] = outputs[i].first();
            right.outputs[i] = outputs[i].second();
        }
    }

    DoublePair tick (DoublePair input) noexcept
    {
        DoublePair y = DoublePair::both (0.0);
        inputs[0] = input;

        for (size_t i = NB - 1; i > 0; --i)
        {
            y = y + b[i] * inputs[i];
            inputs[i] = inputs[i - 1];
        }
        y = y + b[0] * inputs[0];

        for (size_t i = NA - 1; i > 1; --i)
        {
            y = y - a[i] * outputs[i];
            outputs[i] = outputs[i - 1];
        }
        if constexpr (NA > 1)
        {
            y = y - a[1] * outputs[1];
            outputs[1] = y;
        }
        outputs[0] = y;
        return y;
    }

    /** The histories of one lane (0 or 1) set to 0, as that filter's clear() does. */
    void clearLane (int lane) noexcept
    {
        for (auto& v : inputs)
            v = v.withLane (lane, 0.0);
        for (auto& v : outputs)
            v = v.withLane (lane, 0.0);
    }

private:
    std::array<DoublePair, NB> b, inputs;
    std::array<DoublePair, NA> a, outputs;
};

} // namespace stk
