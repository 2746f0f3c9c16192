#pragma once

#include "scene/Vertex.h"

#include <cstdint>
#include <vector>

namespace Vornek
{
    // A mesh's vertex and index arrays as one block that several meshes can read: meshes built alike (equal
    // primitives) hold one block instead of a copy each, and a mesh takes its own copy before its first edit.
    struct MeshArrays
    {
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
    };
}
