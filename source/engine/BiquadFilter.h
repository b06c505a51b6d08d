#pragma once

#include "engine/stk/MSmoother.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Single-channel transposed direct-form II filter whose coefficients glide to each new design.

    Every coefficient in use passes through its own MSmoother once per sample, so a new design never steps.
    The filter is used by one thread (the audio thread once prepared); FilterBand hands new designs to it on
    that thread.
*/
class BiquadFilter
{
public:
    BiquadFilter();

    /** Makes the state fit the order of the current coefficients and sets every state value to 0 (or value). */
    void reset();
    void reset (double value);

    /** Stores (b0, b1, b2, a1, a2) / a0; every value is 0 when a0 is 0. */
    void setCoefficients (double b0, double b1, double b2, double a0, double a1, double a2);

    /** Prepares the smoothers and starts them at the identity filter, then resets the state. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Filters one channel; destination may equal source. */
    void process (double* destination, const double* source, int numSamples);

    /** The same as first.process (firstData, firstData, numSamples) followed by second.process (secondData,
        secondData, numSamples). Two second-order filters whose smoothers rest run side by side, so that the
        two recursions overlap. */
    static void processPair (BiquadFilter& first, double* firstData, BiquadFilter& second, double* secondData,
                             int numSamples);

    /** True when the two filters (the channels of one stereo band) are second-order sections whose smoothers
        all rest on their coefficients (the targets are handed over as process() would). */
    static bool restsAsStereoSection (BiquadFilter& left, BiquadFilter& right) noexcept;

    /** Resting stereo sections in series on the same two channels (each pair checked with
        restsAsStereoSection): the same as processPair (lefts[k], left, rights[k], right) for k = 0 .. count - 1
        in order, in passes that take each sample through several sections, so that their recursions
        overlap. */
    static void processRestingStereoSections (BiquadFilter* const* lefts, BiquadFilter* const* rights, int count,
                                              double* left, double* right, int numSamples);

    /** True when both filters are second-order sections (their state made to fit their coefficients). */
    static bool isStereoSection (BiquadFilter& left, BiquadFilter& right) noexcept;

    /** True when the filter is a second-order section (its state made to fit its coefficients). A single
        channel then runs through the stereo passes below in both lanes at once: the filter given as left and
        as right, and the channel's data as both channels (both lanes compute the same values). */
    static bool isMonoSection (BiquadFilter& filter) noexcept;

    /** Second-order stereo sections in series (each pair checked with isStereoSection, or one filter checked
        with isMonoSection given as both, with left and right the same channel), resting or gliding:
        the same as processPair (lefts[k], left, rights[k], right) for k = 0 .. count - 1 in order, in passes
        that take each sample through several sections. inputMagnitudes, when given, receives for every section
        the largest |x| of the right channel as it enters that section (count values). */
    static void processStereoSections (BiquadFilter* const* lefts, BiquadFilter* const* rights, int count,
                                       double* left, double* right, int numSamples, double* inputMagnitudes);

    /** groups cascades of perGroup stereo sections each (lefts and rights hold them group by group, each pair
        checked with isStereoSection, or one channel in both lanes as for processStereoSections), every cascade
        fed the same input and writing its own output: the same as
        copying the input to each output and running processStereoSections on it, in one pass over the samples
        in which the cascades overlap. The outputs must not overlap the input. */
    static void processStereoSectionsFannedOut (BiquadFilter* const* lefts, BiquadFilter* const* rights, int groups,
                                                int perGroup, const double* inLeft, const double* inRight,
                                                double* const* outLefts, double* const* outRights, int numSamples);

    /** count stereo sections (each pair checked with isStereoSection), each on its own two channels in place:
        the same as processPair (lefts[k], leftData[k], rights[k], rightData[k]) for every k, in one pass in
        which the sections overlap. No two sections may share a channel. */
    static void processStereoSectionsSideBySide (BiquadFilter* const* lefts, BiquadFilter* const* rights, int count,
                                                 double* const* leftData, double* const* rightData, int numSamples);

    /** State values of the current order within +-1e-8, or not finite, become 0. */
    void snapToZero();

    /** Whether the fanned-out and side-by-side passes may take two stereo sections at a time in the wider
        registers of processors that have them (the default); the results are the same either way, which tests
        check by forbidding it. */
    static void allowWideForms (bool allowed) noexcept;
    static bool wideFormsInUse() noexcept;

    /** b0 ... b(order), then a1 ... a(order), all divided by a0. */
    juce::Array<double> coefficients;
    size_t order = 0;
    bool bypassed = false;
    MSmoother smoothers[7]; // b0, b1, b2, b3, a1, a2, a3

private:
    friend struct BiquadSections; // the per-sample kernel and its passes (BiquadFilter.cpp)

    /** Resets the state when the coefficients have changed order. */
    void matchOrder();

    /** True for a second-order filter whose five smoothers rest on their coefficients (targets handed over). */
    bool restsAsSecondOrder() noexcept;

    static constexpr size_t maxOrder = 7;
    std::vector<double> state;

    // (1 - step fraction) ^ length for the snap test, kept for the last step fraction and block length
    double decayCoefficient = 0.0, decay = 1.0;
    int decayLength = 0;
};
