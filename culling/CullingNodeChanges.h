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
    // they were sent (each in as many bytes as it needs), and applied by one command: the twins' own SetMatrix (keeping the previous transform) and
    // SetBounds, in that order. A record names its twin without holding it: the render twin holds its culling twin
    // until it is destroyed, and its destruction posts a command that holds the twin, which comes after the run.
    class CullingNodeChanges
    {
    public:
        void AddMatrix(CullingNode& twin, const Mat4& matrix);
        // Kind 0 the global box, 1 the recursive box, 2 the local box.
        void AddBox(CullingNode& twin, const Aabb& box, int kind);

        bool empty() const { return changes.empty(); }
        // The changes gathered.
        size_t size() const { return count; }
        // The command that applies the changes gathered so far; the run is empty afterwards.
        std::function<void()> Close();

    private:
        // The run is a stream of 8-byte words: each change its twin's address, the low bit set for a matrix, then
        // its value (a matrix, or a box and its kind), so that a box with its twin fills one 64-byte line and a
        // matrix nine words, for the thread that writes them and the one that reads them.
        struct Word
        {
            // Left unset when the run grows: every word is written once, by the change it belongs to.
            Word() {}
            alignas(8) unsigned char bytes[8];
        };
        static constexpr size_t MatrixWords = 1 + sizeof(Mat4) / 8;
        static constexpr size_t BoxWords = 1 + (sizeof(Aabb) + sizeof(int32_t) + 7) / 8;
        // The kind, as sent, is the box's last four bytes (SetBounds ignores any other than 0 to 2, as it does
        // for a command).
        static constexpr size_t KindOffset = BoxWords * 8 - sizeof(int32_t);
        static_assert(sizeof(Word) == 8 && sizeof(Mat4) % 8 == 0 && 8 + sizeof(Aabb) <= KindOffset);
        static_assert(std::is_trivially_copyable_v<Mat4> && std::is_trivially_copyable_v<Aabb>);

        static void Apply(const std::vector<Word>& words);

        Core::PackedRun<Word> changes;
        size_t count = 0;
    };
}
