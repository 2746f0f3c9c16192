// What a running world draws through full-screen passes, on the software driver under the validation layers: a
// camera's post-effect chain against the same effects computed on the host from the scene drawn without them, and
// the image-based lighting filtered from a background cube map in the frame; both scenes are kept as golden
// pictures.

#include "EffectReference.h"
#include "WorldDrawFixture.h"

#include "../support/GoldenImage.h"

#include "image/PostEffect.h"
#include "image/Texture.h"
#include "render/GPUCommandBuffer.h"
#include "render/GPUCommandPool.h"
#include "render/RenderTexture.h"
#include "render/RenderWorld.h"
#include "scene/ModelPrimitives.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace Vornek;
using Testing::Height;
using Testing::Width;

namespace
{
    class WorldPostEffectsDisplay : public Testing::WorldDrawFixture
    {
    protected:
        // A capture's bytes in RGBA order.
        static std::vector<uint8_t> Rgba(const Pixmap& pixmap)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data());
            std::vector<uint8_t> rgba(bytes, bytes + size_t(pixmap.size.x) * size_t(pixmap.size.y) * 4);
            for (size_t n = 0; n < rgba.size(); n += 4)
                std::swap(rgba[n], rgba[n + 2]);
            return rgba;
        }
    };
}

// The camera's post effects run in the frame: the blur, then the grade reading the blur's result, over what the
// camera drew. The capture equals the two effects computed on the host from the same scene drawn without them.
TEST_F(WorldPostEffectsDisplay, ACameraBlurThenGradeEqualTheTwoEffectsComputedOnTheDrawnScene)
{
    world->SetAmbientLight(1, 1, 1);
    const std::array<std::array<float, 4>, 3> boxes = {{{-1.0f, 0.3f, 1, 0}, {1.0f, -0.2f, 0, 1}, {0.0f, 1.2f, 1, 1}}};
    for (const auto& box : boxes)
    {
        models.push_back(CreateBox(world, 0.6f));
        models.back()->SetPosition(box[0], box[1], 0.0f);
        models.back()->SetColor(box[2], box[3], 0.5f);
    }
    const auto scene = CaptureDrawnFrame();
    ASSERT_TRUE(scene) << "no drawn frame was captured";
    for (const char* path : {"Shaders/Blur.fx", "Shaders/Grade.fx"})
    {
        auto effect = LoadPostEffect(WString(path), LOAD_DEFAULT);
        ASSERT_TRUE(effect) << path;
        camera->AddPostEffect(effect);
    }
    const auto processed = CaptureDrawnFrame();
    ASSERT_TRUE(processed) << "no frame with the effects was captured";
    ASSERT_EQ(processed->size, iVec2(Width, Height));

    const std::vector<uint8_t> drawn = Rgba(*scene), result = Rgba(*processed);
    Testing::Image expected =
        Testing::Grade(Testing::Blur(Testing::Blur(Testing::FromBytes(drawn, Width, Height), 1, 0), 0, 1));
    EXPECT_LE(Testing::WorstDifference(result, expected), 2);
    // Neither effect alone gives this picture.
    Testing::Image gradeonly = Testing::Grade(Testing::FromBytes(drawn, Width, Height));
    EXPECT_GT(Testing::WorstDifference(result, gradeonly), 20);
    Testing::Image bluronly = Testing::Blur(Testing::Blur(Testing::FromBytes(drawn, Width, Height), 1, 0), 0, 1);
    EXPECT_GT(Testing::WorstDifference(result, bluronly), 10);
    const int golden = Testing::CompareWithGolden(VORNEK_RENDER_GOLDEN_DIR, "BlurThenGrade", Width, Height, result);
    EXPECT_GE(golden, 0) << "no golden picture";
    EXPECT_LE(golden, 2) << "the reference scene no longer matches its golden picture";

    // Without effects the camera draws straight into the window again.
    camera->ClearPostEffects();
    const auto plain = CaptureDrawnFrame();
    ASSERT_TRUE(plain);
    EXPECT_EQ(Rgba(*plain), drawn);
}

