/*
 * Swaps in a message box handler that appends each title and message to a list, and puts back the
 * handler it replaced on destruction. Nested captures must therefore end in reverse order of
 * creation.
 */
#pragma once

#include "platform/MessageBoxes.h"

#include <ostream>
#include <utility>
#include <vector>

/** Records every message box shown while it exists, instead of showing it. */
class CapturedMessageBoxes
{
public:
    struct Box
    {
        juce::String title, message;
        bool operator== (const Box& other) const { return title == other.title && message == other.message; }
    };

    /* The handler holds this object's address, which is why copying is deleted. boxes is declared
       before previous, so it exists by the time the handler is installed. */
    CapturedMessageBoxes()
        : previous (MessageBoxes::setHandler ([this] (const juce::String& title, const juce::String& message)
                                              { boxes.push_back ({ title, message }); }))
    {
    }

    ~CapturedMessageBoxes() { MessageBoxes::setHandler (std::move (previous)); }

    std::vector<Box> boxes;

    CapturedMessageBoxes (const CapturedMessageBoxes&) = delete;
    CapturedMessageBoxes& operator= (const CapturedMessageBoxes&) = delete;

private:
    MessageBoxes::Handler previous;
};

inline std::ostream& operator<< (std::ostream& os, const CapturedMessageBoxes::Box& box)
{
    return os << "\"" << box.title << "\": \"" << box.message << "\"";
}
