#pragma once

#include <memory>

namespace Vornek
{
    class Mesh;

    // The unit cube of the render side: edge 1, centred, 24 vertices with face normals and 12 outward triangles.
    std::shared_ptr<Mesh> CreateUnitCube();
    // The unit sphere of the render side: radius 0.5, 64 segments by 32 bands, 8064 vertices and 3968 outward
    // triangles, normals along the position.
    std::shared_ptr<Mesh> CreateUnitSphere();
}
