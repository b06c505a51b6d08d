/*
 * Filters blocks of doubles recursively, with the order taken from the length of the coefficient
 * array. For orders one to three each coefficient glides through its own smoother; order zero and
 * orders above three use the array directly. Each run first matches order and state to the array,
 * hands the smoothers their targets, picks the cheapest loop that gives the same result, and
 * finally clears tiny or non-finite state. The stereo routines load the smoothers and state of two
 * second-order filters into the lanes of a section, run it over the samples, and store the values
 * back into the filters.
 */
#include "engine/BiquadFilter.h"

#include "engine/DoublePair.h"

#include <algorithm>
#include <cmath>

// Three coefficients make a first-order filter, since the order is (size - 1) / 2. Reserving 2 *
// maxOrder + 1 values up front covers b0 to bn and a1 to an of the highest order, so later
// coefficient changes up to that order need no allocation.
BiquadFilter::BiquadFilter()
{
    coefficients.ensureStorageAllocated (2 * static_cast<int> (maxOrder) + 1);
    coefficients.add (1.0, 0.0, 0.0); // first-order identity: b0 = 1, b1 = 0, a1 = 0
    state.resize (maxOrder + 1, 0.0);

    // Until prepared the filter starts as pass-through too.
    smoothers[0].setCurrentValue (1.0);
    reset();
}

void BiquadFilter::reset()
{
    reset (0.0);
}

// Adopts the order implied by the coefficient array and sets every state value to the given one.
// Sizes 3, 5 and 7 give orders 1, 2 and 3; an empty array gives 0.
void BiquadFilter::reset (double value)
{
    const auto newOrder = static_cast<size_t> (std::max (0, (coefficients.size() - 1) / 2));

    // The state vector only grows, and holds one value more than the order. When it must grow it
    // gets at least four values. Growing can move the storage, so pointers into the state must be
    // taken after a reset.
    if (newOrder + 1 > state.size())
        state.resize (std::max ({ order, newOrder, size_t (3) }) + 1);

    order = newOrder;
    std::fill (state.begin(), state.end(), value);
}

// Stores a second-order set as b0, b1, b2, a1, a2, with a0 divided out, so b0 = 1 with a0 = 2 is
// kept as 0.5. The order and state are left alone here; the next run notices a changed array
// length through matchOrder().
void BiquadFilter::setCoefficients (double b0, double b1, double b2, double a0, double a1, double a2)
{
    // A zero a0 would make the division infinite; a factor of 0 turns all five coefficients into 0
    // instead, so the filter heads for silence.
    const double inv = a0 == 0.0 ? 0.0 : 1.0 / a0;

    // clearQuick() empties the array but keeps its storage, so the five values go into memory that
    // is already there.
    coefficients.clearQuick();
    coefficients.add (b0 * inv, b1 * inv, b2 * inv, a1 * inv, a2 * inv);
}

void BiquadFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& s : smoothers)
        s.prepare (spec);

    // b0 at 1 and the other six at 0 is the identity for each smoothed order. The first blocks
    // after preparing therefore glide from pass-through to the stored coefficients instead of
    // starting on them.
    smoothers[0].setCurrentValue (1.0);

    for (int i = 1; i < 7; ++i)
        smoothers[i].setCurrentValue (0.0);

    reset();
}

