// Full-screen passes on the software driver under the validation layers: mip chains drawn level by level equal the
// host's box filter, cube maps prefiltered for image-based lighting keep their colours, and what a recorded pass
// uses outlives its owners until the GPU is done with it.

#include "FullscreenFixture.h"

#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/frame/FullscreenPass.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"

#include <cmath>
#include <cstdlib>

using namespace Vornek;
using namespace Vornek::Testing;
using Render::RenderTexture;

namespace
{
    // Adds nothing to the fixture but gives the tests here a suite name of their own and a common
    // base for the parameterised suites.
    class FullscreenPassGpu : public FullscreenFixture
    {
    };

    struct MipCase
    {
        int width;
        int height;
    };

    class FullscreenMipChainGpu : public FullscreenPassGpu, public testing::WithParamInterface<MipCase>
    {
    };

    // Builds the same mip chain twice from one noise image, on the host with BuildMipchain and on
    // the GPU with one pass per level, then compares them byte by byte.
    TEST_P(FullscreenMipChainGpu, EveryLevelEqualsTheHostBoxFilter)
    {
        const MipCase size = GetParam();
        auto pixmap = CreatePixmap(size.width, size.height, TEXTURE_RGBA);
        // The seed depends on the size, so each case gets its own noise: 64 x 64 uses 64 * 131 +
        // 64 = 8448, 32 x 8 uses 4200.
        const auto noise = Noise(size_t(size.width) * size.height * 4, unsigned(size.width * 131 + size.height));
        std::memcpy(pixmap->pixels->Data(), noise.data(), noise.size());
        const auto chain = pixmap->BuildMipchain();

        auto texture = harness->Texture2D(size.width, size.height, TEXTURE_RGBA, true);
        // Stops the test on a mismatch, because the loop below uses the host chain's level numbers
        // to read the texture.
        ASSERT_EQ(texture->CountMipmaps(), int(chain.size()));
        texture->SetPixels(Bytes(noise), 0, 0);
        // The upload has to be carried out before the passes run, as level 1 is drawn from level
        // 0.
        device->FlushTextureWork();
        const auto shader = harness->Shader("MipLevel.frag.spv");
        harness->Run({texture}, [&](Render::GPUCommandBuffer& commands) {
            EXPECT_TRUE(harness->pass->BuildMipChain(commands, texture, shader));
        });

        // Starts at 1 because level 0 is the uploaded noise and not something the passes drew.
        for (int level = 1; level < int(chain.size()); ++level)
        {
            const auto bytes = device->ReadTexture(texture, level, 0);
            const auto* expected = reinterpret_cast<const uint8_t*>(chain[size_t(level)]->pixels->Data());
            // Fatal on purpose: the byte loop below indexes both images with one counter and needs
            // them equally long.
            ASSERT_EQ(bytes.size(), chain[size_t(level)]->pixels->GetSize()) << "level " << level;
            int worst = 0;
            for (size_t n = 0; n < bytes.size(); ++n)
                worst = std::max(worst, std::abs(int(bytes[n]) - int(expected[n])));
            // One step of difference is allowed because the two sides may round an average
            // differently: 10, 10, 11 and 11 average 10.5, which can end as 10 or 11.
            EXPECT_LE(worst, 1) << "level " << level << " of " << size.width << " x " << size.height;
        }
    }

    // Besides the square case, these cover sides that run out early: 32 x 8 halves to 4 x 1 at
    // level 3, and the last two start with a side of 1 that cannot be halved further.
    INSTANTIATE_TEST_SUITE_P(Sizes, FullscreenMipChainGpu,
                             testing::Values(MipCase{64, 64}, MipCase{32, 8}, MipCase{16, 1}, MipCase{1, 8}));

    using Colour = std::array<uint8_t, 4>;

