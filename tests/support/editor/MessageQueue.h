#pragma once

// Delivers the messages already posted to the message thread (async button clicks, asynchronous slider
// notifications, AsyncUpdaters) without running the message loop for any length of time: the test does not
// wait, it only lets what is queued happen.

namespace EditorTest
{
/** Dispatches queued messages until none is left (or a safety limit is reached); returns how many. */
int dispatchPendingMessages();
} // namespace EditorTest
