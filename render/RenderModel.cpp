/*
 * Keeps a model's meshes in one list per level of detail and passes each change on to the culling
 * model. Meshes are stored on both sides, while level distances are only passed on. A terrain
 * patch uses the same class, with its coordinates and a weak link to its terrain.
 */
#include "render/RenderModel.h"

#include "culling/CullingModel.h"
#include "render/RenderMesh.h"
#include "render/RenderTerrain.h"
#include "render/vulkan/TwinTrace.h"

namespace Vornek::Render
{
    RenderModel::RenderModel() : RenderModel(std::make_shared<Culling::CullingModel>())
    {
    }

    RenderModel::RenderModel(std::shared_ptr<Culling::CullingNode> twin) : RenderNode(1, std::move(twin))
    {
        shadows = true;
        // Written without a command, which works only while no other thread knows the twin.
        cullingnode->shadows = true;
    }

    void RenderModel::SetWorld(std::shared_ptr<RenderWorld> renderworld)
    {
        RenderNode::SetWorld(std::move(renderworld));
        // The base has already done this for a renderable node given a world, so AllocateID has to
        // accept a repeated call.
        AllocateID();
    }

    void RenderModel::AddMesh(std::shared_ptr<RenderMesh> mesh, int level)
    {
        if (level < 0 || level >= MaxLevels)
            return;
        // Adding at level 3 to a new model grows the list from one to four, leaving the levels
        // between empty.
        if (size_t(level) >= levels.size())
            levels.resize(size_t(level) + 1);
        ReportTwinCall(this, "RenderModel::AddMesh", TwinText(static_cast<const void*>(mesh.get())) + " " + TwinText(level));
        // Sent before the move below empties `mesh`.
        SendCullingMesh(mesh, level);
        levels[size_t(level)].push_back(std::move(mesh));
    }

    void RenderModel::Clear()
    {
        levels.assign(1, {});
        PostToCullingModel([](Culling::CullingModel& twin) { twin.Clear(); });
        ReportTwinCall(this, "RenderModel::Clear");
    }

    void RenderModel::SetLodDistance(int level, float distance)
    {
        // The distances live on the culling side, which chooses the level.
        if (level >= 0 && level < MaxLevels)
            PostToCullingModel([level, distance](Culling::CullingModel& twin) { twin.SetLodDistance(level, distance); });
        ReportTwinCall(this, "RenderModel::SetLodDistance", TwinArguments(level, distance));
    }

    void RenderModel::SetPatch(int32_t column, int32_t row)
    {
        // The base only traces the call; the coordinates are kept here.
        RenderNode::SetPatch(column, row);
        patch = iVec2(column, row);
        Invalidate();
    }

    std::shared_ptr<RenderNode> RenderModel::GetOwner() const
    {
        return terrain.lock();
    }
}
