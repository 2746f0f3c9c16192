#include "culling/ShaderBatch.h"

#include "culling/CullingMaterial.h"
#include "culling/CullingSurface.h"
#include "culling/SurfaceBatch.h"

namespace Vornek::Culling
{
    void ShaderBatch::File(SurfaceBatch& batch)
    {
        const CullingSurface& surface = *batch.surface;
        const CullingMaterial* material = surface.material.get();
        const bool livematerial = material && !material->rendertwin.expired();
        surfacebatches.push_back(&batch);
        FiledBatch& entry = filed.emplace_back();
        entry.range = surface.drawrange;
        entry.ids = batch.ids.data();
        entry.idcount = uint32_t(batch.ids.size());
        entry.count = batch.count;
        entry.mesh = batch.mesh.get();
        entry.flags = surface.flags;
        entry.drawfilter = surface.drawfilter;
        entry.materialindex = livematerial ? uint16_t(material->materialindex) : uint16_t(0);
        entry.hasdata = surface.hasdata;
    }
}
