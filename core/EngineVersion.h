#pragma once

namespace Vornek::Core
{
    // The engine's release version, "major.minor.patch".
    const char* GetEngineVersion();
}
