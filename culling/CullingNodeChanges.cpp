#include "culling/CullingNodeChanges.h"

#include "culling/CullingNode.h"
#include "culling/CullingOctreeNode.h"

#include <algorithm>
#include <cstring>

namespace Vornek::Culling
{
    void CullingNodeChanges::AddMatrix(CullingNode& twin, const Mat4& matrix)
    {
        Change& change = changes.AddInPlace();
        change.twin = &twin;
        change.kind = 0;
        change.matrix = true;
        std::memcpy(change.value, &matrix, sizeof(Mat4));
    }

    void CullingNodeChanges::AddBox(CullingNode& twin, const Aabb& box, int kind)
    {
        Change& change = changes.AddInPlace();
        change.twin = &twin;
        change.kind = kind;
        change.matrix = false;
        std::memcpy(change.value, &box, sizeof(Aabb));
    }

    std::function<void()> CullingNodeChanges::Close()
    {
        return changes.Close(&CullingNodeChanges::Apply);
    }

    void CullingNodeChanges::Apply(const std::vector<Change>& changes)
    {
        // The twins live apart on the heap: each is asked for some changes ahead, for the lines its change
        // writes (a run holds one kind of change for many nodes: matrices, or one box of each).
        constexpr size_t Ahead = 16;
        const size_t count = changes.size();
        const auto prefetch = [&changes](size_t at) {
            const Change& change = changes[at];
            if (change.matrix)
                change.twin->PrefetchMatrixChange();
            else if (change.kind >= 0 && change.kind <= 2)
                change.twin->PrefetchBoxChange(change.kind);
        };
        for (size_t n = 0; n < std::min(Ahead, count); ++n)
            prefetch(n);
        // The cell the run told last: the nodes of a box run that share a cell tell it without locking it again.
        std::shared_ptr<CullingOctreeNode> told;
        for (size_t n = 0; n < count; ++n)
        {
            if (n + Ahead < count)
                prefetch(n + Ahead);
            const Change& change = changes[n];
            CullingNode& twin = *change.twin;
            if (change.matrix)
            {
                Mat4 matrix;
                std::memcpy(&matrix, change.value, sizeof(Mat4));
                if (twin.ownschanges)
                    twin.SetMatrix(matrix, true);
                else
                    twin.CullingNode::SetMatrix(matrix, true);
                continue;
            }
            Aabb box;
            std::memcpy(&box, change.value, sizeof(Aabb));
            if (twin.ownschanges)
                twin.SetBounds(box, change.kind);
            else
                twin.SetBoundsInRun(box, change.kind, told);
        }
    }
}
