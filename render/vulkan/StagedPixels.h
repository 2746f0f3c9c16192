#pragma once

#include "io/Buffer.h"

#include <cstdint>
#include <memory>

namespace Vornek::Render
{
    class GPUBuffer;
    class StagingPool;

    // Pixels that live in a mapped staging buffer: the upload copies the staging buffer into the image without
    // copying the pixels first. The staging buffer goes back to its pool only when the last holder lets these
    // pixels go; a command buffer that copies from them holds them until the GPU is done, so the buffer is never
    // written again while the GPU may still read it. Fixed in size (a static bank).
    class StagedPixels : public Buffer
    {
    public:
        StagedPixels(std::shared_ptr<GPUBuffer> staging, uint64_t bytes, std::shared_ptr<StagingPool> pool);
        ~StagedPixels() override;

        const std::shared_ptr<GPUBuffer>& GetStagingBuffer() const { return staging; }
        bool IsFrom(const StagingPool& candidate) const { return pool.get() == &candidate; }

    private:
        std::shared_ptr<GPUBuffer> staging;
        std::shared_ptr<StagingPool> pool;
    };
}
