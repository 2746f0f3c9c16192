/*
 * Walks a world's cameras and has each one that can be seen through cull into the pass's
 * visibility list. A sub-world writes into its parent's list, while its cameras still cull the
 * sub-world itself. Cameras are held weakly, and entries that have expired are dropped as the walk
 * or RemoveCamera meets them.
 */
#include "culling/CullingWorld.h"

#include "culling/CullingBuffer.h"
#include "culling/CullingCamera.h"
#include "culling/CullingSurface.h"
#include "culling/VisibilityList.h"

#include <algorithm>

namespace Vornek::Culling
{
    void CullingWorld::SetSkyMesh(std::shared_ptr<CullingSurface> surface, std::weak_ptr<Render::RenderMesh> mesh)
    {
        skysurface = std::move(surface);
        skymesh = std::move(mesh);
    }

    void CullingWorld::RemoveCamera(const CullingCamera* camera)
    {
        cameras.erase(std::remove_if(cameras.begin(), cameras.end(),
                                     [camera](const std::weak_ptr<CullingCamera>& entry) {
                                         auto live = entry.lock();
                                         return !live || live.get() == camera;
                                     }),
                      cameras.end());
    }

    void CullingWorld::Cull(const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingWorld>& parent)
    {
        // The world must be owned by a shared pointer, or shared_from_this throws.
        const auto self = std::static_pointer_cast<CullingWorld>(shared_from_this());
        const std::shared_ptr<CullingWorld>& target = parent ? parent : self;
        if (!target->visibilitylist)
            target->visibilitylist = std::make_shared<VisibilityList>();
        VisibilityList& list = *target->visibilitylist;
        list.buffer = buffer;
        for (auto entry = cameras.begin(); entry != cameras.end();)
        {
            auto camera = entry->lock();
            if (!camera)
            {
                entry = cameras.erase(entry);
                continue;
            }
            // Advanced before the checks below, so that their continue moves on to the next
            // camera.
            ++entry;
            if (camera->projectionmode != 1 && camera->projectionmode != 2)
                continue;
            if (camera->GetHidden())
                continue;
            // A camera's own render target takes precedence over the pass's buffer.
            const std::shared_ptr<CullingBuffer>& viewtarget = camera->rendertarget ? camera->rendertarget : buffer;
            if (!viewtarget || !viewtarget->HasPixels())
                continue;
            const iVec2 size = viewtarget->size;
            // The viewport's size stands in for the target's during this one cull: a 960 by 540
            // viewport on a 1920 by 1080 target is culled at 960 by 540.
            if (camera->hasviewport)
                viewtarget->size = iVec2(int(camera->viewport.z), int(camera->viewport.w));
            // A view without pixels (a minimised window, a target not sized yet) is skipped this pass.
            if (viewtarget->HasPixels())
                camera->Cull(self, viewtarget, list);
            // Other cameras may share this target, so its full size is put back, also when the
            // cull was skipped.
            viewtarget->size = size;
        }
    }
}