// Runs the filter in transposed direct form II. Source and destination may be the same buffer,
// because each input sample is read before its output is written. Null buffers and empty blocks
// leave state and smoothers untouched.
void BiquadFilter::process (double* destination, const double* source, int numSamples)
{
    if (destination == nullptr || source == nullptr || numSamples <= 0)
        return;

    // This has to come before the state pointer is taken and the order is switched on, since a
    // changed order resets the filter and may reallocate the state.
    matchOrder();

    const double* c = coefficients.getRawDataPointer();
    double* s = state.data();
    auto& sm = smoothers;

    // Once every smoother in use rests on its coefficient it returns that same value all block long; the
    // filter then runs on the values directly.
    const auto resting = [this] (std::initializer_list<int> smootherIndices) { return smoothersRest (smootherIndices); };

    switch (order)
    {
        // Smoother slots are fixed, while positions in the array shift with the order: slots 0 to
        // 3 hold b0 to b3 and slots 4 to 6 hold a1 to a3. Here a1 is array entry 2 but still uses
        // slot 4.
        case 1:
        {
            double s1 = s[0];

            if (resting ({ 0, 1, 4 }))
            {
                const double b0 = sm[0].current, b1 = sm[1].current, a1 = sm[4].current;

                for (int i = 0; i < numSamples; ++i)
                {
                    const double x = source[i];
                    const double y = b0 * x + s1;
                    // The state carries what this sample contributes to the next one. With b0 =
                    // 0.5, b1 = 0.25, a1 = -0.5 and input 1, 0, 0 the outputs are 0.5, 0.5, 0.25.
                    s1 = b1 * x - a1 * y;
                    // Bypass only changes what is written out. The filter keeps running on the
                    // input, so its state is up to date when bypass ends.
                    destination[i] = bypassed ? x : y;
                }
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    const double b0 = sm[0].getNextValue (c[0]);
                    const double b1 = sm[1].getNextValue (c[1]);
                    const double a1 = sm[4].getNextValue (c[2]);
                    const double x = source[i];
                    const double y = b0 * x + s1;
                    s1 = b1 * x - a1 * y;
                    destination[i] = bypassed ? x : y;
                }
            }

            s[0] = s1;
            break;
        }

        case 2:
        {
            // The state lives in locals during the loop and is written back once after it.
            double s1 = s[0], s2 = s[1];

            if (resting ({ 0, 1, 2, 4, 5 }))
            {
                const double b0 = sm[0].current, b1 = sm[1].current, b2 = sm[2].current;
                const double a1 = sm[4].current, a2 = sm[5].current;

                for (int i = 0; i < numSamples; ++i)
                {
                    const double x = source[i];
                    const double y = b0 * x + s1;
                    // s1 takes the old s2, so it must be updated before s2 is overwritten;
                    // swapping the two lines would drop one sample of delay.
                    s1 = b1 * x - a1 * y + s2;
                    s2 = b2 * x - a2 * y;
                    destination[i] = bypassed ? x : y;
                }
            }
            else if (! anySmootherMayReachSnap ({ 0, 1, 2, 4, 5 }, numSamples))
            {
                // No smoother can snap during the block: each takes its plain step (one that rests stays put).
                double b0 = sm[0].current, b1 = sm[1].current, b2 = sm[2].current, a1 = sm[4].current,
                       a2 = sm[5].current;
                // Targets and step fractions stay constant within the block, so they are read
                // once. Only the current values change and need storing afterwards.
                const double tb0 = sm[0].target, tb1 = sm[1].target, tb2 = sm[2].target, ta1 = sm[4].target,
                             ta2 = sm[5].target;
                const double kb0 = sm[0].coefficient, kb1 = sm[1].coefficient, kb2 = sm[2].coefficient,
                             ka1 = sm[4].coefficient, ka2 = sm[5].coefficient;

                for (int i = 0; i < numSamples; ++i)
                {
                    // Each step covers a fixed fraction of the remaining distance: from 0 towards
                    // 1 with a fraction of 0.1 the value goes 0.1, 0.19, 0.271. All five move
                    // before the sample is filtered, so even the first sample uses advanced
                    // coefficients.
                    b0 = (tb0 - b0) * kb0 + b0;
                    b1 = (tb1 - b1) * kb1 + b1;
                    b2 = (tb2 - b2) * kb2 + b2;
                    a1 = (ta1 - a1) * ka1 + a1;
                    a2 = (ta2 - a2) * ka2 + a2;
                    const double x = source[i];
                    const double y = b0 * x + s1;
                    s1 = b1 * x - a1 * y + s2;
                    s2 = b2 * x - a2 * y;
                    destination[i] = bypassed ? x : y;
                }

                // Without this the next block would restart the glide from the old values and the
                // coefficients would jump back.
                sm[0].current = b0;
                sm[1].current = b1;
                sm[2].current = b2;
                sm[4].current = a1;
                sm[5].current = a2;
            }
            else
            {
                // Reached when a smoother might snap to its target within the block, so each one
                // is asked sample by sample and does its own snap test.
                for (int i = 0; i < numSamples; ++i)
                {
                    const double b0 = sm[0].getNextValue (c[0]);
                    const double b1 = sm[1].getNextValue (c[1]);
                    const double b2 = sm[2].getNextValue (c[2]);
                    const double a1 = sm[4].getNextValue (c[3]);
                    const double a2 = sm[5].getNextValue (c[4]);
                    const double x = source[i];
                    const double y = b0 * x + s1;
                    s1 = b1 * x - a1 * y + s2;
                    s2 = b2 * x - a2 * y;
                    destination[i] = bypassed ? x : y;
                }
            }

            s[0] = s1;
            s[1] = s2;
            break;
        }

        case 3:
        {
            double s1 = s[0], s2 = s[1], s3 = s[2];

            // A third-order set holds b0 to b3 in entries 0 to 3 and a1 to a3 in entries 4 to 6,
            // so here the array index equals the smoother slot.
            if (resting ({ 0, 1, 2, 3, 4, 5, 6 }))
            {
                const double b0 = sm[0].current, b1 = sm[1].current, b2 = sm[2].current, b3 = sm[3].current;
                const double a1 = sm[4].current, a2 = sm[5].current, a3 = sm[6].current;

                for (int i = 0; i < numSamples; ++i)
                {
                    const double x = source[i];
                    const double y = b0 * x + s1;
                    s1 = b1 * x - a1 * y + s2;
                    s2 = b2 * x - a2 * y + s3;
                    s3 = b3 * x - a3 * y;
                    destination[i] = bypassed ? x : y;
                }
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    const double b0 = sm[0].getNextValue (c[0]);
                    const double b1 = sm[1].getNextValue (c[1]);
                    const double b2 = sm[2].getNextValue (c[2]);
                    const double b3 = sm[3].getNextValue (c[3]);
                    const double a1 = sm[4].getNextValue (c[4]);
                    const double a2 = sm[5].getNextValue (c[5]);
                    const double a3 = sm[6].getNextValue (c[6]);
                    const double x = source[i];
                    const double y = b0 * x + s1;
                    s1 = b1 * x - a1 * y + s2;
                    s2 = b2 * x - a2 * y + s3;
                    s3 = b3 * x - a3 * y;
                    destination[i] = bypassed ? x : y;
                }
            }

            s[0] = s1;
            s[1] = s2;
            s[2] = s3;
            break;
        }

        default:
        {
            if (order == 0)
            {
                // A single gain coefficient
                for (int i = 0; i < numSamples; ++i)
                    destination[i] = bypassed ? source[i] : c[0] * source[i];
                break;
            }

            // Above order three the coefficients act at once, without smoothing. The array holds
            // b0 to bn in entries 0 to n and a1 to an in entries n + 1 to 2n; for n = 4, a1 is
            // entry 5 and a4 is entry 8.
            const size_t n = order;

            for (int i = 0; i < numSamples; ++i)
            {
                const double x = source[i];
                const double y = c[0] * x + s[0];

                // Ascending order matters: each state value takes its neighbour's value from the
                // previous sample, which must not have been overwritten yet. The last one has no
                // neighbour and is handled after the loop.
                for (size_t j = 0; j + 1 < n; ++j)
                    s[j] = c[j + 1] * x - c[n + 1 + j] * y + s[j + 1];

                s[n - 1] = c[n] * x - c[2 * n] * y;
                destination[i] = bypassed ? x : y;
            }
            break;
        }
    }

    snapToZero();
}

