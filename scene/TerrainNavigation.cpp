// Terrain: the navigation tiles over edited heights.
#include "scene/Terrain.h"

#include "math/Transform.h"
#include "physics/navigation/NavMesh.h"
#include "scene/World.h"

#include <algorithm>

namespace Vornek
{
    // The box covers the triangles that touch an edited sample (one texel beyond the region on each side), from
    // the lowest to the highest height there; every navigation mesh of the world rebuilds the tiles it meets. A
    // terrain that is not an obstacle is not part of any mesh.
    void Terrain::MarkNavigationTiles()
    {
        if (!navigationregion.marked)
            return;
        const Region region = navigationregion;
        navigationregion.Clear();
        auto owner = world.lock();
        if (!owner || !navobstacle || owner->navmeshes.empty())
            return;
        const int x0 = std::max(region.x0 - 1, 0), y0 = std::max(region.y0 - 1, 0);
        const int x1 = std::min(region.x1 + 1, gridsize.x - 1), y1 = std::min(region.y1 + 1, gridsize.y - 1);
        float low = GetHeight(x0, y0), high = low;
        for (int j = y0; j <= y1; ++j)
            for (int i = x0; i <= x1; ++i)
            {
                const float height = GetHeight(i, j);
                low = std::min(low, height);
                high = std::max(high, height);
            }
        const Vec3 first = LocalTexel(x0, y0), last = LocalTexel(x1, y1);
        Aabb local(first.x, low, first.z, last.x, high, last.z);
        const Aabb box = TransformAabb(local, globalmatrix, Mat4(), true);
        for (const auto& entry : std::vector(owner->navmeshes))
            if (auto mesh = entry.lock())
                mesh->InvalidateArea(box);
    }
}
