#pragma once

#include "math/iVec2.h"

#include <cstdint>
#include <memory>

namespace Vornek::Core
{
    class CullingThreadManager;
}

namespace Vornek::Render
{
    class RenderBuffer;
    class RenderWorld;
}

namespace Vornek::Culling
{
    class VisibilityList;

    // The render thread's side of the culling thread, once per frame after its batches ran: closes the culling batch
    // that the render twins filled with the frame value, the world to cull (its culling twin, or nothing) and the
    // target's culling twin with the target's current size (width, height), and submits it.
    void SendCullingData(Core::CullingThreadManager& culling, int64_t frame,
                         const std::shared_ptr<Render::RenderWorld>& world,
                         const std::shared_ptr<Render::RenderBuffer>& target, const iVec2& size);

    // The newest list the culling thread posted, when it was made for this target (older ones are dropped); empty
    // when none is waiting or the newest is for another target.
    std::shared_ptr<VisibilityList> TakeVisibilityList(Core::CullingThreadManager& culling,
                                                       const std::shared_ptr<Render::RenderBuffer>& target);
}