// Resets only when the array length implies another order. New coefficients of the same order keep
// the state, so the signal runs on without a break.
void BiquadFilter::matchOrder()
{
    if (order != static_cast<size_t> (std::max (0, (coefficients.size() - 1) / 2)))
        reset();
}

// Hands each listed smoother its target and reports whether all of them already rest on it. The
// nth index goes with the nth coefficient: for { 0, 1, 2, 4, 5 }, slot 4 gets entry 3, which is a1
// of a second-order set.
bool BiquadFilter::smoothersRest (std::initializer_list<int> smootherIndices) noexcept
{
    const double* c = coefficients.getRawDataPointer();
    bool all = true;
    int k = 0;

    for (int index : smootherIndices)
        all = smoothers[index].restsOn (c[k++]) && all;

    return all;
}

// Filters two buffers in place with two filters of possibly different coefficients and bypass
// settings. Anything but two distinct second-order filters on two distinct, non-null buffers goes
// through process() one after the other.
void BiquadFilter::processPair (BiquadFilter& first, double* firstData, BiquadFilter& second, double* secondData,
                                int numSamples)
{
    // With a shared buffer the second filter must read the finished output of the first, and with
    // a shared filter the second run must continue from the state the first left. Side-by-side
    // lanes can do neither.
    if (firstData == nullptr || secondData == nullptr || firstData == secondData || numSamples <= 0 || &first == &second)
    {
        first.process (firstData, firstData, numSamples);
        second.process (secondData, secondData, numSamples);
        return;
    }

    first.matchOrder();
    second.matchOrder();

    if (first.order != 2 || second.order != 2)
    {
        first.process (firstData, firstData, numSamples);
        second.process (secondData, secondData, numSamples);
        return;
    }

    // The two filters run side by side, one in each lane of a pair of doubles, with exactly the arithmetic of
    // process(): the same expressions in the same order, lane by lane.
    constexpr int used[5] { 0, 1, 2, 4, 5 }; // b0, b1, b2, a1, a2
    // Both results are taken before they are combined, because the call also sets the targets;
    // testing them in one && could leave the second filter with old ones.
    const bool firstRests = first.smoothersRest ({ 0, 1, 2, 4, 5 });
    const bool secondRests = second.smoothersRest ({ 0, 1, 2, 4, 5 });

    DoublePair s1 (first.state[0], second.state[0]);
    DoublePair s2 (first.state[1], second.state[1]);
    const DoublePair keepInput = DoublePair::fromFlags (first.bypassed, second.bypassed);

    if (firstRests && secondRests)
    {
        const auto& f = first.smoothers;
        const auto& g = second.smoothers;
        const DoublePair b0 (f[0].current, g[0].current), b1 (f[1].current, g[1].current),
            b2 (f[2].current, g[2].current), a1 (f[4].current, g[4].current), a2 (f[5].current, g[5].current);

        for (int i = 0; i < numSamples; ++i)
        {
            const DoublePair x (firstData[i], secondData[i]);
            const DoublePair y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            const DoublePair out = DoublePair::select (keepInput, x, y);
            firstData[i] = out.first();
            secondData[i] = out.second();
        }
    }
    else
    {
        // Smoothers that rest stay where they are under the same step (target - current is 0), so one loop
        // serves both lanes. A value that is no number starts at its target, as the smoother's own step does.
        DoublePair current[5], target[5], coefficient[5], snap[5];

        for (int k = 0; k < 5; ++k)
        {
            for (auto* filter : { &first, &second })
            {
                auto& sm = filter->smoothers[used[k]];
                if (! (sm.current == sm.target) && ! std::isfinite (sm.current))
                    sm.current = sm.target;
            }

            const auto& f = first.smoothers[used[k]];
            const auto& g = second.smoothers[used[k]];
            current[k] = DoublePair (f.current, g.current);
            target[k] = DoublePair (f.target, g.target);
            coefficient[k] = DoublePair (f.coefficient, g.coefficient);
            // A smoother jumps onto its target once the distance left after a step is below this
            // product. The bound and scale belong to the individual smoother, so the two lanes may
            // snap at different times.
            snap[k] = DoublePair (f.lowerBound * f.snapScale, g.lowerBound * g.snapScale);
        }

        // Each step covers the same fraction of the remaining distance; while no smoother can come within its
        // snap threshold during the block, the snap test always fails and is left out.
        bool snapPossible = false;
        for (int k = 0; k < 5; ++k)
            snapPossible = snapPossible || first.smoothers[used[k]].mayReachSnapWithin (numSamples)
                           || second.smoothers[used[k]].mayReachSnapWithin (numSamples);

        // Works by reference on the shared state and current coefficients, so the coefficient
        // steps must be done before it is called for a sample.
        const auto filterSample = [&] (int i)
        {
            const DoublePair x (firstData[i], secondData[i]);
            const DoublePair y = current[0] * x + s1;
            s1 = current[1] * x - current[3] * y + s2;
            s2 = current[2] * x - current[4] * y;
            const DoublePair out = DoublePair::select (keepInput, x, y);
            firstData[i] = out.first();
            secondData[i] = out.second();
        };

        if (snapPossible)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                for (int k = 0; k < 5; ++k)
                {
                    const DoublePair next = (target[k] - current[k]) * coefficient[k] + current[k];
                    // The comparison is strict and tests the value after the step. With target 1,
                    // current 0.99, fraction 0.5 and threshold 0.01, the step gives 0.995, which
                    // is 0.005 away, so the lane takes exactly 1.
                    current[k] = DoublePair::select (DoublePair::greaterThan (snap[k], DoublePair::abs (target[k] - next)),
                                                     target[k], next);
                }
                filterSample (i);
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                for (int k = 0; k < 5; ++k)
                    current[k] = (target[k] - current[k]) * coefficient[k] + current[k];
                filterSample (i);
            }
        }

        for (int k = 0; k < 5; ++k)
        {
            first.smoothers[used[k]].current = current[k].first();
            second.smoothers[used[k]].current = current[k].second();
        }
    }

    first.state[0] = s1.first();
    first.state[1] = s2.first();
    second.state[0] = s1.second();
    second.state[1] = s2.second();
    first.snapToZero();
    second.snapToZero();
}

