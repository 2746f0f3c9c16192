#pragma once

#include "math/Vec3.h"

#include <cstddef>
#include <cstdint>

namespace Vornek::Culling
{
    // What a visibility list needs of an uploaded render mesh to draw it: the render thread sends a fresh copy to
    // the mesh's culling surface after every upload, so the culling thread never reads the render mesh itself.
    struct SurfaceDrawRange
    {
        // The allocated index range, and the triangle split of a quad mesh (drawn without tessellation).
        uint32_t indexcount = 0;
        uint32_t indexstart = 0;
        uint32_t triangleindexcount = 0;
        uint32_t triangleindexstart = 0;
        // First id of the mesh's vertex range and its vertex count.
        int32_t vertexstart = 0;
        uint32_t vertexcount = 0;
        // First id of the primitive range, 0 when the mesh has none.
        uint32_t primitivestart = 0;
        // Vertices per primitive: 1 points, 2 lines, 3 triangles, 4 quads.
        int32_t primitivesize = 3;
        // In a row: the list's build converts the six at once.
        Vec3 boundsmin;
        Vec3 boundsmax;
    };
    static_assert(offsetof(SurfaceDrawRange, boundsmax) == offsetof(SurfaceDrawRange, boundsmin) + 3 * sizeof(float));
}
