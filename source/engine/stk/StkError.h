#pragma once

#include <cstdint>
#include <string>

namespace stk
{

/** The object thrown by the DSP building blocks when they are given an impossible argument.

    Deliberately not derived from std::exception: callers catch it by its own type.
*/
class StkError
{
public:
    /** Message kinds. Status and Warning are printed (when enabled) and processing goes on, DebugPrint is
        ignored, and every value of 3 or more is an error that is printed (when enabled) and thrown. */
    enum Type : int32_t
    {
        Status = 0,
        Warning = 1,
        DebugPrint = 2,
        FunctionArgument = 5
    };

    StkError (const std::string& message, Type type = FunctionArgument);
    StkError (const StkError& other);
    virtual ~StkError();

    /** Writes a newline, the message and a blank line to std::cerr. */
    virtual void printMessage();

    virtual const Type& getType();
    virtual const std::string& getMessage();
    virtual const char* getMessageCString();

private:
    std::string message;
    Type type;
};

} // namespace stk
