#pragma once

#include <vulkan/vulkan.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

namespace Vornek::Render
{
    // The fences a swap chain's presentations signal once the presentation engine has carried them out (a device
    // with present fences): one a presentation, taken back for a later one once signalled, so that a swap chain is
    // destroyed only after what was queued to it has gone to the window. A queue's idle wait does not cover a
    // presentation: a presentation engine may hand images to a thread of its own, which drops what is still queued
    // when the swap chain goes.
    class PresentFences
    {
    public:
        // Presentations waiting for their fence beyond this count mean the presentation engine does not signal
        // them: the oldest is waited for, and when it stays unsignalled presentations go on without fences.
        static constexpr size_t MostPending = 16;

        explicit PresentFences(VkDevice device);
        // Destroys every fence: only once the presentations are done or the device is idle.
        ~PresentFences();
        PresentFences(const PresentFences&) = delete;
        PresentFences& operator=(const PresentFences&) = delete;

        // The unsignalled fence for the next presentation (recorded as pending), or null when presentations go on
        // without fences.
        VkFence Take(std::chrono::nanoseconds timeout);
        // A fence the presentation did not take (it was not queued): free again.
        void GiveBack(VkFence fence);
        // Waits up to the time-out for every pending presentation; true when all were carried out (also with none).
        bool WaitForPending(std::chrono::nanoseconds timeout);

        size_t CountPending() const { return pending.size(); }
        // Fences made so far: presentations reuse them, so the count stays near the swap chain's images.
        size_t CountMade() const { return pending.size() + idle.size(); }
        bool IsFencing() const { return fencing; }

    private:
        // Frees the pending fences already signalled, oldest first (presentations are carried out in order).
        void TakeBackSignalled();
        void Recycle(VkFence fence);

        VkDevice device;
        std::deque<VkFence> pending;
        std::vector<VkFence> idle;
        bool fencing = true;
    };
}
