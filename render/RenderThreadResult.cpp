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

    void RenderThreadResult::Merge(RenderThreadResult& later)
    {
        world = later.world;
        if (later.visibleskeletons)
            visibleskeletons = std::move(later.visibleskeletons);
        Append(rotatedentities, later.rotatedentities);
        Append(rotations, later.rotations);
        stats = later.stats;
        visibilityupdated = visibilityupdated || later.visibilityupdated;
        Append(returnedbuffers, later.returnedbuffers);
        Append(releases, later.releases);
        Append(events, later.events);
        Append(captures, later.captures);
    }
}
