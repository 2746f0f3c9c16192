// Pixmaps as scripts see them, through the engine's whole registry of bindings.
#include "image/Pixmap.h"
#include "core/Paths.h"
#include "io/Buffer.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    // Combines the pixmap fixture, which captures printed lines, with the Lua harness, whose
    // Result runs a script and returns its value and whose ErrorOf gives the error text, empty
    // when nothing was raised.
    class PixmapLua : public Fixture, protected Testing::LuaHarness
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(Fixture::SetUp());
            // The state has to be open before the next lines, which dereference lua to register
            // the bindings.
            OpenLua();
            Core::InitLuaBindings(&*lua);
            Buffer::BindClass(&*lua); // pixels are buffers; a no-op once the registry publishes them itself
        }

    };

    TEST_F(PixmapLua, FactoriesAndReadOnlyProperties)
    {
        EXPECT_EQ(Result<int>("return CreatePixmap(3, 2).format"), TEXTURE_RGBA);
        EXPECT_EQ(Result<int>("return CreatePixmap(8, 4, TEXTURE_BC1).blocksize"), 4);
        // Packs both sides into one integer, 5 * 10 + 7, so swapped coordinates would show as 75.
        EXPECT_EQ(Result<int>("local p = CreatePixmap(iVec2(5, 7), TEXTURE_RED) return p.size.x * 10 + p.size.y"), 57);
        EXPECT_EQ(Result<int>("return CreatePixmap(iVec2(2, 2)).pixels:GetSize()"), 16);
        EXPECT_TRUE(Result<bool>("return CreatePixmap(0, 4) == nil"));
        EXPECT_NE(ErrorOf("CreatePixmap(2, 2).format = 9"), "");
        // The exception that C++ callers get for an unknown format must arrive as a Lua error,
        // unlike bad sides, which give nil.
        EXPECT_NE(ErrorOf("CreatePixmap(4, 4, 3)"), "");
        // The byte poked into the script's buffer is the low byte of pixel (0, 0), which shows
        // that the buffer is used as the pixels.
        EXPECT_EQ(Result<int>("local b = CreateBuffer(4) b:PokeByte(0, 77) return CreatePixmap(1, 1, TEXTURE_RGBA, b):ReadPixel(0, 0) & 255"), 77);
    }

    TEST_F(PixmapLua, PixelAccessAndColourFunctions)
    {
        EXPECT_EQ(Result<int>("local p = CreatePixmap(2, 2) p:Fill(Rgba(1, 2, 3, 4)) return Blue(p:ReadPixel(1, 1))"), 3);
        // Three numbers leave out alpha, which then counts as 1 and is stored as 255.
        EXPECT_EQ(Result<int>("local p = CreatePixmap(2, 2) p:Fill(1, 0, 0) return Alpha(p:ReadPixel(0, 0))"), 255);
        EXPECT_EQ(Result<int>("local p = CreatePixmap(2, 2) p:Fill(0, 1, 0, 0.5) return Green(p:ReadPixel(0, 1))"), 255);
        EXPECT_EQ(Result<int>("local p = CreatePixmap(1, 1) p:Fill(Vec4(0, 0, 0, 1)) return Alpha(p:ReadPixel(0, 0))"), 255);
        // 0.5 * 255 = 127.5 is rounded up to 128, not cut to 127.
        EXPECT_EQ(Result<int>("local p = CreatePixmap(1, 1) p:WritePixel(0, 0, Vec4(1, 0.5, 0, 1)) return Green(p:ReadPixel(0, 0))"), 128);
        // Rgba keeps the low eight bits of a channel: 300 - 256 = 44, with no clamping to 255.
        EXPECT_EQ(Result<int>("return Red(Rgba(300, 0, 0, 0)) + Alpha(Rgba(0, 0, 0, 255))"), 44 + 255);
        // The point halfway between a texel of 0 and one of 1 blends to 0.5.
        EXPECT_NEAR(Result<float>("local p = CreatePixmap(2, 1, TEXTURE_RED) p:WritePixel(1, 0, Rgba(255, 0, 0, 0)) "
                                "return p:Sample(0.5, 0.5).x"),
                    0.5f, 1e-6f);
        // Vec2 takes fractions of the image and gives 0.5 again; iVec2 takes texel positions, and
        // x = 5 in a width of 2 still yields 1.0 instead of raising. The sum is 1.5.
        EXPECT_NEAR(Result<float>("local p = CreatePixmap(2, 1, TEXTURE_RED) p:WritePixel(1, 0, Rgba(255, 0, 0, 0)) "
                                "return p:Sample(Vec2(0.5, 0.5)).x + p:Sample(iVec2(5, 0)).x"),
                    1.5f, 1e-6f);
        // Unlike Sample, ReadPixel raises outside the image; x = 2 is the first column past a
        // width of 2.
        EXPECT_NE(ErrorOf("CreatePixmap(2, 2):ReadPixel(2, 0)"), "");
    }

    TEST_F(PixmapLua, ConversionAndResampling)
    {
        // In BGRA order the low byte is blue, so the 7 is expected where RGBA would have given 9.
        EXPECT_EQ(Result<int>("local p = CreatePixmap(2, 2) p:Fill(Rgba(9, 8, 7, 6)) return p:Convert(TEXTURE_BGRA):ReadPixel(0, 0) & 255"), 7);
        // A destination passed to Convert must be returned itself, not a new pixmap.
        EXPECT_EQ(Result<int>("local p = CreatePixmap(2, 2) local d = CreatePixmap(2, 2, TEXTURE_RED) "
                            "return p:Convert(TEXTURE_RED, d) == d and 1 or 0"),
                  1);
        EXPECT_EQ(Result<int>("return CreatePixmap(8, 8):Resize(4, 4).size.x"), 4);
        EXPECT_EQ(Result<int>("return CreatePixmap(8, 8):Resize(3, 5, 0).size.y"), 5);
        // A 4 x 4 area at (2, 2) reaches 6, past the side of 4. Extract answers nil, while
        // CopyRect on the next line accepts the same overhang and returns true.
        EXPECT_TRUE(Result<bool>("return CreatePixmap(4, 4):Extract(2, 2, 4, 4) == nil"));
        EXPECT_TRUE(Result<bool>("return CreatePixmap(4, 4):CopyRect(0, 0, 4, 4, CreatePixmap(4, 4), 2, 2)"));
        EXPECT_TRUE(Result<bool>("return CreatePixmap(4, 4):Blit(0, 0, 4, 4, CreatePixmap(2, 2), 0, 0, 2, 2)"));
        EXPECT_TRUE(Result<bool>("return CreatePixmap(4, 4):Blit(0, 0, 4, 4, CreatePixmap(2, 2), 0, 0, 2, 2, 0)"));
    }

    TEST_F(PixmapLua, CastAndDebugTable)
    {
        EXPECT_TRUE(Result<bool>("local p = CreatePixmap(2, 2) return Pixmap(p) == p"));
        // The cast answers nil for other objects, numbers and nil, so scripts can use it as a type
        // test without catching errors.
        EXPECT_TRUE(Result<bool>("return Pixmap(CreateBuffer(4)) == nil and Pixmap(5) == nil and Pixmap(nil) == nil"));
        EXPECT_EQ(Result<std::string>("local d = CreatePixmap(8, 4, TEXTURE_BC3):debug() "
                                    "return d.format .. ' ' .. d.blocksize .. ' ' .. d.blocks.x .. ' ' .. d.size.y"),
                  "137 4 2 4");
        EXPECT_TRUE(Result<bool>("local p = CreatePixmap(1, 1) return p:debug().pixels == p.pixels"));
    }

    TEST_F(PixmapLua, LoadingAndTheAssetSide)
    {
        EXPECT_TRUE(Result<bool>("return LoadPixmap('no/such/file.r16', LOAD_QUIET) == nil"));
        // Has to be checked before the next load, which is not quiet and does print.
        EXPECT_TRUE(Printed().empty());
        EXPECT_TRUE(Result<bool>("return LoadPixmap('no/such/file.r16') == nil"));
        // The message shows the path relative to the current folder, so the expected text is the
        // full path with that prefix removed.
        EXPECT_EQ(Printed().back(), "Error: Failed to load pixmap \"" + Vornek::RealPath(u"no/such/file.r16").Replace(Vornek::CurrentDir() + u"/", u"").ToUtf8String() + "\"");
        // A pixmap is an asset: its path, name and copy come from there.
        EXPECT_EQ(Result<std::string>("local p = CreatePixmap(2, 2) p.name = 'icon' return p.name .. '|' .. p.path"),
                  "icon|");
        EXPECT_EQ(Result<int>("local p = CreatePixmap(2, 2) p:Fill(Rgba(5, 0, 0, 0)) return Red(Pixmap(p:Copy()):ReadPixel(1, 1))"), 5);
    }

    TEST_F(PixmapLua, FormatConstants)
    {
        // The constants are checked through their sum, 358 - 1002 = -644; TEXTURE_DEPTH is the
        // negative one.
        EXPECT_EQ(Result<int>("return TEXTURE_BC7 + TEXTURE_DXT5 + TEXTURE_R16 + TEXTURE_DEPTH"), 145 + 137 + 76 - 1002);
        EXPECT_EQ(Result<int>("return VK_FORMAT_R16_SNORM + VK_FORMAT_R8G8B8A8_UINT"), 71 + 41);
    }
}
