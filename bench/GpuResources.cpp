// GPU resources on the software driver: buffer uploads against a raw memcpy + vkCmdCopyBuffer of the same bytes,
// the sub-allocator against one vkAllocateMemory per buffer, GPU against host mip chains, texture creation.
#include "bench/NoiseBytes.h"
#include "assets/GameEngine.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/GPUMemoryAllocator.h"
#include "render/vulkan/RenderTexture.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/VulkanResult.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace Vornek;
using namespace Vornek::Render;

namespace
{
    constexpr uint64_t UploadBytes = 16ull << 20;

    std::shared_ptr<GPUDevice> Device()
    {
        static std::shared_ptr<GPUDevice> device = [] {
            auto created = std::make_shared<GPUDevice>();
            // Room for 512 textures besides the defaults.
            created->settings.textures2d = 1024;
            if (!created->CreateInstance(nullptr, true))
                std::abort();
            return created;
        }();
        return device;
    }

    // One upload of the buffer's dirty ranges through a pooled staging buffer, waited for.
    void UploadAndWait(GPUDevice& device, const std::shared_ptr<GPUCommandBuffer>& commands,
                       const std::shared_ptr<GPUBuffer>& buffer)
    {
        commands->Begin();
        commands->UploadBuffer(buffer);
        commands->End();
        device.SubmitAndWait(commands);
    }

    // The engine's dirty-range upload: the mirror holds the bytes (as the raw path's host vector does); each
    // upload copies the dirty range into the staging buffer and the GPU copies it on. One upload before timing
    // makes the staging buffer and touches every page, as the raw path's buffers are made before its loop.
    // With writeFirst the bytes are written into the mirror each time: the mirror costs one more pass over them.
    void UploadEngine(benchmark::State& state, bool writeFirst)
    {
        auto device = Device();
        auto buffer = std::make_shared<GPUBuffer>(device, true);
        buffer->Allocate(UploadBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPU_MEMORY_GPU_ONLY);
        const std::vector<uint8_t> data = NoiseBytes(UploadBytes);
        buffer->Write(data.data(), 0, UploadBytes);
        auto commands = std::make_shared<GPUCommandBuffer>(device->commandpool);
        UploadAndWait(*device, commands, buffer);
        for (auto _ : state)
        {
            if (writeFirst)
                buffer->Write(data.data(), 0, UploadBytes);
            else
                buffer->MarkDirty(0, UploadBytes);
            UploadAndWait(*device, commands, buffer);
        }
        state.SetBytesProcessed(int64_t(state.iterations() * UploadBytes));
    }

