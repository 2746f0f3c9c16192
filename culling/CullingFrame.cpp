/*
 * Closes and submits a culling batch for a frame, and takes finished visibility lists back. The
 * serial given out on sending is stored with the target by a command in the same batch, which ties
 * later lists to what was sent.
 */
#include "culling/CullingFrame.h"

#include "culling/CullingBuffer.h"
#include "culling/CullingThreadManager.h"
#include "culling/CullingWorld.h"
#include "culling/VisibilityList.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderBuffer.h"

namespace Vornek::Culling
{
    uint64_t SendCullingData(Core::CullingThreadManager& culling, int64_t frame,
                         const std::shared_ptr<Render::RenderWorld>& world,
                         const std::shared_ptr<Render::RenderBuffer>& target, const iVec2& size)
    {
        // The manager is reached weakly: a command queued in its own batch must not keep it alive.
        const std::weak_ptr<Core::CullingThreadManager> manager =
            std::static_pointer_cast<Core::CullingThreadManager>(culling.shared_from_this());
        auto buffer = target ? target->cullingbuffer : nullptr;
        // Raised before use, so a counter at 0 gives the first batch serial 1.
        const uint64_t serial = ++culling.sentbatches;
        // The command holds the world's and buffer's culling twins by shared pointer, so they live
        // until it has run.
        culling.AddCommand([manager, frame, world = world ? world->cullingworld : nullptr, buffer, serial] {
            if (auto live = manager.lock())
                live->SetTarget(frame, world, buffer, serial);
        });
        // Queued after the target and before the submit, so the size arrives in the same batch.
        if (buffer)
            culling.AddCommand([buffer, size] { buffer->SetSize(size.x, size.y); });
        culling.Submit();
        return serial;
    }

    std::shared_ptr<VisibilityList> TakeOldestVisibilityList(Core::CullingThreadManager& culling)
    {
        return std::dynamic_pointer_cast<VisibilityList>(culling.GetResult(false));
    }

    std::shared_ptr<VisibilityList> TakeVisibilityList(Core::CullingThreadManager& culling,
                                                       const std::shared_ptr<Render::RenderBuffer>& target)
    {
        auto list = TakeOldestVisibilityList(culling);
        // The list has left the queue by now, so one that doesn't match is dropped here and can't
        // be asked for again.
        if (!list || !target || list->buffer != target->cullingbuffer)
            return nullptr;
        return list;
    }
}
