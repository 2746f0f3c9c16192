#pragma once

#include "culling/CullingMaterial.h"
#include "culling/CullingSurface.h"
#include "culling/SurfaceBatch.h"
#include "culling/SurfaceDrawRange.h"

#include <cstdint>

namespace Vornek::Render
{
    class RenderMesh;
}

namespace Vornek::Culling
{
    // What building a filed surface batch needs of it and its surface, copied into the camera list when the batch is
    // filed under its shader batch: the build then reads these in a row instead of visiting every batch and surface a second time.
    struct FiledBatch
    {
        // What the build needs of a sorted batch with a surface.
        static FiledBatch Of(const SurfaceBatch& batch);

        SurfaceDrawRange range;
        // The batch's sorted ids (owned by the batch) and instance count, and its mesh (held by the batch).
        const uint16_t* ids = nullptr;
        uint32_t idcount = 0;
        int32_t count = 0;
        Render::RenderMesh* mesh = nullptr;
        uint32_t flags = 0;
        int32_t drawfilter = 0;
        // The material's index, 0 once its render twin is gone.
        uint16_t materialindex = 0;
        bool hasdata = false;
    };

    inline FiledBatch FiledBatch::Of(const SurfaceBatch& batch)
    {
        const CullingSurface& surface = *batch.surface;
        const CullingMaterial* material = surface.material.get();
        const bool livematerial = material && !material->rendertwin.expired();
        return FiledBatch{.range = surface.drawrange,
                          .ids = batch.ids.data(),
                          .idcount = uint32_t(batch.ids.size()),
                          .count = batch.count,
                          .mesh = batch.mesh.get(),
                          .flags = surface.flags,
                          .drawfilter = surface.drawfilter,
                          .materialindex = livematerial ? uint16_t(material->materialindex) : uint16_t(0),
                          .hasdata = surface.hasdata};
    }
}
