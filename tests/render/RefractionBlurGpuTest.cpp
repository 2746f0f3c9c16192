// A refracting camera's blurred scene chain on the software driver under the validation layers: the engine's two
// blur shaders, recorded as a camera records them, leave every level of the scene's colour equal to the host's box
// filter of the level above it (BlurReference.h), on even and odd sides, with colours above 1 kept.

#include "BlurReference.h"
#include "FullscreenFixture.h"

#include "io/Buffer.h"
#include "render/frame/CameraPassTargets.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/RenderPostEffect.h"
#include "render/frame/RefractionBlurChain.h"
#include "render/vulkan/RenderTexture.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace Vornek;
using namespace Vornek::Testing;
using Render::CameraPassTargets;
using Render::RefractionBlurChain;
using Render::RenderTexture;

namespace
{
    constexpr auto SceneFormat = TextureFormat(97); // RGBA 16-bit float, a camera's scene colour

    struct BlurCase
    {
        int width;
        int height;
    };

    BlurLevel RandomScene(int width, int height, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> bright(0.0f, 4.0f);
        BlurLevel scene{width, height, std::vector<Texel>(size_t(width) * size_t(height))};
        for (Texel& texel : scene.texels)
            for (float& value : texel)
                value = StoredAsHalf(bright(random));
        return scene;
    }

    std::shared_ptr<Buffer> HalfBytes(const BlurLevel& level)
    {
        auto buffer = CreateBuffer(level.texels.size() * 8);
        auto* halves = reinterpret_cast<uint16_t*>(buffer->Data());
        for (size_t n = 0; n < level.texels.size(); ++n)
            for (size_t c = 0; c < 4; ++c)
                halves[n * 4 + c] = Imath::half(level.texels[n][c]).bits();
        return buffer;
    }

    BlurLevel Read(const std::vector<uint8_t>& bytes, int width, int height)
    {
        BlurLevel level{width, height, std::vector<Texel>(size_t(width) * size_t(height))};
        const auto* halves = reinterpret_cast<const uint16_t*>(bytes.data());
        for (size_t n = 0; n < level.texels.size() && (n + 1) * 8 <= bytes.size(); ++n)
            for (size_t c = 0; c < 4; ++c)
                level.texels[n][c] = float(Imath::half(Imath::half::FromBits, halves[n * 4 + c]));
        return level;
    }

    // The worst distance of the read-back level from the host's, in steps of 16-bit float precision at the value.
    float WorstSteps(const std::vector<uint8_t>& bytes, const BlurLevel& expected)
    {
        EXPECT_EQ(bytes.size(), expected.texels.size() * 8);
        if (bytes.size() != expected.texels.size() * 8)
            return 1e9f;
        const auto* halves = reinterpret_cast<const uint16_t*>(bytes.data());
        float worst = 0.0f;
        for (size_t n = 0; n < expected.texels.size(); ++n)
            for (size_t c = 0; c < 4; ++c)
            {
                const float got = float(Imath::half(Imath::half::FromBits, halves[n * 4 + c]));
                const float want = expected.texels[n][c];
                const float step = std::ldexp(1.0f, std::ilogb(std::max(std::abs(want), 1.0f / 16384.0f)) - 10);
                worst = std::max(worst, std::abs(got - want) / step);
            }
        return worst;
    }

    class RefractionBlurGpu : public FullscreenFixture, public testing::WithParamInterface<BlurCase>
    {
    };

