#include "culling/CullingSurface.h"

#include "culling/CullingMaterial.h"

#include <atomic>

namespace Vornek::Culling
{
    CullingSurface::CullingSurface()
        : serial([] {
              static std::atomic<uint64_t> next{1};
              return next.fetch_add(1, std::memory_order_relaxed);
          }())
    {
    }

    void CullingSurface::SetDrawRange(const SurfaceDrawRange& range)
    {
        drawrange = range;
        hasdata = true;
    }
}
