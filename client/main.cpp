#include "core/EngineVersion.h"
#include "core/WString.h"
#include "scripting/LuaState.h"

#include <cstdio>

// Until the desktop client lands: prints the engine version and runs the Lua script named on the command line.
int main(int argc, char** argv)
{
    std::printf("Vornek engine %s\n", Vornek::Core::GetEngineVersion());
    if (argc > 1)
        return Vornek::RunScript(Vornek::WString::FromUtf8Lossy(argv[1])) ? 0 : 1;
    return 0;
}
