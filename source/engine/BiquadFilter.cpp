#include "engine/BiquadFilter.h"

#include "engine/DoubleQuad.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

// One per-sample kernel, Section::step, serves every form of the smoothed filter: the coefficient smoothers'
// steps (with the snap test only where a smoother can reach its snap distance within the block) and then the
// transposed direct-form II recursion. A section holds one filter (a double per value) or the two channels of
// a stereo band side by side (a DoublePair per value, the same IEEE operations lane by lane, so the results are
// those of the single filter). The forms differ only in how the samples go through their sections: one filter
// alone, sections in series, cascades fanned out from one input, or sections side by side on channels of their
// own. Orders above 3 run unsmoothed, as designed, in a loop of their own.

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

    smoothers[0].setCurrentValue (1.0);

    for (int i = 1; i < 7; ++i)
        smoothers[i].setCurrentValue (0.0);

    reset();
}

#if defined(__GNUC__) || defined(__clang__)
 #define K307_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
 #define K307_ALWAYS_INLINE inline
#endif

// Where the processor has AVX, the passes whose sections are independent of each other (fanned out, side by
// side) take two stereo sections in one register of four doubles: the same IEEE operations lane by lane, never
// fused, so the same results as two lanes at a time.
#define K307_BIQUAD_QUADS K307_DOUBLE_QUAD

namespace
{
#if K307_BIQUAD_QUADS
using QuadLanes = DoubleQuad;

K307_ALWAYS_INLINE DoubleQuad absOf (DoubleQuad a) noexcept { return DoubleQuad::abs (a); }
K307_ALWAYS_INLINE DoubleQuad::Mask above (DoubleQuad a, DoubleQuad b) noexcept { return DoubleQuad::greaterThan (a, b); }
K307_ALWAYS_INLINE DoubleQuad choose (DoubleQuad::Mask mask, DoubleQuad a, DoubleQuad b) noexcept
{
    return DoubleQuad::select (mask, a, b);
}
#endif

std::atomic<bool> wideFormsAllowed { true };

// Lane operations on one value (a double; masks are bools) or on two side by side (a DoublePair and its masks).
inline double absOf (double v) noexcept { return std::abs (v); }
inline DoublePair absOf (DoublePair v) noexcept { return DoublePair::abs (v); }
inline bool above (double a, double b) noexcept { return a > b; }
inline DoublePair above (DoublePair a, DoublePair b) noexcept { return DoublePair::greaterThan (a, b); }
inline double choose (bool mask, double a, double b) noexcept { return mask ? a : b; }
inline DoublePair choose (DoublePair mask, DoublePair a, DoublePair b) noexcept { return DoublePair::select (mask, a, b); }

/** Values (or flags, as masks) of the left and the right filter in a section's lanes; one filter keeps the left. */
template <typename Lanes, typename Value>
auto lanesOf (Value left, Value right) noexcept
{
    if constexpr (std::is_same_v<Lanes, double>)
    {
        juce::ignoreUnused (right);
        return left;
    }
    else if constexpr (std::is_same_v<Value, bool>)
        return DoublePair::fromFlags (left, right);
    else
        return DoublePair (left, right);
}

/** Each lane of a value, for the checks between the parts of a block. */
template <typename Lanes, typename Check>
bool anyLane (Lanes v, Lanes w, Lanes x, Lanes y, Check&& check) noexcept
{
    if constexpr (std::is_same_v<Lanes, double>)
        return check (v, w, x, y);
    else if constexpr (std::is_same_v<Lanes, DoublePair>)
        return check (v.first(), w.first(), x.first(), y.first())
               || check (v.second(), w.second(), x.second(), y.second());
    else
        return anyLane (v.low(), w.low(), x.low(), y.low(), check) || anyLane (v.high(), w.high(), x.high(), y.high(), check);
}

inline double firstOf (double v) noexcept { return v; }
inline double secondOf (double v) noexcept { return v; }
inline double firstOf (DoublePair v) noexcept { return v.first(); }
inline double secondOf (DoublePair v) noexcept { return v.second(); }

/** The smoother of coefficient k of an order's set (b0 ... b(order), a1 ... a(order)). */
constexpr int smootherOf (int order, int k) noexcept { return k <= order ? k : 3 + k - order; }

/** A smoothed section of one order in one or two lanes: its coefficient smoothers (value, target, step
    fraction and snap distance), its state and its bypass. A section whose smoothers all rest on their targets
    (glides false) keeps its values in a pass where others glide: their steps would leave them as they are. */
template <typename Lanes, int Order>
struct Section
{
    static constexpr int size = 2 * Order + 1;
    using Mask = decltype (above (Lanes(), Lanes()));

    Lanes current[static_cast<size_t> (size)], target[static_cast<size_t> (size)],
        coefficient[static_cast<size_t> (size)], snap[static_cast<size_t> (size)];
    Lanes state[static_cast<size_t> (Order)];
    Mask keepInput {};
    bool glides = true;
    bool moving = false;  // a smoother is off its target at the start of the block
    bool maySnap = false; // a smoother may snap during the (rest of the) block: only then the snap test

    /** One sample: the smoothers' steps (with the snap test when asked), then the filter on them. Always inlined,
        so that a pass compiled for wider registers runs it in them. */
    template <bool Glide, bool Snap>
    K307_ALWAYS_INLINE Lanes step (Lanes x) noexcept
    {
        if constexpr (Glide)
        {
            if (glides)
            {
                if (Snap && maySnap)
                    for (int k = 0; k < size; ++k)
                    {
                        const Lanes next = (target[k] - current[k]) * coefficient[k] + current[k];
                        current[k] = choose (above (snap[k], absOf (target[k] - next)), target[k], next);
                    }
                else
                    for (int k = 0; k < size; ++k)
                        current[k] = (target[k] - current[k]) * coefficient[k] + current[k];
            }
        }

        const Lanes y = current[0] * x + state[0];
        for (int j = 1; j < Order; ++j)
            state[j - 1] = current[j] * x - current[Order + j] * y + state[j];
        state[Order - 1] = current[Order] * x - current[2 * Order] * y;
        return choose (keepInput, x, y);
    }

