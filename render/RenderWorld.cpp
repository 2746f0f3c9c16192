#include "render/RenderWorld.h"

#include "render/RenderOctreeNode.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    void RenderWorld::SetOctree(std::shared_ptr<RenderOctreeNode> root)
    {
        octree = std::move(root);
        ReportTwinCall(this, "RenderWorld::SetOctree", TwinText(static_cast<const void*>(octree.get())));
    }

    void RenderWorld::AddSubWorld(std::shared_ptr<RenderWorld> other)
    {
        ReportTwinCall(this, "RenderWorld::AddSubWorld", TwinText(static_cast<const void*>(other.get())));
        subworlds.push_back(std::move(other));
    }

    void RenderWorld::SetParameters(float value, int count)
    {
        parameter = value;
        parametercount = count;
        ReportTwinCall(this, "RenderWorld::SetParameters", TwinArguments(value, count));
    }

    void RenderWorld::AddHook(int id, Hook function, std::shared_ptr<Object> extra, bool keep)
    {
        hooks[id].push_back(HookRecord{std::move(function), keep, extra, extra != nullptr});
        ReportTwinCall(this, "RenderWorld::AddHook", TwinArguments(id, keep));
    }

    void RenderWorld::Release()
    {
        ReportTwinCall(this, "RenderWorld::Release");
    }
}
