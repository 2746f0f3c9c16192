/*
 * Tracks device children by kind through weak references, so the registry does not keep a child
 * alive. The methods share one mutex. ReleaseKind empties its list under the lock and calls the
 * release functions after unlocking, so a child enrolled meanwhile lands in the new list and waits
 * for the next ReleaseKind of that kind.
 */
#include "render/vulkan/GPUChildRegistry.h"

#include <algorithm>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        constexpr size_t SweepFloor = 64;
    }

    void GPUChildRegistry::Add(GPUChildKind kind, std::weak_ptr<Object> child, Release release)
    {
        if (child.expired())
            return;
        std::lock_guard guard(mutex);
        Kind& list = kinds[size_t(kind)];
        // Sweeping at double the last live count keeps the average cost of an Add constant. If a
        // sweep leaves 50 live entries, the next one comes at 100; with 20 left, the floor of 64
        // applies.
        if (list.entries.size() >= std::max(SweepFloor, 2 * list.swept))
        {
            std::erase_if(list.entries, [](const Entry& entry) { return entry.child.expired(); });
            list.swept = list.entries.size();
        }
        list.entries.push_back({std::move(child), std::move(release)});
    }

    void GPUChildRegistry::ReleaseKind(GPUChildKind kind)
    {
        std::vector<Entry> entries;
        {
            std::lock_guard guard(mutex);
            Kind& list = kinds[size_t(kind)];
            entries = std::exchange(list.entries, {});
            list.swept = 0;
        }
        // Released outside the lock: a release may drop objects whose destructors reach the registry.
        for (const Entry& entry : entries)
            if (const std::shared_ptr<Object> child = entry.child.lock())
                entry.release(*child);
    }

    size_t GPUChildRegistry::CountLive(GPUChildKind kind) const
    {
        std::lock_guard guard(mutex);
        const auto& entries = kinds[size_t(kind)].entries;
        return size_t(std::count_if(entries.begin(), entries.end(),
                                    [](const Entry& entry) { return !entry.child.expired(); }));
    }
}
