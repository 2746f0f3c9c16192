// A capture's read-back in every texel size a window's swap chain or a texture buffer may have, alone and through a
// window's capture: the pixmap has the image's format and size, and its rows hold exactly the texels the image was
// given.

#include "GpuFixture.h"

#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/frame/FrameCapture.h"
#include "render/frame/ImageReadBack.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/VulkanResult.h"

#include <cstring>

using namespace Vornek;
using Testing::GpuFixture;
using Testing::Noise;

namespace
{
    // A context whose only swap-chain image is a texture's image, in the texture's format.
    class CaptureContext : public Render::RenderContext
    {
    public:
        CaptureContext(std::shared_ptr<Render::GPUDevice> gpu, const std::shared_ptr<Render::RenderTexture>& image)
        {
            device = std::move(gpu);
            size = iVec2(image->GetMipmapWidth(0), image->GetMipmapHeight(0));
            swapchaininfo.imageFormat = VkFormat(image->GetFormat());
            swapchainimages = {image->GetImage()};
            imagelayouts = {image->GetRestLayout()};
            imageindex = 0;
            // The frame's fence, signalled: the copy below is waited for by its own submission.
            auto info = Render::VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
            info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            Render::CheckVkResult(vkCreateFence(device->device, &info, nullptr, &frames[size_t(currentframe)].fence));
        }

        // The window's capture of this frame: the copy recorded as a frame records it, then read after its fence.
        void CaptureFrame()
        {
            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            RecordCaptureCopy(commands);
            commands->End();
            device->SubmitAndWait(commands);
            if (capturerecorded)
                ReadCapture();
        }
    };

    class ImageReadBackGpu : public GpuFixture
    {
    protected:
        // A colour target of the format holding random texels (returned in `texels`), uploaded and at rest. The
        // bytes are no float NaN pattern a copy could change: the top byte of each 16-bit half (and so of each
        // 32-bit word) stays below the exponent's all-ones.
        std::shared_ptr<Render::RenderTexture> FilledTarget(int format, size_t texelbytes, int width, int height,
                                                            unsigned seed, std::vector<uint8_t>& texels)
        {
            texels = Noise(size_t(width * height) * texelbytes, seed);
            for (size_t n = 1; n < texels.size(); n += 2)
                texels[n] &= 0x3f;
            auto texture = std::make_shared<Render::RenderTexture>();
            EXPECT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(format), width, height, 1, 0, false, 1,
                                            TEXTURE_RENDERTARGET, TEXTURE_NEAREST, 0));
            EXPECT_TRUE(texture->SetPixels(Testing::Bytes(texels), 0, 0));
            device->FlushTextureWork();
            return texture;
        }
    };
}

TEST_F(ImageReadBackGpu, EveryFormatReadsBackWithRowsSizedByItsTexels)
{
    struct Case
    {
        int format;
        size_t texelbytes;
    };
    // R5G6B5 (2 bytes), B8G8R8A8 and R8G8B8A8 (4), A2B10G10R10 (4), R16G16B16A16_SFLOAT (8), R32G32B32A32_SFLOAT
    // (16, the HDR entry a window's swap chain may take).
    const Case cases[] = {{4, 2}, {44, 4}, {37, 4}, {64, 4}, {97, 8}, {109, 16}};
    // An odd width: a row size that is no multiple of a larger texel.
    const int width = 13, height = 7;
    unsigned seed = 90;
    for (const Case& test : cases)
    {
        SCOPED_TRACE("format " + std::to_string(test.format));
        std::vector<uint8_t> texels;
        auto texture = FilledTarget(test.format, test.texelbytes, width, height, seed++, texels);

        auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
        commands->Begin();
        commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                                   VK_ACCESS_2_TRANSFER_READ_BIT, 0, 0, 1);
        auto readback = Render::ImageReadBack::Record(*commands, device, texture->GetImage(),
                                                      TextureFormat(test.format), width, height, 0);
        ASSERT_TRUE(readback);
        commands->End();
        device->SubmitAndWait(commands);

        const auto pixmap = readback->Read();
        ASSERT_TRUE(pixmap);
        EXPECT_EQ(int(pixmap->format), test.format);
        EXPECT_EQ(pixmap->size, iVec2(width, height));
        ASSERT_EQ(pixmap->pixels->GetSize(), texels.size());
        const auto* read = reinterpret_cast<const uint8_t*>(pixmap->pixels->Data());
        EXPECT_EQ(std::vector<uint8_t>(read, read + texels.size()), texels);
    }
}

TEST_F(ImageReadBackGpu, AFormatOfUnknownTexelSizeRecordsNothing)
{
    auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
    commands->Begin();
    EXPECT_FALSE(Render::ImageReadBack::Record(*commands, device, device->defaulttexture2d->GetImage(),
                                               TextureFormat(131), 4, 4, 0));
    commands->End();
    device->SubmitAndWait(commands);
}

// A window's capture in the formats its swap chain may have, the HDR entry (R32G32B32A32_SFLOAT, 16 bytes a texel)
// among them. The software driver's surfaces offer only B8G8R8A8, so the context's one swap-chain image here is a
// texture of the format; the context records and reads its capture as it does in a frame, one request a frame.
TEST_F(ImageReadBackGpu, AWindowIsCapturedInItsSwapChainsFormatWithRowsSizedByIt)
{
    struct Case
    {
        int format;
        size_t texelbytes;
    };
    // B8G8R8A8_UNORM (the usual entry), A2B10G10R10 (a first-listed one), R32G32B32A32_SFLOAT (the HDR entry).
    const Case cases[] = {{44, 4}, {64, 4}, {109, 16}};
    const int width = 11, height = 5;
    unsigned seed = 120;
    for (const Case& test : cases)
    {
        SCOPED_TRACE("format " + std::to_string(test.format));
        std::vector<uint8_t> texels;
        auto image = FilledTarget(test.format, test.texelbytes, width, height, seed++, texels);

        auto framebuffer = std::make_shared<Framebuffer>();
        auto context = std::make_shared<CaptureContext>(device, image);
        context->owner = framebuffer;
        context->Capture(7, nullptr);
        context->Capture(8, nullptr);
        context->CaptureFrame();
        ASSERT_EQ(context->finishedcaptures.size(), 1u) << "one capture a frame";
        EXPECT_EQ(context->captures.size(), 1u);
        const auto& capture = context->finishedcaptures.front();
        EXPECT_EQ(capture.id, 7);
        EXPECT_EQ(capture.owner, framebuffer);
        ASSERT_TRUE(capture.pixmap);
        EXPECT_EQ(int(capture.pixmap->format), test.format);
        EXPECT_EQ(capture.pixmap->size, iVec2(width, height));
        ASSERT_EQ(capture.pixmap->pixels->GetSize(), texels.size());
        const auto* read = reinterpret_cast<const uint8_t*>(capture.pixmap->pixels->Data());
        EXPECT_EQ(std::vector<uint8_t>(read, read + texels.size()), texels);
        context->Release();
    }
}
