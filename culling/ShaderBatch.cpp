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
        filed.push_back(FiledSurface{surface.drawrange, surface.flags, surface.drawfilter,
                                     livematerial ? uint16_t(material->materialindex) : uint16_t(0), surface.hasdata});
    }
}
