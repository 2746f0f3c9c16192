#pragma once

#include "core/Object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Core
{
    // Hands out buffers for per-frame data, reusing buffers given back when one fits well enough. No lock: one
    // thread uses a pool.
    class BufferPool : public Object
    {
    public:
        explicit BufferPool(uint64_t minimumSize = 0);
        BufferPool(const BufferPool&) = delete;
        BufferPool& operator=(const BufferPool&) = delete;

        // A buffer of max(size, minimum size) bytes, not cleared: the smallest spare one whose size is at least
        // that and at most 2.5 times that, else a new one.
        virtual std::shared_ptr<Buffer> Acquire(uint64_t size);
        // Takes a buffer back for reuse; the caller must be done with it. Static banks and other kinds of buffer
        // are not kept. At most `maxSpares` are kept; beyond that the smallest spare is freed.
        virtual void Release(std::shared_ptr<Buffer> buffer);

        std::size_t CountSpares() const { return spares.size(); }

        static constexpr std::size_t maxSpares = 32;

    private:
        uint64_t minimumSize;
        std::multimap<uint64_t, std::shared_ptr<Buffer>> spares;
    };

    std::shared_ptr<BufferPool> CreateBufferPool();
    std::shared_ptr<BufferPool> CreateBufferPool(uint64_t minimumSize);
}