    /** Between two parts of a block: true while a smoother of the section is off its target. A smoother on its
        target (the same bits, and not -0, whose step would give +0) keeps its value under every further step,
        with or without the snap test. */
    bool stillGlides() const noexcept
    {
        for (int k = 0; k < size; ++k)
            if (anyLane (current[k], target[k], current[k], current[k], [] (double c, double t, double, double)
                         { return ! (std::memcmp (&c, &t, sizeof (double)) == 0 && ! (c == 0.0 && std::signbit (c))); }))
                return true;
        return false;
    }

    /** Between two parts of a block: false when no smoother of the section can come within its snap distance
        during the next numSamples steps. The distance shrinks by the factor (1 - step fraction) per step, so
        after n steps it is at least distance x (1 - n x fraction); this stays above twice the snap distance. */
    bool maySnapWithin (int numSamples) const noexcept
    {
        const auto n = static_cast<double> (numSamples);
        for (int k = 0; k < size; ++k)
            if (anyLane (current[k], target[k], coefficient[k], snap[k], [n] (double c, double t, double f, double d)
                         {
                             const double distance = std::abs (t - c);
                             if (distance == 0.0)
                                 return false;
                             if (! std::isfinite (distance) || ! (f > 0.0 && f < 1.0) || ! (n * f < 1.0))
                                 return true;
                             return ! (distance * (1.0 - n * f) > 2.0 * d);
                         }))
                return true;
        return false;
    }
};

using StereoSection = Section<DoublePair, 2>;

/** Room for count sections, left uninitialised: a pass fills each one whole (load, join, or a copy) before it
    reads it, and clearing the rooms of a pass's sections would cost more than short blocks' samples do. */
template <typename SectionType, int count>
struct SectionRoom
{
    SectionRoom() noexcept {}

    operator SectionType*() noexcept { return items; }
    operator const SectionType*() const noexcept { return items; }

    union
    {
        SectionType items[static_cast<size_t> (count)];
    };
};

/** Runs a pass in the form its sections need: resting (no smoother steps), gliding with the snap test, or
    gliding where no smoother can snap within the block. */
template <typename Pass>
void runAsNeeded (bool glide, bool snapPossible, Pass&& pass)
{
    if (! glide)
        pass (std::false_type {}, std::false_type {});
    else if (snapPossible)
        pass (std::true_type {}, std::true_type {});
    else
        pass (std::true_type {}, std::false_type {});
}

/** Runs a block in parts: while a smoother may snap, parts of partLength samples with the snap test; after each,
    the sections look again, so that those whose smoothers have all reached their targets rest for the rest of
    the block and the test is left out once no smoother can snap any more. pass (glideTag, snapTag, from, n)
    runs samples from .. from + n - 1. Every part gives exactly what the whole block in the first form would. */
template <typename SectionType, typename Pass>
void runInParts (SectionType* sections, int count, int numSamples, bool glide, bool snapPossible, Pass&& pass)
{
    constexpr int partLength = 64;
    for (int done = 0; done < numSamples;)
    {
        const int n = glide && snapPossible ? std::min (partLength, numSamples - done) : numSamples - done;
        runAsNeeded (glide, snapPossible, [&] (auto glideTag, auto snapTag) { pass (glideTag, snapTag, done, n); });
        done += n;

        if (! (glide && snapPossible) || done >= numSamples)
            break;

        glide = snapPossible = false;
        for (int k = 0; k < count; ++k)
        {
            auto& section = sections[k];
            if (section.glides && ! section.stillGlides())
                section.glides = false;
            section.maySnap = section.maySnap && section.glides && section.maySnapWithin (numSamples - done);
            glide = glide || section.glides;
            snapPossible = snapPossible || section.maySnap;
        }
    }
}
} // namespace

/** Moves filters into sections and back; a friend of BiquadFilter. */
struct BiquadSections
{
    /** Hands every smoother of an order's set its coefficient and tells whether all of them rest on it. */
    template <int Order>
    static bool handTargets (BiquadFilter& filter) noexcept
    {
        const double* c = filter.coefficients.getRawDataPointer();
        bool all = true;
        for (int k = 0; k < 2 * Order + 1; ++k)
            all = filter.smoothers[smootherOf (Order, k)].restsOn (c[k]) && all;
        return all;
    }

