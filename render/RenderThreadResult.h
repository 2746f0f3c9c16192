#pragma once

#include "core/Event.h"
#include "core/Object.h"
#include "render/RenderStats.h"
#include "render/frame/FrameCapture.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class Buffer;
    class Framebuffer;
    class Pixmap;
    class World;
}

namespace Vornek::Render
{
    // What the render thread hands the main thread after a frame; the world applies it right after it submits its
    // next frame. A result the main thread has not taken yet takes in a later one of the same world, so that
    // applying the merged result leaves the world as applying both in turn would; a result of another world waits
    // beside it.
    class RenderThreadResult : public Object
    {
    public:
        std::weak_ptr<World> world;
        // Identifiers of the skeletons some camera saw (the pointer may be empty).
        std::shared_ptr<std::set<uint16_t>> ids;
        RenderStats stats;
        bool newframe = false;
        // Buffers the render thread is done with (back to the engine's pool).
        std::vector<std::shared_ptr<Buffer>> buffers;
        // References whose last owner must be the main thread.
        std::vector<std::shared_ptr<Object>> releases;
        std::vector<Event> events;
        std::vector<FrameCapture> captures;

        // Whether both results belong to one world (both to none counts as one).
        bool SameWorld(const RenderThreadResult& other) const;
        // Takes in a later result of the same world: its lists are appended, its statistics replace these, and its
        // skeleton ids replace these when it took a new list or carries ids.
        void Merge(RenderThreadResult& later);
    };
}
