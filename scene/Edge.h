#pragma once

#include "core/Object.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Vornek
{
    class Face;
}

namespace Vornek::Core
{
    // One undirected pair of hull vertices that some face uses, with the face that made it and the face that met it
    // again (empty for an open edge).
    class Edge : public Object
    {
    public:
        Edge() = default;
        Edge(int32_t index0, int32_t index1, std::shared_ptr<Face> first) : index0(index0), index1(index1)
        {
            faces[0] = std::move(first);
        }
        ~Edge() override = default;

        // The same indices and the same face pointers (a hull copy re-points them at its own faces).
        virtual std::shared_ptr<Edge> Copy();

        int32_t index0 = 0;
        int32_t index1 = 0;
        std::array<std::shared_ptr<Face>, 2> faces;
    };
}
