#pragma once

#include <atomic>
#include <limits>

/** Settings shared by every instance in the process. */
namespace ProcessWideValues
{
/** Non-zero: the input meters measure after the input gain and the pre shelves. */
inline std::atomic<float> meterRawInput { 0.0f };
/** Hiss Dim: the hiss is lowered while the transport is stopped. */
inline std::atomic<float> hissDim { 0.0f };
/** The Hiss Dim option value (setting + 1) last handed to the preset files by any instance; NaN before the
    first. The files are shared by every instance, so the record of what they hold is shared too. */
inline std::atomic<double> hissDimOptionWritten { std::numeric_limits<double>::quiet_NaN() };
/** Non-zero: the editor draws its colour-blind variants. */
inline std::atomic<float> colourBlindMode { 0.0f };
} // namespace ProcessWideValues
