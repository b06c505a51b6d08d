#pragma once

#include <iostream>
#include <sstream>
#include <string>

/** Redirects std::cerr into a string for the lifetime of the object. */
class CerrCapture
{
public:
    CerrCapture() : previous (std::cerr.rdbuf (captured.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf (previous); }

    CerrCapture (const CerrCapture&) = delete;
    CerrCapture& operator= (const CerrCapture&) = delete;

    std::string text() const { return captured.str(); }
    void clear() { captured.str (std::string()); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};
