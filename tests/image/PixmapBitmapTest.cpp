/*
 * Checks the native image a pixmap hands out for its pixels: the order of channels, the scaling by
 * alpha, when a kept image is replaced, and when there is none. Pixels are read back as
 * premultiplied numbers with alpha in the top byte, then red, green and blue.
 */
#include "image/PackedColor.h"
#include "image/Pixmap.h"
#include "platform/NativeImage.h"
#include "tests/image/PixmapTestSupport.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class PixmapBitmap : public Fixture
    {
    };

    TEST_F(PixmapBitmap, ChannelsLandInTheirNativePlaces)
    {
        auto rgba = Make(2, 1, TEXTURE_RGBA, {255, 0, 0, 255, 200, 100, 50, 128});
        auto image = rgba->GetBitmap();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), 2);
        EXPECT_EQ(image->Height(), 1);
        EXPECT_EQ(image->PremultipliedPixel(0, 0), 0xFFFF0000u);
        // 200, 100 and 50 become 100, 50 and 25, which is 0x64, 0x32 and 0x19.
        EXPECT_EQ(image->PremultipliedPixel(1, 0), 0x80643219u); // colour scaled by alpha 128/255

        auto bgr = Make(1, 1, TEXTURE_BGR, {1, 2, 3});
        EXPECT_EQ(bgr->GetBitmap()->PremultipliedPixel(0, 0), 0xFF030201u);
        auto red = Make(1, 1, TEXTURE_RED, {7});
        // Missing channels read as 0 and a missing alpha as opaque.
        EXPECT_EQ(red->GetBitmap()->PremultipliedPixel(0, 0), 0xFF070000u);
    }

    TEST_F(PixmapBitmap, KeptUntilAPixelChanges)
    {
        auto rgba = Make(1, 1, TEXTURE_RGBA, {0, 0, 0, 255});
        // Holding the first image keeps its address from being reused, so the inequality below is
        // reliable.
        auto first = rgba->GetBitmap();
        EXPECT_EQ(rgba->GetBitmap(), first);
        rgba->WritePixel(0, 0, Rgba(0, 0, 255, 255));
        auto second = rgba->GetBitmap();
        EXPECT_NE(second, first);
        EXPECT_EQ(second->PremultipliedPixel(0, 0), 0xFF0000FFu);
        // Fill has to drop the kept image just as WritePixel does.
        rgba->Fill(0u);
        EXPECT_EQ(rgba->GetBitmap()->PremultipliedPixel(0, 0), 0u);
    }

    TEST_F(PixmapBitmap, FormatsWithoutAByteConversionGiveNone)
    {
        EXPECT_EQ(CreatePixmap(4, 4, TextureFormat(132))->GetBitmap(), nullptr);
        auto empty = CreatePixmap(1, 1);
        empty->pixels.reset();
        EXPECT_EQ(empty->GetBitmap(), nullptr);
    }
}
