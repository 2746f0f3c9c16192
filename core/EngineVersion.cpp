/*
 * Returns the text of the VORNEK_VERSION macro, fixed at compile time.
 */
#include "core/EngineVersion.h"

namespace Vornek::Core
{
    const char* GetEngineVersion()
    {
        return VORNEK_VERSION;
    }
}
