/*
 * Checks text measuring, glyph atlases, copying, error lines and the native font on real DejaVu
 * faces. SetUp copies the sans face into the project folder, Dejavu loads it by relative name, and
 * Reference opens the same face with FreeType so that heights and advances can be compared at one
 * pixel size. Some tests also look into the font's glyphs and atlases, both keyed by pixel size,
 * and one plants its own glyphs there before it calls BuildAtlas.
 */
#include "ImageAssetFixture.h"

#include "image/Font.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "platform/NativeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

namespace
{
    const char* const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // FreeType asked directly, as the reference the font is measured against.
    class Reference
    {
    public:
        explicit Reference(int size)
        {
            FT_Init_FreeType(&library);
            FT_New_Face(library, DejaVuSans, 0, &face);
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        }
        ~Reference()
        {
            // The face belongs to the library and must go first, since FT_Done_FreeType also
            // destroys the faces still open.
            FT_Done_Face(face);
            FT_Done_FreeType(library);
        }
        float LineHeight() const
        {
            // Metrics are in 64ths of a pixel and the descender is negative, so 1216 and -320
            // would give 1536 / 64 = 24.
            return float(face->size->metrics.ascender - face->size->metrics.descender) / 64.0f;
        }
        int Advance(uint32_t code) const
        {
            // Characters the face lacks map to index 0, the missing glyph, so only codes the face
            // holds give a usable reference.
            FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_DEFAULT);
            return int(std::lround(double(face->glyph->metrics.horiAdvance) / 64.0));
        }
        size_t CharmapSize() const
        {
            size_t count = 0;
            FT_UInt index = 0;
            for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
                ++count;
            return count;
        }

    private:
        FT_Library library = nullptr;
        FT_Face face = nullptr;
    };

    class FontTest : public ImageAssetTest
    {
    protected:
        void SetUp() override
        {
            // The base class makes the project folder current, which the relative name in Dejavu
            // relies on.
            ASSERT_NO_FATAL_FAILURE(ImageAssetTest::SetUp());
            std::filesystem::copy_file(DejaVuSans, project.Path("DejaVuSans.ttf"));
        }

        std::shared_ptr<Font> Dejavu() { return LoadFont(u"DejaVuSans.ttf", LOAD_QUIET); }
    };
}

TEST_F(FontTest, LineHeightIsTheFacesAscenderToDescenderInPixels)
{
    auto font = Dejavu();
    ASSERT_NE(font, nullptr);
    for (int size : {12, 16, 24, 48})
        EXPECT_FLOAT_EQ(font->GetHeight(size), Reference(size).LineHeight()) << size;
    EXPECT_GT(font->GetHeight(24), 24.0f);
}

TEST_F(FontTest, TextWidthSumsFreeTypesAdvancesOfTheWidestLine)
{
    auto font = Dejavu();
    const Reference reference(20);
    const int ab = reference.Advance('a') + reference.Advance('b');
    const int cde = reference.Advance('c') + reference.Advance('d') + reference.Advance('e');
    // The newline starts a new line, so the result is the larger sum, not the total of all five
    // letters.
    EXPECT_EQ(font->GetTextWidth(u"ab\ncde", 20), std::max(ab, cde));
    EXPECT_EQ(font->GetTextWidth(u"", 20), 0);
    // A character without a glyph adds nothing, though it takes two UTF-16 units here.
    EXPECT_EQ(font->GetTextWidth(u"a\U0010FFFDb", 20), ab);
    EXPECT_EQ(font->GetTextWidth(u"\u00e9", 20), reference.Advance(0xE9));
    EXPECT_EQ(font->GetTextWidth(u"\U0001D400", 20), 0);
}

TEST_F(FontTest, ASizeHoldsOnlyTheGlyphsItNeeds)
{
    auto font = Dejavu();
    ASSERT_TRUE(font->LoadSize(24));
    // Bound by reference, so the glyph that GetTextWidth adds later shows up in it.
    const auto& glyphs = font->glyphs[24];
    EXPECT_EQ(glyphs.count(' '), 1u);
    EXPECT_EQ(glyphs.count('\t'), 0u);
    EXPECT_EQ(glyphs.count('~'), 1u);
    EXPECT_LT(glyphs.size(), 100u);
    EXPECT_GT(Reference(24).CharmapSize(), 3000u);
    EXPECT_EQ(font->GetTexture(24)->size.x, 256);

    // Measuring text with new characters adds glyphs and makes the current atlas stale, so the
    // next GetTexture builds another; with nothing new it returns the same one. Holding first
    // keeps its address from being reused, which the comparison needs.
    auto first = font->GetTexture(24);
    font->GetTextWidth(u"\u00e9\u03a9", 24);
    EXPECT_EQ(glyphs.count(0x3A9), 1u);
    auto rebuilt = font->GetTexture(24);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(font->GetTexture(24), rebuilt);
}