// Tells whether the plain step without a snap test is enough for the block. It relies on targets
// already set, which process() ensures by testing for rest first.
bool BiquadFilter::anySmootherMayReachSnap (std::initializer_list<int> smootherIndices, int numSamples) noexcept
{
    // The targets were handed over by smoothersRest(); a value that is no number starts at its target, as the
    // smoother's own step does.
    bool may = false;
    for (int index : smootherIndices)
    {
        auto& sm = smoothers[index];
        if (! (sm.current == sm.target) && ! std::isfinite (sm.current))
            sm.current = sm.target;
        // The query comes first so that the loop also reaches, and repairs, the smoothers after
        // the first one that may snap.
        may = sm.mayReachSnapWithin (numSamples) || may;
    }
    return may;
}

bool BiquadFilter::restsAsSecondOrder() noexcept
{
    matchOrder();
    // The order test must come first: a first-order array has only three entries, and the rest
    // test reads five.
    return order == 2 && smoothersRest ({ 0, 1, 2, 4, 5 });
}

namespace
{
constexpr int usedSmoothers[5] { 0, 1, 2, 4, 5 }; // b0, b1, b2, a1, a2

/** A second-order stereo section in a pair of lanes: its five coefficient smoothers (value, target, step
    fraction and snap distance), its state and its bypass. A section whose smoothers all rest on their targets
    (glides false) keeps its values in a pass where others glide: their steps would leave them as they are. */
struct StereoSection
{
    // Index order is b0, b1, b2, a1, a2, so the feedback coefficients sit at 3 and 4. Left is the
    // first lane, right the second.
    DoublePair current[5], target[5], coefficient[5], snap[5];
    DoublePair s1, s2, keepInput;
    bool glides = true;