    // The largest gap in a single channel, not a sum: {198, 125, 40, 255} against {200, 120, 40,
    // 255} gives 5.
    int Distance(const uint8_t* texel, const Colour& colour)
    {
        int worst = 0;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(texel[c]) - int(colour[size_t(c)])));
        return worst;
    }

    // One cube to prefilter: `faces` holds a flat colour per face in face order, and `mipmaps`
    // decides whether the target has rougher levels below level 0.
    struct CubeCase
    {
        const char* name;
        int side;
        bool mipmaps;
        std::array<Colour, 6> faces;
    };

    class FullscreenCubemapGpu : public FullscreenPassGpu, public testing::WithParamInterface<CubeCase>
    {
    };

    // Level 0 (roughness 0) copies the source; a uniform cube stays uniform at every roughness; at the centre of
    // each face the prefiltered lobe stays nearest to that face's own colour.
    TEST_P(FullscreenCubemapGpu, PrefilteredFacesKeepTheirColours)
    {
        const CubeCase& cube = GetParam();
        auto source = harness->Cube(cube.side, false, false);
        for (int face = 0; face < 6; ++face)
        {
            std::vector<uint8_t> texels(size_t(cube.side) * cube.side * 4);
            // n % 4 picks the channel, so byte 6 is channel 2 of the second texel.
            for (size_t n = 0; n < texels.size(); ++n)
                texels[n] = cube.faces[size_t(face)][n % 4];
            source->SetPixels(Bytes(texels), 0, face);
        }
        device->FlushTextureWork();
        auto target = harness->Cube(cube.side, cube.mipmaps, true);
        const auto shader = harness->Shader("IBLFilter.frag.spv");
        harness->Run({source, target}, [&](Render::GPUCommandBuffer& commands) {
            EXPECT_TRUE(harness->pass->RenderCubemap(commands, source, target, shader, 0));
        });

        // True for six equal faces, which lets the strict check below run on the rougher levels
        // too, since blending equal colours changes nothing.
        const bool uniform = std::all_of(cube.faces.begin(), cube.faces.end(),
                                         [&](const Colour& each) { return each == cube.faces[0]; });
        for (int level = 0; level < target->CountMipmaps(); ++level)
            for (int face = 0; face < 6; ++face)
            {
                const auto bytes = device->ReadTexture(target, level, face);
                const int side = target->GetMipmapWidth(level);
                const Colour& own = cube.faces[size_t(face)];
                // Here each texel of the face is held to its own colour within one step, not just
                // the centre.
                if (level == 0 || uniform)
                {
                    int worst = 0;
                    for (size_t n = 0; n < bytes.size(); n += 4)
                        worst = std::max(worst, Distance(&bytes[n], own));
                    EXPECT_LE(worst, 1) << "face " << face << " level " << level;
                    continue;
                }
                // The texel at (side / 2, side / 2), four bytes each: for side 8 it starts at byte
                // (4 * 8 + 4) * 4 = 144, and for side 1 at byte 0.
                const uint8_t* centre = &bytes[(size_t(side / 2) * side + size_t(side / 2)) * 4];
                for (int other = 0; other < 6; ++other)
                {
                    // Skips the face itself and others of the same colour, against which the
                    // strict comparison could not hold.
                    if (cube.faces[size_t(other)] == own)
                        continue;
                    // A red face blurred to {180, 60, 60, 255} would pass against yellow: 75 from
                    // red, 195 from {255, 255, 0, 255}.
                    EXPECT_LT(Distance(centre, own), Distance(centre, cube.faces[size_t(other)]))
                        << "face " << face << " level " << level << " against face " << other;
                }
            }
    }

    // Two different entries are always 255 apart by Distance, because their channels are only 0 or
    // 255 and at least one differs.
    const std::array<Colour, 6> FaceColours = {Colour{255, 0, 0, 255},   Colour{0, 255, 0, 255},
                                               Colour{0, 0, 255, 255},   Colour{255, 255, 0, 255},
                                               Colour{0, 255, 255, 255}, Colour{255, 0, 255, 255}};
    // The four channels all differ, so a pass that swapped two of them would be noticed.
    const Colour Amber = {200, 120, 40, 255};

    // The last argument turns each case's name into the test's suffix, so names must be unique and
    // contain only letters and digits.
    INSTANTIATE_TEST_SUITE_P(
        Cubes, FullscreenCubemapGpu,
        testing::Values(CubeCase{"Uniform", 16, true, {Amber, Amber, Amber, Amber, Amber, Amber}},
                        CubeCase{"OneColourPerFace", 16, true, FaceColours},
                        CubeCase{"OneLevelOnly", 8, false, FaceColours}),
        [](const testing::TestParamInfo<CubeCase>& info) { return std::string(info.param.name); });

    // The owners let go of the source and the target right after recording; the command buffer keeps both until
    // the GPU has run it, and lets go after its reset.
    TEST_F(FullscreenPassGpu, TexturesOfARecordedPassLiveUntilTheGpuIsDone)
    {
        auto source = harness->Texture2D(32, 32, TEXTURE_RGBA, false);
        source->SetPixels(Bytes(Noise(32 * 32 * 4, 5)), 0, 0);
        device->FlushTextureWork();
        auto target = harness->Texture2D(32, 32, TEXTURE_RGBA, false);
        // Weak pointers watch the textures without adding owners that would keep them alive.
        std::weak_ptr<RenderTexture> watchsource = source, watchtarget = target;
        const auto shader = harness->Shader("EffectGrade.frag.spv");

        // Begin and Finish are called separately instead of through Run, so the owners can let go
        // between recording and submission. The texture lists are temporaries that end with their
        // statements and hold nothing afterwards.
        auto commands = harness->Begin({source, target});
        EXPECT_TRUE(harness->pass->RenderToTexture(*commands, {source}, target, shader, 0, {}));
        source.reset();
        target.reset();
        EXPECT_FALSE(watchsource.expired());
        EXPECT_FALSE(watchtarget.expired());
        harness->Finish(commands);
        // `commands` is still in scope, so the textures were released by the finished submission
        // and not by the command buffer's destruction.
        EXPECT_TRUE(watchsource.expired());
        EXPECT_TRUE(watchtarget.expired());
    }
}
