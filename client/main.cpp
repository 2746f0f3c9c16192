#include "client/ClientMain.h"
#include "core/WString.h"
#include "scripting/LuaState.h"

// The desktop client. Given a Lua script, the program runs that script instead, as the engine's console.
int main(int argc, char** argv)
{
    if (argc > 1)
        return Vornek::RunScript(Vornek::WString::FromUtf8Lossy(argv[1])) ? 0 : 1;
    return Vornek::Client::RunClient();
}
