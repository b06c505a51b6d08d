#pragma once

#include <functional>

/** Reads one meter value of the processor (a level in dB, a gain reduction, a counter). The main page builds
    them and hands them to its meters, which call them on the message thread. */
using MeterValueGetter = std::function<float()>;
