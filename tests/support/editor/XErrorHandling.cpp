#include "support/editor/XErrorHandling.h"

// Kept apart from JUCE: Xlib's macros (None, Bool, Status ...) clash with JUCE names.
#include <X11/Xlib.h>

#include <atomic>
#include <dlfcn.h>

namespace
{
std::atomic<int> errorCount { 0 };

int ignoreError (Display*, XErrorEvent*)
{
    ++errorCount;
    return 0;
}
} // namespace

namespace EditorTest
{
bool installNonFatalXErrorHandler()
{
    // The same library JUCE loads at run time; no link dependency of our own.
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;

    using SetErrorHandler = XErrorHandler (*) (XErrorHandler);
    auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler"));
    if (setErrorHandler == nullptr)
        return false;

    setErrorHandler (ignoreError);
    return true;
}

int reportedXErrors()
{
    return errorCount.load();
}
} // namespace EditorTest
