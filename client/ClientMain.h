#pragma once

namespace Vornek::Client
{
    // The whole life of the desktop client: start-up, the main loop until quit. The exit code: 0 after a normal
    // quit or after refusing an unsupported client version, 1 when another client runs, -1 without a display.
    int RunClient();
}
