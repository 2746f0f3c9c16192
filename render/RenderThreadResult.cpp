/*
 * Lets a waiting frame result absorb a later one, so that both reach the main thread as one; Merge
 * relies on its caller having checked SameWorld.
 */
#include "render/RenderThreadResult.h"

#include <iterator>

namespace Vornek::Render
{
    namespace
    {
        template<typename T>
        void Append(std::vector<T>& to, std::vector<T>& from)
        {
            to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
            from.clear();
        }
    }

    bool RenderThreadResult::SameWorld(const RenderThreadResult& other) const
    {
        // Compares ownership rather than locked pointers, so two different worlds stay different
        // even after both have died.
        return !world.owner_before(other.world) && !other.world.owner_before(world);
    }

    void RenderThreadResult::Merge(RenderThreadResult& later)
    {
        // The world takes the later list's skeletons; a new list that saw none leaves it none.
        if (later.newframe || (later.ids && !later.ids->empty()))
            ids = std::move(later.ids);
        // Taken whole, not summed: the later frame's numbers stand.
        stats = later.stats;
        newframe = newframe || later.newframe;
        Append(buffers, later.buffers);
        Append(releases, later.releases);
        Append(events, later.events);
        Append(captures, later.captures);
    }
}
