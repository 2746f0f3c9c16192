#include "render/RenderNodeBoxes.h"

#include "assets/GameEngine.h"
#include "culling/CullingCommands.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "render/RenderingThreadManager.h"

namespace Vornek::Render
{
    // Defined here, not beside AddRenderCommand: the manager's AddNodeBox would link the rendering thread into
    // programs that only show windows, such as the client.
    void AddRenderNodeBox(std::shared_ptr<RenderNode> twin, const Aabb& box, int kind)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->renderingthread)
            engine->renderingthread->AddNodeBox(std::move(twin), box, kind);
    }

    void RenderNodeBoxes::Add(std::shared_ptr<RenderNode> twin, const Aabb& box, int kind)
    {
        boxes.Add({std::move(twin), box, kind});
    }

    std::function<void()> RenderNodeBoxes::Close()
    {
        return boxes.Close(&RenderNodeBoxes::Apply);
    }

    void RenderNodeBoxes::Apply(const std::vector<Box>& boxes)
    {
        // The twins live apart on the heap: each is asked for some boxes ahead.
        constexpr size_t Ahead = 8;
        Culling::HoldCullingCommands([&boxes] {
            const size_t count = boxes.size();
            for (size_t n = 0; n < count; ++n)
            {
                if (n + Ahead < count)
                    boxes[n + Ahead].twin->PrefetchBounds();
                boxes[n].twin->SetBounds(boxes[n].box, boxes[n].kind);
            }
        });
    }
}
