#include "core/Print.h"
#include <string>
#include "core/WString.h"
#include "scripting/LuaState.h"

// The engine's console: runs the Lua script it is given, with the whole engine (worlds, rendering, physics, sound).
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        Vornek::Print(std::string("Error: No script given (vornek-console SCRIPT.lua)."));
        return 2;
    }
    return Vornek::RunScript(Vornek::WString::FromUtf8Lossy(argv[1])) ? 0 : 1;
}
