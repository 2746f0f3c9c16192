#pragma once

#include "scene/Mesh.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace Vornek
{
    // The geometry of the shape makers (primitive models, sprites) by what it was made from, so that shapes made
    // alike (ten thousand boxes of one size) read one block of vertices and indices instead of a copy each. An
    // entry keeps the block weakly, with the bounds and edge flags the build gave: a block goes when the last mesh
    // reading it is gone or has edited its own copy (a mesh copies the block before its first edit, so no edit
    // reaches another mesh).
    class PrimitiveMeshCache
    {
    public:
        // The shapes whose geometry is shared.
        enum Kind : uint32_t
        {
            Plane = 1,
            Box,
            Cone,
            CylinderCaps,
            CylinderSide,
            SpriteQuad
        };

        // A shape kind with its arguments; numbers are compared by their bits.
        using Key = std::vector<uint32_t>;
        static Key MakeKey(Kind kind, std::initializer_list<float> sizes, std::initializer_list<int> counts);

        // Gives the new, empty mesh the geometry of the key: the block of a live mesh made with an equal key,
        // or what `build` adds to it, which then becomes the key's block.
        static void BuildShared(Mesh& mesh, const Key& key, const std::function<void(Mesh&)>& build);

        // Blocks some mesh still reads.
        static size_t CountLiveBlocks();
    };
}
