/*
 * Gathers what the list build reads of a batch and its surface into one flat record. The ids and
 * mesh are plain pointers, so the batch must outlive the record and its ids must not be resized
 * meanwhile.
 */
#include "culling/FiledBatch.h"

#include "culling/CullingMaterial.h"
#include "culling/CullingSurface.h"
#include "culling/SurfaceBatch.h"

namespace Vornek::Culling
{
    FiledBatch FiledBatch::Of(const SurfaceBatch& batch)
    {
        const CullingSurface& surface = *batch.surface;
        const CullingMaterial* material = surface.material.get();
        // No material, or one whose render twin has expired, gives index 0.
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
