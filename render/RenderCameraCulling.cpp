/*
 * Queues changes to a render camera's culling twin as culling commands, each holding the twin by
 * shared pointer and doing nothing for a camera without one.
 */
#include "render/RenderCamera.h"

#include "culling/CullingBuffer.h"
#include "culling/CullingCamera.h"
#include "culling/CullingCommands.h"
#include "render/frame/RenderBuffer.h"

namespace Vornek::Render
{
    void RenderCamera::PostToCullingCamera(std::function<void(Culling::CullingCamera&)> change) const
    {
        Culling::AddCullingCommand([twin = GetCullingCamera(), change = std::move(change)] {
            if (twin)
                change(*twin);
        });
    }

    void RenderCamera::SendCullingInitialize(const std::shared_ptr<RenderWorld>& renderworld)
    {
        if (auto owner = weak_from_this().lock())
        {
            // Weak, so a waiting command does not keep the render camera alive.
            const auto self = std::weak_ptr<RenderCamera>(std::static_pointer_cast<RenderCamera>(owner));
            PostToCullingCamera([self](Culling::CullingCamera& twin) { twin.SetRenderCamera(self); });
        }
        AllocateID();
        SendCullingWorld(renderworld);
    }

    void RenderCamera::SendCullingTarget(const std::shared_ptr<RenderBuffer>& target)
    {
        // The culling buffer is picked now, not when the command runs; a null target sends null.
        PostToCullingCamera([buffer = target ? target->cullingbuffer : nullptr](Culling::CullingCamera& twin) {
            twin.SetRenderTarget(buffer);
        });
    }
}
