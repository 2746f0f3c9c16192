#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace
{
    std::string FindFontFile(const char* family)
    {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::string path;
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return path;
    }

    int CountInkedPixels(cairo_surface_t* surface)
    {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int inked = 0;
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
        {
            auto row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
                inked += (row[x] & 0xFFu) < 0x80u;  // blue channel of white background darkened by black text
        }
        return inked;
    }
}

TEST(TextCanary, DejaVuStringRendersWithInkThroughFreeTypeAndCairo)
{
    const std::string fontFile = FindFontFile("DejaVu Sans");
    ASSERT_NE(fontFile.find("DejaVuSans"), std::string::npos) << "fontconfig found: " << fontFile;

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, fontFile.c_str(), 0, &face), 0);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 40);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    EXPECT_EQ(CountInkedPixels(surface), 0);

    cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_set_font_face(cr, fontFace);
    cairo_set_font_size(cr, 24);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 4, 30);
    cairo_show_text(cr, "Vornek");
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);

    const int inked = CountInkedPixels(surface);
    EXPECT_GT(inked, 100);
    EXPECT_LT(inked, 200 * 40 / 2);

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(fontFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
