#pragma once

#include "core/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    class World;
}

namespace Vornek::Render
{
    class RenderOctreeNode;
    struct VkRenderer;

    // The render-thread twin of a world (it will own the culling world). Until the renderer gives it a body each
    // operation stores its values and reports itself through the twin trace.
    class RenderWorld : public Object
    {
    public:
        using Hook = std::function<void(const VkRenderer&, std::shared_ptr<Object>)>;
        struct HookRecord
        {
            Hook function;
            bool keep = false;
            std::weak_ptr<Object> extra;
            bool hasextra = false;
        };

        RenderWorld() = default;
        ~RenderWorld() override = default;

        virtual void SetOctree(std::shared_ptr<RenderOctreeNode> root);
        virtual void AddSubWorld(std::shared_ptr<RenderWorld> other);
        virtual void SetParameters(float value, int count);
        virtual void AddHook(int id, Hook function, std::shared_ptr<Object> extra, bool keep);
        virtual void Release();

        // Set by the world on the main thread before the twin is shared.
        std::weak_ptr<World> world;

    protected:
        std::shared_ptr<RenderOctreeNode> octree;
        std::vector<std::shared_ptr<RenderWorld>> subworlds;
        std::map<int, std::vector<HookRecord>> hooks;
        float parameter = 0.0f;
        int parametercount = 8;
    };
}
