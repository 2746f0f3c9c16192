#pragma once

#include "core/String.h"

#include <memory>

namespace Vornek
{
    class Mesh;
    class Stream;

    // The built-in patch geometry files "Source/patch1" to "Source/patch5" with the extensions ".vertexarray" (two
    // bytes per vertex, x then z, 0 to 64) and ".indicearray" (little-endian 16-bit indices, three per triangle):
    // a new read stream over a copy of the named file, or null for any other name (exact comparison).
    std::shared_ptr<Stream> BuiltinPatchFile(const String& name);

    // A triangle mesh of the patch geometry of a level of detail (0 to 4), every vertex at height 0 with the frame
    // normal (0, 1, 0), tangent (1, 0, 0), bitangent (0, 0, -1), sent to its render twin; null for other levels.
    std::shared_ptr<Mesh> BuildPatchMesh(int level);
}
