// The texture atlas: shelf packing, reuse of freed rectangles, refusals; and on the GPU, the packed pixels.

#include "GpuFixture.h"

#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/TextureAtlas.h"
#include "render/vulkan/VirtualTexture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <random>

using namespace Vornek;
using Render::AtlasRectangle;
using Render::VirtualTexture;

namespace
{
    // Gives x, y, width and height in the order the ElementsAre checks list them. The texture is
    // dereferenced, so a refused Add (null) must not come here.
    std::vector<int> Corner(const std::shared_ptr<VirtualTexture>& texture)
    {
        const AtlasRectangle& rectangle = texture->GetRectangle();
        return {rectangle.x, rectangle.y, rectangle.width, rectangle.height};
    }

    // A pixmap's texels, as the texture hands them to the render thread.
    Render::TexelImage Texels(const Pixmap& pixmap)
    {
        return {pixmap.pixels, pixmap.format, pixmap.size.x, pixmap.size.y};
    }

    // For tests that look only at size and format: nothing compares these texels.
    Render::TexelImage Texels(int width, int height, TextureFormat format = TEXTURE_RGBA)
    {
        return Texels(*CreatePixmap(width, height, format));
    }

    // Rectangles are half-open, so touching ones don't overlap: with a at x 0, width 100, and b at
    // x 100, the test 100 < 0 + 100 fails.
    bool Overlap(const AtlasRectangle& a, const AtlasRectangle& b)
    {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }
}

TEST(TextureAtlas, PacksRowByRowAndReusesAFreedRectangleWhole)
{
    auto atlas = Render::CreateTextureAtlas(256, 256);
    auto a = atlas->Add(Texels(100, 50));
    auto b = atlas->Add(Texels(100, 80));
    // Two images reach x 200, and 200 + 100 exceeds 256, so the third opens a new row. That row
    // starts at y 80, below the tallest image of the first row, not at 50.
    auto c = atlas->Add(Texels(100, 30));
    EXPECT_THAT(Corner(a), testing::ElementsAre(0, 0, 100, 50));
    EXPECT_THAT(Corner(b), testing::ElementsAre(100, 0, 100, 80));
    EXPECT_THAT(Corner(c), testing::ElementsAre(0, 80, 100, 30));
    EXPECT_EQ(a->GetAtlas(), atlas);

    // This is the test's only reference, so dropping it must return the rectangle to the free
    // list.
    b.reset();
    ASSERT_EQ(atlas->freerectangles.size(), 1u);
    // The 20 x 20 image takes the whole 100 x 80 rectangle. Nothing is split off, which is why the
    // free list is empty afterwards.
    auto small = atlas->Add(Texels(20, 20));
    EXPECT_THAT(Corner(small), testing::ElementsAre(100, 0, 100, 80));
    EXPECT_TRUE(atlas->freerectangles.empty());
}

TEST(TextureAtlas, RefusesWhatDoesNotFitAndLeavesTheAtlasAsItWas)
{
    auto atlas = Render::CreateTextureAtlas(128, 128);
    auto first = atlas->Add(Texels(128, 100));
    ASSERT_NE(first, nullptr);
    struct Case
    {
        int width, height;
    };
    // The first row ends at y 100, so height 29 would reach 129, one past the edge. The other two
    // exceed the atlas in one dimension alone.
    for (const Case& test : {Case{10, 29}, Case{129, 1}, Case{1, 129}})
    {
        SCOPED_TRACE(test.width);
        // Capture restarts for each case, since googletest allows one stdout capture at a time and
        // reading it ends it.
        testing::internal::CaptureStdout();
        EXPECT_EQ(atlas->Add(Texels(test.width, test.height)), nullptr);
        EXPECT_THAT(testing::internal::GetCapturedStdout(),
                    testing::HasSubstr("Texture atlas ran out of space. Consider increasing the size."));
        EXPECT_EQ(atlas->rowbottom, 100);
        // Still at the end of the first row: a refusal that had already opened the next row would
        // show here.
        EXPECT_EQ(atlas->cursor, iVec2(128, 0));
    }
    // 100 + 28 is exactly 128, so the last row may touch the edge, and the refusals took no space.
    EXPECT_NE(atlas->Add(Texels(128, 28)), nullptr);
    // Another format than the atlas's first image is a misuse.
    EXPECT_THROW(atlas->Add(Texels(1, 1, TEXTURE_BGRA)), std::runtime_error);
}

