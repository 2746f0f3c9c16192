#pragma once

#include "core/Event.h"

namespace Vornek::Client
{
    // Acts on one event the main loop took from the queue: closing the main window asks to quit, the overlay hides
    // when pressed, "Sign out" signs out once confirmed. False on EVENT_QUIT, which ends the loop.
    bool ActOnEvent(const Event& event);

    // The whole life of the desktop client: start-up, the main loop until quit. The exit code: 0 after a normal
    // quit or after refusing an unsupported client version, 1 when another client runs, -1 without a display.
    int RunClient();
}
