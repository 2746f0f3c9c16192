// A camera pass's push block as its shaders read it, through World::Render on the software driver under the
// validation layers: a surface whose shader shows the render flags and the pyramid's words bit by bit fills the
// window, and each kind of camera (plain, render mode without and with bit 8, depth pyramid, environment mode 2,
// post effects sampling normals and albedo) shows the bits it should.

#include "WorldDrawFixture.h"

#include "image/Material.h"
#include "image/PostEffect.h"
#include "image/ShaderFamily.h"
#include "render/RenderCamera.h"
#include "render/RenderCommands.h"
#include "render/frame/CameraPushBlock.h"
#include "scene/ModelPrimitives.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace Vornek;
using namespace Vornek::Render;

namespace
{
    struct PushBits
    {
        uint32_t flags = 0;
        uint32_t word = 0;
    };

    class WorldPushBlockDisplay : public Testing::WorldDrawFixture
    {
    protected:
        static std::filesystem::path Folder()
        {
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() / ("vornek-pushblock-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder);
            return folder;
        }

        void AddWall()
        {
            const std::filesystem::path family = Folder() / "ShowPushWords.fam";
            std::ofstream(family) << R"({"shaderfamily": {"static": {"float": {"opaque": {"default": {"base": {)"
                                     R"("vertex": "Shaders/Surface.vert.spv", "fragment": ")" VORNEK_RENDER_SHADER_DIR
                                     R"(/ShowPushWords.frag.spv"}}}}}}})";
            material = CreateMaterial();
            material->SetShaderFamily(LoadShaderFamily(WString(family.string())));
            held.push_back(material);
            // A box around the origin whose near face fills the camera's view.
            auto model = CreateBox(world);
            model->SetScale(4.0f, 4.0f, 4.0f);
            model->SetMaterial(material);
            models.push_back(model);
        }

        // A pass-through effect (the previous pass shown as 0.5 + 0.5 x its value) that also samples normals and
        // albedo.
        std::shared_ptr<PostEffect> SamplingEffect()
        {
            const std::filesystem::path path = Folder() / "SampleNormalAlbedo.fx";
            std::ofstream(path) << R"({"posteffect": {"subpasses": [{"samplers": ["PREVPASS", "NORMAL", "ALBEDO"], )"
                                   R"("shader": {"float32": {"fragment": ")" VORNEK_RENDER_SHADER_DIR
                                   R"(/ShowBuffer.frag.spv"}}}]}})";
            return LoadPostEffect(WString(path.string()), LOAD_DEFAULT);
        }

        // The bits the frame shows: band k (4 pixels wide) in the middle row; a full channel is a set bit (a
        // pass-through effect shows a clear one at half).
        PushBits Capture()
        {
            const auto picture = CaptureDrawnFrame(6);
            EXPECT_TRUE(picture);
            PushBits bits;
            if (!picture)
                return bits;
            for (int band = 0; band < 16; ++band)
            {
                const Testing::Colour colour = At(*picture, band * 4 + 2, Testing::Height / 2);
                EXPECT_EQ(colour.b, 255) << "band " << band << " shows no wall";
                bits.flags |= colour.r > 220 ? 1u << band : 0u;
                bits.word |= colour.g > 220 ? 1u << band : 0u;
            }
            return bits;
        }

        void TearDown() override
        {
            material.reset();
            Testing::WorldDrawFixture::TearDown();
        }

        std::shared_ptr<Material> material;
    };
}

TEST_F(WorldPushBlockDisplay, EachKindOfCameraShowsItsFlagsAndWords)
{
    constexpr uint32_t effectbits = RENDER_SAMPLED_NORMAL | RENDER_SAMPLED_METALLICROUGHNESS | RENDER_SAMPLED_ALBEDO |
                                    RENDER_SAMPLED_ZPOSITION;
    AddWall();
    // The render twin starts with mode 15: bit 8 set.
    const PushBits plain = Capture();
    EXPECT_EQ(plain.flags & (RENDER_NO_POSTEFFECTS | effectbits | RENDER_PYRAMID | RENDER_NO_MODE8),
              uint32_t(RENDER_NO_POSTEFFECTS));
    EXPECT_EQ(plain.word, 0u);

    // The camera itself starts with 7 and posts only a change, so its twin is given 7 directly.
    AddRenderCommand([twin = camera->GetRenderCamera()] { twin->SetRenderMode(7); });
    EXPECT_EQ(Capture().flags & RENDER_NO_MODE8, uint32_t(RENDER_NO_MODE8));
    camera->SetRenderMode(15);
    EXPECT_EQ(Capture().flags & RENDER_NO_MODE8, 0u);

    camera->SetPyramid(true);
    const PushBits pyramid = Capture();
    EXPECT_EQ(pyramid.flags & RENDER_PYRAMID, uint32_t(RENDER_PYRAMID));
    // Depth, history and pyramid slots, all three different.
    EXPECT_EQ(pyramid.word, 2u | 4u | 8u | 16u);
    camera->SetPyramid(false);

    AddRenderCommand([twin = camera->GetRenderCamera()] { twin->SetEnvironmentMode(2); });
    const PushBits environment = Capture();
    EXPECT_EQ(environment.word, 1u);
    EXPECT_EQ(environment.flags & RENDER_PYRAMID, 0u);

    auto effect = SamplingEffect();
    ASSERT_TRUE(effect);
    camera->AddPostEffect(effect);
    const PushBits sampled = Capture();
    EXPECT_EQ(sampled.flags & (RENDER_NO_POSTEFFECTS | effectbits),
              uint32_t(RENDER_SAMPLED_NORMAL | RENDER_SAMPLED_ALBEDO));
}
