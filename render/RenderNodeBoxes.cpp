#include "render/RenderNodeBoxes.h"

#include "assets/GameEngine.h"
#include "culling/CullingCommands.h"
#include "culling/CullingNodeChanges.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/TwinTrace.h"

namespace Vornek::Render
{
    // Defined here, not beside AddRenderCommand: the manager's AddNodeBox would link the rendering thread into
    // programs that only show windows, such as the client.
    void AddRenderNodeBox(const std::shared_ptr<RenderNode>& twin, const Aabb& box, int kind)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->renderingthread)
            engine->renderingthread->AddNodeBox(twin, box, kind);
    }

    void RenderNodeBoxes::Add(const std::shared_ptr<RenderNode>& twin, const Aabb& box, int kind)
    {
        // An entity sends its boxes one after another: they share a record.
        ++count;
        if (last && last->twin == twin.get() && last->count < MostBoxesInARecord)
        {
            last->boxes[last->count] = box;
            last->kinds[last->count++] = int8_t(kind);
            return;
        }
        last = &boxes.Add({twin.get(), twin->cullingnode.get(), {box}, {int8_t(kind)}, 1});
    }

    std::function<void()> RenderNodeBoxes::Close()
    {
        count = 0;
        last = nullptr;
        return boxes.Close(&RenderNodeBoxes::Apply);
    }

    void RenderNodeBoxes::Apply(const std::vector<Record>& records)
    {
        Culling::HoldCullingChanges([&records](Culling::CullingNodeChanges* changes) {
            const bool traced = IsTwinTraceOn();
            for (const Record& record : records)
                for (int box = 0; box < record.count; ++box)
                {
                    const int kind = record.kinds[box];
                    if (kind >= 0 && kind < 3)
                    {
                        record.twin->KeepBounds(record.boxes[box], kind);
                        if (changes)
                            changes->AddBox(*record.cullingtwin, record.boxes[box], kind);
                    }
                    if (traced)
                        record.twin->ReportBounds(record.boxes[box], kind);
                }
        });
    }
}
