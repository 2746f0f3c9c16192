/*
 * Keeps idle staging buffers in a list and lends them out by size. TakePixels wraps a taken buffer
 * in a StagedPixels, whose destructor calls Give, so the buffer finds its own way back; a request
 * that finds no fit is noted as a miss for TakeMisses to collect. One mutex guards a pool's list,
 * misses and closed flag, and a second one guards the process-wide current pool.
 */
#include "render/vulkan/StagingPool.h"

#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/StagedPixels.h"

#include <algorithm>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        std::mutex currentmutex;
        // Weak, so publishing a pool does not keep it alive.
        std::weak_ptr<StagingPool> current;
    }

    std::shared_ptr<GPUBuffer> StagingPool::Take(uint64_t bytes)
    {
        std::lock_guard lock(mutex);
        const auto fits = std::find_if(idle.begin(), idle.end(), [bytes](const auto& buffer) {
            // A request for 1000 bytes accepts buffers of 1000 to 1500, so a small upload does not
            // tie up a huge buffer. The first fit in the list wins, not the tightest.
            return buffer->GetAllocatedSize() >= bytes && double(buffer->GetAllocatedSize()) <= 1.5 * double(bytes);
        });
        if (fits == idle.end())
            return nullptr;
        auto buffer = std::move(*fits);
        idle.erase(fits);
        return buffer;
    }

    void StagingPool::Give(std::shared_ptr<GPUBuffer> buffer)
    {
        if (!buffer)
            return;
        // A closed pool's device is being torn down: the buffer is dropped, outside the lock.
        std::lock_guard lock(mutex);
        if (!closed)
            idle.push_back(std::move(buffer));
    }

    std::shared_ptr<Buffer> StagingPool::TakePixels(uint64_t bytes)
    {
        if (bytes == 0)
            return nullptr;
        // Take and Give lock the mutex themselves and it is not recursive, so neither may be
        // called here with the lock held.
        auto staging = Take(bytes);
        if (!staging)
        {
            std::lock_guard lock(mutex);
            if (!closed && misses.size() < MissesKept)
                misses.push_back(bytes);
            return nullptr;
        }
        if (!staging->GetMappedData())
        {
            Give(std::move(staging));
            return nullptr;
        }
        return std::make_shared<StagedPixels>(std::move(staging), bytes, shared_from_this());
    }

    std::vector<uint64_t> StagingPool::TakeMisses()
    {
        std::lock_guard lock(mutex);
        return std::exchange(misses, {});
    }

    size_t StagingPool::Size()
    {
        std::lock_guard lock(mutex);
        return idle.size();
    }

    void StagingPool::Clear()
    {
        // Declared before the lock, so the buffers are released only after the mutex is unlocked.
        std::list<std::shared_ptr<GPUBuffer>> dropped;
        std::lock_guard lock(mutex);
        dropped.swap(idle);
    }

    void StagingPool::Close()
    {
        std::list<std::shared_ptr<GPUBuffer>> dropped;
        {
            std::lock_guard lock(mutex);
            // Set under the same lock as the swap: a concurrent Give either lands in the list
            // before it is emptied or sees the pool closed.
            closed = true;
            dropped.swap(idle);
            misses.clear();
        }
        std::lock_guard lock(currentmutex);
        // A newer pool may have been published since; closing an older one must leave it in place.
        if (current.lock().get() == this)
            current.reset();
    }

    bool StagingPool::IsClosed()
    {
        std::lock_guard lock(mutex);
        return closed;
    }

    std::shared_ptr<StagingPool> StagingPool::Current()
    {
        std::lock_guard lock(currentmutex);
        return current.lock();
    }

    void StagingPool::Publish(const std::shared_ptr<StagingPool>& pool)
    {
        std::lock_guard lock(currentmutex);
        current = pool;
    }
}