TEST(TextureAtlas, ManyRandomAddsAndFreesNeverOverlap)
{
    auto atlas = Render::CreateTextureAtlas(512, 512);
    // The fixed seed gives the same number sequence on each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::vector<std::shared_ptr<VirtualTexture>> live;
    for (int step = 0; step < 2000; ++step)
    {
        if (!live.empty() && random() % 3 == 0)
        {
            live.erase(live.begin() + ptrdiff_t(random() % live.size()));
            continue;
        }
        // Sides run from 1 to 24. A full atlas returns null, and the step then adds nothing.
        auto texture = atlas->Add(Texels(1 + int(random() % 24), 1 + int(random() % 24)));
        if (texture)
            live.push_back(texture);
    }
    // Without enough live textures the pair checks below would pass while proving little.
    ASSERT_GT(live.size(), 10u);
    for (size_t i = 0; i < live.size(); ++i)
    {
        const AtlasRectangle& a = live[i]->GetRectangle();
        EXPECT_LE(a.x + a.width, 512);
        EXPECT_LE(a.y + a.height, 512);
        for (size_t j = i + 1; j < live.size(); ++j)
            EXPECT_FALSE(Overlap(a, live[j]->GetRectangle())) << i << " " << j;
    }
}

namespace
{
    class TextureAtlasGpu : public Testing::GpuFixture
    {
    };
}

TEST_F(TextureAtlasGpu, PackedImagesLandInTheAtlasTexture)
{
    auto atlas = Render::CreateTextureAtlas(32, 32);
    std::vector<std::shared_ptr<Pixmap>> images;
    std::vector<std::shared_ptr<VirtualTexture>> packed;
    std::mt19937 random(8);
    // The first two images end at x 30, and 30 + 7 exceeds 32, so the third starts a second row at
    // (0, 9).
    for (const auto& [width, height] : {std::pair{10, 6}, std::pair{20, 9}, std::pair{7, 7}})
    {
        auto image = CreatePixmap(width, height);
        for (uint64_t index = 0; index < image->pixels->GetSize(); ++index)
            image->pixels->Data()[index] = char(random());
        images.push_back(image);
        packed.push_back(atlas->Add(Texels(*image)));
        ASSERT_NE(packed.back(), nullptr);
    }
    // Add's uploads must be carried out before the texture is read back.
    device->FlushTextureWork();
    const std::vector<uint8_t> texels = device->ReadTexture(atlas->GetTexture(), 0, 0);
    for (size_t index = 0; index < images.size(); ++index)
    {
        const AtlasRectangle& rectangle = packed[index]->GetRectangle();
        // Rows are compared singly because the strides differ: 32 texels in the atlas, the image's
        // own width in the pixmap. Row 2 of the 7 x 7 image is at byte (11 * 32 + 0) * 4 = 1408 of
        // the atlas and byte 56 of the pixmap.
        for (int y = 0; y < rectangle.height; ++y)
            EXPECT_EQ(0, std::memcmp(&texels[size_t(((rectangle.y + y) * 32 + rectangle.x) * 4)],
                                     images[index]->pixels->Data() + y * rectangle.width * 4,
                                     size_t(rectangle.width * 4)))
                << index << " row " << y;
    }
    // Outside the images the atlas stays cleared.
    EXPECT_EQ(texels[size_t((31 * 32 + 31) * 4)], 0);
}
