/*
 * Passes a command on to the engine's rendering thread manager, or drops it when that manager does
 * not exist.
 */
#include "render/RenderCommands.h"

#include "assets/GameEngine.h"
#include "render/RenderingThreadManager.h"

namespace Vornek::Render
{
    void AddRenderCommand(std::function<void()> command)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->renderingthread)
            engine->renderingthread->AddCommand(std::move(command));
    }
}
