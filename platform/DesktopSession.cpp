/*
 * Checks the environment for a named X or Wayland display; a variable set to nothing does not
 * count.
 */
#include "platform/DesktopSession.h"

#include <cstdlib>
#include <initializer_list>

namespace Vornek::Platform
{
    bool HasDisplay()
    {
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
            if (const char* value = std::getenv(variable); value && value[0] != '\0')
                return true;
        return false;
    }
}
