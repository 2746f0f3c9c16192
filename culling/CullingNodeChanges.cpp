#include "culling/CullingNodeChanges.h"

#include "culling/CullingNode.h"
#include "culling/CullingOctreeNode.h"

#include <cstring>

namespace Vornek::Culling
{
    namespace
    {
        // A change's first word: its twin, the low bit set for a matrix (a twin's address is even).
        struct Tagged
        {
            CullingNode* twin;
            bool matrix;
        };
        static_assert(alignof(CullingNode) >= 2);

        uintptr_t Tag(CullingNode& twin, bool matrix) { return reinterpret_cast<uintptr_t>(&twin) | uintptr_t(matrix); }

        template <class Value>
        Value Read(const void* from)
        {
            Value value;
            std::memcpy(static_cast<void*>(&value), from, sizeof(Value));
            return value;
        }

        Tagged ReadTag(const void* from)
        {
            const auto word = Read<uintptr_t>(from);
            return {reinterpret_cast<CullingNode*>(word & ~uintptr_t(1)), (word & 1) != 0};
        }
    }

    void CullingNodeChanges::AddMatrix(CullingNode& twin, const Mat4& matrix)
    {
        auto* change = reinterpret_cast<unsigned char*>(changes.AddInPlace(MatrixWords));
        const uintptr_t tag = Tag(twin, true);
        std::memcpy(change, &tag, sizeof(tag));
        std::memcpy(change + 8, static_cast<const void*>(&matrix), sizeof(Mat4));
        ++count;
    }

    void CullingNodeChanges::AddBox(CullingNode& twin, const Aabb& box, int kind)
    {
        auto* change = reinterpret_cast<unsigned char*>(changes.AddInPlace(BoxWords));
        const uintptr_t tag = Tag(twin, false);
        const auto sentkind = int32_t(kind);
        std::memcpy(change, &tag, sizeof(tag));
        std::memcpy(change + 8, static_cast<const void*>(&box), sizeof(Aabb));
        std::memcpy(change + KindOffset, &sentkind, sizeof(sentkind));
        ++count;
    }

    std::function<void()> CullingNodeChanges::Close()
    {
        count = 0;
        return changes.Close(&CullingNodeChanges::Apply);
    }

    void CullingNodeChanges::Apply(const std::vector<Word>& words)
    {
        // The twins live apart on the heap: each is asked for some changes ahead, for the lines its change
        // writes (a run holds one kind of change for many nodes: matrices, or one box of each). The changes
        // ahead are found by a second walk over the run, in step with the first.
        constexpr size_t Ahead = 16;
        const auto* start = reinterpret_cast<const unsigned char*>(words.data());
        const size_t end = words.size();
        size_t ahead = 0;
        const auto prefetchnext = [start, &ahead, end] {
            if (ahead >= end)
                return;
            const unsigned char* change = start + ahead * 8;
            const Tagged tagged = ReadTag(change);
            if (tagged.matrix)
            {
                tagged.twin->PrefetchMatrixChange();
                ahead += MatrixWords;
                return;
            }
            const auto kind = Read<int32_t>(change + KindOffset);
            if (kind >= 0 && kind <= 2)
                tagged.twin->PrefetchBoxChange(kind);
            ahead += BoxWords;
        };
        for (size_t n = 0; n < Ahead; ++n)
            prefetchnext();
        // The cell the run told last: the nodes of a box run that share a cell tell it without locking it again.
        std::shared_ptr<CullingOctreeNode> told;
        for (size_t at = 0; at < end;)
        {
            prefetchnext();
            const unsigned char* change = start + at * 8;
            const Tagged tagged = ReadTag(change);
            CullingNode& twin = *tagged.twin;
            if (tagged.matrix)
            {
                at += MatrixWords;
                const auto matrix = Read<Mat4>(change + 8);
                if (twin.ownschanges)
                    twin.SetMatrix(matrix, true);
                else
                    twin.CullingNode::SetMatrix(matrix, true);
                continue;
            }
            at += BoxWords;
            const auto box = Read<Aabb>(change + 8);
            const auto kind = Read<int32_t>(change + KindOffset);
            if (twin.ownschanges)
                twin.SetBounds(box, kind);
            else
                twin.SetBoundsInRun(box, kind, told);
        }
    }
}
