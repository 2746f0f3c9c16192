// A capture's read-back in every texel size a window's swap chain or a texture buffer may have: the pixmap has the
// image's format and size, and its rows hold exactly the texels the image was given.

#include "GpuFixture.h"

#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/frame/ImageReadBack.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"

#include <cstring>

using namespace Vornek;
using Testing::GpuFixture;
using Testing::Noise;

namespace
{
    class ImageReadBackGpu : public GpuFixture
    {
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
        // Random bytes that are no float NaN pattern the copy could change: the top byte of each 32-bit word and
        // each 16-bit half stays below the exponent's all-ones.
        std::vector<uint8_t> texels = Noise(size_t(width * height) * test.texelbytes, seed++);
        for (size_t n = 1; n < texels.size(); n += 2)
            texels[n] &= 0x3f;
        auto texture = std::make_shared<Render::RenderTexture>();
        ASSERT_TRUE(texture->Initialize(TEXTURE_2D, TextureFormat(test.format), width, height, 1, 0, false, 1,
                                        TEXTURE_RENDERTARGET, TEXTURE_NEAREST, 0));
        ASSERT_TRUE(texture->SetPixels(Testing::Bytes(texels), 0, 0));
        device->FlushTextureWork();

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
