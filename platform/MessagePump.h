#pragma once

namespace Vornek::Platform
{
    // The main thread's message pump. Works without any window: timers and the quit message arrive all the same.

    // Handles every message already waiting, without blocking. A waiting quit message is consumed silently.
    void DispatchWaitingMessages();

    // Waits for the next message and handles it. True when it was the quit message.
    bool DispatchNextMessage();

    // Puts the quit message on the main thread's queue. Any thread may call it.
    void PostQuitMessage();
}
