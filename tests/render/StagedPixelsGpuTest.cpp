// Texture pixels written straight into the device's staging buffers: the upload copies them into the image without
// staging them again, and a staging buffer is handed out again only once the GPU is done with it and nothing holds
// its pixels.

#include "GpuFixture.h"

#include "io/Buffer.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/StagedPixels.h"
#include "render/vulkan/StagingPool.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace Vornek;
using Render::GPUBuffer;
using Render::RenderTexture;
using Render::StagedPixels;
using Render::StagingPool;
using Testing::Bytes;
using Testing::GpuFixture;
using Testing::Noise;

namespace
{
    // One mip level of the test texture is 16 x 16 texels of 4 bytes, so LevelBytes is 1024; the
    // tests size their buffers and requests from it.
    constexpr int Side = 16;
    constexpr uint64_t LevelBytes = uint64_t(Side) * Side * 4;

    // Each test starts with a flushed 16 x 16 RGBA texture and an empty device pool, so the exact
    // pool sizes and upload counts below come from the test's own calls.
    class StagedPixelsGpu : public GpuFixture
    {
    protected:
        void SetUp() override
        {
            GpuFixture::SetUp();
            // A fatal failure in the base SetUp only returns from that function, so without this
            // check the lines below would go on without a usable device.
            if (HasFatalFailure())
                return;
            device->stagingpool->Clear();
            texture = std::make_shared<RenderTexture>();
            ASSERT_TRUE(texture->Initialize(TEXTURE_2D, TEXTURE_RGBA, Side, Side, 1, 0, false, 1, TEXTURE_DEFAULT,
                                            TEXTURE_NEAREST, 0));
            // Work left over from creating the texture is flushed here, or it would land in the
            // first command buffer a test records and inspects.
            device->FlushTextureWork();
        }

        void TearDown() override
        {
            texture.reset();
            // TearDown also runs after a failed SetUp, when there may be no device.
            if (device)
                device->stagingpool->Clear();
            GpuFixture::TearDown();
        }

        // Allocates a staging buffer of LevelBytes and gives it to the pool as free. The returned
        // pointer lets a test recognise the same buffer when the pool hands it out. The allocation
        // is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
        std::shared_ptr<GPUBuffer> IdleStagingBuffer(const std::shared_ptr<StagingPool>& pool)
        {
            auto buffer = std::make_shared<GPUBuffer>(device, false);
            EXPECT_TRUE(buffer->Allocate(LevelBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                         Render::GPU_MEMORY_CPU_ONLY));
            pool->Give(buffer);
            return buffer;
        }

        // Records the device's texture work into a fresh command buffer, left open for the caller to inspect.
        std::shared_ptr<Render::GPUCommandBuffer> RecordTextureWork()
        {
            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            device->RecordTextureWork(commands);
            return commands;
        }

        // Returns only after the GPU has run the commands, so pool sizes read afterwards show what
        // came back.
        void Finish(const std::shared_ptr<Render::GPUCommandBuffer>& commands)
        {
            commands->End();
            device->SubmitAndWait(commands);
        }

        std::shared_ptr<RenderTexture> texture;
    };
}

TEST_F(StagedPixelsGpu, PixelsInTheDevicesStagingBufferReachTheImageWithoutBeingStagedAgain)
{
    ASSERT_EQ(StagingPool::Current(), device->stagingpool);
    const auto otherpool = std::make_shared<StagingPool>();
    enum class Source { DevicePool, OtherPool, OrdinaryMemory };
    struct Case
    {
        const char* name;
        Source source;
        // Staging buffers the command buffer must hold for the upload: 0 when the pixels already
        // lie in the device's pool, otherwise 1. The count of direct uploads is the complement, 1
        // - stagingcopies.
        size_t stagingcopies;
    };
    for (const Case& test : {Case{"the device's pool", Source::DevicePool, 0},
                             Case{"another pool", Source::OtherPool, 1},
                             Case{"ordinary memory", Source::OrdinaryMemory, 1}})
    {
        SCOPED_TRACE(test.name);
        // Each source gets its own seed (3, 4, 5), so an image left from the case before cannot
        // pass for this one.
        const std::vector<uint8_t> texels = Noise(LevelBytes, unsigned(test.source) + 3);
        std::shared_ptr<Buffer> pixels;
        std::shared_ptr<GPUBuffer> staging;
        if (test.source == Source::OrdinaryMemory)
            pixels = Bytes(texels);
        else
        {
            const auto& pool = test.source == Source::DevicePool ? device->stagingpool : otherpool;
            staging = IdleStagingBuffer(pool);
            pixels = pool->TakePixels(LevelBytes);
            ASSERT_NE(pixels, nullptr);
            // The pixels are the staging buffer's mapped memory itself, so the memcpy below writes
            // straight into it.
            ASSERT_EQ(pixels->Data(), staging->GetMappedData());
            ASSERT_EQ(pixels->GetSize(), LevelBytes);
            std::memcpy(pixels->Data(), texels.data(), texels.size());
        }
        const uint64_t stagedbefore = device->CountStagedUploads();
        texture->SetPixels(pixels, 0, 0);
        const auto commands = RecordTextureWork();
        EXPECT_EQ(commands->stagingbuffers.size(), test.stagingcopies);
        EXPECT_EQ(device->CountStagedUploads() - stagedbefore, 1 - test.stagingcopies);
        Finish(commands);
        EXPECT_EQ(device->ReadTexture(texture, 0, 0), texels);
    }
}

