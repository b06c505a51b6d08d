#pragma once

namespace EditorTest
{
/** Installs a non-fatal X error handler, as every plug-in host has one. JUCE installs its own only inside a
    JUCE application; without one, Xlib ends the process on the first error, for example when a window
    property names an atom that a bare X server without window manager does not know. Returns false when the
    X library cannot be found. */
bool installNonFatalXErrorHandler();

/** The number of X errors reported (and ignored) since the handler was installed. */
int reportedXErrors();
} // namespace EditorTest
