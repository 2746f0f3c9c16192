#pragma once

#include "core/Object.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Vornek::Render
{
    // What a child of the device is, in the order a torn-down device destroys what its live children hold: window
    // contexts first (their frames in flight, swap chains and surfaces), then pipelines, buffers, images and
    // command pools (their command buffers go with them).
    enum class GPUChildKind
    {
        Context,
        Pipeline,
        Buffer,
        Image,
        CommandPool,
    };
    constexpr size_t GPUChildKindCount = 5;

    // The device's children that own Vulkan objects, held weakly with the way each lets go of them. A device torn
    // down while something still holds a child (a script's globals, the locals of a run ended by os.exit) releases
    // the children here, kind by kind; each child stays behind with null handles, and its destructor then does
    // nothing. Entries of children that died are dropped as the list grows. Children that are not owned by a
    // shared_ptr cannot be followed and are not taken.
    class GPUChildRegistry
    {
    public:
        using Release = std::function<void(Object&)>;

        // Takes the child with the function that destroys its Vulkan objects (it must leave the child safe to use
        // and to destroy with a device that is gone).
        template <typename Child>
        void Enrol(GPUChildKind kind, Child& child, void (*release)(Child&))
        {
            Add(kind, child.weak_from_this(), [release](Object& object) { release(static_cast<Child&>(object)); });
        }
        void Add(GPUChildKind kind, std::weak_ptr<Object> child, Release release);
        // Releases the live children of one kind, oldest first, and forgets every child of that kind.
        void ReleaseKind(GPUChildKind kind);
        // Children of the kind that are still alive.
        size_t CountLive(GPUChildKind kind) const;

    private:
        struct Entry
        {
            std::weak_ptr<Object> child;
            Release release;
        };
        struct Kind
        {
            std::vector<Entry> entries;
            // The count after the last sweep of dead entries; the next sweep comes when the list has doubled.
            size_t swept = 0;
        };

        mutable std::mutex mutex;
        std::array<Kind, GPUChildKindCount> kinds;
    };
}
