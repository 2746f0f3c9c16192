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
    // target's culling twin with the target's current size (width, height), and submits it. Returns the batch's
    // serial (1 for the first batch sent to the manager, then counting up); every list a pass makes after running
    // that batch carries it or a later one.
    uint64_t SendCullingData(Core::CullingThreadManager& culling, int64_t frame,
                         const std::shared_ptr<Render::RenderWorld>& world,
                         const std::shared_ptr<Render::RenderBuffer>& target, const iVec2& size);

    // The oldest list the culling thread posted that nobody took yet (the others wait for the following calls),
    // or empty when none is waiting.
    std::shared_ptr<VisibilityList> TakeOldestVisibilityList(Core::CullingThreadManager& culling);

    // The oldest waiting list when it was made for this target; empty when none is waiting or the oldest is for
    // another target (it is taken all the same: nothing of it is used).
    std::shared_ptr<VisibilityList> TakeVisibilityList(Core::CullingThreadManager& culling,
                                                       const std::shared_ptr<Render::RenderBuffer>& target);
}
