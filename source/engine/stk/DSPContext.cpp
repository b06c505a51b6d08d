#include "engine/stk/DSPContext.h"

#include "engine/stk/DSPClient.h"

#include <algorithm>
#include <iostream>

namespace stk
{

DSPContext::DSPContext() = default;

DSPContext::~DSPContext() = default;

void DSPContext::setSampleRate (double rate)
{
    if (! (rate > 0.0) || rate == sampleRate)
        return;

    const double oldRate = sampleRate;
    sampleRate = rate;

    // Index loop re-reading the size: a client may unregister itself while being told.
    for (size_t i = 0; i < clients.size(); ++i)
        clients[i]->sampleRateChanged (sampleRate, oldRate);
}

void DSPContext::addSampleRateAlert (DSPClient* client)
{
    if (std::find (clients.begin(), clients.end(), client) == clients.end())
        clients.push_back (client);
}

void DSPContext::removeSampleRateAlert (DSPClient* client)
{
    auto it = std::find (clients.begin(), clients.end(), client);

    if (it != clients.end())
        clients.erase (it);
}

void DSPContext::resetRateDivisor()
{
    if (rateDivisor != 1)
        rateDivisor = 1;
}

void DSPContext::handleError (const std::string& message, StkError::Type type)
{
    handleError (message.c_str(), type);
}

void DSPContext::handleError (const char* message, StkError::Type type)
{
    // Printing works on the C string directly, so that a warning reported from the audio thread builds no
    // std::string; only a thrown error needs its own copy of the text.
    if (message == nullptr)
        message = "";

    if (type == StkError::Status || type == StkError::Warning)
    {
        if (showWarnings)
            std::cerr << '\n' << message << '\n' << std::endl;

        return;
    }

    if (type == StkError::DebugPrint)
        return;

    if (printErrors)
        std::cerr << '\n' << message << '\n' << std::endl;

    throw StkError (std::string (message), type);
}

} // namespace stk
