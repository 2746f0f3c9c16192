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
        last = &boxes.Add({twin.get(), {box}, {int8_t(kind)}, 1});
    }

    std::function<void()> RenderNodeBoxes::Close()
    {
        count = 0;
        last = nullptr;
        return boxes.Close(&RenderNodeBoxes::Apply);
    }

    void RenderNodeBoxes::Apply(const std::vector<Record>& records)
    {
        // The twins live apart on the heap: each is asked for some records ahead.
        constexpr size_t Ahead = 8;
        Culling::AddCullingBoxes([&records](Culling::CullingNodeChanges* changes) {
            const size_t total = records.size();
            for (size_t n = 0; n < total; ++n)
            {
                if (n + Ahead < total)
                    records[n + Ahead].twin->PrefetchBounds();
                const Record& record = records[n];
                for (int box = 0; box < record.count; ++box)
                    record.twin->SetBoundsInto(record.boxes[box], record.kinds[box], changes);
            }
        });
    }
}