    /** One sample: the smoothers' steps (with the snap test when asked), then the filter on them. */
    template <bool Glide, bool Snap>
    DoublePair step (DoublePair x) noexcept
    {
        // Glide and Snap are fixed at compile time, so a pass with all sections at rest carries no
        // smoothing code in its sample loop. The glides flag then decides per section within a
        // gliding pass.
        if constexpr (Glide)
        {
            if (glides)
                for (int k = 0; k < 5; ++k)
                {
                    const DoublePair next = (target[k] - current[k]) * coefficient[k] + current[k];
                    if constexpr (Snap)
                        current[k] = DoublePair::select (
                            DoublePair::greaterThan (snap[k], DoublePair::abs (target[k] - next)), target[k], next);
                    else
                        current[k] = next;
                }
        }

        const DoublePair y = current[0] * x + s1;
        s1 = current[1] * x - current[3] * y + s2;
        s2 = current[2] * x - current[4] * y;
        return DoublePair::select (keepInput, x, y);
    }
};

/** N sections in series over the samples; each sample passes through all of them before the next. With
    magnitudes, the largest |x| of the right lane entering each section is kept there. */
template <size_t N, bool Glide, bool Snap>
void runSections (StereoSection* sections, double* left, double* right, int numSamples, double* magnitudes) noexcept
{
    // The loop works on local copies, which writes to the sample buffers cannot alias, and the
    // results are copied back at the end.
    StereoSection local[N];
    for (size_t k = 0; k < N; ++k)
        local[k] = sections[k];

    if (magnitudes == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            DoublePair x (left[i], right[i]);
            for (size_t k = 0; k < N; ++k)
                x = local[k].template step<Glide, Snap> (x);
            left[i] = x.first();
            right[i] = x.second();
        }
    }
    else
    {
        DoublePair largest[N];
        for (int i = 0; i < numSamples; ++i)
        {
            DoublePair x (left[i], right[i]);
            for (size_t k = 0; k < N; ++k)
            {
                // Measured before the section's step, so entry k is the level going into section
                // k, that is, the output of section k - 1.
                largest[k] = DoublePair::max (DoublePair::abs (x), largest[k]);
                x = local[k].template step<Glide, Snap> (x);
            }
            left[i] = x.first();
            right[i] = x.second();
        }
        for (size_t k = 0; k < N; ++k)
            magnitudes[k] = largest[k].second();
    }

