// Texels streamed into textures a world already draws, frame after frame, on the software driver under the
// validation layers with synchronization validation: the frames never wait for the whole device, and what the
// window shows at the end is what was uploaded last.

#include "WorldDrawFixture.h"

#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "render/RenderCommands.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUDevice.h"
#include "scene/ModelPrimitives.h"

#include <cstring>
#include <semaphore>

using namespace Vornek;
using Testing::Colour;

namespace
{
    constexpr int Side = 8;          // textures are Side x Side texels
    constexpr int Grid = 8;          // Grid x Grid boxes, one texture each
    constexpr int Streamed = 600;    // frames that upload into every texture
    constexpr int SubRect = 4;       // the rectangle the second half of the textures gets, at (2, 2)

    // The colour texture `t` gets in frame `f`: each channel 0 or 255, never black, so gamma and sRGB leave it
    // unchanged and neighbours and consecutive frames differ.
    Colour StreamColour(int t, int f)
    {
        const int bits = (t + f) % 7 + 1;
        return {bits & 1 ? 255 : 0, bits & 2 ? 255 : 0, bits & 4 ? 255 : 0, 255};
    }

    std::shared_ptr<Pixmap> SolidPixmap(int width, int height, const Colour& colour)
    {
        auto pixmap = CreatePixmap(width, height, TEXTURE_RGBA);
        auto* bytes = reinterpret_cast<uint8_t*>(pixmap->pixels->Data());
        for (int n = 0; n < width * height; ++n)
        {
            bytes[n * 4 + 0] = uint8_t(colour.r);
            bytes[n * 4 + 1] = uint8_t(colour.g);
            bytes[n * 4 + 2] = uint8_t(colour.b);
            bytes[n * 4 + 3] = uint8_t(colour.a);
        }
        return pixmap;
    }

    class TextureStreamingDisplay : public Testing::WorldDrawFixture
    {
    protected:
        TextureStreamingDisplay() : WorldDrawFixture(128, 128) {}

        void TearDown() override
        {
            textures.clear();
            WorldDrawFixture::TearDown();
        }

        // Uploads frame f's colours: the first half of the textures whole, the second half as a rectangle in
        // their middle.
        void Stream(int f)
        {
            for (int t = 0; t < int(textures.size()); ++t)
            {
                const Colour colour = StreamColour(t, f);
                if (t < int(textures.size()) / 2)
                    textures[size_t(t)]->SetPixels(SolidPixmap(Side, Side, colour));
                else
                    textures[size_t(t)]->SetSubPixels(SolidPixmap(SubRect, SubRect, colour), 0, 0, SubRect, SubRect,
                                                      2, 2);
            }
        }

        std::vector<std::shared_ptr<Texture>> textures;
    };
}

TEST_F(TextureStreamingDisplay, SixtyFourTexturesStreamedEveryFrameNeverWaitForTheDeviceAndShowTheirLastTexels)
{
    camera->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    camera->SetPosition(0, 0, -12);
    const auto family = LoadShaderFamily(u"Shaders/Unlit.fam");
    ASSERT_TRUE(family);
    for (int t = 0; t < Grid * Grid; ++t)
    {
        auto texture = CreateTexture(TEXTURE_2D, Side, Side, TEXTURE_RGBA, {SolidPixmap(Side, Side, {0, 0, 0, 255})},
                                     1, TEXTURE_DEFAULT, TEXTURE_NEAREST);
        auto material = CreateMaterial();
        material->SetShaderFamily(family);
        material->SetTexture(texture, 0);
        auto box = CreateBox(world);
        box->SetMaterial(material);
        box->SetPosition(float(t % Grid) - 3.5f, float(t / Grid) - 3.5f, 0.0f);
        box->SetScale(0.8f);
        models.push_back(box);
        held.push_back(material);
        textures.push_back(texture);
    }

    // The scene's first frames: textures uploaded for the first time, buffers grown, the window's frames made.
    ASSERT_TRUE(CaptureDrawnFrame(10));
    uint64_t framesbefore = 0, framesafter = 0;
    RunOnRenderThread([&] { framesbefore = manager->framecount; });
    const uint64_t before = manager->device->CountDeviceWaits();
    const uint64_t stagedbefore = manager->device->CountStagedUploads();
    // One batch a frame: the next frame's uploads are posted once the render thread has taken this one's.
    auto taken = std::make_shared<std::binary_semaphore>(0);
    for (int f = 0; f < Streamed; ++f)
    {
        Stream(f);
        Render::AddRenderCommand([taken] { taken->release(); });
        world->Render(framebuffer);
        taken->acquire();
    }
    Settle();
    RunOnRenderThread([&] { framesafter = manager->framecount; });
    EXPECT_GE(framesafter - framesbefore, uint64_t(Streamed));
    EXPECT_EQ(manager->device->CountDeviceWaits(), before) << "a frame that streamed texels waited for the device";
    // Whole-texture pixels are written straight into staging buffers: the pool catches up with the demand within
    // the first streamed frames.
    EXPECT_GE(manager->device->CountStagedUploads() - stagedbefore, uint64_t(Streamed * Grid * Grid / 2 * 9 / 10));

    // Frames without uploads until the last streamed one is on screen; each box shows its texture's last colour.
    const auto picture = CaptureDrawnFrame(4);
    ASSERT_TRUE(picture);
    for (int t = 0; t < Grid * Grid; ++t)
    {
        SCOPED_TRACE("texture " + std::to_string(t));
        const Vec3 centre = camera->Project(models[size_t(t)]->GetPosition(true), framebuffer);
        const Colour shown = At(*picture, int(centre.x), int(centre.y));
        const Colour expected = StreamColour(t, Streamed - 1);
        EXPECT_EQ(shown.r, expected.r);
        EXPECT_EQ(shown.g, expected.g);
        EXPECT_EQ(shown.b, expected.b);
    }
}
