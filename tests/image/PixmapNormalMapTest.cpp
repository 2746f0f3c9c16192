/*
 * Checks how height images become normal maps, how a normal's third component is rebuilt in place,
 * and how the Colorize filter scales channels. Tiny pixmaps with known bytes go in and the
 * resulting bytes are compared, so storage order and rounding are pinned along with the
 * arithmetic. BuildNormalMap hands back a pixmap or null, while BuildNormalZ and ApplyFilter
 * change the pixmap they are called on and report success as a bool.
 */
#include "image/Pixmap.h"
#include "tests/image/PixmapTestSupport.h"

#include <gtest/gtest.h>

#include <Imath/half.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class PixmapNormalMap : public Fixture
    {
    };

    Bytes PixelAt(const Pixmap& pixmap, int x, int y)
    {
        const Bytes bytes = BytesOf(pixmap);
        // The offset counts pixels in tightly packed rows, so this suits only formats with one
        // pixel per block. Pixel (2, 1) of a 3x2 image with two bytes per pixel starts at (1 * 3 +
        // 2) * 2 = 10.
        const auto start = bytes.begin() + (y * pixmap.size.x + x) * pixmap.bytesperblock;
        return Bytes(start, start + pixmap.bytesperblock);
    }

    TEST_F(PixmapNormalMap, FlatHeightsPointStraightUp)
    {
        auto flat = Make(3, 2, TEXTURE_RED, Bytes(6, 90));
        auto rgba = flat->BuildNormalMap(1, TEXTURE_RGBA, nullptr);
        ASSERT_NE(rgba, nullptr);
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(PixelAt(*rgba, x, y), Bytes({0x7F, 0xFF, 0x7F, 0x00}));
        // The up direction lies in the second channel. It is 254 here and in RGB but 0xFF in RGBA,
        // so expected bytes can't be shared between the formats.
        EXPECT_EQ(PixelAt(*flat->BuildNormalMap(1, TextureFormat(16), nullptr), 2, 1), Bytes({127, 254}));
        EXPECT_EQ(PixelAt(*flat->BuildNormalMap(1, TEXTURE_RGB, nullptr), 0, 0), Bytes({127, 254, 127}));
    }

    TEST_F(PixmapNormalMap, RefusesOtherFormats)
    {
        auto red = CreatePixmap(2, 2, TEXTURE_RED);
        EXPECT_EQ(red->BuildNormalMap(1, TEXTURE_BGRA, nullptr), nullptr);
        EXPECT_EQ(CreatePixmap(2, 2, TEXTURE_RGBA)->BuildNormalMap(1, TEXTURE_RGBA, nullptr), nullptr);
        // A destination whose format differs from the requested one gives null, but one with the
        // right format and the wrong size throws.
        EXPECT_EQ(red->BuildNormalMap(1, TEXTURE_RGBA, CreatePixmap(2, 2, TEXTURE_RGB)), nullptr);
        EXPECT_THROW(red->BuildNormalMap(1, TEXTURE_RGBA, CreatePixmap(1, 2, TEXTURE_RGBA)), std::runtime_error);
        auto dst = CreatePixmap(2, 2, TEXTURE_RGB);
        // A fitting destination comes back as the same object, not as a new pixmap.
        EXPECT_EQ(red->BuildNormalMap(1, TEXTURE_RGB, dst), dst);
    }

    TEST_F(PixmapNormalMap, ByteAndHalfFloatHeightsGiveTheSameSlopes)
    {
        // Heights 0, 0.2, 0.4, 0.6 along x: once as bytes over 255, once as half floats.
        auto bytes = Make(4, 1, TEXTURE_RED, {0, 51, 102, 153});
        Bytes halves;
        for (float h : {0.0f, 0.2f, 0.4f, 0.6f})
        {
            const uint16_t bits = Imath::half(h).bits();
            // The low byte goes first, the order in which a 16-bit pixel is stored.
            halves.push_back(uint8_t(bits));
            halves.push_back(uint8_t(bits >> 8));
        }
        auto floats = Make(4, 1, TEXTURE_R16, halves);
        auto fromBytes = bytes->BuildNormalMap(2, TEXTURE_RGB, nullptr);
        auto fromHalves = floats->BuildNormalMap(2, TEXTURE_RGB, nullptr);
        ASSERT_NE(fromBytes, nullptr);
        ASSERT_NE(fromHalves, nullptr);
        for (int x = 0; x < 4; ++x)
        {
            SCOPED_TRACE(x);
            const Bytes a = PixelAt(*fromBytes, x, 0);
            const Bytes b = PixelAt(*fromHalves, x, 0);
            // A half float can't hold 0.2 exactly, so a channel may round to the neighbouring
            // byte.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(a[c], b[c], 1);
            EXPECT_LT(a[0], 127); // rising to the right tilts the normal toward -x
        }
    }

    TEST_F(PixmapNormalMap, NormalZRebuildsBlueFromRedAndGreen)
    {
        auto rgba = Make(1, 1, TEXTURE_RGBA, {128, 128, 0, 0});
        EXPECT_TRUE(rgba->BuildNormalZ());
        // 128 decodes to about 0.004, so z = sqrt(1 - x² - y²) is almost 1 and encodes as 255.
        // Alpha is set to opaque as well.
        EXPECT_EQ(BytesOf(*rgba), Bytes({128, 128, 255, 255}));
        auto tilted = Make(1, 1, TEXTURE_RGB, {255, 128, 9});
        EXPECT_TRUE(tilted->BuildNormalZ());
        // Red 255 is already x = 1, and the small y pushes the sum of squares past 1. The root
        // must be held at 0, which encodes as 127.5 and rounds to 128; the old blue 9 plays no
        // part.
        EXPECT_EQ(BytesOf(*tilted), Bytes({255, 128, 128}));
    }

    TEST_F(PixmapNormalMap, NormalZNeedsABlueChannel)
    {
        auto twoChannels = Make(1, 1, TextureFormat(16), {128, 128});
        EXPECT_FALSE(twoChannels->BuildNormalZ()); // nothing could be written, so no success is claimed
        EXPECT_EQ(BytesOf(*twoChannels), Bytes({128, 128}));
        EXPECT_FALSE(CreatePixmap(4, 4, TEXTURE_BC5)->BuildNormalZ());
        EXPECT_THROW(CreatePixmap(1, 1, TEXTURE_RGBA16)->BuildNormalZ(), std::runtime_error);
    }

    TEST_F(PixmapNormalMap, ColorizeScalesRedWhereverItIsStored)
    {
        const auto params = nlohmann::json::parse(R"({"color": [1, 0.5, 0, 1]})");
        auto bgra = Make(1, 1, TEXTURE_BGRA, {200, 100, 50, 255});
        EXPECT_TRUE(bgra->ApplyFilter(u"Colorize", params));
        // The first factor belongs to red, which is the third byte here: 50 * 1 = 50, green 100 *
        // 0.5 = 50, blue 200 * 0 = 0.
        EXPECT_EQ(BytesOf(*bgra), Bytes({0, 50, 50, 255}));
        auto rgb = Make(1, 1, TEXTURE_RGB, {200, 100, 50});
        // The factors may also come as an object keyed "0" to "3". Red 200 * 2 = 400 is capped at
        // 255 and doesn't wrap.
        EXPECT_TRUE(rgb->ApplyFilter(u"Colorize", nlohmann::json::parse(R"({"color": {"0": 2, "1": 1, "2": 0.5, "3": 1}})")));
        EXPECT_EQ(BytesOf(*rgb), Bytes({255, 100, 25}));
    }

    TEST_F(PixmapNormalMap, ColorizeRefusesBadParametersAndFormats)
    {
        auto rgba = Make(1, 1, TEXTURE_RGBA, {1, 2, 3, 4});
        EXPECT_FALSE(rgba->ApplyFilter(u"Colorize", nlohmann::json::parse(R"({"color": [1, 1, 1]})")));
        EXPECT_FALSE(rgba->ApplyFilter(u"Colorize", nlohmann::json::parse(R"({"color": [1, "1", 1, 1]})")));
        EXPECT_FALSE(rgba->ApplyFilter(u"Colorize", nlohmann::json::parse(R"([1, 1, 1, 1])")));
        EXPECT_FALSE(rgba->ApplyFilter(u"Sharpen", nlohmann::json::parse(R"({"color": [1, 1, 1, 1]})")));
        // A refused call must leave the pixel as it was; one check after four refusals covers them
        // together.
        EXPECT_EQ(BytesOf(*rgba), Bytes({1, 2, 3, 4}));
        EXPECT_FALSE(CreatePixmap(1, 1, TEXTURE_RED)->ApplyFilter(u"Colorize", nlohmann::json::parse(R"({"color": [1, 1, 1, 1]})")));
    }
}