    for (size_t k = 0; k < N; ++k)
        sections[k] = local[k];
}

template <bool Glide, bool Snap>
void runSectionsOf (size_t count, StereoSection* sections, double* left, double* right, int numSamples,
                    double* magnitudes) noexcept
{
    // Turns the run-time count into a fixed loop length. The count must be 1 to 4, as anything
    // else would run four sections.
    switch (count)
    {
        case 1: runSections<1, Glide, Snap> (sections, left, right, numSamples, magnitudes); break;
        case 2: runSections<2, Glide, Snap> (sections, left, right, numSamples, magnitudes); break;
        case 3: runSections<3, Glide, Snap> (sections, left, right, numSamples, magnitudes); break;
        default: runSections<4, Glide, Snap> (sections, left, right, numSamples, magnitudes); break;
    }
}
} // namespace

bool BiquadFilter::restsAsStereoSection (BiquadFilter& left, BiquadFilter& right) noexcept
{
    // Both filters hand their smoothers their targets, as their own process() would, before any decision.
    const bool leftRests = left.restsAsSecondOrder();
    const bool rightRests = right.restsAsSecondOrder();
    // One filter cannot fill both lanes, since each lane would advance its own copy of a single
    // state.
    return leftRests && rightRests && &left != &right;
}

// Checks only order and distinctness and leaves the smoothers alone, so a gliding pair qualifies
// too.
bool BiquadFilter::isStereoSection (BiquadFilter& left, BiquadFilter& right) noexcept
{
    left.matchOrder();
    right.matchOrder();
    return left.order == 2 && right.order == 2 && &left != &right;
}

bool BiquadFilter::isMonoSection (BiquadFilter& filter) noexcept
{
    filter.matchOrder();
    return filter.order == 2;
}

// Forwards to the general routine, which examines the smoothers again, so a section that has
// started to glide is still handled correctly.
void BiquadFilter::processRestingStereoSections (BiquadFilter* const* lefts, BiquadFilter* const* rights, int count,
                                                 double* left, double* right, int numSamples)
{
    processStereoSections (lefts, rights, count, left, right, numSamples, nullptr);
}

// Runs the pairs in series over one stereo buffer, in place. The filters must be second order,
// which is not checked here, and each may appear only once per call, because a pass works on
// copies. When given, inputMagnitudes needs room for count values; an empty call leaves it
// unwritten.
void BiquadFilter::processStereoSections (BiquadFilter* const* lefts, BiquadFilter* const* rights, int count,
                                          double* left, double* right, int numSamples, double* inputMagnitudes)
{
    if (count <= 0 || numSamples <= 0)
        return;

    constexpr int most = 4;
    // Sections go in batches of up to four: six of them run as four, then two. The second batch
    // reads what the first left in the buffers, so the series order is kept.
    for (int start = 0; start < count; start += most)
    {
        const int n = std::min (most, count - start);
        StereoSection sections[most];
        bool glide = false, snapPossible = false;

        for (int k = 0; k < n; ++k)
            loadSection (*lefts[start + k], *rights[start + k], &sections[k], numSamples, glide, snapPossible);

        double* magnitudes = inputMagnitudes != nullptr ? inputMagnitudes + start : nullptr;
        const auto un = static_cast<size_t> (n);
        // Glide and snap flags are gathered over the whole batch, so one gliding smoother puts the
        // batch in a gliding loop, and one that may snap adds the snap test for it.
        if (! glide)
            runSectionsOf<false, false> (un, sections, left, right, numSamples, magnitudes);
        else if (snapPossible)
            runSectionsOf<true, true> (un, sections, left, right, numSamples, magnitudes);
        else
            runSectionsOf<true, false> (un, sections, left, right, numSamples, magnitudes);

        for (int k = 0; k < n; ++k)
            storeSection (*lefts[start + k], *rights[start + k], &sections[k]);
    }
}