TEST_F(StagedPixelsGpu, AStagingBufferComesBackOnlyOnceTheGpuIsDoneAndNothingHoldsItsPixels)
{
    for (const bool heldafter : {false, true})
    {
        SCOPED_TRACE(heldafter ? "pixels held past the frame" : "pixels let go with the frame");
        const auto staging = IdleStagingBuffer(device->stagingpool);
        auto pixels = device->stagingpool->TakePixels(LevelBytes);
        ASSERT_NE(pixels, nullptr);
        std::memset(pixels->Data(), 0x5a, LevelBytes);
        texture->SetPixels(pixels, 0, 0);
        // From here on only the pending upload keeps the pixels alive.
        if (!heldafter)
            pixels.reset();
        const auto commands = RecordTextureWork();
        // While the copy may still run, the buffer is nobody's to write into.
        EXPECT_EQ(device->stagingpool->Size(), 0u);
        EXPECT_EQ(device->stagingpool->TakePixels(LevelBytes), nullptr);
        // The refused request above was noted as a miss. It is dropped here, or the next round's
        // texture work would add a buffer for it and upset the size checks.
        device->stagingpool->TakeMisses();
        Finish(commands);
        EXPECT_EQ(device->stagingpool->Size(), heldafter ? 0u : 1u);
        pixels.reset();
        ASSERT_EQ(device->stagingpool->Size(), 1u);
        // Taking the buffer also empties the pool for the second round.
        EXPECT_EQ(device->stagingpool->Take(LevelBytes), staging);
    }
}

TEST_F(StagedPixelsGpu, AClosedPoolHandsOutNothingAndKeepsNothingThatComesBack)
{
    const auto pool = std::make_shared<StagingPool>();
    StagingPool::Publish(pool);
    IdleStagingBuffer(pool);
    IdleStagingBuffer(pool);
    auto pixels = pool->TakePixels(LevelBytes);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pool->Size(), 1u);
    pool->Close();
    EXPECT_EQ(StagingPool::Current(), nullptr);
    EXPECT_EQ(pool->Size(), 0u);
    EXPECT_EQ(pool->TakePixels(LevelBytes), nullptr);
    // Neither pixels let go after Close nor a buffer newly given to the pool raises its size above
    // 0.
    pixels.reset();
    IdleStagingBuffer(pool);
    EXPECT_EQ(pool->Size(), 0u);
    // Close left no current pool, so the device's own is published again.
    StagingPool::Publish(device->stagingpool);
}

TEST_F(StagedPixelsGpu, OnlyABufferWithinHalfAgainTheSizeHoldsThePixels)
{
    IdleStagingBuffer(device->stagingpool);
    // The pool holds one 1024-byte buffer. A request for 511 bytes is refused because 1024 exceeds
    // one and a half times 511, and 1025 because the buffer is too small.
    EXPECT_EQ(device->stagingpool->TakePixels(LevelBytes / 2 - 1), nullptr);
    EXPECT_EQ(device->stagingpool->TakePixels(LevelBytes + 1), nullptr);
    EXPECT_EQ(device->stagingpool->TakePixels(0), nullptr);
    // 1024 * 2 / 3 + 1 is 683, the smallest size that fits: half again is 1024.5, while 682 would
    // give only 1023.
    const auto pixels = device->stagingpool->TakePixels(LevelBytes * 2 / 3 + 1);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->GetSize(), LevelBytes * 2 / 3 + 1);
    // The pixels cannot grow past the size asked for, even though the buffer beneath has 1024
    // bytes.
    EXPECT_THROW(pixels->Resize(LevelBytes), std::exception);
}

TEST_F(StagedPixelsGpu, PixelsThePoolHadNoBufferForGetOneWithTheNextTextureWork)
{
    EXPECT_EQ(device->stagingpool->TakePixels(LevelBytes), nullptr);
    EXPECT_EQ(device->stagingpool->TakePixels(LevelBytes), nullptr);
    EXPECT_EQ(device->stagingpool->TakePixels(LevelBytes / 4), nullptr);
    texture->SetPixels(Bytes(Noise(LevelBytes, 5)), 0, 0);
    Finish(RecordTextureWork());
    // The upload's own staging buffer came back too: one for it, two and one for the misses.
    EXPECT_EQ(device->stagingpool->Size(), 4u);
    // The 256-byte request needs the small buffer made for its own miss, since a 1024-byte one is
    // far beyond half again its size.
    for (const uint64_t bytes : {LevelBytes, LevelBytes, LevelBytes, LevelBytes / 4})
        EXPECT_NE(device->stagingpool->TakePixels(bytes), nullptr) << bytes;
    // The texture work used up the three earlier misses, and the four requests above added none.
    EXPECT_TRUE(device->stagingpool->TakeMisses().empty());
}
