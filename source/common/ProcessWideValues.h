#pragma once

#include <atomic>

/** Settings shared by every instance in the process. */
namespace ProcessWideValues
{
/** Non-zero: the input meters measure after the input gain and the pre shelves. */
inline std::atomic<float> meterRawInput { 0.0f };
/** Hiss Dim: the hiss is lowered while the transport is stopped. */
inline std::atomic<float> hissDim { 0.0f };
/** Non-zero: the editor draws its colour-blind variants. */
inline std::atomic<float> colourBlindMode { 0.0f };
} // namespace ProcessWideValues
