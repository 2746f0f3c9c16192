/*
 * Gives each surface its creation serial and, once draw ranges arrive, marks it as having data to
 * draw.
 */
#include "culling/CullingSurface.h"

#include "core/CreationSerial.h"
#include "culling/CullingMaterial.h"

namespace Vornek::Culling
{
    CullingSurface::CullingSurface() : serial(Core::NextCreationSerial<CullingSurface>())
    {
    }

    void CullingSurface::SetDrawRange(const SurfaceDrawRange& range)
    {
        drawrange = range;
        hasdata = true;
    }
}