    TEST_P(RefractionBlurGpu, EveryLevelIsTheBoxFilterOfTheLevelAboveIt)
    {
        const BlurCase size = GetParam();
        const BlurLevel scene = RandomScene(size.width, size.height, unsigned(size.width * 389 + size.height));
        const auto chain = ExpectedBlurChain(scene);
        auto color = harness->Texture2D(size.width, size.height, SceneFormat, true);
        auto blur = harness->Texture2D(size.width, size.height, SceneFormat, true);
        ASSERT_EQ(color->CountMipmaps(), int(chain.size()));
        ASSERT_EQ(blur->CountMipmaps(), int(chain.size()));
        ASSERT_TRUE(color->SetPixels(HalfBytes(scene), 0, 0));
        device->FlushTextureWork();
        const auto horizontal = harness->Shader("BlurX.frag.spv");
        const auto vertical = harness->Shader("BlurY.frag.spv");
        harness->Run({color, blur}, [&](Render::GPUCommandBuffer& commands) {
            EXPECT_TRUE(RefractionBlurChain::Record(commands, *harness->pass, color, blur, horizontal, vertical));
        });

        // Each level from the one above it as the GPU left it, within the rounding of its two stores (a step of
        // 16-bit precision each); the whole chain from the scene, where those roundings add up level by level.
        BlurLevel above = scene;
        for (int level = 0; level < int(chain.size()); ++level)
        {
            const auto bytes = device->ReadTexture(color, level, 0);
            const BlurLevel expected = level == 0 ? scene : ExpectedBlurChain(above)[1];
            EXPECT_LE(WorstSteps(bytes, expected), 2.0f) << "level " << level << " of " << size.width << " x "
                                                         << size.height;
            EXPECT_LE(WorstSteps(bytes, chain[size_t(level)]), 2.0f * float(level))
                << "level " << level << " of " << size.width << " x " << size.height << " from the scene";
            above = Read(bytes, chain[size_t(level)].width, chain[size_t(level)].height);
        }
        // The chain is a blur, not the plain down-sample a mip chain would hold.
        if (chain.size() > 2)
        {
            const BlurLevel plain = DownSampledLevel(scene);
            EXPECT_GT(WorstSteps(device->ReadTexture(color, 1, 0), plain), 100.0f);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Sizes, RefractionBlurGpu,
                             testing::Values(BlurCase{64, 32}, BlurCase{37, 21}, BlurCase{5, 48}, BlurCase{3, 3},
                                             BlurCase{1, 1}),
                             [](const testing::TestParamInfo<BlurCase>& info) {
                                 return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                             });

    // The chain's textures exist while the camera refracts: its scene colour gets every level and the blur texture
    // its size, format and levels; once it stops refracting the scene colour is one level again and the blur
    // texture goes.
    TEST_F(RefractionBlurGpu, ARefractingCamerasSceneColourHasTheChainsLevelsAndItsBlurTextureBeside)
    {
        CameraPassTargets targets(harness->pass);
        auto refraction = std::make_shared<Render::RenderPostEffect>();
        refraction->subpasses.resize(1);
        CameraPassTargets::Request request;
        request.refraction = refraction;
        request.width = 40;
        request.height = 24;
        request.outputformat = 44; // B8G8R8A8 unorm
        request.depthformat = int(device->depthformat);
        for (const bool refracting : {true, false, true})
        {
            SCOPED_TRACE(refracting ? "refracting" : "not refracting");
            request.refracting = refracting;
            // A plain effect keeps the chain running when the camera does not refract.
            request.effects = refracting ? std::vector<std::shared_ptr<Render::RenderPostEffect>>{} :
                                           std::vector<std::shared_ptr<Render::RenderPostEffect>>{refraction};
            targets.Prepare(request);
            ASSERT_TRUE(targets.IsActive());
            EXPECT_EQ(targets.IsRefracting(), refracting);
            const auto& color = targets.GetSceneColor();
            ASSERT_TRUE(color);
            EXPECT_EQ(color->CountMipmaps(), refracting ? 6 : 1);
            const auto& blur = targets.GetRefractionBlur();
            ASSERT_EQ(blur != nullptr, refracting);
            if (blur)
            {
                EXPECT_EQ(blur->GetFormat(), color->GetFormat());
                EXPECT_EQ(blur->CountMipmaps(), color->CountMipmaps());
                EXPECT_EQ(blur->GetMipmapWidth(0), 40);
                EXPECT_EQ(blur->GetMipmapHeight(0), 24);
            }
        }
    }

    // The refraction effect follows the camera's own effects, so refracting surfaces are laid over the picture they
    // made; only the gamma correction of the output comes after it.
    TEST_F(RefractionBlurGpu, TheRefractionEffectComesAfterTheCamerasEffectsAndBeforeTheGamma)
    {
        CameraPassTargets targets(harness->pass);
        const auto effect = [] {
            auto made = std::make_shared<Render::RenderPostEffect>();
            made->subpasses.resize(1);
            return made;
        };
        const auto first = effect(), second = effect(), refraction = effect(), gamma = effect();
        CameraPassTargets::Request request;
        request.effects = {first, second};
        request.parameterblocks = {7, 9};
        request.refraction = refraction;
        request.refracting = true;
        request.gamma = gamma;
        request.width = 16;
        request.height = 16;
        request.outputformat = 44; // B8G8R8A8 unorm
        request.depthformat = int(device->depthformat);
        using Chain = std::vector<std::shared_ptr<Render::RenderPostEffect>>;
        targets.Prepare(request);
        EXPECT_EQ(targets.GetChain(), (Chain{first, second, refraction, gamma}));
        EXPECT_EQ(targets.GetChainBlocks(), (std::vector<int32_t>{7, 9, -1, -1}));
        request.refracting = false;
        targets.Prepare(request);
        EXPECT_EQ(targets.GetChain(), (Chain{first, second, gamma}));
    }
}
