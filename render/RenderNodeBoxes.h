#pragma once

#include "core/PackedRun.h"
#include "math/Aabb.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Vornek::Culling
{
    class CullingNode;
}

namespace Vornek::Render
{
    class RenderNode;

    // The boxes that moving entities send their render twins every frame (a turning model's global and recursive
    // bounds), packed in the order they were sent and applied by one command: the twins' SetBounds, in that order,
    // their culling twins' boxes going on in one culling command that takes the same records (no box is copied
    // for the culling thread). Each record names its twin, the twin's
    // culling twin (fixed at the twin's making, so read where the box is sent) and the boxes sent to it one after
    // another (up to three); applying a run writes each twin's own boxes and reads nothing of the twins. A record names its twin without holding
    // it: an entity holds its twin from its making until it dies, and its death posts a command that holds the
    // twin, which closes the open run first, so the run is applied before the twin (or its culling twin) can go.
    class RenderNodeBoxes
    {
    public:
        // Kind 0 the global box, 1 the recursive box, 2 the local box.
        void Add(const std::shared_ptr<RenderNode>& twin, const Aabb& box, int kind);

        bool empty() const { return boxes.empty(); }
        // The boxes gathered.
        size_t size() const { return count; }
        // The command that applies the boxes gathered so far; the run is empty afterwards.
        std::function<void()> Close();

    private:
        // A turning model sends two boxes a frame: a record of two fills two 64-byte lines.
        static constexpr int MostBoxesInARecord = 2;
        struct Record
        {
            RenderNode* twin;
            Culling::CullingNode* cullingtwin;
            Aabb boxes[MostBoxesInARecord];
            int8_t kinds[MostBoxesInARecord] = {};
            int8_t count = 0;
        };

        using Records = std::vector<Record>;
        // Render thread: keeps each box in its twin, then sends the records on to the culling twins.
        static void Apply(const std::shared_ptr<const Records>& records);
        // Culling thread: each culling twin takes its boxes, in the order sent.
        static void ApplyToCullingTwins(const Records& records);

        Core::PackedRun<Record> boxes;
        size_t count = 0;
        // The run's last record (storage of the run, valid until the next record is added or the run closed).
        Record* last = nullptr;
    };
}
