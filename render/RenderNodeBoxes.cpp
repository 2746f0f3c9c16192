#include "render/RenderNodeBoxes.h"

#include "assets/GameEngine.h"
#include "culling/CullingCommands.h"
#include "culling/CullingNode.h"
#include "culling/CullingOctreeNode.h"
#include "render/RenderCommands.h"
#include "render/RenderNode.h"
#include "render/RenderNodeKeptBoxes.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/TwinTrace.h"

#include <algorithm>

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

    RenderNodeBoxes::RenderNodeBoxes() : kept(std::make_unique<RenderNodeKeptBoxes>()) {}

    RenderNodeBoxes::~RenderNodeBoxes() = default;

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
        last = &boxes.Add({twin.get(), twin->cullingnode.get(), {int8_t(kind)}, 1, {box}});
    }

    std::function<void()> RenderNodeBoxes::Close()
    {
        count = 0;
        last = nullptr;
        return boxes.CloseShared(
            [into = kept.get()](const std::shared_ptr<const Records>& records) { Apply(*into, records); });
    }

    void RenderNodeBoxes::Apply(RenderNodeKeptBoxes& kept, const std::shared_ptr<const Records>& records)
    {
        if (IsTwinTraceOn())
            for (const Record& record : *records)
                for (int box = 0; box < record.count; ++box)
                    record.twin->ReportBounds(record.boxes[box], record.kinds[box]);
        kept.Take(records);
        // After the commands sent before (a run of matrices among them) and before those sent after.
        Culling::AddCullingCommand([records] { ApplyToCullingTwins(*records); });
    }

    void RenderNodeBoxes::ApplyToCullingTwins(const Records& records)
    {
        constexpr size_t Ahead = 16;
        const size_t count = records.size();
        const auto prefetch = [&records](size_t at) {
            const Record& record = records[at];
            for (int box = 0; box < record.count; ++box)
                if (record.kinds[box] >= 0 && record.kinds[box] < 3)
                    record.cullingtwin->PrefetchBoxChange(record.kinds[box]);
        };
        for (size_t n = 0; n < std::min(Ahead, count); ++n)
            prefetch(n);
        // The cell the run told last: the nodes of a run that share a cell tell it without locking it again.
        std::shared_ptr<Culling::CullingOctreeNode> told;
        for (size_t n = 0; n < count; ++n)
        {
            if (n + Ahead < count)
                prefetch(n + Ahead);
            const Record& record = records[n];
            Culling::CullingNode& twin = *record.cullingtwin;
            for (int box = 0; box < record.count; ++box)
            {
                const int kind = record.kinds[box];
                if (kind < 0 || kind >= 3)
                    continue;
                if (twin.ownschanges)
                    twin.SetBounds(record.boxes[box], kind);
                else
                    twin.SetBoundsInRun(record.boxes[box], kind, told);
            }
        }
    }
}
