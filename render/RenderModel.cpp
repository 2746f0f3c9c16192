#include "render/RenderModel.h"

#include "culling/CullingNode.h"
#include "render/RenderMesh.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    RenderModel::RenderModel() : RenderNode(1)
    {
        shadows = true;
    }

    void RenderModel::AddMesh(std::shared_ptr<RenderMesh> mesh, int level)
    {
        if (level < 0)
            return;
        if (size_t(level) >= levels.size())
            levels.resize(size_t(level) + 1);
        ReportTwinCall(this, "RenderModel::AddMesh", TwinText(static_cast<const void*>(mesh.get())) + " " + TwinText(level));
        levels[size_t(level)].push_back(std::move(mesh));
    }

    void RenderModel::Clear()
    {
        levels.assign(1, {});
        ReportTwinCall(this, "RenderModel::Clear");
    }

    void RenderModel::SetLodDistance(int level, float distance)
    {
        if (level == 0)
            loddistance = distance;
        ReportTwinCall(this, "RenderModel::SetLodDistance", TwinArguments(level, distance));
    }

    int RenderModel::ChooseLevel(float distance) const
    {
        int level = 0;
        float limit = loddistance;
        while (size_t(level) + 1 < levels.size() && distance > limit)
        {
            ++level;
            limit *= 2.0f;
        }
        return level;
    }
}
