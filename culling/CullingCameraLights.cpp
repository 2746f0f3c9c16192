/*
 * Turns the lights that a view's cull sorted by kind into the light data its list carries.
 * CullLights files them in clusters, has CullLightView cull the shadow views they still want, adds
 * the directional lights bound to the viewing camera and ends with LayOutLightGrid, which flattens
 * clusters and directional ids into one array and so has to run last. CullProbeCaptures reads the
 * same lists by kind, so those must be filled before it. Both passes may run on a light as well as
 * on a plain camera, and they do less there.
 */
#include "culling/CullingCamera.h"

#include "assets/GameEngine.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/CullingLight.h"
#include "culling/CullingThreadManager.h"
#include "culling/CullingWorld.h"
#include "culling/VisibilityList.h"
#include "render/RenderLight.h"

namespace Vornek::Culling
{
    namespace
    {
        constexpr int DirectionalType = 5;
        constexpr uint32_t NoLights = 0xFFFFFFFFu;
        constexpr int ShadowViewSize = 512;
    }

    // Entry 0 holds the offset of the directional record, entry 1 + cell the offset of that cell's
    // record, and a record is a count followed by ids. With gridsize (2, 1, 1), a grid of 3
    // entries, lights 7 and 9 in key (0, 0, 1) and directional light 4, the result is 6, NoLights,
    // 3, 2, 7, 9, 1, 4.
    void LayOutLightGrid(CameraVisibilityList& list)
    {
        std::vector<uint32_t>& grid = list.lightgrid;
        if (grid.empty())
            grid.resize(1);
        // The fill keeps the grid's length, and records are appended after it, so the grid must
        // arrive holding just its header entries.
        std::fill(grid.begin(), grid.end(), NoLights);
        const iVec3 size = list.gridsize;
        const size_t cells =
            size_t(std::max(size.x, 0)) * size_t(std::max(size.y, 0)) * size_t(std::max(size.z, 0));
        for (const auto& [key, idlists] : list.clustermap)
        {
            // key: (slice, row, column)
            const size_t index =
                size_t(key.z) + size_t(key.y) * size_t(size.x) + size_t(key.x) * size_t(size.x) * size_t(size.y);
            if (index >= cells || 1 + index >= grid.size())
                continue;
            // Taken before the count is pushed, so the offset points at the count.
            grid[1 + index] = uint32_t(grid.size());
            size_t total = 0;
            for (int type = 0; type < 5; ++type)
                total += idlists[size_t(type)].size();
            grid.push_back(uint32_t(total));
            for (int type = 0; type < 5; ++type)
                for (int32_t id : idlists[size_t(type)])
                    grid.push_back(uint32_t(id));
        }
        grid[0] = uint32_t(grid.size());
        grid.push_back(uint32_t(list.directionallightids.size()));
        for (int32_t id : list.directionallightids)
            grid.push_back(uint32_t(id));
        // Pads to whole groups of four, so 9 entries become 12; no offset points at the zeros.
        while (grid.size() % 4 != 0)
            grid.push_back(0u);
    }

    // Returns the render light as the key of the view, or null when that light is gone or the cull
    // made no view.
    std::shared_ptr<Render::RenderLight> CullingCamera::CullLightView(CullingLight& light,
                                                                      const std::shared_ptr<CullingWorld>& cullworld,
                                                                      VisibilityList& visibilitylist)
    {
        auto key = light.descriptor.renderlight.lock();
        if (!key)
            return nullptr;
        const auto target = std::make_shared<CullingBuffer>(ShadowViewSize, ShadowViewSize);
        // Read before the list is built: a caster whose mesh has not arrived asks for the next request.
        const uint64_t request = light.shadowrequest;
        // Lets a probe's capture find the camera whose directional lights it shows. It is a raw
        // pointer, so it is reset straight after the cull, before any return.
        light.capturingview = this;
        const auto view = light.Cull(cullworld, target, visibilitylist);
        light.capturingview = nullptr;
        if (!view)
            return nullptr;
        // If a request raises the counter from 3 to 4 during the cull, the view still answers 3,
        // and the light goes on wanting a view.
        view->shadowrequest = request;
        return key;
    }

