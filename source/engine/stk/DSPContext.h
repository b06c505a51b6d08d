#pragma once

#include "engine/stk/StkError.h"

#include <string>
#include <vector>

namespace stk
{

class DSPClient;

/** The sample-rate registry shared by a group of DSP building blocks.

    Holds what would otherwise be global state (the sample rate, the message switches) and the list of
    clients to tell when the sample rate changes. Owners embed one or derive from it; several contexts can
    live side by side, so two plug-in instances never share sample-rate state.
*/
class DSPContext
{
public:
    DSPContext();
    ~DSPContext();

    /** Broadcasts a new rate to every registered client, in registration order, as (new, old).
        A rate of 0 or below, or the current rate, is ignored. */
    void setSampleRate (double rate);

    /** Registers a client for rate changes; a client already in the list is not added again. */
    void addSampleRateAlert (DSPClient* client);

    /** Removes the client (keeping the order of the others); does nothing when it is not registered. */
    void removeSampleRateAlert (DSPClient* client);

    /** Sets rateDivisor back to 1. */
    void resetRateDivisor();

    /** Reports a message: Status/Warning are printed to std::cerr when showWarnings is set, DebugPrint is
        ignored, anything of 3 or more is printed when printErrors is set and then thrown as StkError. */
    void handleError (const std::string& message, StkError::Type type);
    void handleError (const char* message, StkError::Type type);

    bool ignoreSampleRateChange = false;
    double sampleRate = 44100.0;
    int rateDivisor = 1;
    bool showWarnings = true;
    bool printErrors = true;

private:
    std::vector<DSPClient*> clients;
};

} // namespace stk
