// A window's capture in the formats its swap chain may have, the HDR entry (R32G32B32A32_SFLOAT, 16 bytes a texel)
// among them: the software driver's surfaces offer only B8G8R8A8, so the context's one swap-chain image here is a
// texture of the format, and the context records and reads its capture as it does in a frame.

#include "GpuFixture.h"

#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/frame/FrameCapture.h"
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

    class WindowCaptureGpu : public GpuFixture
    {
    };
}

TEST_F(WindowCaptureGpu, AWindowIsCapturedInItsSwapChainsFormatWithRowsSizedByIt)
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
        std::vector<uint8_t> texels = Noise(size_t(width * height) * test.texelbytes, seed++);
        // No float NaN pattern the copy could change.
        for (size_t n = 3; n < texels.size(); n += 4)
            texels[n] &= 0x3f;
        auto image = std::make_shared<Render::RenderTexture>();
        ASSERT_TRUE(image->Initialize(TEXTURE_2D, TextureFormat(test.format), width, height, 1, 0, false, 1,
                                      TEXTURE_RENDERTARGET, TEXTURE_NEAREST, 0));
        ASSERT_TRUE(image->SetPixels(Testing::Bytes(texels), 0, 0));
        device->FlushTextureWork();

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
