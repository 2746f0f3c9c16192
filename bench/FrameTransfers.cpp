// A frame's transfers on the software driver: 64 MiB of dirty ranges in a shared buffer (16384 records of 4 KiB
// marked in shuffled order) recorded by the render context's transfer recording and submitted, against the floor:
// the same bytes memcpy'd into a mapped staging buffer and copied with one vkCmdCopyBuffer; and 4 MiB of small
// records written in address order.
#include "bench/NoiseBytes.h"
#include "assets/GameEngine.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/GPUMemoryAllocator.h"
#include "render/frame/RenderContext.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/VulkanResult.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Vornek;
using namespace Vornek::Render;

namespace
{
    constexpr uint64_t TransferBytes = 64ull << 20;
    constexpr uint64_t RecordBytes = 4096;

    // A headless context whose transfer recording the benchmark calls directly.
    class TransferContext : public RenderContext
    {
    public:
        using RenderContext::RecordTransfers;
        GPUDevice& Device() { return *device; }
    };

    // A fresh rendering thread manager for as long as it lives; the context opens the device on it.
    class RenderThreadScope
    {
    public:
        RenderThreadScope() : engine(Core::GetGameEngine()), previous(engine->renderingthread)
        {
            engine->renderingthread = std::make_shared<Core::RenderingThreadManager>();
        }
        ~RenderThreadScope()
        {
            auto& manager = *engine->renderingthread;
            manager.releasedobjects.clear();
            manager.retiring.clear();
            manager.gpuretired.Clear();
            if (manager.device)
                manager.device->Shutdown();
            manager.device.reset();
            engine->renderingthread = previous;
        }

    private:
        Core::GameEngine* engine;
        std::shared_ptr<Core::RenderingThreadManager> previous;
    };

    // A headless context on a fresh device whose transfer recording is run and submitted, frame by frame.
    class TransferFrames
    {
    public:
        TransferFrames() : context(std::make_shared<TransferContext>())
        {
            if (!context->Initialize(nullptr, 0, 64, 64, false))
                return;
            commands = std::make_shared<GPUCommandBuffer>(context->Device().commandpool);
        }

        ~TransferFrames()
        {
            commands.reset();
            context->Release();
        }

        TransferFrames(const TransferFrames&) = delete;
        TransferFrames& operator=(const TransferFrames&) = delete;

        bool Ready() const { return commands != nullptr; }
        GPUDevice& Device() { return context->Device(); }

        void Transfer()
        {
            commands->Begin();
            context->RecordTransfers(*commands, commands);
            commands->End();
            Device().SubmitAndWait(commands);
        }

    private:
        RenderThreadScope scope;
        std::shared_ptr<TransferContext> context;
        std::shared_ptr<GPUCommandBuffer> commands;
    };

    void BM_FrameTransfers(benchmark::State& state)
    {
        TransferFrames frames;
        if (!frames.Ready())
        {
            state.SkipWithError("no device");
            return;
        }
        const auto buffer = frames.Device().buffers[1];
        buffer->Reserve(TransferBytes);
        const std::vector<uint8_t> data = NoiseBytes(TransferBytes);
        buffer->Write(data.data(), 0, TransferBytes);
        frames.Transfer(); // grows the buffer once, before timing
        const uint64_t records = TransferBytes / RecordBytes;
        for (auto _ : state)
        {
            for (uint64_t index = 0; index < records; ++index)
                buffer->MarkDirty(((index * 2654435761ull) % records) * RecordBytes, RecordBytes);
            frames.Transfer();
        }
        state.SetBytesProcessed(int64_t(state.iterations() * TransferBytes));
    }
    BENCHMARK(BM_FrameTransfers)->Unit(benchmark::kMillisecond)->UseRealTime();

    // Small records written one after another, as node and instance records are each frame: 65536 records of
    // 64 bytes (4 MiB) marked in address order, then recorded and submitted. How marking keeps the ranges (one a
    // write, or joined as they are marked) shows here.
    void BM_FrameTransfersRecordsInOrder(benchmark::State& state)
    {
        constexpr uint64_t Records = 65536, Bytes = 64;
        TransferFrames frames;
        if (!frames.Ready())
        {
            state.SkipWithError("no device");
            return;
        }
        const auto buffer = frames.Device().buffers[1];
        buffer->Reserve(Records * Bytes);
        const std::vector<uint8_t> data = NoiseBytes(Records * Bytes);
        buffer->Write(data.data(), 0, Records * Bytes);
        frames.Transfer(); // grows the buffer once, before timing
        for (auto _ : state)
        {
            for (uint64_t record = 0; record < Records; ++record)
                buffer->Write(data.data() + record * Bytes, record * Bytes, Bytes);
            frames.Transfer();
        }
        state.SetBytesProcessed(int64_t(state.iterations() * Records * Bytes));
    }
    BENCHMARK(BM_FrameTransfersRecordsInOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_RawCopy(benchmark::State& state)
    {
        RenderThreadScope scope;
        auto context = std::make_shared<TransferContext>();
        if (!context->Initialize(nullptr, 0, 64, 64, false))
        {
            state.SkipWithError("no device");
            return;
        }
        GPUDevice& device = context->Device();
        GPUMemoryAllocator& allocator = *device.allocator;
        auto info = VkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = TransferBytes;
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        VkBuffer staging = VK_NULL_HANDLE, target = VK_NULL_HANDLE;
        GPUAllocation stagingmemory, targetmemory;
        allocator.CreateBuffer(info, GPU_MEMORY_CPU_ONLY, staging, stagingmemory);
        info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        allocator.CreateBuffer(info, GPU_MEMORY_GPU_ONLY, target, targetmemory);
        const std::vector<uint8_t> data = NoiseBytes(TransferBytes);
        auto commands = std::make_shared<GPUCommandBuffer>(device.commandpool);
        auto copy = [&] {
            std::memcpy(stagingmemory.mapped, data.data(), TransferBytes);
            commands->Begin();
            const VkBufferCopy region{0, 0, TransferBytes};
            vkCmdCopyBuffer(commands->GetHandle(), staging, target, 1, &region);
            commands->End();
            device.SubmitAndWait(commands);
        };
        copy(); // the GPU side's pages are touched before timing, as the engine's first transfer does
        for (auto _ : state)
            copy();
        state.SetBytesProcessed(int64_t(state.iterations() * TransferBytes));
        commands.reset();
        allocator.DestroyBuffer(staging, stagingmemory);
        allocator.DestroyBuffer(target, targetmemory);
        context->Release();
    }
    BENCHMARK(BM_RawCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
}
