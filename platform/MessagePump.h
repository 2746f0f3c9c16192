#pragma once

#include <functional>

namespace Vornek::Platform
{
    // The main thread's message pump. Works without any window: timers and the quit message arrive all the same.

    // Handles every message already waiting, without blocking. A waiting quit message is consumed silently.
    void DispatchWaitingMessages();

    // Waits for the next message and handles it. True when it was the quit message.
    bool DispatchNextMessage();

    // Puts the quit message on the main thread's queue. Any thread may call it.
    void PostQuitMessage();

    // Lets other threads hand calls to the main thread (PostToMainThread). Main thread, once or more.
    void EnableMainThreadCalls();

    // Runs `call` on the main thread from inside its message pump. Any thread; false (and the call dropped) before
    // EnableMainThreadCalls or when the queue is full.
    bool PostToMainThread(std::function<void()> call);
}
