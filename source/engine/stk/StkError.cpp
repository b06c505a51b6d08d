/*
 * Carries an error text and its kind from the throw to the handler, holding its own copy of the
 * text.
 */
#include "engine/stk/StkError.h"

#include <iostream>

namespace stk
{

StkError::StkError (const std::string& messageText, Type errorType) : message (messageText), type (errorType) {}

StkError::StkError (const StkError& other) = default;

StkError::~StkError() = default;

void StkError::printMessage()
{
    std::cerr << '\n' << message << "\n\n";
}

const StkError::Type& StkError::getType()
{
    return type;
}

const std::string& StkError::getMessage()
{
    return message;
}

// The pointer refers to this object's own string, so it must not be used after the object is gone.
const char* StkError::getMessageCString()
{
    return message.c_str();
}

} // namespace stk
