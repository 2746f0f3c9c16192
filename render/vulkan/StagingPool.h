#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Render
{
    class GPUBuffer;

    // The device's idle staging buffers (host-visible, mapped). The render thread takes them for its uploads and
    // gives them back once the GPU is done with them; the main thread may take one to write a texture's pixels
    // straight into, so the render thread need not copy them again. A buffer fits a request it holds within half
    // again its size. Only the render thread makes or destroys staging buffers: the main thread takes from and
    // gives back to the pool, never to the allocator.
    class StagingPool : public std::enable_shared_from_this<StagingPool>
    {
    public:
        // An idle buffer that fits, or null.
        std::shared_ptr<GPUBuffer> Take(uint64_t bytes);
        void Give(std::shared_ptr<GPUBuffer> buffer);
        // Pixels of the given size in an idle staging buffer, for the caller to fill, or null when none fits or
        // the pool is closed (the caller then keeps its pixels in ordinary memory).
        std::shared_ptr<Buffer> TakePixels(uint64_t bytes);
        size_t Size();
        // The sizes of pixels the pool had no buffer for since the last call (at most MissesKept): the render
        // thread makes buffers of those sizes, so a pool that streaming outgrew catches up within a frame.
        std::vector<uint64_t> TakeMisses();
        static constexpr size_t MissesKept = 1024;
        // Drops every idle buffer; after Close the pool hands out nothing and drops what comes back (the
        // device's teardown, on the render thread).
        void Clear();
        void Close();
        bool IsClosed();

        // The pool of the newest open device, which the main thread writes texture pixels into; null when there
        // is none.
        static std::shared_ptr<StagingPool> Current();
        static void Publish(const std::shared_ptr<StagingPool>& pool);

    private:
        std::mutex mutex;
        std::list<std::shared_ptr<GPUBuffer>> idle;
        std::vector<uint64_t> misses;
        bool closed = false;
    };
}
