#pragma once

#include "core/PackedRun.h"
#include "math/Aabb.h"

#include <functional>
#include <memory>

namespace Vornek::Render
{
    class RenderNode;

    // The boxes that moving entities send their render twins every frame (a turning model's global and recursive
    // bounds), packed in the order they were sent and applied by one command: the twins' own SetBounds, in that
    // order, their culling twins' boxes going on in one packed run. Each record holds its twin.
    class RenderNodeBoxes
    {
    public:
        // Kind 0 the global box, 1 the recursive box, 2 the local box.
        void Add(std::shared_ptr<RenderNode> twin, const Aabb& box, int kind);

        bool empty() const { return boxes.empty(); }
        size_t size() const { return boxes.size(); }
        // The command that applies the boxes gathered so far; the run is empty afterwards.
        std::function<void()> Close();

    private:
        struct Box
        {
            std::shared_ptr<RenderNode> twin;
            Aabb box;
            int kind = 0;
        };

        static void Apply(const std::vector<Box>& boxes);

        Core::PackedRun<Box> boxes;
    };
}