// Copies two second-order filters into the lanes of the StereoSection that destination must point
// to. The two flags are only ever raised, so the caller clears them once and collects over several
// sections.
void BiquadFilter::loadSection (BiquadFilter& l, BiquadFilter& r, void* destination, int numSamples, bool& glide,
                                bool& snapPossible) noexcept
{
    auto& section = *static_cast<StereoSection*> (destination);

    // The smoothers take their targets as process() hands them; a value that is no number starts at its
    // target, as the smoother's own step does.
    const bool rest = l.smoothersRest ({ 0, 1, 2, 4, 5 }) & r.smoothersRest ({ 0, 1, 2, 4, 5 });
    glide = glide || ! rest;
    // A resting smoother's step, (target - current) * coefficient + current, gives current again for any
    // finite step fraction.
    bool stepsKeepRest = rest;
    for (int j = 0; j < 5; ++j)
        stepsKeepRest = stepsKeepRest && std::isfinite (l.smoothers[usedSmoothers[j]].coefficient)
                        && std::isfinite (r.smoothers[usedSmoothers[j]].coefficient);
    // Skipping the steps is allowed only where they would change nothing. Zero distance times an
    // infinite fraction is not a number, so such a section is not marked as resting.
    section.glides = ! stepsKeepRest;
    for (int j = 0; j < 5; ++j)
    {
        for (auto* filter : { &l, &r })
        {
            auto& sm = filter->smoothers[usedSmoothers[j]];
            if (! (sm.current == sm.target) && ! std::isfinite (sm.current))
                sm.current = sm.target;
            snapPossible = snapPossible || sm.mayReachSnapWithin (numSamples);
        }

        const auto& a = l.smoothers[usedSmoothers[j]];
        const auto& b = r.smoothers[usedSmoothers[j]];
        section.current[j] = DoublePair (a.current, b.current);
        section.target[j] = DoublePair (a.target, b.target);
        section.coefficient[j] = DoublePair (a.coefficient, b.coefficient);
        section.snap[j] = DoublePair (a.lowerBound * a.snapScale, b.lowerBound * b.snapScale);
    }
    section.s1 = DoublePair (l.state[0], r.state[0]);
    section.s2 = DoublePair (l.state[1], r.state[1]);
    section.keepInput = DoublePair::fromFlags (l.bypassed, r.bypassed);
}

// The counterpart of loadSection(), needed after each pass so that the filters continue from where
// the lanes stopped. Targets and step fractions did not change and are not written back.
void BiquadFilter::storeSection (BiquadFilter& l, BiquadFilter& r, const void* source) noexcept
{
    const auto& section = *static_cast<const StereoSection*> (source);
    for (int j = 0; j < 5; ++j)
    {
        l.smoothers[usedSmoothers[j]].current = section.current[j].first();
        r.smoothers[usedSmoothers[j]].current = section.current[j].second();
    }
    l.state[0] = section.s1.first();
    l.state[1] = section.s2.first();
    r.state[0] = section.s1.second();
    r.state[1] = section.s2.second();
    l.snapToZero();
    r.snapToZero();
}

namespace
{
template <bool Glide, bool Snap>
void runFannedOut (StereoSection* sections, int groups, int perGroup, const double* inLeft, const double* inRight,
                   double* const* outLefts, double* const* outRights, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are read before any output of this sample is written, and every group starts
        // from the same x.
        const DoublePair x (inLeft[i], inRight[i]);
        for (int g = 0; g < groups; ++g)
        {
            DoublePair y = x;
            // Sections are stored group by group: with three per group, group 1 uses entries 3, 4
            // and 5.
            for (int k = 0; k < perGroup; ++k)
                y = sections[g * perGroup + k].template step<Glide, Snap> (y);
            outLefts[g][i] = y.first();
            outRights[g][i] = y.second();
        }
    }
}
} // namespace

namespace
{
template <bool Glide, bool Snap>
void runSideBySide (StereoSection* sections, int count, double* const* lefts, double* const* rights,
                    int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        for (int k = 0; k < count; ++k)
        {
            // Each section reads and writes its own buffer pair, so none waits for the output of
            // another, unlike in the series pass.
            const DoublePair y = sections[k].template step<Glide, Snap> (DoublePair (lefts[k][i], rights[k][i]));
            lefts[k][i] = y.first();
            rights[k][i] = y.second();
        }
}
} // namespace

