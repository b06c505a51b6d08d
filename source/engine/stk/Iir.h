#pragma once

#include "engine/stk/Filter.h"

#include <vector>

namespace stk
{

/** Direct-form filter y[n] = sum b[i] x[n-i] - sum a[i] y[n-i] (a[0] normalised to 1).

    A new filter passes its input unchanged. Coefficient setters allocate only when a count changes.
*/
class Iir : public Filter
{
public:
    explicit Iir (DSPContext* context);
    ~Iir() override;

    /** Throws StkError for an empty vector. */
    void setNumerator (const std::vector<double>& bCoefficients);

    /** Throws StkError for an empty vector or a[0] == 0; divides b and a[1..] by a[0]. */
    void setDenominator (const std::vector<double>& aCoefficients);

    /** setNumerator, then setDenominator. */
    void setCoefficients (const std::vector<double>& bCoefficients, const std::vector<double>& aCoefficients);

    double tick (double input);
    StkFrames& tick (StkFrames& frames, unsigned int channel = 0) override;

    const std::vector<double>& getNumerator() const noexcept { return b; }
    const std::vector<double>& getDenominator() const noexcept { return a; }
};

} // namespace stk