    void CullingCamera::CullProbeCaptures(VisibilityList& visibilitylist, CameraVisibilityList& list)
    {
        // A light's own view starts no captures, so one capture can't set off another.
        if (!active || dynamic_cast<CullingLight*>(this))
            return;
        const std::shared_ptr<CullingWorld> cullworld = world.lock();
        // The view's probes as its light pass listed them: a capture adds to other lists, not to this one's.
        const auto probes = list.lightsbykind[0];
        for (const auto& probe : probes)
            if (probe->descriptor.type == 0 && probe->ShadowViewWanted() && probe->shadows)
                CullLightView(*probe, cullworld, visibilitylist);
    }

    void CullingCamera::CullLights(VisibilityList& visibilitylist, CameraVisibilityList& list,
                                   const std::shared_ptr<CullingBuffer>& buffer)
    {
        if (!active)
        {
            // An inactive view must not hand on the cells of an earlier layout.
            list.lightgrid.clear();
            return;
        }
        std::shared_ptr<CullingWorld> cullworld = world.lock();
        cameramatrix = matrix;
        list.matrix = matrix.Inverse();
        SyncProjection();
        // Ids are appended to the cells below, so entries left from before would be listed twice.
        list.clustermap.clear();
        auto* self = dynamic_cast<CullingLight*>(this);
        // The view of any light but a probe needs its matrices only; it gets no clusters and no
        // grid.
        if (self && self->descriptor.type != 0)
            return;

        const auto me = std::static_pointer_cast<CullingCamera>(shared_from_this());
        const iVec2 size = buffer ? buffer->size : iVec2();
        // A probe's capture starts at type 1 and so leaves other probes out.
        for (int type = self ? 1 : 0; type < 6; ++type)
        {
            // The shadow views below may add to other lists; this view's lights are taken as they stand.
            const auto lights = list.lightsbykind[size_t(type)];
            for (const auto& light : lights)
            {
                if (light->descriptor.type == DirectionalType)
                    continue;
                // A light with a living linked light stays out of the clusters but can still get a
                // shadow view.
                if (!light->linkedlight.lock())
                {
                    light->descriptor.matrix = light->matrix;
                    // The volume is brought up to date before the descriptor takes it, because the
                    // clusters are filled from the descriptor.
                    if (light->volumedirty)
                        light->UpdateVolume();
                    light->descriptor.volume = light->volume;
                    // A probe's capture looks every way from one point: its faces read every light it reaches
                    // from the grid's first cell.
                    if (self)
                        list.clustermap[iVec3(0, 0, 0)][size_t(type)].push_back(light->descriptor.index);
                    else
                        light->descriptor.AddToClusters(me, size, list.clustermap, list.gridsize);
                }
                // A probe gets no shadow view here: its capture is culled in a step of its own (CullProbeCaptures).
                if (light->descriptor.type == 0 || !light->ShadowViewWanted() || !light->shadows)
                    continue;
                if (auto key = CullLightView(*light, cullworld, visibilitylist))
                    list.shadowlights.push_back(std::move(key));
            }
        }

        // Each camera has directional lights of its own; a probe's capture shows those of the view it is culled for.
        const CullingCamera* viewer = self ? self->capturingview : this;
        if (cullworld && viewer)
        {
            auto& directional = cullworld->directionallights;
            // Each path moves the iterator exactly once: erase returns the next entry, the others
            // step on.
            for (auto entry = directional.begin(); entry != directional.end();)
            {
                auto light = entry->lock();
                if (!light)
                {
                    entry = directional.erase(entry);
                    continue;
                }
                // The entry is kept, since a view with other layers may still show this light.
                if ((light->renderlayers & renderlayers) == 0)
                {
                    ++entry;
                    continue;
                }
                auto twin = std::dynamic_pointer_cast<Render::RenderLight>(light->rendernode.lock());
                if (!twin)
                {
                    entry = directional.erase(entry);
                    continue;
                }
                // The type is tested again because a light stays in this list after its descriptor
                // changes to another type. A light bound to no camera matches no viewer.
                if (!light->GetHidden() && light->descriptor.type == DirectionalType &&
                    light->boundcamera.lock().get() == viewer)
                {
                    list.directionallightids.push_back(light->id);
                    list.directionallights.push_back(twin);
                    list.lighthandles.push_back(light->idhandle);
                }
                ++entry;
            }
        }
        LayOutLightGrid(list);
    }
}
