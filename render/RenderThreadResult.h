#pragma once

#include "core/Event.h"
#include "core/Object.h"
#include "math/Vec3.h"
#include "render/RenderStats.h"
#include "render/frame/FrameCapture.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class Buffer;
    class Entity;
    class Framebuffer;
    class Pixmap;
    class World;
}

namespace Vornek::Render
{
    // What the render thread hands the main thread after a frame; the world applies it right after it submits its
    // next frame. Results the main thread has not taken yet are merged, so one waits per collection at most.
    class RenderThreadResult : public Object
    {
    public:
        std::weak_ptr<World> world;
        // Identifiers of the skeletons some camera saw (the pointer may be empty).
        std::shared_ptr<std::set<uint16_t>> ids;
        // Entities whose rotation the render thread set, with the rotations (degrees), in parallel.
        std::vector<std::weak_ptr<Entity>> rotatedentities;
        std::vector<Vec3> rotations;
        RenderStats stats;
        bool newframe = false;
        // Buffers the render thread is done with (back to the engine's pool).
        std::vector<std::shared_ptr<Buffer>> buffers;
        // References whose last owner must be the main thread.
        std::vector<std::shared_ptr<Object>> releases;
        std::vector<Event> events;
        std::vector<FrameCapture> captures;

        // Takes in a later result: its lists are appended, its statistics and world replace these.
        void Merge(RenderThreadResult& later);
    };
}