    /** The smoothers (targets handed over as process() hands them), state and bypass of a filter, or of the
        two channels of a stereo band, into a section. glide becomes true when a smoother moves, snapPossible
        when one may come within its snap distance during the block. */
    template <typename Lanes, int Order>
    static void load (BiquadFilter& l, BiquadFilter& r, Section<Lanes, Order>& section, int numSamples, bool& glide,
                      bool& snapPossible) noexcept
    {
        constexpr int size = 2 * Order + 1;
        const bool rest = &l == &r ? handTargets<Order> (l) : handTargets<Order> (l) & handTargets<Order> (r);
        glide = glide || ! rest;
        section.moving = ! rest;
        section.maySnap = false;

        // A resting smoother's step, (target - current) * coefficient + current, gives current again for any
        // finite step fraction.
        bool stepsKeepRest = rest;
        for (int k = 0; k < size; ++k)
            stepsKeepRest = stepsKeepRest && std::isfinite (l.smoothers[smootherOf (Order, k)].coefficient)
                            && std::isfinite (r.smoothers[smootherOf (Order, k)].coefficient);
        section.glides = ! stepsKeepRest;

        // Smoothers that glide: a value that is no number starts at its target, as the smoother's own step
        // does. The smoothers of a filter share their step fraction, and so the power of the snap test.
        if (! rest)
        {
            // The power is kept in the left filter from block to block: blocks of one length with one step
            // fraction, the usual case, take it once.
            const auto decayOf = [&] (const MSmoother& sm)
            {
                return [&] (int n)
                {
                    if (! (sm.coefficient == l.decayCoefficient) || n != l.decayLength)
                    {
                        l.decayCoefficient = sm.coefficient;
                        l.decayLength = n;
                        l.decay = std::pow (1.0 - sm.coefficient, n);
                    }
                    return l.decay;
                };
            };
            for (int k = 0; k < size; ++k)
                for (auto* filter : { &l, &r })
                {
                    auto& sm = filter->smoothers[smootherOf (Order, k)];
                    if (! (sm.current == sm.target) && ! std::isfinite (sm.current))
                        sm.current = sm.target;
                    section.maySnap = section.maySnap || sm.mayReachSnapWithin (numSamples, decayOf (sm));
                }
            snapPossible = snapPossible || section.maySnap;
        }

        for (int k = 0; k < size; ++k)
        {
            const auto& a = l.smoothers[smootherOf (Order, k)];
            const auto& b = r.smoothers[smootherOf (Order, k)];
            section.current[k] = lanesOf<Lanes> (a.current, b.current);
            section.target[k] = lanesOf<Lanes> (a.target, b.target);
            section.coefficient[k] = lanesOf<Lanes> (a.coefficient, b.coefficient);
            section.snap[k] = lanesOf<Lanes> (a.lowerBound * a.snapScale, b.lowerBound * b.snapScale);
        }
        for (int j = 0; j < Order; ++j)
            section.state[j] = lanesOf<Lanes> (l.state[(size_t) j], r.state[(size_t) j]);
        section.keepInput = lanesOf<Lanes> (l.bypassed, r.bypassed);
    }

    /** The section's smoother values and state back into its filters, whose states are then snapped. */
    template <typename Lanes, int Order>
    static void store (BiquadFilter& l, BiquadFilter& r, const Section<Lanes, Order>& section) noexcept
    {
        for (int k = 0; k < 2 * Order + 1; ++k)
        {
            l.smoothers[smootherOf (Order, k)].current = firstOf (section.current[k]);
            r.smoothers[smootherOf (Order, k)].current = secondOf (section.current[k]);
        }
        for (int j = 0; j < Order; ++j)
        {
            l.state[(size_t) j] = firstOf (section.state[j]);
            r.state[(size_t) j] = secondOf (section.state[j]);
        }
        l.snapToZero();
        if (&r != &l)
            r.snapToZero();
    }

    /** One filter of a smoothed order over a block. */
    /** One filter of a smoothed order whose smoothers all rest on their coefficients (targets handed over):
        the resting form, on the values as they are; false (and nothing done) when a smoother moves. */
    template <int Order>
    static K307_ALWAYS_INLINE bool processResting (BiquadFilter& filter, double* destination, const double* source,
                                                   int numSamples) noexcept
    {
        if (! handTargets<Order> (filter))
            return false;

        Section<double, Order> resting;
        for (int k = 0; k < 2 * Order + 1; ++k)
            resting.current[k] = filter.smoothers[smootherOf (Order, k)].current;
        for (int j = 0; j < Order; ++j)
            resting.state[j] = filter.state[(size_t) j];
        resting.keepInput = filter.bypassed;
        for (int i = 0; i < numSamples; ++i)
            destination[i] = resting.template step<false, false> (source[i]);
        for (int j = 0; j < Order; ++j)
            filter.state[(size_t) j] = resting.state[j];
        filter.snapToZero();
        return true;
    }

    template <int Order>
    static void processAlone (BiquadFilter& filter, double* destination, const double* source, int numSamples) noexcept
    {
        Section<double, Order> section;
        bool glide = false, snapPossible = false;
        load (filter, filter, section, numSamples, glide, snapPossible);

        runInParts (&section, 1, numSamples, glide, snapPossible, [&] (auto glideTag, auto snapTag, int from, int n)
        {
            for (int i = from; i < from + n; ++i)
                destination[i] = section.template step<decltype (glideTag)::value, decltype (snapTag)::value> (source[i]);
        });

        store (filter, filter, section);
    }
};

