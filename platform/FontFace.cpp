/*
 * Opens fonts held in memory through FreeType and turns their characters into coverage images.
 * Each face shares ownership of its library and of its font bytes, so neither goes away before it.
 * SetPixelSize has to come first, since Metrics and RenderGlyph work from the size kept inside the
 * FreeType face. RenderGlyph loads into the face's glyph slot, which the next load overwrites, so
 * it copies the pixels out.
 */
#include "platform/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace Vornek::Platform
{
    std::shared_ptr<FontLibrary> FontLibrary::Create(int& error)
    {
        FT_Library handle = nullptr;
        error = FT_Init_FreeType(&handle);
        if (error != 0)
            return nullptr;
        return std::shared_ptr<FontLibrary>(new FontLibrary(handle));
    }

    FontLibrary::~FontLibrary()
    {
        FT_Done_FreeType(handle);
    }

    std::shared_ptr<FontFace> FontFace::Open(std::shared_ptr<FontLibrary> library, const void* data, uint64_t size,
                                             std::shared_ptr<void> owner, int& error)
    {
        // Reported for a missing library or missing data, where FreeType is never asked.
        error = FT_Err_Invalid_Argument;
        if (!library || !data)
            return nullptr;
        FT_Face handle = nullptr;
        error = FT_New_Memory_Face(library->handle, static_cast<const FT_Byte*>(data), FT_Long(size), 0, &handle);
        if (error != 0)
            return nullptr;
        return std::shared_ptr<FontFace>(new FontFace(std::move(library), std::move(owner), handle));
    }

    FontFace::~FontFace()
    {
        // Runs before the members are released, while the font bytes and the library are still
        // there for FreeType to use.
        FT_Done_Face(handle);
    }

    bool FontFace::SetPixelSize(int size)
    {
        // Width 0 means the same as the height. A refused size leaves pixelsize at its former
        // value.
        if (size < 1 || FT_Set_Pixel_Sizes(handle, 0, FT_UInt(size)) != 0)
            return false;
        pixelsize = size;
        return true;
    }

    FontMetrics FontFace::Metrics() const
    {
        // FreeType counts these in 1/64 pixel, so 1216 becomes 19.0.
        const FT_Size_Metrics& metrics = handle->size->metrics;
        FontMetrics out;
        out.ascender = float(metrics.ascender) / 64.0f;
        out.descender = float(metrics.descender) / 64.0f;
        out.lineheight = float(metrics.height) / 64.0f;
        return out;
    }

    std::vector<uint32_t> FontFace::CharacterCodes() const
    {
        std::vector<uint32_t> codes;
        FT_UInt index = 0;
        for (FT_ULong code = FT_Get_First_Char(handle, &index); index != 0; code = FT_Get_Next_Char(handle, code, &index))
            codes.push_back(uint32_t(code));
        return codes;
    }

    bool FontFace::HasGlyph(uint32_t code) const
    {
        return FT_Get_Char_Index(handle, code) != 0;
    }

    bool FontFace::RenderGlyph(uint32_t code, GlyphImage& out) const
    {
        const FT_UInt index = FT_Get_Char_Index(handle, code);
        if (index == 0 || FT_Load_Glyph(handle, index, FT_LOAD_DEFAULT) != 0)
            return false;
        FT_GlyphSlot slot = handle->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return false;
        const FT_Bitmap& bitmap = slot->bitmap;
        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        // An empty image, such as that of a space, passes whatever its pixel mode. Nothing has
        // been written to `out` yet, so a failed call leaves it as it was.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && !mono && bitmap.rows > 0 && bitmap.width > 0)
            return false;
        out.code = code;
        out.advance = int(std::lround(double(slot->metrics.horiAdvance) / 64.0));
        out.bearingx = int(std::lround(double(slot->metrics.horiBearingX) / 64.0));
        out.bearingy = int(std::lround(double(slot->metrics.horiBearingY) / 64.0));
        out.width = int(bitmap.width);
        out.height = int(bitmap.rows);
        out.coverage.assign(std::size_t(out.width) * std::size_t(out.height), 0);
        for (int y = 0; y < out.height; ++y)
        {
            // Rows lie `pitch` bytes apart, which can differ from the width through padding or
            // packed pixels.
            const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
            for (int x = 0; x < out.width; ++x)
            {
                // Mono rows pack eight pixels to a byte, leftmost in the highest bit: x = 10 reads
                // byte 1 shifted right by 5.
                const uint8_t value = mono ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : row[x];
                out.coverage[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = value;
            }
        }
        return true;
    }
}
