/*
 * Presents a staging buffer's mapped memory through the base buffer's fields and returns it to the
 * pool on destruction.
 */
#include "render/vulkan/StagedPixels.h"

#include "core/Print.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/StagingPool.h"

namespace Vornek::Render
{
    StagedPixels::StagedPixels(std::shared_ptr<GPUBuffer> staging, uint64_t bytes, std::shared_ptr<StagingPool> pool)
        : staging(std::move(staging)), pool(std::move(pool))
    {
        Assert(this->staging != nullptr && this->staging->GetMappedData() != nullptr &&
               this->staging->GetAllocatedSize() >= bytes);
        isstatic = true;
        data = static_cast<char*>(this->staging->GetMappedData());
        size = bytes;
        capacity = bytes;
    }

    StagedPixels::~StagedPixels()
    {
        // The base destructor runs after this body and must not see a pointer into memory already
        // given back.
        data = nullptr;
        pool->Give(std::move(staging));
    }
}