void BiquadFilter::process (double* destination, const double* source, int numSamples)
{
    if (destination == nullptr || source == nullptr || numSamples <= 0)
        return;

    matchOrder();

    switch (order)
    {
        case 1: BiquadSections::processAlone<1> (*this, destination, source, numSamples); return;
        case 2:
            if (! BiquadSections::processResting<2> (*this, destination, source, numSamples))
                BiquadSections::processAlone<2> (*this, destination, source, numSamples);
            return;
        case 3: BiquadSections::processAlone<3> (*this, destination, source, numSamples); return;
        default: break;
    }

    // Orders 0 and above 3: the coefficients as they are, without smoothing.
    const double* c = coefficients.getRawDataPointer();

    if (order == 0)
    {
        // A single gain coefficient
        for (int i = 0; i < numSamples; ++i)
            destination[i] = bypassed ? source[i] : c[0] * source[i];
    }
    else
    {
        double* s = state.data();
        const size_t n = order;

        for (int i = 0; i < numSamples; ++i)
        {
            const double x = source[i];
            const double y = c[0] * x + s[0];

            for (size_t j = 0; j + 1 < n; ++j)
                s[j] = c[j + 1] * x - c[n + 1 + j] * y + s[j + 1];

            s[n - 1] = c[n] * x - c[2 * n] * y;
            destination[i] = bypassed ? x : y;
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

void BiquadFilter::processPair (BiquadFilter& first, double* firstData, BiquadFilter& second, double* secondData,
                                int numSamples)
{
    if (firstData == nullptr || secondData == nullptr || firstData == secondData || numSamples <= 0 || &first == &second
        || ! isStereoSection (first, second))
    {
        first.process (firstData, firstData, numSamples);
        second.process (secondData, secondData, numSamples);
        return;
    }

    BiquadFilter* const lefts[] { &first };
    BiquadFilter* const rights[] { &second };
    processStereoSections (lefts, rights, 1, firstData, secondData, numSamples, nullptr);
}

bool BiquadFilter::restsAsSecondOrder() noexcept
{
    matchOrder();
    return order == 2 && BiquadSections::handTargets<2> (*this);
}

namespace
{
/** N sections in series over the samples; each sample passes through all of them before the next. With
    magnitudes, the largest |x| of the right lane entering each section is kept there. */
template <size_t N, bool Glide, bool Snap>
void runSections (StereoSection* sections, double* left, double* right, int numSamples, double* magnitudes) noexcept
{
    SectionRoom<StereoSection, static_cast<int> (N)> local;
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
        // The largest values so far in the block (the parts of a block add to them).
        DoublePair largest[N];
        for (size_t k = 0; k < N; ++k)
            largest[k] = DoublePair (0.0, magnitudes[k]);
        for (int i = 0; i < numSamples; ++i)
        {
            DoublePair x (left[i], right[i]);
            for (size_t k = 0; k < N; ++k)
            {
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

/** run (n) with n a compile-time count of sections in series, 1 to 8 (more count as 8). */
template <typename Run>
void withSectionCount (size_t count, Run&& run)
{
    switch (count)
    {
        case 1: run (std::integral_constant<int, 1> {}); break;
        case 2: run (std::integral_constant<int, 2> {}); break;
        case 3: run (std::integral_constant<int, 3> {}); break;
        case 4: run (std::integral_constant<int, 4> {}); break;
        case 5: run (std::integral_constant<int, 5> {}); break;
        case 6: run (std::integral_constant<int, 6> {}); break;
        case 7: run (std::integral_constant<int, 7> {}); break;
        default: run (std::integral_constant<int, 8> {}); break;
    }
}

/** Sections in series in the pipelined quad form where the processor allows it; false when they take the plain
    form. */
template <bool Glide, bool Snap>
bool runPipelined (size_t count, StereoSection* sections, double* left, double* right, int numSamples,
                   double* magnitudes) noexcept;

template <bool Glide, bool Snap>
void runSectionsOf (size_t count, StereoSection* sections, double* left, double* right, int numSamples,
                    double* magnitudes) noexcept
{
    if (runPipelined<Glide, Snap> (count, sections, left, right, numSamples, magnitudes))
        return;

    withSectionCount (count, [&] (auto n)
    {
        runSections<static_cast<size_t> (decltype (n)::value), Glide, Snap> (sections, left, right, numSamples,
                                                                             magnitudes);
    });
}

template <bool Glide, bool Snap>
void runFannedOut (StereoSection* sections, int groups, int perGroup, const double* inLeft, const double* inRight,
                   double* const* outLefts, double* const* outRights, int from, int numSamples) noexcept
{
    for (int i = from; i < from + numSamples; ++i)
    {
        const DoublePair x (inLeft[i], inRight[i]);
        for (int g = 0; g < groups; ++g)
        {
            DoublePair y = x;
            for (int k = 0; k < perGroup; ++k)
                y = sections[g * perGroup + k].template step<Glide, Snap> (y);
            outLefts[g][i] = y.first();
            outRights[g][i] = y.second();
        }
    }
}

template <bool Glide, bool Snap>
void runSideBySide (StereoSection* sections, int count, double* const* lefts, double* const* rights, int from,
                    int numSamples) noexcept
{
    for (int i = from; i < from + numSamples; ++i)
        for (int k = 0; k < count; ++k)
        {
            const DoublePair y = sections[k].template step<Glide, Snap> (DoublePair (lefts[k][i], rights[k][i]));
            lefts[k][i] = y.first();
            rights[k][i] = y.second();
        }
}

/** Whether a pass in its sections' first form glides and may snap (from what load found). */
template <typename SectionType>
void flagsOf (const SectionType* sections, int count, bool& glide, bool& snapPossible) noexcept
{
    glide = snapPossible = false;
    for (int k = 0; k < count; ++k)
    {
        glide = glide || sections[k].moving;
        snapPossible = snapPossible || sections[k].maySnap;
    }
}

#if K307_BIQUAD_QUADS
using QuadSection = Section<QuadLanes, 2>;

/** Two stereo sections in one quad section and back. Only sections that glide alike share one: a section that
    rests keeps its values unstepped, which a shared glide would step (and would cost the steps too). */
bool canShare (const StereoSection& a, const StereoSection& b) noexcept { return a.glides == b.glides; }

/** In series every section takes its step anyway: a resting section may share a quad with a gliding one when
    the glide's steps leave its values exactly as they are (every value on its target, bit for bit, none -0). */
bool canShareInSeries (const StereoSection& a, const StereoSection& b) noexcept
{
    return canShare (a, b) || (! a.glides && ! a.stillGlides()) || (! b.glides && ! b.stillGlides());
}

void join (const StereoSection& a, const StereoSection& b, QuadSection& q) noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        q.current[k] = QuadLanes (a.current[k], b.current[k]);
        q.target[k] = QuadLanes (a.target[k], b.target[k]);
        q.coefficient[k] = QuadLanes (a.coefficient[k], b.coefficient[k]);
        q.snap[k] = QuadLanes (a.snap[k], b.snap[k]);
    }
    for (int j = 0; j < 2; ++j)
        q.state[j] = QuadLanes (a.state[j], b.state[j]);
    const auto maskLanes = [] (DoublePair mask) { return DoublePair::lane (mask, 0) ? -1ll : 0ll; };
    const auto maskHigh = [] (DoublePair mask) { return DoublePair::lane (mask, 1) ? -1ll : 0ll; };
    q.keepInput.bits = QuadLanes::Bits { maskLanes (a.keepInput), maskHigh (a.keepInput), maskLanes (b.keepInput),
                                         maskHigh (b.keepInput) };
    q.glides = a.glides || b.glides;
    q.moving = a.moving || b.moving;
    q.maySnap = a.maySnap || b.maySnap;
}

void split (const QuadSection& q, StereoSection& a, StereoSection& b) noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        a.current[k] = q.current[k].low();
        b.current[k] = q.current[k].high();
    }
    for (int j = 0; j < 2; ++j)
    {
        a.state[j] = q.state[j].low();
        b.state[j] = q.state[j].high();
    }
}

/** Side-by-side sections over samples from .. from + numSamples - 1: quad q holds the sections on channels 2q and
    2q + 1; those left as pairs (pairCount of them, maybe none) run in the same pass, so that their recursions
    overlap the quads' instead of running in a pass of their own. */
template <bool QuadGlide, bool QuadSnap, bool PairGlide, bool PairSnap>
__attribute__ ((target ("avx"))) void runSideBySideQuadsAndPairs (QuadSection* quads, int quadCount, StereoSection* pairs,
                                                                 int pairCount, double* const* quadLefts,
                                                                 double* const* quadRights, double* const* pairLefts,
                                                                 double* const* pairRights, int from,
                                                                 int numSamples) noexcept
{
    for (int i = from; i < from + numSamples; ++i)
    {
        for (int q = 0; q < quadCount; ++q)
        {
            const QuadLanes x (QuadLanes::Vector { quadLefts[2 * q][i], quadRights[2 * q][i], quadLefts[2 * q + 1][i],
                                                   quadRights[2 * q + 1][i] });
            const QuadLanes y = quads[q].template step<QuadGlide, QuadSnap> (x);
            quadLefts[2 * q][i] = y.v[0];
            quadRights[2 * q][i] = y.v[1];
            quadLefts[2 * q + 1][i] = y.v[2];
            quadRights[2 * q + 1][i] = y.v[3];
        }

        for (int k = 0; k < pairCount; ++k)
        {
            const DoublePair y = pairs[k].template step<PairGlide, PairSnap> (DoublePair (pairLefts[k][i], pairRights[k][i]));
            pairLefts[k][i] = y.first();
            pairRights[k][i] = y.second();
        }
    }
}

/** Fanned-out groups over samples from .. from + numSamples - 1: quads pair x perGroup + k hold section k of the
    groups 2 pair and 2 pair + 1; the groups left as pairs (pairGroups of them, maybe none) run in the same pass,
    so that their recursions overlap the quads' instead of running in a pass of their own. */
template <bool QuadGlide, bool QuadSnap, bool PairGlide, bool PairSnap>
__attribute__ ((target ("avx"))) void runFannedOutQuadsAndPairs (QuadSection* quads, int quadPairs,
                                                                StereoSection* pairs, int pairGroups, int perGroup,
                                                                const double* inLeft, const double* inRight,
                                                                double* const* quadLefts, double* const* quadRights,
                                                                double* const* pairLefts, double* const* pairRights,
                                                                int from, int numSamples) noexcept
{
    for (int i = from; i < from + numSamples; ++i)
    {
        const QuadLanes x (QuadLanes::Vector { inLeft[i], inRight[i], inLeft[i], inRight[i] });
        for (int p = 0; p < quadPairs; ++p)
        {
            QuadLanes y = x;
            for (int k = 0; k < perGroup; ++k)
                y = quads[p * perGroup + k].template step<QuadGlide, QuadSnap> (y);
            quadLefts[2 * p][i] = y.v[0];
            quadRights[2 * p][i] = y.v[1];
            quadLefts[2 * p + 1][i] = y.v[2];
            quadRights[2 * p + 1][i] = y.v[3];
        }

        const DoublePair input (inLeft[i], inRight[i]);
        for (int g = 0; g < pairGroups; ++g)
        {
            DoublePair y = input;
            for (int k = 0; k < perGroup; ++k)
                y = pairs[g * perGroup + k].template step<PairGlide, PairSnap> (y);
            pairLefts[g][i] = y.first();
            pairRights[g][i] = y.second();
        }
    }
}

bool wideFormsRun() noexcept
{
    return processorRunsAvx() && wideFormsAllowed.load (std::memory_order_relaxed);
}

/** Groups of perGroup sections each (one stereo section, or a cascade), each group on channels of its own: the
    groups whose sections glide alike two by two in quads, in the order they come, the others as pairs; and
    back. */
struct QuadPlan
{
    static constexpr int most = 16;
    SectionRoom<QuadSection, most / 2> quads;
    double* quadLefts[most];
    double* quadRights[most];
    SectionRoom<StereoSection, most> pairs;
    double* pairLefts[most];
    double* pairRights[most];
    int quadGroups = 0, pairGroups = 0, quadFirst[most / 2], quadSecond[most / 2], pairSource[most];

    void make (const StereoSection* sections, int groups, int perGroup, double* const* lefts,
               double* const* rights) noexcept
    {
        const auto shareable = [&] (int g, int h)
        {
            for (int k = 0; k < perGroup; ++k)
                if (! canShare (sections[g * perGroup + k], sections[h * perGroup + k]))
                    return false;
            return true;
        };

        bool taken[most] {};
        for (int g = 0; g < groups; ++g)
        {
            if (taken[g])
                continue;
            taken[g] = true;
            int partner = g + 1;
            while (partner < groups && (taken[partner] || ! shareable (g, partner)))
                ++partner;
            if (partner < groups)
            {
                taken[partner] = true;
                for (int k = 0; k < perGroup; ++k)
                    join (sections[g * perGroup + k], sections[partner * perGroup + k], quads[quadGroups * perGroup + k]);
                quadLefts[2 * quadGroups] = lefts[g];
                quadRights[2 * quadGroups] = rights[g];
                quadLefts[2 * quadGroups + 1] = lefts[partner];
                quadRights[2 * quadGroups + 1] = rights[partner];
                quadFirst[quadGroups] = g;
                quadSecond[quadGroups++] = partner;
            }
            else
            {
                for (int k = 0; k < perGroup; ++k)
                    pairs[pairGroups * perGroup + k] = sections[g * perGroup + k];
                pairLefts[pairGroups] = lefts[g];
                pairRights[pairGroups] = rights[g];
                pairSource[pairGroups++] = g;
            }
        }
    }

    void restore (StereoSection* sections, int perGroup) const noexcept
    {
        for (int q = 0; q < quadGroups; ++q)
            for (int k = 0; k < perGroup; ++k)
                split (quads[q * perGroup + k], sections[quadFirst[q] * perGroup + k], sections[quadSecond[q] * perGroup + k]);
        for (int r = 0; r < pairGroups; ++r)
            for (int k = 0; k < perGroup; ++k)
                sections[pairSource[r] * perGroup + k] = pairs[r * perGroup + k];
    }
};

/** N sections in series (2 to 8), two by two in quads, pipelined: section k runs k samples behind the first, so
    that each step takes one new sample into the first section and hands every other section what its
    predecessor gave one step before; quad q holds sections 2q and 2q + 1 (an odd last section runs in a pair).
    The first and the last N - 1 steps, where some sections have no sample yet or any more, run section by
    section. Every section sees the same samples in the same order as in series, so the results are the same.
    With magnitudes, the largest |x| of the right lane entering each section is added to them. */
template <int N, bool Glide, bool Snap>
__attribute__ ((target ("avx"))) void runPipelinedSections (StereoSection* sections, double* left, double* right,
                                                           int numSamples, double* magnitudes) noexcept
{
    static_assert (N >= 2 && N <= 8);
    constexpr int lag = N - 1;
    constexpr int quadCount = N / 2;
    constexpr bool odd = (N % 2) != 0;

    double largest[static_cast<size_t> (N)] {};
    if (magnitudes != nullptr)
        std::copy (magnitudes, magnitudes + N, largest);
    const auto track = [&] (int k, double x)
    {
        const double m = std::abs (x);
        largest[k] = m > largest[k] ? m : largest[k];
    };

    // One step of the sections from the last down to lowest, each on what its predecessor gave one step before.
    DoublePair carried[static_cast<size_t> (N)];
    const auto stepDown = [&] (int lowest, int t)
    {
        for (int k = N - 1; k >= lowest; --k)
        {
            if (k > t)
                continue; // not started yet
            const DoublePair input = k == 0 ? DoublePair (left[t], right[t]) : carried[k - 1];
            if (magnitudes != nullptr)
                track (k, input.second());
            carried[k] = sections[k].template step<Glide, Snap> (input);
            if (k == N - 1)
            {
                left[t - lag] = carried[k].first();
                right[t - lag] = carried[k].second();
            }
        }
    };

    for (int t = 0; t < lag; ++t)
        stepDown (0, t);

    SectionRoom<QuadSection, quadCount> quads;
    QuadLanes carry[static_cast<size_t> (quadCount)];
    for (int q = 0; q < quadCount; ++q)
    {
        join (sections[2 * q], sections[2 * q + 1], quads[q]);
        carry[q] = QuadLanes (carried[2 * q], carried[2 * q + 1]);
    }
    StereoSection& last = sections[N - 1];

    for (int t = lag; t < numSamples; ++t)
    {
        QuadLanes inputs[static_cast<size_t> (quadCount)];
        inputs[0] = QuadLanes (QuadLanes::Vector { left[t], right[t], carry[0].v[0], carry[0].v[1] });
        for (int q = 1; q < quadCount; ++q)
            inputs[q] = QuadLanes (QuadLanes::Vector { carry[q - 1].v[2], carry[q - 1].v[3], carry[q].v[0], carry[q].v[1] });
        const DoublePair oddInput (carry[quadCount - 1].v[2], carry[quadCount - 1].v[3]);

        if (magnitudes != nullptr)
        {
            for (int q = 0; q < quadCount; ++q)
            {
                track (2 * q, inputs[q].v[1]);
                track (2 * q + 1, inputs[q].v[3]);
            }
            if constexpr (odd)
                track (N - 1, oddInput.second());
        }

        for (int q = 0; q < quadCount; ++q)
            carry[q] = quads[q].template step<Glide, Snap> (inputs[q]);

        if constexpr (odd)
        {
            const DoublePair y = last.template step<Glide, Snap> (oddInput);
            left[t - lag] = y.first();
            right[t - lag] = y.second();
        }
        else
        {
            left[t - lag] = carry[quadCount - 1].v[2];
            right[t - lag] = carry[quadCount - 1].v[3];
        }
    }

    for (int q = 0; q < quadCount; ++q)
    {
        split (quads[q], sections[2 * q], sections[2 * q + 1]);
        carried[2 * q] = carry[q].low();
        carried[2 * q + 1] = carry[q].high();
    }
    juce::ignoreUnused (last);

    // Last steps: section k takes its last samples while the ones before it have none left.
    for (int t = numSamples; t < numSamples + lag; ++t)
        stepDown (t - numSamples + 1, t);

    if (magnitudes != nullptr)
        std::copy (largest, largest + N, magnitudes);
}
#endif

template <bool Glide, bool Snap>
bool runPipelined (size_t count, StereoSection* sections, double* left, double* right, int numSamples,
                   double* magnitudes) noexcept
{
#if K307_BIQUAD_QUADS
    if (! wideFormsRun() || count < 2 || count > 8 || numSamples < static_cast<int> (count))
        return false;
    for (size_t k = 0; k + 1 < count; k += 2)
        if (! canShareInSeries (sections[k], sections[k + 1]))
            return false;

    withSectionCount (count, [&] (auto n)
    {
        if constexpr (decltype (n)::value >= 2)
            runPipelinedSections<decltype (n)::value, Glide, Snap> (sections, left, right, numSamples, magnitudes);
    });
    return true;
#else
    juce::ignoreUnused (count, sections, left, right, numSamples, magnitudes);
    return false;
#endif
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

void BiquadFilter::processStereoSections (BiquadFilter* const* lefts, BiquadFilter* const* rights, int count,
                                          double* left, double* right, int numSamples, double* inputMagnitudes)
{
    if (count <= 0 || numSamples <= 0)
        return;

    constexpr int most = 8;
    for (int start = 0; start < count; start += most)
    {
        const int n = std::min (most, count - start);
        SectionRoom<StereoSection, most> sections;
        bool glide = false, snapPossible = false;

        for (int k = 0; k < n; ++k)
            BiquadSections::load (*lefts[start + k], *rights[start + k], sections[k], numSamples, glide, snapPossible);

        double* magnitudes = inputMagnitudes != nullptr ? inputMagnitudes + start : nullptr;
        if (magnitudes != nullptr)
            std::fill (magnitudes, magnitudes + n, 0.0);
        runInParts (sections.items, n, numSamples, glide, snapPossible, [&] (auto glideTag, auto snapTag, int from, int length)
        {
            runSectionsOf<decltype (glideTag)::value, decltype (snapTag)::value> (static_cast<size_t> (n), sections,
                                                                                   left + from, right + from, length,
                                                                                   magnitudes);
        });

        for (int k = 0; k < n; ++k)
            BiquadSections::store (*lefts[start + k], *rights[start + k], sections[k]);
    }
}

void BiquadFilter::processStereoSectionsSideBySide (BiquadFilter* const* lefts, BiquadFilter* const* rights,
                                                    int count, double* const* leftData, double* const* rightData,
                                                    int numSamples)
{
    constexpr int most = 16;
    if (count <= 0 || numSamples <= 0)
        return;

    if (count > most)
    {
        for (int k = 0; k < count; ++k)
            processStereoSections (lefts + k, rights + k, 1, leftData[k], rightData[k], numSamples, nullptr);
        return;
    }

    SectionRoom<StereoSection, most> sections;
    bool glide = false, snapPossible = false;
    for (int k = 0; k < count; ++k)
        BiquadSections::load (*lefts[k], *rights[k], sections[k], numSamples, glide, snapPossible);

    // The sections run in one pass of their own or, where the processor allows, two by two in quads and the
    // rest in a pass of pairs; each section's samples are the same either way.
    const auto runPairs = [&] (StereoSection* set, int setCount, double* const* setLefts, double* const* setRights)
    {
        bool setGlide = false, setSnap = false;
        flagsOf (set, setCount, setGlide, setSnap);
        runInParts (set, setCount, numSamples, setGlide, setSnap, [&] (auto glideTag, auto snapTag, int from, int n)
        {
            runSideBySide<decltype (glideTag)::value, decltype (snapTag)::value> (set, setCount, setLefts, setRights,
                                                                                 from, n);
        });
    };

#if K307_BIQUAD_QUADS
    if (wideFormsRun() && count >= 2)
    {
        QuadPlan plan;
        plan.make (sections, count, 1, leftData, rightData);
        bool quadGlide = false, quadSnap = false;
        flagsOf (plan.quads.items, plan.quadGroups, quadGlide, quadSnap);
        bool pairGlide = false, pairSnap = false;
        flagsOf (plan.pairs.items, plan.pairGroups, pairGlide, pairSnap);
        if (plan.quadGroups > 0 && plan.pairGroups > 0 && (! quadGlide || (! quadSnap && ! pairSnap)))
        {
            // The sections left as pairs run in the quads' pass: in one part when no smoother can snap, else in
            // the pairs' parts alongside the resting quads (whose results no part changes).
            const auto run = [&] (auto quadTag, auto glideTag, auto snapTag, int from, int n)
            {
                runSideBySideQuadsAndPairs<decltype (quadTag)::value, false, decltype (glideTag)::value, decltype (snapTag)::value> (
                    plan.quads, plan.quadGroups, plan.pairs, plan.pairGroups, plan.quadLefts, plan.quadRights,
                    plan.pairLefts, plan.pairRights, from, n);
            };
            if (quadGlide)
            {
                if (pairGlide)
                    run (std::true_type {}, std::true_type {}, std::false_type {}, 0, numSamples);
                else
                    run (std::true_type {}, std::false_type {}, std::false_type {}, 0, numSamples);
            }
            else
            {
                runInParts (plan.pairs.items, plan.pairGroups, numSamples, pairGlide, pairSnap,
                            [&] (auto glideTag, auto snapTag, int from, int n)
                { run (std::false_type {}, glideTag, snapTag, from, n); });
            }
            plan.restore (sections, 1);
            for (int k = 0; k < count; ++k)
                BiquadSections::store (*lefts[k], *rights[k], sections[k]);
            return;
        }
        runInParts (plan.quads.items, plan.quadGroups, numSamples, quadGlide, quadSnap,
                    [&] (auto glideTag, auto snapTag, int from, int n)
        {
            runSideBySideQuadsAndPairs<decltype (glideTag)::value, decltype (snapTag)::value, false, false> (
                plan.quads, plan.quadGroups, nullptr, 0, plan.quadLefts, plan.quadRights, nullptr, nullptr, from, n);
        });
        runPairs (plan.pairs, plan.pairGroups, plan.pairLefts, plan.pairRights);
        plan.restore (sections, 1);
    }
    else
#endif
    {
        runPairs (sections, count, leftData, rightData);
    }

    for (int k = 0; k < count; ++k)
        BiquadSections::store (*lefts[k], *rights[k], sections[k]);
}

void BiquadFilter::processStereoSectionsFannedOut (BiquadFilter* const* lefts, BiquadFilter* const* rights,
                                                   int groups, int perGroup, const double* inLeft,
                                                   const double* inRight, double* const* outLefts,
                                                   double* const* outRights, int numSamples)
{
    constexpr int most = 16;
    if (groups <= 0 || perGroup <= 0 || numSamples <= 0)
        return;

    if (groups * perGroup > most)
    {
        // More sections than the pass holds: group after group, each a copy of the input filtered in series.
        for (int g = 0; g < groups; ++g)
        {
            std::copy (inLeft, inLeft + numSamples, outLefts[g]);
            std::copy (inRight, inRight + numSamples, outRights[g]);
            processStereoSections (lefts + g * perGroup, rights + g * perGroup, perGroup, outLefts[g], outRights[g],
                                   numSamples, nullptr);
        }
        return;
    }

    SectionRoom<StereoSection, most> sections;
    bool glide = false, snapPossible = false;
    for (int k = 0; k < groups * perGroup; ++k)
        BiquadSections::load (*lefts[k], *rights[k], sections[k], numSamples, glide, snapPossible);

    // The groups run in one pass of their own or, where the processor allows, two by two in quads and the rest
    // in a pass of pairs; each group's samples are the same either way.
    const auto runPairs = [&] (StereoSection* set, int setGroups, double* const* setLefts, double* const* setRights)
    {
        bool setGlide = false, setSnap = false;
        flagsOf (set, setGroups * perGroup, setGlide, setSnap);
        runInParts (set, setGroups * perGroup, numSamples, setGlide, setSnap,
                    [&] (auto glideTag, auto snapTag, int from, int n)
        {
            runFannedOut<decltype (glideTag)::value, decltype (snapTag)::value> (set, setGroups, perGroup, inLeft,
                                                                                inRight, setLefts, setRights, from, n);
        });
    };

#if K307_BIQUAD_QUADS
    if (wideFormsRun() && groups >= 2)
    {
        QuadPlan plan;
        plan.make (sections, groups, perGroup, outLefts, outRights);
        bool quadGlide = false, quadSnap = false;
        flagsOf (plan.quads.items, plan.quadGroups * perGroup, quadGlide, quadSnap);
        bool pairGlide = false, pairSnap = false;
        flagsOf (plan.pairs.items, plan.pairGroups * perGroup, pairGlide, pairSnap);
        if (! quadSnap && ! pairSnap && plan.quadGroups > 0 && plan.pairGroups > 0)
        {
            // No smoother can snap in this block: the groups left as pairs run in the quads' pass (each set
            // gliding or resting as its own pass would).
            const auto run = [&] (auto quadTag, auto pairTag)
            {
                runFannedOutQuadsAndPairs<decltype (quadTag)::value, false, decltype (pairTag)::value, false> (
                    plan.quads, plan.quadGroups, plan.pairs, plan.pairGroups, perGroup, inLeft, inRight, plan.quadLefts,
                    plan.quadRights, plan.pairLefts, plan.pairRights, 0, numSamples);
            };
            if (quadGlide)
                pairGlide ? run (std::true_type {}, std::true_type {}) : run (std::true_type {}, std::false_type {});
            else
                pairGlide ? run (std::false_type {}, std::true_type {}) : run (std::false_type {}, std::false_type {});
            plan.restore (sections, perGroup);
            for (int k = 0; k < groups * perGroup; ++k)
                BiquadSections::store (*lefts[k], *rights[k], sections[k]);
            return;
        }
        if (! quadGlide && plan.quadGroups > 0 && plan.pairGroups > 0)
        {
            // The quads rest (the same results in any parts): they run alongside the pairs' parts.
            runInParts (plan.pairs.items, plan.pairGroups * perGroup, numSamples, pairGlide, pairSnap,
                        [&] (auto glideTag, auto snapTag, int from, int n)
            {
                runFannedOutQuadsAndPairs<false, false, decltype (glideTag)::value, decltype (snapTag)::value> (
                    plan.quads, plan.quadGroups, plan.pairs, plan.pairGroups, perGroup, inLeft, inRight, plan.quadLefts,
                    plan.quadRights, plan.pairLefts, plan.pairRights, from, n);
            });
            plan.restore (sections, perGroup);
            for (int k = 0; k < groups * perGroup; ++k)
                BiquadSections::store (*lefts[k], *rights[k], sections[k]);
            return;
        }
        runInParts (plan.quads.items, plan.quadGroups * perGroup, numSamples, quadGlide, quadSnap,
                    [&] (auto glideTag, auto snapTag, int from, int n)
        {
            runFannedOutQuadsAndPairs<decltype (glideTag)::value, decltype (snapTag)::value, false, false> (
                plan.quads, plan.quadGroups, nullptr, 0, perGroup, inLeft, inRight, plan.quadLefts, plan.quadRights,
                nullptr, nullptr, from, n);
        });
        runPairs (plan.pairs, plan.pairGroups, plan.pairLefts, plan.pairRights);
        plan.restore (sections, perGroup);
    }
    else
#endif
    {
        runPairs (sections, groups, outLefts, outRights);
    }

    for (int k = 0; k < groups * perGroup; ++k)
        BiquadSections::store (*lefts[k], *rights[k], sections[k]);
}

void BiquadFilter::allowWideForms (bool allowed) noexcept
{
    wideFormsAllowed.store (allowed, std::memory_order_relaxed);
}

bool BiquadFilter::wideFormsInUse() noexcept
{
#if K307_BIQUAD_QUADS
    return wideFormsRun();
#else
    return false;
#endif
}

void BiquadFilter::snapToZero()
{
    const auto bound = static_cast<double> (1.0e-8f);

    // Only the order's values are ever read; those beyond it are set again when the order changes (reset).
    const auto inUse = std::min (order, state.size());
    for (size_t j = 0; j < inUse; ++j)
    {
        auto& v = state[j];
        if (! (v < -bound || v > bound) || ! std::isfinite (v))
            v = 0.0;
    }
}
