/*
 * Checks font loading and glyph rendering against an installed DejaVu Sans, and the text measuring
 * built on them. The helpers read the font file into shared memory and open a face on it; the
 * tests render glyphs from that face directly or wrap it in a NativeFont, whose text advance must
 * match the sum of the glyph advances.
 */
#include "platform/FontFace.h"
#include "platform/NativeFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace Vornek::Platform;

namespace
{
    const char* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    std::shared_ptr<std::vector<char>> ReadBytes(const char* path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::make_shared<std::vector<char>>(std::istreambuf_iterator<char>(file),
                                                   std::istreambuf_iterator<char>());
    }

    std::shared_ptr<FontFace> OpenDejaVu()
    {
        int error = 0;
        auto library = FontLibrary::Create(error);
        auto bytes = ReadBytes(DejaVuSans);
        // The shared vector is passed beside the raw pointer because this function's own reference
        // to the bytes ends on return.
        return FontFace::Open(library, bytes->data(), bytes->size(), bytes, error);
    }
}

TEST(FontFace, RefusesBytesThatAreNoFontWithTheRasterisersError)
{
    int error = 0;
    auto library = FontLibrary::Create(error);
    ASSERT_NE(library, nullptr);
    const std::string text = "not a font at all";
    EXPECT_EQ(FontFace::Open(library, text.data(), text.size(), nullptr, error), nullptr);
    EXPECT_NE(error, 0);
}

TEST(FontFace, ListsTheCharacterMapInOrderAndRendersGlyphsAtTheSetSize)
{
    auto face = OpenDejaVu();
    ASSERT_NE(face, nullptr);
    const std::vector<uint32_t> codes = face->CharacterCodes();
    EXPECT_GT(codes.size(), 3000u);
    // The binary search below relies on this order.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_TRUE(std::binary_search(codes.begin(), codes.end(), uint32_t('A')));
    // 0x10FFFF is the last Unicode code point and a noncharacter, so no glyph is expected for it.
    EXPECT_FALSE(face->HasGlyph(0x10FFFF));

    ASSERT_TRUE(face->SetPixelSize(24));
    GlyphImage a;
    ASSERT_TRUE(face->RenderGlyph('A', a));
    EXPECT_EQ(a.code, uint32_t('A'));
    EXPECT_GT(a.width, 10);
    EXPECT_GT(a.height, 14);
    EXPECT_EQ(a.coverage.size(), size_t(a.width * a.height));
    EXPECT_EQ(*std::max_element(a.coverage.begin(), a.coverage.end()), 255);
    EXPECT_EQ(a.bearingy, a.height); // 'A' stands on the baseline

    ASSERT_TRUE(face->SetPixelSize(48));
    GlyphImage large;
    ASSERT_TRUE(face->RenderGlyph('A', large));
    // Twice the size doubles the advance, with 1 allowed for rounding: 16.4 and 32.8 round to 16
    // and 33, not 32.
    EXPECT_NEAR(large.advance, 2 * a.advance, 1);
    EXPECT_FALSE(face->RenderGlyph(0x10FFFF, large));

    const FontMetrics metrics = face->Metrics();
    EXPECT_GT(metrics.ascender, 40.0f);
    EXPECT_LT(metrics.descender, -8.0f);
    // The descender is negative, so subtracting it adds the depth below the baseline: 40 and -8
    // span 48, and the line height must then reach 47.
    EXPECT_GE(metrics.lineheight, metrics.ascender - metrics.descender - 1.0f);
}

TEST(NativeFont, MeasuresTextAsTheLoadedFaceAdvancesIt)
{
    auto face = OpenDejaVu();
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->SetPixelSize(20));
    int expected = 0;
    for (char c : std::string("Hello, World"))
    {
        GlyphImage glyph;
        ASSERT_TRUE(face->RenderGlyph(uint32_t(c), glyph));
        expected += glyph.advance;
    }
    auto font = NativeFont::FromFace(face, 20);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Height(), 20);
    EXPECT_NEAR(font->TextAdvance("Hello, World"), expected, 2.0);
    EXPECT_EQ(NativeFont::FromFace(face, 0), nullptr);
}

TEST(NativeFont, KeepsItsFaceAliveAfterTheCallerLetsGo)
{
    auto face = OpenDejaVu();
    std::weak_ptr<FontFace> watch = face;
    // The move leaves the test without a reference of its own and a weak_ptr holds none, so the
    // face lives on only if the font keeps it.
    auto font = NativeFont::FromFace(std::move(face), 16);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(watch.expired());
    EXPECT_GT(font->TextAdvance("abc"), 10.0);
}
