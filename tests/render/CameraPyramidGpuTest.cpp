// A camera's depth pyramid and depth history on the software driver under the validation layers: every level of
// the pyramid holds the farthest and nearest depth of the depth texels it covers, and the history a frame reads is
// the depth the frame before it drew.

#include "FullscreenFixture.h"
#include "PyramidReference.h"

#include "io/Buffer.h"
#include "render/frame/CameraPyramid.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace Vornek;
using namespace Vornek::Testing;
using Render::CameraPyramid;
using Render::RenderTexture;

namespace
{
    struct PyramidCase
    {
        int width;
        int height;
    };

    // The same seed gives the same depths, so a failure repeats on the next run. Values lie in [0,
    // 1) and are stored row by row, width * height of them.
    std::vector<float> RandomDepth(int width, int height, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<float> depth(size_t(width) * size_t(height));
        for (float& value : depth)
            value = unit(random);
        return depth;
    }

    // Copies the floats bit for bit, 4 bytes each, which only suits a 32-bit float depth format.
    std::shared_ptr<Buffer> DepthBytes(const std::vector<float>& depth)
    {
        auto buffer = CreateBuffer(depth.size() * 4);
        std::memcpy(buffer->Data(), depth.data(), depth.size() * 4);
        return buffer;
    }

    class CameraPyramidGpu : public FullscreenFixture, public testing::WithParamInterface<PyramidCase>
    {
    protected:
        // A depth texture holding the values, as a camera's pass leaves it.
        std::shared_ptr<RenderTexture> DepthTexture(const std::vector<float>& depth, int width, int height)
        {
            // The format is checked because DepthBytes supplies 4-byte floats; with another depth
            // format the upload and the exact comparisons would not hold.
            auto texture = harness->Texture2D(width, height, TEXTURE_DEPTH, false);
            EXPECT_EQ(texture->GetFormat(), int(VK_FORMAT_D32_SFLOAT));
            EXPECT_TRUE(texture->SetPixels(DepthBytes(depth), 0, 0));
            device->FlushTextureWork();
            return texture;
        }

        // Everything the recorded commands may touch. Read histories 0 and 1 cover both history
        // textures, since what one slot writes is what the other reads.
        std::vector<std::shared_ptr<RenderTexture>> Textures(const CameraPyramid& pyramid,
                                                             const std::shared_ptr<RenderTexture>& depth) const
        {
            return {depth, pyramid.GetSource(), pyramid.GetPyramid(), pyramid.GetScratch(), pyramid.GetReadHistory(0),
                    pyramid.GetReadHistory(1)};
        }
    };

    TEST_P(CameraPyramidGpu, EveryLevelHoldsTheFarthestAndNearestDepthItCovers)
    {
        const PyramidCase size = GetParam();
        // The seed depends on the size, so each case has its own depths: 37 x 21 gives 37 * 977 +
        // 21 = 36170.
        const auto values = RandomDepth(size.width, size.height, unsigned(size.width * 977 + size.height));
        const auto depth = DepthTexture(values, size.width, size.height);
        CameraPyramid pyramid;
        EXPECT_EQ(pyramid.Prepare(size.width, size.height, depth->GetFormat()).size(), 5u);
        // An assertion rather than an expectation: recording with a depth texture the pyramid does
        // not fit would make the later checks meaningless.
        ASSERT_TRUE(pyramid.Fits(*depth));
        const auto reduce = harness->Shader("PyramidReduce.frag.spv");
        const auto copy = harness->Shader("PyramidCopy.frag.spv");
        harness->Run(Textures(pyramid, depth), [&](Render::GPUCommandBuffer& commands) {
            pyramid.RecordHistory(commands, depth, 0);
            EXPECT_TRUE(pyramid.RecordPyramid(commands, *harness->pass, 0, reduce, copy));
        });

        const int levels = pyramid.GetPyramid()->CountMipmaps();
        // The longer side sets the count, with the logarithm cut to a whole number: 37 x 21 gives
        // log2(37) = 5.2, so 1 + 5 = 6 levels, and 1 x 1 gives a single level.
        EXPECT_EQ(levels, 1 + int(std::log2(std::max(size.width, size.height))));
        for (int level = 0; level < levels; ++level)
            EXPECT_EQ(Floats(device->ReadTexture(pyramid.GetPyramid(), level, 0)),
                      ExpectedPyramidLevel(values, size.width, size.height, level))
                << "level " << level << " of " << size.width << " x " << size.height;
    }

    // 64 x 32 halves evenly until its height is 1, 37 x 21 has odd sides, 5 x 48 runs out of width
    // long before height, and 1 x 1 has nothing to reduce.
    INSTANTIATE_TEST_SUITE_P(Sizes, CameraPyramidGpu,
                             testing::Values(PyramidCase{64, 32}, PyramidCase{37, 21}, PyramidCase{5, 48},
                                             PyramidCase{1, 1}));

    // A separate suite that inherits the helpers, so its test runs once instead of once per
    // PyramidCase. It has no parameter, so GetParam must not be called in it.
    class CameraDepthHistoryGpu : public CameraPyramidGpu
    {
    };

    // Frame slots alternate: each frame writes the history its successor reads and reads its predecessor's.
    TEST_F(CameraDepthHistoryGpu, TheHistoryAFrameReadsIsTheDepthOfTheFrameBefore)
    {
        constexpr int width = 24, height = 16;
        const auto depth = DepthTexture(RandomDepth(width, height, 1), width, height);
        CameraPyramid pyramid;
        pyramid.Prepare(width, height, depth->GetFormat());
        std::vector<float> previous;
        for (int frame = 0; frame < 4; ++frame)
        {
            // Seeds 7 to 10 give every frame different depths, so a history left over from an
            // older frame cannot match.
            const auto values = RandomDepth(width, height, unsigned(frame + 7));
            EXPECT_TRUE(depth->SetPixels(DepthBytes(values), 0, 0));
            device->FlushTextureWork();
            const int slot = frame % 2;
            // Frame 0 has no predecessor, so its history is not compared.
            if (!previous.empty())
            {
                // Read before this frame records anything, so it shows what the previous frame
                // left: frame 2, slot 0, must find what frame 1 wrote through slot 1.
                EXPECT_EQ(Floats(device->ReadTexture(pyramid.GetReadHistory(slot), 0, 0)), previous)
                    << "frame " << frame;
            }
            harness->Run(Textures(pyramid, depth), [&](Render::GPUCommandBuffer& commands) {
                pyramid.RecordHistory(commands, depth, slot);
            });
            EXPECT_EQ(Floats(device->ReadTexture(pyramid.GetWrittenHistory(slot), 0, 0)), values) << "frame " << frame;
            // For slot 1 this asks for read history 2, so the index has to wrap round to the
            // texture slot 0 reads.
            EXPECT_EQ(pyramid.GetWrittenHistory(slot), pyramid.GetReadHistory(slot + 1));
            previous = values;
        }
    }
}
