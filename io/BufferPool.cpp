/*
 * Keeps returned buffers sorted by size so that Acquire can find the closest fit with one search.
 * A buffer leaves the map while it is in use and goes back in through Release under the size it
 * has then.
 */
#include "io/BufferPool.h"

#include "io/Buffer.h"

#include <typeinfo>

namespace Vornek::Core
{
    BufferPool::BufferPool(uint64_t minimumSize) : minimumSize(minimumSize)
    {
    }

    std::shared_ptr<Buffer> BufferPool::Acquire(uint64_t size)
    {
        if (size < minimumSize)
            size = minimumSize;
        const auto fit = spares.lower_bound(size);
        // The upper limit keeps small requests from taking large blocks: for size 100 a spare of
        // 250 is reused, one of 251 is not.
        if (fit == spares.end() || static_cast<double>(fit->first) > 2.5 * static_cast<double>(size))
            return CreateBuffer(size);
        std::shared_ptr<Buffer> buffer = std::move(fit->second);
        spares.erase(fit);
        // The spare is at least this large, so its block stays and nothing is allocated.
        buffer->Resize(size, false);
        return buffer;
    }

    void BufferPool::Release(std::shared_ptr<Buffer> buffer)
    {
        if (!buffer || buffer->IsStatic())
            return;
        // Only plain buffers are kept: a derived kind would come back out of Get as the wrong type.
        const Buffer& held = *buffer;
        if (typeid(held) != typeid(Buffer))
            return;
        spares.emplace(buffer->GetSize(), std::move(buffer));
        if (spares.size() > maxSpares)
            spares.erase(spares.begin());
    }

    std::shared_ptr<BufferPool> CreateBufferPool()
    {
        return std::make_shared<BufferPool>();
    }

    std::shared_ptr<BufferPool> CreateBufferPool(uint64_t minimumSize)
    {
        return std::make_shared<BufferPool>(minimumSize);
    }
}