// A world given only a background cube map gets its image-based lighting filtered from it in the frame: with one
// colour a face, every level of the specular map keeps each face's colour (level 0 exactly, rougher levels nearer
// to it than to any other face's, over the inner half of the face) and so does the diffuse map. The picture is kept as a golden.
TEST_F(WorldPostEffectsDisplay, ABackgroundCubeIsFilteredForImageBasedLightingInTheFrame)
{
    world->SetAmbientLight(0, 0, 0);
    // +X, -X, +Y, -Y, +Z, -Z.
    const std::array<std::array<uint8_t, 3>, 6> faces = {
        {{255, 40, 40}, {40, 255, 40}, {40, 40, 255}, {30, 30, 30}, {255, 255, 255}, {0, 200, 255}}};
    std::vector<std::shared_ptr<Pixmap>> layers;
    const int side = 32;
    for (const auto& colour : faces)
    {
        auto pixmap = CreatePixmap(side, side, TEXTURE_RGBA);
        auto* bytes = reinterpret_cast<uint8_t*>(pixmap->pixels->Data());
        for (int n = 0; n < side * side; ++n)
            for (int c = 0; c < 4; ++c)
                bytes[n * 4 + c] = c < 3 ? colour[size_t(c)] : 255;
        layers.push_back(pixmap);
    }
    auto background = CreateTexture(TEXTURE_CUBE, side, side, TEXTURE_RGBA, layers, 6,
                                    TextureFlags(TEXTURE_CLAMP_U | TEXTURE_CLAMP_V));
    ASSERT_TRUE(background);
    world->SetEnvironmentMap(background, 0);
    models.push_back(CreateBox(world, 1.5f));
    std::shared_ptr<Pixmap> picture;
    for (int attempt = 0; attempt < 2; ++attempt)
        picture = CaptureDrawnFrame();
    ASSERT_TRUE(picture) << "no drawn frame was captured";

    // The mean of every face of every level, read on the render thread between frames.
    using Texel = std::array<float, 3>;
    std::vector<std::vector<std::array<Texel, 6>>> maps; // diffuse, specular; by level
    std::atomic<bool> read{false};
    manager->AddCommand([&, twin = world->renderworld] {
        const auto filtered = twin->FilteredEnvironment();
        for (const auto& map : {filtered[1], filtered[2]})
        {
            auto& levels = maps.emplace_back();
            if (!map)
                continue;
            auto restore = std::make_shared<Render::GPUCommandBuffer>(manager->device->commandpool);
            restore->Begin();
            for (int level = 0; level < map->CountMipmaps(); ++level)
            {
                auto& means = levels.emplace_back();
                const int width = map->GetMipmapWidth(level);
                for (int face = 0; face < 6; ++face)
                {
                    const auto bytes = manager->device->ReadTexture(map, level, face);
                    Texel& mean = means[size_t(face)];
                    mean = {};
                    // The inner half of the face: its edges blend into the neighbouring faces.
                    const int from = width >= 4 ? width / 4 : 0, to = width >= 4 ? width - width / 4 : width;
                    const float count = float((to - from) * (to - from));
                    for (int y = from; y < to; ++y)
                        for (int x = from; x < to; ++x)
                            for (size_t c = 0; c < 3; ++c)
                            {
                                uint16_t bits;
                                std::memcpy(&bits, &bytes[(size_t(y) * size_t(width) + size_t(x)) * 8 + c * 2], 2);
                                Imath::half value;
                                value.setBits(bits);
                                mean[c] += float(value) / count;
                            }
                    restore->TransitionLayout(map, map->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, level, face, 1);
                }
            }
            restore->End();
            manager->device->SubmitAndWait(restore);
        }
        read = true;
    });
    manager->Submit();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!read && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(read);
    ASSERT_EQ(maps.size(), 2u);
    ASSERT_EQ(maps[0].size(), 1u) << "the diffuse map: one level";
    ASSERT_EQ(maps[1].size(), 7u) << "the specular map: 64 down to 1";
    auto distance = [](const Texel& texel, const std::array<uint8_t, 3>& colour) {
        float sum = 0.0f;
        for (size_t c = 0; c < 3; ++c)
            sum += (texel[c] - float(colour[c]) / 255.0f) * (texel[c] - float(colour[c]) / 255.0f);
        return std::sqrt(sum);
    };
    for (size_t map = 0; map < 2; ++map)
        for (size_t level = 0; level < maps[map].size(); ++level)
            for (size_t face = 0; face < 6; ++face)
            {
                const Texel& centre = maps[map][level][face];
                if (map == 1 && level == 0)
                {
                    EXPECT_LT(distance(centre, faces[face]), 1.0f / 255.0f) << "face " << face;
                }
                for (size_t other = 0; other < 6; ++other)
                {
                    if (other == face)
                        continue;
                    EXPECT_LT(distance(centre, faces[face]), distance(centre, faces[other]))
                        << (map ? "specular" : "diffuse") << " level " << level << " face " << face
                        << " against face " << other;
                }
            }
    const int golden = Testing::CompareWithGolden(VORNEK_RENDER_GOLDEN_DIR, "FilteredBackground", Width, Height, Rgba(*picture));
    EXPECT_GE(golden, 0) << "no golden picture";
    EXPECT_LE(golden, 2) << "the reference scene no longer matches its golden picture";
}
