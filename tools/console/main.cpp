#include "core/IOSystem.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "core/WString.h"
#include "io/ModIOSystem.h"
#include "scripting/LuaState.h"

#include <memory>
#include <string>

namespace
{
    // The engine's own data (compiled shaders, effects, the BRDF table) is made in the build folder, one above the
    // console's own; a script run from any folder finds it there after its own files and packages.
    void AddEngineData()
    {
        auto layer = std::make_shared<Vornek::Core::ModIOSystem>();
        layer->folder = Vornek::ExtractDir(Vornek::AppDir());
        Vornek::AddIOSystem(layer, false);
    }
}

// The engine's console: runs the Lua script it is given, with the whole engine (worlds, rendering, physics, sound).
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        Vornek::Print(std::string("Error: No script given (vornek-console SCRIPT.lua)."));
        return 2;
    }
    AddEngineData();
    Vornek::Core::EndScriptProcess(Vornek::RunScript(Vornek::WString::FromUtf8Lossy(argv[1])) ? 0 : 1);
}
