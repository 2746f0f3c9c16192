/*
 * Duplicates an edge without duplicating its faces.
 */
#include "scene/Edge.h"

namespace Vornek::Core
{
    std::shared_ptr<Edge> Edge::Copy()
    {
        auto copy = std::make_shared<Edge>();
        copy->index0 = index0;
        copy->index1 = index1;
        // Copying the pointers shares ownership; an empty slot stays empty.
        copy->faces = faces;
        return copy;
    }
}
