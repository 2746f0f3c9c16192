/*
 * Keeps the world's lights in step with its cameras and its moved entities.
 * UpdateDirectionalLights prunes expired references, pairs shown directional lights with cameras
 * and fits their cascades, while ForgetCameraLights undoes that pairing for one camera.
 * RefreshMovedShadows turns queued moves into regions, and RefreshShadowsInRegion searches the
 * octree around each region for non-directional lights to refresh.
 */
#include "scene/World.h"

#include "scene/Camera.h"
#include "scene/DirectionalLight.h"
#include "scene/OctreeNode.h"

namespace Vornek
{
    void World::ForgetCameraLights(const Camera& camera)
    {
        for (const auto& entry : directionallights)
            if (auto light = entry.lock())
                light->RemoveCamera(camera);
    }

    void World::UpdateDirectionalLights(const std::shared_ptr<Framebuffer>& framebuffer)
    {
        std::erase_if(directionallights, [](const auto& entry) { return entry.expired(); });
        std::erase_if(cameras, [](const auto& entry) { return entry.expired(); });
        for (const auto& entry : std::vector(directionallights))
        {
            auto light = entry.lock();
            if (!light || light->GetHidden(true))
                continue;
            // The weak handle is the key, so a camera already paired with this light is not added
            // again. Both loops walk copies, so changes to either list during the calls cannot
            // invalidate them.
            for (const auto& weak : std::vector(cameras))
            {
                auto camera = weak.lock();
                if (camera && !camera->GetHidden(false) && camera->GetShadowRendering() &&
                    !light->GetCameraLights().contains(weak))
                    light->AddCamera(camera);
            }
            light->DropExpiredCameras();
            for (const auto& [weak, cameralight] : light->GetCameraLights())
            {
                // Projection mode 0 gets no cascades, though such a camera can still hold a
                // per-camera light.
                auto camera = weak.lock();
                if (camera && camera->GetProjectionMode() != 0 && !camera->GetHidden(true))
                    cameralight->UpdateCascades(camera, framebuffer);
            }
        }
    }

    // Lights near where a moved entity was and is now redraw their shadows: one region when it stayed in its octree
    // node and moved little, else the old and the new place each in its own node.
    void World::RefreshMovedShadows()
    {
        const auto queue = std::move(shadowqueue);
        shadowqueue.clear();
        for (const auto& record : queue)
        {
            const auto entity = record.entity.lock();
            // No old region is refreshed for a record marked noprevious or one whose node is gone.
            const auto oldnode = record.noprevious ? nullptr : record.node.lock();
            std::shared_ptr<Core::OctreeNode> newnode;
            Aabb newregion;
            if (entity && !entity->GetHidden(true) && !entity->staticized && entity->GetShadows() && entity->octreenode)
            {
                newregion = entity->GetBounds(BOUNDS_RECURSIVE);
                newnode = entity->octreenode;
            }
            // Within one node, centres less than 8 apart share a merged region: a move from x = 10
            // to 17 merges, one to 18 refreshes both places separately.
            if (oldnode && oldnode == newnode && (newregion.center - record.bounds.center).Length() < 8)
                RefreshShadowsInRegion(newnode, record.bounds + newregion);
            else
            {
                if (oldnode)
                    RefreshShadowsInRegion(oldnode, record.bounds);
                if (newnode)
                    RefreshShadowsInRegion(newnode, newregion);
            }
            if (entity)
                entity->shadowqueued = false;
        }
    }

    void World::RefreshShadowsInRegion(const std::shared_ptr<Core::OctreeNode>& node, const Aabb& region)
    {
        std::function<void(const std::shared_ptr<Entity>&, const std::shared_ptr<Object>&)> visit =
            [&](const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>&) {
                const auto light = std::dynamic_pointer_cast<Light>(entity);
                if (!light)
                    return;
                // The region is tested as a sphere. Directional lights skip this test, yet their
                // kids are still visited.
                if (light->GetLightType() != Light::LIGHT_DIRECTIONAL &&
                    light->IntersectsPoint(region.center, region.radius))
                    light->Refresh();
                for (const auto& kid : std::vector(light->kids))
                    if (kid && kid->GetLightCount() > 0)
                        visit(kid, nullptr);
            };
        node->ForEachLightInArea(region, visit, nullptr, true);
        // A light filed in an ancestor can still reach the region, so the walk climbs to the root.
        for (auto above = node->parent.lock(); above; above = above->parent.lock())
            above->ForEachLightInArea(region, visit, nullptr, false);
    }
}