// Runs count independent stereo sections, each in place on its own buffers. Every filter must be
// second order and appear once, since all are loaded before the first sample and stored after the
// last.
void BiquadFilter::processStereoSectionsSideBySide (BiquadFilter* const* lefts, BiquadFilter* const* rights,
                                                    int count, double* const* leftData, double* const* rightData,
                                                    int numSamples)
{
    constexpr int most = 16;
    if (count <= 0 || numSamples <= 0)
        return;

    // The fixed array holds sixteen sections. A larger count falls back to one pass per section,
    // which gives the same output because the sections do not depend on each other.
    if (count > most)
    {
        for (int k = 0; k < count; ++k)
            processStereoSections (lefts + k, rights + k, 1, leftData[k], rightData[k], numSamples, nullptr);
        return;
    }

    StereoSection sections[most];
    bool glide = false, snapPossible = false;
    for (int k = 0; k < count; ++k)
        loadSection (*lefts[k], *rights[k], &sections[k], numSamples, glide, snapPossible);

    if (! glide)
        runSideBySide<false, false> (sections, count, leftData, rightData, numSamples);
    else if (snapPossible)
        runSideBySide<true, true> (sections, count, leftData, rightData, numSamples);
    else
        runSideBySide<true, false> (sections, count, leftData, rightData, numSamples);

    for (int k = 0; k < count; ++k)
        storeSection (*lefts[k], *rights[k], &sections[k]);
}

// Feeds one stereo input to several groups of sections in series and writes each group's result to
// its own buffers. The filter arrays hold groups * perGroup entries, group after group.
void BiquadFilter::processStereoSectionsFannedOut (BiquadFilter* const* lefts, BiquadFilter* const* rights,
                                                   int groups, int perGroup, const double* inLeft,
                                                   const double* inRight, double* const* outLefts,
                                                   double* const* outRights, int numSamples)
{
    constexpr int most = 16;
    if (groups <= 0 || perGroup <= 0 || numSamples <= 0)
        return;

    // The limit applies to the product: five groups of four make 20 sections and take the slower
    // path.
    if (groups * perGroup > most)
    {
        // More sections than the pass holds: group after group, each a copy of the input filtered in series.
        for (int g = 0; g < groups; ++g)
        {
            // Each group copies the unfiltered input afresh, so the output buffers must not
            // overlap the input; otherwise later groups would filter an earlier group's result.
            std::copy (inLeft, inLeft + numSamples, outLefts[g]);
            std::copy (inRight, inRight + numSamples, outRights[g]);
            processStereoSections (lefts + g * perGroup, rights + g * perGroup, perGroup, outLefts[g], outRights[g],
                                   numSamples, nullptr);
        }
        return;
    }

    StereoSection sections[most];
    bool glide = false, snapPossible = false;
    for (int k = 0; k < groups * perGroup; ++k)
        loadSection (*lefts[k], *rights[k], &sections[k], numSamples, glide, snapPossible);

    if (! glide)
        runFannedOut<false, false> (sections, groups, perGroup, inLeft, inRight, outLefts, outRights, numSamples);
    else if (snapPossible)
        runFannedOut<true, true> (sections, groups, perGroup, inLeft, inRight, outLefts, outRights, numSamples);
    else
        runFannedOut<true, false> (sections, groups, perGroup, inLeft, inRight, outLefts, outRights, numSamples);

    for (int k = 0; k < groups * perGroup; ++k)
        storeSection (*lefts[k], *rights[k], &sections[k]);
}

// Clears state values within about 1e-8 of zero, so a fading tail ends in true zeros instead of
// running down into very slow denormal numbers. It works once per block on the whole state: 5e-9
// becomes 0, 2e-8 stays.
void BiquadFilter::snapToZero()
{
    const auto bound = static_cast<double> (1.0e-8f);

    // Written as a negated range test, the first part also catches values that are not a number,
    // for which both comparisons fail. Infinities pass it and are caught by isfinite(), so a bad
    // sample does not circulate beyond the block.
    for (auto& v : state)
        if (! (v < -bound || v > bound) || ! std::isfinite (v))
            v = 0.0;
}
