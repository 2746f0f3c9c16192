#pragma once

#include "core/PackedRun.h"
#include "math/Aabb.h"
#include "render/RenderNodeBoxRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderNode;
    class RenderNodeKeptBoxes;

    // The boxes that moving entities send their render twins every frame (a turning model's global and recursive
    // bounds), packed in the order they were sent and applied by one command. The render twins do not copy them:
    // the run's records are kept (Render::RenderNodeKeptBoxes) until the next run, where the twins' readers find
    // them. The culling twins take their boxes in one culling command that holds the same records (no box is
    // copied for the culling thread). Each record names its twin, the twin's culling twin (fixed at the twin's
    // making, so read where the box is sent) and the boxes sent to it one after another (up to two). A record
    // names its twin without holding it: an entity holds its twin from its making until it dies, and its death
    // posts a command that holds the twin, which closes the open run first, so the run is applied before the twin
    // (or its culling twin) can go; a twin that goes leaves the kept records.
    class RenderNodeBoxes
    {
    public:
        RenderNodeBoxes();
        ~RenderNodeBoxes();
        RenderNodeBoxes(const RenderNodeBoxes&) = delete;
        RenderNodeBoxes& operator=(const RenderNodeBoxes&) = delete;

        // Kind 0 the global box, 1 the recursive box, 2 the local box.
        void Add(const std::shared_ptr<RenderNode>& twin, const Aabb& box, int kind);

        bool empty() const { return boxes.empty(); }
        // The boxes gathered.
        size_t size() const { return count; }
        // The command that applies the boxes gathered so far; the run is empty afterwards.
        std::function<void()> Close();

    private:
        using Record = RenderNodeBoxRecord;
        using Records = std::vector<Record>;
        static constexpr int MostBoxesInARecord = Record::MostBoxes;
        // Render thread: the run replaces the one kept, then goes on to the culling twins.
        static void Apply(RenderNodeKeptBoxes& kept, const std::shared_ptr<const Records>& records);
        // Culling thread: each culling twin takes its boxes, in the order sent.
        static void ApplyToCullingTwins(const Records& records);

        // Its own allocation: the closed runs' commands point at it.
        std::unique_ptr<RenderNodeKeptBoxes> kept;
        Core::PackedRun<Record> boxes;
        size_t count = 0;
        // The run's last record (storage of the run, valid until the next record is added or the run closed).
        Record* last = nullptr;
    };
}
