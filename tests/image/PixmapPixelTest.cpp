/*
 * Pins how single pixels are read, written, filled and sampled in the different storage formats.
 * There are two routes to a pixel: packed 32-bit values, which move bytes as they are, and Vec4
 * colours, which are encoded and decoded by format. Reads and writes outside the image raise
 * errors, while sampling clamps its coordinates. Where a format doesn't support an access, the
 * outcome depends on the route and format: an error, a fixed colour or no change at all.
 */
#include "image/PackedColor.h"
#include "image/Pixmap.h"
#include "tests/image/PixmapTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class PixmapPixels : public Fixture
    {
    };

    void ExpectNear(const Vec4& actual, const Vec4& expected, float tolerance = 1e-6f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
        EXPECT_NEAR(actual.w, expected.w, tolerance);
    }

    // Gives the message of a std::runtime_error so that tests can compare its exact text. An
    // exception of another type isn't caught and fails the calling test.
    std::string RaisedBy(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "";
    }

    TEST_F(PixmapPixels, PackedReadFillsMissingBytesWithOpaqueTop)
    {
        auto rgb = Make(1, 1, TEXTURE_RGB, {10, 20, 30});
        // The first stored byte is the lowest: 10 = 0x0A, 20 = 0x14, 30 = 0x1E. The missing fourth
        // byte reads as 0xFF.
        EXPECT_EQ(rgb->ReadPixel(0, 0), 0xFF1E140Au);
        ExpectNear(rgb->Sample(iVec2(0, 0)), Vec4(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1));
        auto red = Make(1, 1, TEXTURE_RED, {200});
        // Missing middle bytes read as 0; only the top one is filled with 0xFF.
        EXPECT_EQ(red->ReadPixel(0, 0), 0xFF0000C8u);
    }

    TEST_F(PixmapPixels, PackedValuesAreNeverReordered)
    {
        auto bgra = CreatePixmap(2, 2, TEXTURE_BGRA);
        bgra->Fill(Rgba(255, 0, 0, 255));
        // Rgba puts 255 in the lowest byte and BGRA keeps it first. Sample likewise returns the
        // first stored byte as x, so neither side swaps channels.
        EXPECT_EQ(BytesOf(*bgra), Bytes({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
        ExpectNear(bgra->Sample(iVec2(1, 1)), Vec4(1, 0, 0, 1));
    }

    TEST_F(PixmapPixels, ColourWriteClampsAndRoundsHalfAway)
    {
        auto rgba = CreatePixmap(1, 1, TEXTURE_RGBA);
        rgba->WritePixel(0, 0, Vec4(1.2f, -0.1f, 0.5f, 1));
        // 1.2 is limited to 1 and -0.1 to 0, while 0.5 * 255 = 127.5 rounds up to 128.
        EXPECT_EQ(BytesOf(*rgba), Bytes({255, 0, 128, 255}));
    }

    TEST_F(PixmapPixels, HalfFloatRedStoresRawBitsAndReadsFloatBits)
    {
        auto half = CreatePixmap(1, 1, TEXTURE_R16);
        // Packed access isn't symmetric for this format. The write takes the bits of a half float
        // (0x3C00 is 1.0), but the read returns the bits of a 32-bit float (0x3F800000 is 1.0), so
        // a value read can't simply be written back.
        half->WritePixel(0, 0, 0x3C00u);
        EXPECT_EQ(BytesOf(*half), Bytes({0x00, 0x3C}));
        EXPECT_EQ(half->ReadPixel(0, 0), 0x3F800000u);
        ExpectNear(half->Sample(iVec2(0, 0)), Vec4(1, 0, 0, 1));
    }

    TEST_F(PixmapPixels, WidePixelsAndBlocksRefusePackedAccess)
    {
        auto wide = CreatePixmap(1, 1, TEXTURE_RGBA16);
        EXPECT_EQ(RaisedBy([&] { wide->ReadPixel(0, 0); }), "Bytes per block must be four or less.");
        EXPECT_EQ(RaisedBy([&] { wide->WritePixel(0, 0, 1u); }), "Bytes per block must be four or less.");
        auto bc1 = CreatePixmap(4, 4, TEXTURE_BC1);
        EXPECT_EQ(RaisedBy([&] { bc1->ReadPixel(0, 0); }), "Bytes per block must be four or less.");
        // Sampling a block format doesn't raise; it gives zero in all four components, alpha
        // included.
        EXPECT_EQ(bc1->Sample(iVec2(1, 1)), Vec4(0, 0, 0, 0));
        EXPECT_EQ(bc1->Sample(0.5f, 0.5f, 1), Vec4(0, 0, 0, 0));

        // BC6H and BC7 ignore packed writes; colour writes to any block format are ignored.
        auto bc7 = CreatePixmap(4, 4, TEXTURE_BC7);
        bc7->WritePixel(0, 0, 0xFFFFFFFFu);
        bc7->Fill(0xFFFFFFFFu);
        bc1->WritePixel(0, 0, Vec4(1));
        // A 4x4 image is a single block, 16 bytes in BC7 and 8 in BC1. New pixmaps start zeroed,
        // so a write that got through would show here.
        EXPECT_EQ(BytesOf(*bc7), Bytes(16, 0));
        EXPECT_EQ(BytesOf(*bc1), Bytes(8, 0));
    }

    TEST_F(PixmapPixels, OutOfBoundsAccessRaisesButSampleClamps)
    {
        auto rgba = CreatePixmap(4, 4, TEXTURE_RGBA);
        // The upper bound is exclusive: in a 4x4 image the last valid index is 3.
        EXPECT_EQ(RaisedBy([&] { rgba->ReadPixel(4, 0); }), "Read pixel out of bounds.");
        EXPECT_EQ(RaisedBy([&] { rgba->ReadPixel(0, -1); }), "Read pixel out of bounds.");
        EXPECT_EQ(RaisedBy([&] { rgba->WritePixel(-1, 0, 0u); }), "Write pixel out of bounds.");
        EXPECT_EQ(RaisedBy([&] { rgba->WritePixel(0, 4, Vec4(1)); }), "Write pixel out of bounds.");

        rgba->WritePixel(0, 3, Rgba(9, 8, 7, 6));
        // (-5, 99) clamps to (0, 3), the pixel just written.
        ExpectNear(rgba->Sample(iVec2(-5, 99)), Vec4(9, 8, 7, 6) * (1 / 255.0f));
    }

    TEST_F(PixmapPixels, PixmapWithoutDataReadsZeroAndIgnoresWrites)
    {
        auto rgba = CreatePixmap(2, 2, TEXTURE_RGBA);
        rgba->pixels.reset();
        // (5, 5) lies outside the 2x2 image, yet nothing is raised: missing data is handled before
        // the bounds are checked.
        EXPECT_EQ(rgba->ReadPixel(5, 5), 0u);
        rgba->WritePixel(0, 0, 1u);
        rgba->Fill(1u);
        rgba->Fill(Vec4(1));
        EXPECT_EQ(rgba->Sample(iVec2(0, 0)), Vec4(0, 0, 0, 0));
    }

    TEST_F(PixmapPixels, BilinearSampleBlendsNeighboursAndClampsAtTheCorner)
    {
        auto rgba = Make(2, 2, TEXTURE_RGBA, {0, 0, 0, 0, 100, 0, 0, 0, 0, 200, 0, 0, 40, 40, 40, 40});
        // The centre weighs all four pixels equally: red (0 + 100 + 0 + 40) / 4 = 35, green (200 +
        // 40) / 4 = 60, blue and alpha 40 / 4 = 10.
        ExpectNear(rgba->Sample(0.5f, 0.5f, 1), Vec4(35, 60, 10, 10) * (1 / 255.0f), 1e-5f);
        // At the corner the neighbours outside clamp to the first pixel, so nothing else blends
        // in.
        ExpectNear(rgba->Sample(0, 0, 1), Vec4(0, 0, 0, 0));
        // Filter 0 takes one pixel without blending: 0.75 * 2 = 1.5 falls in column 1 and row 1.
        ExpectNear(rgba->Sample(Vec2(0.75f, 0.75f), 0), Vec4(40, 40, 40, 40) * (1 / 255.0f));
    }

    TEST_F(PixmapPixels, FillWithZeroClearsEveryFormat)
    {
        auto bgra = Make(2, 1, TEXTURE_BGRA, {1, 2, 3, 4, 5, 6, 7, 8});
        bgra->Fill(0u);
        EXPECT_EQ(BytesOf(*bgra), Bytes(8, 0));

        auto wide = CreatePixmap(2, 1, TEXTURE_RGBA16);
        wide->Fill(Vec4(1));
        // Proves that the pixmap held something before the clear below.
        EXPECT_NE(BytesOf(*wide), Bytes(16, 0));
        wide->Fill(Vec4(0, 0, 0, 0));
        EXPECT_EQ(BytesOf(*wide), Bytes(16, 0));
    }

    TEST_F(PixmapPixels, ColourFillEncodesOncePerFormat)
    {
        auto unorm16 = CreatePixmap(2, 1, TextureFormat(77));
        unorm16->Fill(Vec4(1, 0.5f, 0, 0));
        // 0.5 * 65535 = 32767.5 rounds to 0x8000, stored low byte first.
        EXPECT_EQ(BytesOf(*unorm16), Bytes({0xFF, 0xFF, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x80}));
        auto red = CreatePixmap(3, 1, TEXTURE_RED);
        red->Fill(Rgba(7, 1, 1, 1));
        // A one-byte format keeps the lowest byte of the packed value and drops the rest.
        EXPECT_EQ(BytesOf(*red), Bytes({7, 7, 7}));
    }

    // A colour written and sampled again comes back as the format can hold it.
    struct RoundTrip
    {
        // A plain int, so the table can mix named formats with numeric ones; the test casts it.
        int format;
        Vec4 written;
        Vec4 sampled;
        // Zero demands an exact match, for values the format holds without loss.
        float tolerance;
    };

    TEST_F(PixmapPixels, ColourRoundTripPerFormatGroup)
    {
        // Absent colour channels come back as 0, but absent alpha is 1 in some groups and 0 in
        // others. Integer formats limit and round: 70000 becomes 65535, 3.4 becomes 3, and -3.5
        // becomes -4, halves going away from zero.
        const RoundTrip cases[] = {
            {TEXTURE_RED, Vec4(0.2f, 0.4f, 0.6f, 0.8f), Vec4(51 / 255.0f, 0, 0, 1), 1e-6f},
            {16, Vec4(0.2f, 0.4f, 0.6f, 0.8f), Vec4(51 / 255.0f, 102 / 255.0f, 0, 1), 1e-6f},
            {TEXTURE_BGR, Vec4(0.2f, 0.4f, 0.6f, 0.8f), Vec4(0.2f, 0.4f, 0.6f, 1), 1e-6f},
            {43, Vec4(0.2f, 0.4f, 0.6f, 0.8f), Vec4(0.2f, 0.4f, 0.6f, 0.8f), 1e-6f}, // sRGB bytes as stored
            {70, Vec4(0.25f, 1, 1, 1), Vec4(0.25f, 0, 0, 0), 1e-5f},
            {78, Vec4(-0.5f, 0.5f, 1, 1), Vec4(-0.5f, 0.5f, 0, 0), 1e-4f},
            {81, Vec4(7, 70000, 1, 1), Vec4(7, 65535, 0, 0), 0},
            {83, Vec4(-2.5f, 0.125f, 9, 9), Vec4(-2.5f, 0.125f, 0, 1), 0},
            {TEXTURE_RGBA16, Vec4(1, 2, 3, 4), Vec4(1, 2, 3, 4), 0},
            {98, Vec4(3.4f, 5.5f, 0, 0), Vec4(3, 0, 0, 0), 0},
            {102, Vec4(-3.5f, 5.5f, 0, 0), Vec4(-4, 6, 0, 0), 0},
            {106, Vec4(0.1f, -7, 1e9f, 5), Vec4(0.1f, -7, 1e9f, 1), 0},
        };
        for (const RoundTrip& c : cases)
        {
            SCOPED_TRACE(c.format);
            auto pixmap = CreatePixmap(1, 1, TextureFormat(c.format));
            pixmap->WritePixel(0, 0, c.written);
            ExpectNear(pixmap->Sample(iVec2(0, 0)), c.sampled, c.tolerance);
        }
    }

    TEST_F(PixmapPixels, FormatsWithoutChannelEncodingReadOpaqueBlack)
    {
        // Starts from nonzero bytes so that the ignored write can be told from one that stored
        // something.
        auto snorm = Make(1, 1, TextureFormat(38), {1, 2, 3, 4});
        ExpectNear(snorm->Sample(iVec2(0, 0)), Vec4(0, 0, 0, 1));
        snorm->WritePixel(0, 0, Vec4(1));
        EXPECT_EQ(BytesOf(*snorm), Bytes({1, 2, 3, 4}));
    }
}
