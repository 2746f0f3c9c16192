#include "culling/CullingCommands.h"

#include "assets/GameEngine.h"
#include "culling/CullingThreadManager.h"

namespace Vornek::Culling
{
    void AddCullingCommand(std::function<void()> command)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->cullingthread)
            engine->cullingthread->AddCommand(std::move(command));
    }
}
