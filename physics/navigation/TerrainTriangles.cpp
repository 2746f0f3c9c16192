/*
 * Gathers a terrain's surface triangles under a box, leaving out those of hidden cells; the list
 * is empty when there is no surface mesh.
 */
#include "physics/navigation/TerrainTriangles.h"

#include "scene/Mesh.h"
#include "scene/Terrain.h"

#include <cmath>

namespace Vornek::Navigation
{
    std::vector<Vec3> TerrainTriangles(Terrain& terrain, const Aabb& box)
    {
        std::vector<Vec3> out;
        const auto surface = terrain.BuildMesh(box);
        if (!surface)
            return out;
        const auto& indices = surface->indices;
        out.reserve(indices.size());
        const float halfx = float(terrain.resolution.x / 2), halfz = float(terrain.resolution.y / 2);
        for (size_t n = 0; n + 2 < indices.size(); n += 3)
        {
            const Vec3 a = surface->GetVertexPosition(indices[n]), b = surface->GetVertexPosition(indices[n + 1]),
                       c = surface->GetVertexPosition(indices[n + 2]);
            // Both triangles of a cell lie inside it, so their centre names the cell.
            const Vec3 centre = (a + b + c) * (1.0f / 3.0f);
            // Cells count from the terrain's corner, while vertices are centred on its middle. At
            // resolution 128 a centre at x -0.3 becomes 63.7 and floors to cell 63.
            if (terrain.GetTileHidden(int(std::floor(centre.x + halfx)), int(std::floor(centre.z + halfz))))
                continue;
            out.insert(out.end(), {a, b, c});
        }
        return out;
    }
}
