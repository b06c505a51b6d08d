#pragma once

#include "engine/DoublePair.h"
#include "engine/stk/FixedOrderIir.h"

#include <array>
#include <cstddef>

namespace stk
{

/** Two FixedOrderIir filters of one order side by side, one per lane of a DoublePair, as FixedOrderIirPair runs
    them but with their histories in rings instead of shifted arrays: each new input and output is written once
    (twice, so that every history reads as one run of values) at a position that the caller moves back by one
    for every sample, the same position for all the rings of a pass (see tick()). The terms and their order are
    FixedOrderIirPair::tick's, so each lane still gives exactly what its own filter would. Orders up to 7 (eight
    coefficients of each kind).
*/
template <size_t NB, size_t NA>
class FixedOrderIirPairRing
{
    static_assert (NB >= 2 && NB <= 8 && NA >= 2 && NA <= 8, "rings of eight hold histories up to order 7");

public:
    static constexpr int ringLength = 8;

    /** The position before the first tick after load(). */
    static constexpr int startPosition = 0;

    /** The next sample's position from the last one. */
    static int nextPosition (int position) noexcept { return (position - 1) & (ringLength - 1); }

    void load (const FixedOrderIir<NB, NA>& left, const FixedOrderIir<NB, NA>& right) noexcept
    {
        // The history read at the next tick sits from startPosition on: inputs[1 ...] and outputs[1 ...] (a
        // filter's inputs[0] and outputs[0] are the same values as its [1], or overwritten before being read).
        for (auto& v : inputs)
            v = DoublePair();
        for (auto& v : outputs)
            v = DoublePair();
        for (size_t i = 0; i < NB; ++i)
            b[i] = DoublePair (left.b[i], right.b[i]);
        for (size_t i = 0; i < NA; ++i)
            a[i] = DoublePair (left.a[i], right.a[i]);
        for (size_t i = 1; i < NB; ++i)
            inputs[i - 1] = inputs[i - 1 + ringLength] = DoublePair (left.inputs[i], right.inputs[i]);
        for (size_t i = 1; i < NA; ++i)
            outputs[i - 1] = outputs[i - 1 + ringLength] = DoublePair (left.outputs[i], right.outputs[i]);
    }

    /** The histories back into the filters, as they would hold them after the same ticks; position is the last
        tick's (startPosition when there was none). */
    void store (FixedOrderIir<NB, NA>& left, FixedOrderIir<NB, NA>& right, int position) const noexcept
    {
        const auto p = static_cast<size_t> (position);
        for (size_t i = 1; i < NB; ++i)
        {
            left.inputs[i] = inputs[p + i - 1].first();
            right.inputs[i] = inputs[p + i - 1].second();
        }
        left.inputs[0] = left.inputs[1];
        right.inputs[0] = right.inputs[1];
        for (size_t i = 1; i < NA; ++i)
        {
            left.outputs[i] = outputs[p + i - 1].first();
            right.outputs[i] = outputs[p + i - 1].second();
        }
        left.outputs[0] = left.outputs[1];
        right.outputs[0] = right.outputs[1];
    }

    /** One sample at position (nextPosition of the last tick's, or of startPosition for the first). */
    DoublePair tick (DoublePair input, int position) noexcept
    {
        DoublePair* const x = inputs.data() + position;
        DoublePair* const out = outputs.data() + position;
        x[0] = input;
        x[ringLength] = input;

        DoublePair y = DoublePair::both (0.0);
        for (size_t i = NB - 1; i > 0; --i)
            y = y + b[i] * x[i];
        y = y + b[0] * input;

        for (size_t i = NA - 1; i > 0; --i)
            y = y - a[i] * out[i];
        out[0] = y;
        out[ringLength] = y;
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
    std::array<DoublePair, NB> b;
    std::array<DoublePair, NA> a;
    std::array<DoublePair, 2 * ringLength> inputs, outputs;
};

} // namespace stk