    void BM_BufferUploadEngine(benchmark::State& state)
    {
        UploadEngine(state, false);
    }
    BENCHMARK(BM_BufferUploadEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_BufferWriteAndUploadEngine(benchmark::State& state)
    {
        UploadEngine(state, true);
    }
    BENCHMARK(BM_BufferWriteAndUploadEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The same bytes marked dirty as 4096 records of 4 KiB in shuffled order, each twice (as records changed twice
    // in a frame are): the ranges merge, so the bytes still go up once in one copy.
    void BM_BufferUploadEngineRecords(benchmark::State& state)
    {
        constexpr uint64_t RecordBytes = 4096;
        constexpr uint64_t Records = UploadBytes / RecordBytes;
        auto device = Device();
        auto buffer = std::make_shared<GPUBuffer>(device, true);
        buffer->Allocate(UploadBytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPU_MEMORY_GPU_ONLY);
        const std::vector<uint8_t> data = NoiseBytes(UploadBytes);
        buffer->Write(data.data(), 0, UploadBytes);
        auto commands = std::make_shared<GPUCommandBuffer>(device->commandpool);
        UploadAndWait(*device, commands, buffer);
        std::vector<uint64_t> order(Records);
        for (uint64_t index = 0; index < Records; ++index)
            order[index] = (index * 2654435761ull) % Records; // a permutation: the multiplier is odd
        for (auto _ : state)
        {
            for (int pass = 0; pass < 2; ++pass)
                for (const uint64_t record : order)
                    buffer->MarkDirty(record * RecordBytes, RecordBytes);
            UploadAndWait(*device, commands, buffer);
        }
        state.SetBytesProcessed(int64_t(state.iterations() * UploadBytes));
    }
    BENCHMARK(BM_BufferUploadEngineRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The floor: the same bytes memcpy'd into a mapped staging buffer and copied with one vkCmdCopyBuffer.
    void BM_BufferUploadRaw(benchmark::State& state)
    {
        auto device = Device();
        GPUMemoryAllocator& allocator = *device->allocator;
        auto info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = UploadBytes;
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        VkBuffer staging = VK_NULL_HANDLE, target = VK_NULL_HANDLE;
        GPUAllocation stagingmemory, targetmemory;
        allocator.CreateBuffer(info, GPU_MEMORY_CPU_ONLY, staging, stagingmemory);
        info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        allocator.CreateBuffer(info, GPU_MEMORY_GPU_ONLY, target, targetmemory);
        const std::vector<uint8_t> data = NoiseBytes(UploadBytes);
        VkCommandBuffer commands = VK_NULL_HANDLE;
        auto allocate = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocate.commandPool = device->commandpool->pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        vkAllocateCommandBuffers(device->device, &allocate, &commands);
        auto fenceinfo = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        VkFence fence = VK_NULL_HANDLE;
        vkCreateFence(device->device, &fenceinfo, nullptr, &fence);
        for (auto _ : state)
        {
            std::memcpy(stagingmemory.mapped, data.data(), UploadBytes);
            auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
            vkBeginCommandBuffer(commands, &begin);
            const VkBufferCopy region{0, 0, UploadBytes};
            vkCmdCopyBuffer(commands, staging, target, 1, &region);
            vkEndCommandBuffer(commands);
            auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commands;
            vkQueueSubmit(device->graphicsqueue, 1, &submit, fence);
            vkWaitForFences(device->device, 1, &fence, VK_TRUE, UINT64_MAX);
            vkResetFences(device->device, 1, &fence);
            vkResetCommandBuffer(commands, 0);
        }
        state.SetBytesProcessed(int64_t(state.iterations() * UploadBytes));
        vkDestroyFence(device->device, fence, nullptr);
        vkFreeCommandBuffers(device->device, device->commandpool->pool, 1, &commands);
        allocator.DestroyBuffer(staging, stagingmemory);
        allocator.DestroyBuffer(target, targetmemory);
    }
    BENCHMARK(BM_BufferUploadRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

    constexpr int BufferCount = 10000;

    VkBufferCreateInfo SmallBuffer()
    {
        auto info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = 4096;
        info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        return info;
    }

    // 10^4 buffers of 4 KiB made and destroyed through the sub-allocator.
    void BM_TenThousandBuffersSubAllocated(benchmark::State& state)
    {
        auto device = Device();
        const VkBufferCreateInfo info = SmallBuffer();
        std::vector<VkBuffer> buffers(BufferCount);
        std::vector<GPUAllocation> memory(BufferCount);
        for (auto _ : state)
        {
            GPUMemoryAllocator allocator(device->physicaldevice, device->device);
            for (int index = 0; index < BufferCount; ++index)
                allocator.CreateBuffer(info, GPU_MEMORY_GPU_ONLY, buffers[size_t(index)], memory[size_t(index)]);
            for (int index = 0; index < BufferCount; ++index)
                allocator.DestroyBuffer(buffers[size_t(index)], memory[size_t(index)]);
        }
        state.SetItemsProcessed(state.iterations() * BufferCount);
    }
    BENCHMARK(BM_TenThousandBuffersSubAllocated)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The same buffers with one vkAllocateMemory each.
    void BM_TenThousandBuffersOneAllocationEach(benchmark::State& state)
    {
        auto device = Device();
        const VkBufferCreateInfo info = SmallBuffer();
        std::vector<VkBuffer> buffers(BufferCount);
        std::vector<VkDeviceMemory> memory(BufferCount);
        for (auto _ : state)
        {
            for (int index = 0; index < BufferCount; ++index)
            {
                vkCreateBuffer(device->device, &info, nullptr, &buffers[size_t(index)]);
                VkMemoryRequirements requirements;
                vkGetBufferMemoryRequirements(device->device, buffers[size_t(index)], &requirements);
                auto allocate = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
                allocate.allocationSize = requirements.size;
                allocate.memoryTypeIndex =
                    device->FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
                vkAllocateMemory(device->device, &allocate, nullptr, &memory[size_t(index)]);
                vkBindBufferMemory(device->device, buffers[size_t(index)], memory[size_t(index)], 0);
            }
            for (int index = 0; index < BufferCount; ++index)
            {
                vkDestroyBuffer(device->device, buffers[size_t(index)], nullptr);
                vkFreeMemory(device->device, memory[size_t(index)], nullptr);
            }
        }
        state.SetItemsProcessed(state.iterations() * BufferCount);
    }
    BENCHMARK(BM_TenThousandBuffersOneAllocationEach)->Unit(benchmark::kMillisecond)->UseRealTime();

    constexpr int MipSide = 2048;

    // Levels 1 and up of a 2048 x 2048 RGBA8 texture by GPU blits (level 0 uploaded once beforehand).
    void BM_MipChainGpu(benchmark::State& state)
    {
        auto device = Device();
        auto texture = std::make_shared<RenderTexture>();
        texture->Initialize(TEXTURE_2D, TEXTURE_RGBA, MipSide, MipSide, 1, 0, true, 1, TEXTURE_MIPMAPS,
                            TEXTURE_LINEAR_FILTER, 0);
        const std::vector<uint8_t> data = NoiseBytes(size_t(MipSide) * MipSide * 4);
        auto pixels = CreateBuffer(data.size());
        std::memcpy(pixels->Data(), data.data(), data.size());
        texture->SetPixels(pixels, 0, 0);
        device->FlushTextureWork();
        auto commands = std::make_shared<GPUCommandBuffer>(device->commandpool);
        for (auto _ : state)
        {
            commands->Begin();
            commands->GenerateMipmaps(texture, 0, 1);
            commands->End();
            device->SubmitAndWait(commands);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(MipSide) * MipSide);
    }
    BENCHMARK(BM_MipChainGpu)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The same chain on the host by the 2 x 2 box filter.
    void BM_MipChainHost(benchmark::State& state)
    {
        const std::vector<uint8_t> data = NoiseBytes(size_t(MipSide) * MipSide * 4);
        auto pixels = CreateBuffer(data.size());
        std::memcpy(pixels->Data(), data.data(), data.size());
        auto image = CreatePixmap(MipSide, MipSide, TEXTURE_RGBA, pixels);
        for (auto _ : state)
        {
            auto chain = image->BuildMipchain();
            benchmark::DoNotOptimize(chain.back()->pixels->Data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(MipSide) * MipSide);
    }
    BENCHMARK(BM_MipChainHost)->Unit(benchmark::kMillisecond)->UseRealTime();

    // 512 textures of 1024 x 1024 RGBA8 made and filled, uploads flushed 32 textures at a time (so the staging
    // buffers come back to the pool and are reused). On the software driver the first write into 2 GiB of fresh image
    // memory costs far more than the copies themselves (compare BM_Refill512Textures).
    void BM_Create512Textures(benchmark::State& state)
    {
        auto device = Device();
        const std::vector<uint8_t> data = NoiseBytes(1024 * 1024 * 4);
        auto pixels = CreateBuffer(data.size());
        std::memcpy(pixels->Data(), data.data(), data.size());
        for (auto _ : state)
        {
            std::vector<std::shared_ptr<RenderTexture>> textures;
            for (int index = 0; index < 512; ++index)
            {
                auto texture = std::make_shared<RenderTexture>();
                texture->Initialize(TEXTURE_2D, TEXTURE_RGBA, 1024, 1024, 1, 0, false, 1, TEXTURE_DEFAULT,
                                    TEXTURE_LINEAR_FILTER, 0);
                texture->SetPixels(pixels, 0, 0);
                textures.push_back(texture);
                if (index % 32 == 31)
                    device->FlushTextureWork();
            }
            state.PauseTiming();
            textures.clear();
            state.ResumeTiming();
        }
        device->stagingpool->Clear();
        state.SetItemsProcessed(state.iterations() * 512);
        state.SetBytesProcessed(int64_t(state.iterations()) * 512 * int64_t(data.size()));
    }
    BENCHMARK(BM_Create512Textures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

    // The uploads alone: the same 512 textures, made once, filled again each time.
    void BM_Refill512Textures(benchmark::State& state)
    {
        auto device = Device();
        const std::vector<uint8_t> data = NoiseBytes(1024 * 1024 * 4);
        auto pixels = CreateBuffer(data.size());
        std::memcpy(pixels->Data(), data.data(), data.size());
        std::vector<std::shared_ptr<RenderTexture>> textures;
        for (int index = 0; index < 512; ++index)
        {
            auto texture = std::make_shared<RenderTexture>();
            texture->Initialize(TEXTURE_2D, TEXTURE_RGBA, 1024, 1024, 1, 0, false, 1, TEXTURE_DEFAULT,
                                TEXTURE_LINEAR_FILTER, 0);
            textures.push_back(texture);
        }
        for (auto _ : state)
            for (int index = 0; index < 512; ++index)
            {
                textures[size_t(index)]->SetPixels(pixels, 0, 0);
                if (index % 32 == 31)
                    device->FlushTextureWork();
            }
        textures.clear();
        device->stagingpool->Clear();
        state.SetItemsProcessed(state.iterations() * 512);
        state.SetBytesProcessed(int64_t(state.iterations()) * 512 * int64_t(data.size()));
    }
    BENCHMARK(BM_Refill512Textures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}
