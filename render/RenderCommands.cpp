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

    void AddRenderNodeBox(std::shared_ptr<RenderNode> twin, const Aabb& box, int kind)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->renderingthread)
            engine->renderingthread->AddNodeBox(std::move(twin), box, kind);
    }
}
