#pragma once

#include "core/PackedRun.h"
#include "math/Aabb.h"
#include "math/Mat4.h"

#include <cstdint>
#include <functional>
#include <type_traits>

namespace Vornek::Culling
{
    class CullingNode;

    // The matrices and boxes that moving render nodes send their culling twins every frame, packed in the order
    // they were sent, and applied by one command: the twins' own SetMatrix (keeping the previous transform) and
    // SetBounds, in that order. A record names its twin without holding it: the render twin holds its culling twin
    // until it is destroyed, and its destruction posts a command that holds the twin, which comes after the run.
    class CullingNodeChanges
    {
    public:
        void AddMatrix(CullingNode& twin, const Mat4& matrix);
        // Kind 0 the global box, 1 the recursive box, 2 the local box.
        void AddBox(CullingNode& twin, const Aabb& box, int kind);

        bool empty() const { return changes.empty(); }
        size_t size() const { return changes.size(); }
        // The command that applies the changes gathered so far; the run is empty afterwards.
        std::function<void()> Close();

    private:
        struct Change
        {
            CullingNode* twin;
            // The box's kind as sent (SetBounds ignores any other than 0 to 2, as it does for a command).
            int32_t kind;
            // A Mat4 for a matrix, an Aabb for a box.
            alignas(4) unsigned char value[sizeof(Mat4)];
            // Apart from the kind, so that no kind a caller sends is taken for a matrix.
            bool matrix;
        };
        static_assert(sizeof(Aabb) <= sizeof(Mat4));
        static_assert(std::is_trivially_copyable_v<Mat4> && std::is_trivially_copyable_v<Aabb>);

        static void Apply(const std::vector<Change>& changes);

        Core::PackedRun<Change> changes;
    };
}