TEST_F(FontTest, TheAtlasHoldsEachGlyphsCoverageInAlphaWithoutOverlaps)
{
    auto font = Dejavu();
    ASSERT_TRUE(font->LoadSize(48));
    auto atlas = font->GetTexture(48);
    ASSERT_NE(atlas, nullptr);
    const int side = atlas->size.x;
    struct Box
    {
        int x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    for (const auto& [code, glyph] : font->glyphs[48])
    {
        EXPECT_GE(glyph.x, 1);
        EXPECT_LE(glyph.x + glyph.width + 1, side);
        EXPECT_LE(glyph.y + glyph.height, side);
        EXPECT_FLOAT_EQ(glyph.uv.x, float(glyph.x) / float(side));
        EXPECT_FLOAT_EQ(glyph.uv.w, float(glyph.y + glyph.height) / float(side));
        // Two boxes are apart if one ends at or before the start of the other on either axis, so
        // touching edges pass.
        for (const Box& other : boxes)
            EXPECT_TRUE(glyph.x + glyph.width <= other.x0 || other.x1 <= glyph.x || glyph.y + glyph.height <= other.y0 ||
                        other.y1 <= glyph.y)
                << "glyph " << code << " overlaps";
        boxes.push_back({glyph.x, glyph.y, glyph.x + glyph.width, glyph.y + glyph.height});
    }
    // The upload is a posted command and shows up only once Run executes it; a side of 256 would
    // mean 262144 bytes.
    const auto lines = Only(Run(), "RenderTexture::SetPixels");
    EXPECT_THAT(lines, testing::Contains("RenderTexture::SetPixels " + std::to_string(side * side * 4) + " 0 0"));
}

TEST_F(FontTest, AGlyphWiderThanARowGrowsTheAtlasInsteadOfOverrunningIt)
{
    auto font = Dejavu();
    ASSERT_TRUE(font->LoadSize(12));
    Font::Glyph wide;
    wide.code = 0xE000;
    wide.width = 300;
    wide.height = 10;
    wide.pixels = CreateBuffer(300 * 10);
    wide.pixels->Clear();
    font->glyphs[12][wide.code] = wide;
    ASSERT_TRUE(font->BuildAtlas(12));
    const auto& placed = font->glyphs[12][0xE000];
    const int side = font->atlases[12]->size.x;
    // 300 pixels plus a margin do not fit 256, so the side doubles to 512.
    EXPECT_EQ(side, 512);
    EXPECT_LE(placed.x + placed.width + 1, side);

    Font::Glyph huge = wide;
    huge.code = 0xE001;
    huge.width = 20000;
    huge.pixels = CreateBuffer(uint64_t(20000) * 10);
    font->glyphs[12][huge.code] = huge;
    // The next power of two above 20000 is 32768, which BuildAtlas must refuse.
    EXPECT_FALSE(font->BuildAtlas(12));
    EXPECT_TRUE(PrintedLines::Contains("Font texture atlas size (32768) is too big to create."));
}

TEST_F(FontTest, TwoFontsShareOneLibraryAndACopyOutlivesItsSource)
{
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", project.Path("Serif.ttf"));
    auto sans = Dejavu();
    auto serif = LoadFont(u"Serif.ttf", LOAD_QUIET);
    ASSERT_NE(serif, nullptr);
    EXPECT_EQ(sans->library, serif->library);
    EXPECT_EQ(LoadFont(u"DejaVuSans.ttf"), sans);
    sans->GetHeight(16);
    auto copy = std::dynamic_pointer_cast<Font>(sans->Copy());
    sans.reset();
    EXPECT_GT(serif->GetTextWidth(u"abc", 16), 0);
    // Size 32 was not used on sans, so the copy has to render new glyphs after its source handle
    // is gone.
    EXPECT_GT(copy->GetTextWidth(u"xyz", 32), 0);
    EXPECT_TRUE(copy->path.empty());
}

TEST_F(FontTest, AMissingFileIsReportedEvenQuietly)
{
    EXPECT_EQ(LoadFont(u"Missing.ttf", LOAD_QUIET), nullptr);
    Write("Broken.ttf", "not a font");
    EXPECT_EQ(LoadFont(u"Broken.ttf", LOAD_QUIET), nullptr);
    const std::string missing = ProjectPrefix() + "Missing.ttf";
    EXPECT_TRUE(PrintedLines::Contains("Error: Failed to load font \"" + missing + "\""));
    EXPECT_TRUE(PrintedLines::Contains("Error: Failed to load font."));
    EXPECT_EQ(Dejavu()->GetHeight(0), 0.0f);
    EXPECT_TRUE(PrintedLines::Contains("Error: Error setting font size."));
}

TEST_F(FontTest, TheNativeFontIsTheSameFaceMadeOncePerHeight)
{
    auto font = Dejavu();
    auto native = font->GetNativeFont(20);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(font->GetNativeFont(20), native);
    // The 2 pixel tolerance leaves room for GetTextWidth summing advances already rounded to whole
    // pixels.
    EXPECT_NEAR(native->TextAdvance("Hello, World"), double(font->GetTextWidth(u"Hello, World", 20)), 2.0);
    // Drawing with the native font must not disturb the sizes the font renders afterwards.
    EXPECT_FLOAT_EQ(font->GetHeight(36), Reference(36).LineHeight());
    EXPECT_EQ(font->GetTextWidth(u"W", 36), Reference(36).Advance('W'));
}
