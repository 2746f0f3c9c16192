#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Vornek::Platform
{
    // One instance of the font rasteriser (FreeType). Faces keep their library alive.
    class FontLibrary
    {
    public:
        // A new library; empty, with the rasteriser's error number in `error`, when it cannot start.
        static std::shared_ptr<FontLibrary> Create(int& error);
        FontLibrary(const FontLibrary&) = delete;
        FontLibrary& operator=(const FontLibrary&) = delete;
        ~FontLibrary();

    private:
        explicit FontLibrary(FT_LibraryRec_* handle) : handle(handle) {}

        FT_LibraryRec_* handle;
        friend class FontFace;
    };

    // What the rasteriser made of one character at the face's current pixel size.
    struct GlyphImage
    {
        uint32_t code = 0;
        int advance = 0;  // horizontal advance in pixels
        int bearingx = 0; // left bearing in pixels
        int bearingy = 0; // distance from the baseline up to the top of the image
        int width = 0;
        int height = 0;
        std::vector<uint8_t> coverage; // width x height bytes, row by row
    };

    // The metrics of the face's current pixel size, in pixels; the descender is negative.
    struct FontMetrics
    {
        float ascender = 0;
        float descender = 0;
        float lineheight = 0; // baseline to baseline, the font's own line gap included
    };

    // Face 0 of a TrueType or OpenType font held in memory. One thread at a time; the native font made from it
    // shares it, so set the pixel size again before rendering after the native font was used.
    class FontFace
    {
    public:
        // The face read in place from `size` bytes at `data`, which `owner` keeps alive as long as the face; empty,
        // with the rasteriser's error number in `error`, when the bytes are not a font it can read.
        static std::shared_ptr<FontFace> Open(std::shared_ptr<FontLibrary> library, const void* data, uint64_t size,
                                              std::shared_ptr<void> owner, int& error);
        FontFace(const FontFace&) = delete;
        FontFace& operator=(const FontFace&) = delete;
        ~FontFace();

        // The height of the em square in pixels; false when the face refuses it.
        bool SetPixelSize(int size);
        int GetPixelSize() const { return pixelsize; }
        FontMetrics Metrics() const;
        // Every character code of the face's character map, in ascending order.
        std::vector<uint32_t> CharacterCodes() const;
        bool HasGlyph(uint32_t code) const;
        // Rasterises one character as 8-bit coverage at the current size; false when the face lacks it or cannot
        // render it.
        bool RenderGlyph(uint32_t code, GlyphImage& out) const;

        FT_FaceRec_* Handle() const { return handle; }

    private:
        FontFace(std::shared_ptr<FontLibrary> library, std::shared_ptr<void> owner, FT_FaceRec_* handle)
            : library(std::move(library)), owner(std::move(owner)), handle(handle)
        {
        }

        std::shared_ptr<FontLibrary> library;
        std::shared_ptr<void> owner;
        FT_FaceRec_* handle;
        int pixelsize = 0;
    };
}
