#pragma once

#include <cstdint>
#include <string>

namespace Vornek::Platform
{
    // Asks the window manager to draw the frame of a top-level window (its X11 id) in the dark theme, through the
    // theme-variant hint the desktop's window managers read. False when there is no X server or no such window;
    // a window manager that knows no such hint simply ignores it.
    bool SetDarkThemeHint(uint64_t window);
    // The hint a window carries ("dark"), empty when none.
    std::string GetThemeHint(uint64_t window);
}
