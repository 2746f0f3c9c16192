/*
 * Turns font data into glyph textures, one square atlas per pixel size, and measures text with the
 * same glyph records. Load copies the rest of a stream into a buffer and opens a face over it;
 * glyphs are rendered when a size is first asked for. LoadSize renders the starting characters and
 * packs them, AddGlyphs adds the characters of a text and marks the atlas stale, and GetTexture
 * rebuilds a stale atlas. So add glyphs first, fetch the texture next, and read positions and uv
 * values last, since a rebuild can move them.
 */
#include "image/Font.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "assets/AssetLoading.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "core/Stream.h"
#include "platform/FontFace.h"
#include "platform/NativeFont.h"

#include <algorithm>
#include <cstring>

namespace Vornek
{
    namespace
    {
        constexpr int FirstAtlasSize = 256;
        constexpr int LargestAtlasSize = 16384;

        // The process's font library while any font holds it.
        std::weak_ptr<Font::FontLib>& SharedLibrary()
        {
            static std::weak_ptr<Font::FontLib> library;
            return library;
        }

        // The characters every size starts with: printable ASCII and tab.
        std::set<uint32_t> FirstCodes()
        {
            std::set<uint32_t> codes = {9};
            for (uint32_t code = 32; code < 127; ++code)
                codes.insert(code);
            return codes;
        }

        // The code points of a text, surrogate pairs joined.
        template <typename Visit>
        void ForEachCodePoint(const std::u16string& text, Visit visit)
        {
            for (size_t i = 0; i < text.size(); ++i)
            {
                uint32_t code = text[i];
                // A high half followed by a low half becomes one code: D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200 = 0x1F600, and the ++i steps over the low half. An unpaired half
                // is visited as it stands.
                if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                    text[i + 1] < 0xE000)
                    code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
                visit(code);
            }
        }

        // Shelf packing: glyphs left to right with 2 pixels between them, shelves 2 pixels apart, a 1-pixel margin
        // at the left, top and right. Returns the atlas side, doubled until everything fits.
        int PackGlyphs(std::map<uint32_t, Font::Glyph>& glyphs)
        {
            // Each larger side starts the layout afresh, so positions from a failed try are
            // overwritten. A result above LargestAtlasSize tells the caller that the glyphs did
            // not fit at the largest size allowed.
            for (int side = FirstAtlasSize;; side *= 2)
            {
                int x = 1, y = 1, shelf = 1;
                bool fits = true;
                for (auto& [code, glyph] : glyphs)
                {
                    // The row is full, so start a new shelf under the tallest glyph so far. With a
                    // tallest glyph of 20 at y = 1, shelf is 21 and the next row starts at 23,
                    // leaving rows 21 and 22 empty.
                    if (side < x + glyph.width + 1)
                    {
                        x = 1;
                        y = shelf + 2;
                        shelf = y;
                    }
                    // A glyph wider than a whole row needs a larger atlas, as one taller than what is left does.
                    if (side < x + glyph.width + 1 || side < y + glyph.height)
                    {
                        fits = false;
                        break;
                    }
                    glyph.x = x;
                    glyph.y = y;
                    const float s = float(side);
                    glyph.uv = Vec4(float(x) / s, float(y) / s, float(x + glyph.width) / s, float(y + glyph.height) / s);
                    x += glyph.width + 2;
                    shelf = std::max(shelf, y + glyph.height);
                }
                if (fits || side > LargestAtlasSize)
                    return side;
            }
        }
    }

    Font::Font() = default;

    Font::~Font()
    {
        // Native fonts are made from the face, and the face reads the buffer, so they are released
        // in that order.
        nativefonts.clear();
        if (!path.empty())
            Print(u"Deleting font \"" + Core::ProgramShownPath(path) + u"\"");
        face.reset();
        data.reset();
    }

    void Font::Reset()
    {
        face.reset();
        data.reset();
        lineheights.clear();
        atlases.clear();
        glyphs.clear();
        staleatlases.clear();
    }

    bool Font::Reload(LoadFlags flags)
    {
        if (path.empty())
            return false;
        // The old face and every cached size go before the file is read, so after a failed read
        // LoadSize fails until a later load succeeds.
        Reset();
        Print(u"Loading font \"" + Core::ProgramShownPath(path) + u"\"");
        const auto stream = ReadFile(path, 0);
        return stream && Load(stream, flags);
    }

    bool Font::Load(std::shared_ptr<Stream> stream, LoadFlags)
    {
        if (!stream)
            return false;
        // The shared pointer is weak, so the library lives as long as some font holds it: the
        // first font creates it, later ones join it, and it is created anew after the last has
        // gone.
        library = SharedLibrary().lock();
        if (!library)
        {
            int error = 0;
            library = Platform::FontLibrary::Create(error);
            if (!library)
            {
                Print(u"Error: failed to initialize FreeType (" + WString(error) + u").");
                return false;
            }
            SharedLibrary() = library;
        }
        const uint64_t position = stream->GetPosition();
        // Only what lies after the stream's position is read: size 100 at position 20 gives 80
        // bytes. The test keeps the unsigned subtraction from wrapping when the position is past
        // the end.
        const uint64_t count = stream->GetSize() > position ? stream->GetSize() - position : 0;
        data = CreateBuffer(count);
        Assert(count == 0 || stream->Read(data->Data(), count) == count);
        int error = 0;
        face = Platform::FontFace::Open(library, data->Data(), count, data, error);
        if (!face)
        {
            Print(u"Error: Failed to load font.");
            Reset();
            return false;
        }
        return true;
    }

    std::shared_ptr<Asset> Font::Copy()
    {
        // The copy shares the face, the font data and the atlas textures, but has its own maps. A
        // later BuildAtlas in either font puts a new texture in that font's map and leaves the
        // other's alone. The path is not copied, so the copy's destructor prints nothing.
        auto copy = std::make_shared<Font>();
        copy->library = library;
        copy->data = data;
        copy->face = face;
        copy->lineheights = lineheights;
        copy->atlases = atlases;
        copy->glyphs = glyphs;
        copy->staleatlases = staleatlases;
        return copy;
    }

    // Renders at whatever pixel size the face has at the moment, so the caller sets the size
    // first. The coverage holds one byte per pixel, row by row, and may be empty, as for a space.
    bool Font::RenderGlyph(uint32_t code, Glyph& out)
    {
        Platform::GlyphImage image;
        if (!face || !face->RenderGlyph(code, image))
            return false;
        out.code = code;
        out.advance = image.advance;
        out.bearingx = image.bearingx;
        out.bearingy = image.bearingy;
        out.width = image.width;
        out.height = image.height;
        out.pixels = CreateBuffer(image.coverage.size());
        if (!image.coverage.empty())
            std::memcpy(out.pixels->Data(), image.coverage.data(), image.coverage.size());
        return true;
    }

    // Needs an open face, which LoadSize ensures. Gives true only when at least one new glyph was
    // recorded, which is what makes an atlas stale; codes already present or missing from the face
    // are skipped.
    bool Font::AddCodes(const std::set<uint32_t>& codes, int size)
    {
        auto& records = glyphs[size];
        bool added = false;
        bool sized = false;
        for (uint32_t code : codes)
        {
            if (records.count(code) != 0 || !face->HasGlyph(code))
                continue;
            // The native painter may have used the face at another size since.
            if (!sized && !(sized = face->SetPixelSize(size)))
                return false;
            Glyph glyph;
            if (RenderGlyph(code, glyph))
            {
                records[code] = glyph;
                added = true;
            }
        }
        return added;
    }

    bool Font::LoadSize(int size)
    {
        // An atlas in the map marks the size as loaded, even when it is stale. A size whose atlas
        // could not be built is not in the map, so the next call tries again.
        if (atlases.count(size) != 0)
            return true;
        if (!face || !face->SetPixelSize(size))
        {
            Print(u"Error: Error setting font size.");
            return false;
        }
        const Platform::FontMetrics metrics = face->Metrics();
        // The descender is subtracted because it is negative below the baseline: 15 and -4 give a
        // line height of 19.
        lineheights[size] = metrics.ascender - metrics.descender;
        AddCodes(FirstCodes(), size);
        return BuildAtlas(size);
    }

    bool Font::BuildAtlas(int size)
    {
        auto& records = glyphs[size];
        const int side = PackGlyphs(records);
        if (side > LargestAtlasSize)
        {
            Print(u"Font texture atlas size (" + WString(side) + u") is too big to create.");
            return false;
        }
        // A rebuild makes a new texture instead of changing the old one, so a texture fetched
        // earlier keeps the old layout and does not match the new uv values.
        auto atlas = CreateTexture(TEXTURE_2D, side, side, TEXTURE_RGBA, {}, 1, TEXTURE_DEFAULT, TEXTURE_LINEAR_FILTER,
                                   0);
        Assert(atlas != nullptr);
        atlas->SetFilter(TEXTURE_LINEAR_FILTER);
        auto pixels = CreateBuffer(uint64_t(side) * uint64_t(side) * 4);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels->Data());
        // Every pixel is white and starts transparent; glyphs write only alpha. Linear filtering
        // at glyph edges therefore blends the alpha without darkening the colour.
        for (uint64_t i = 0; i < pixels->GetSize(); i += 4)
            bytes[i] = bytes[i + 1] = bytes[i + 2] = 255, bytes[i + 3] = 0;
        for (const auto& [code, glyph] : records)
        {
            const uint8_t* coverage = reinterpret_cast<const uint8_t*>(glyph.pixels->Data());
            for (int row = 0; row < glyph.height; ++row)
                for (int column = 0; column < glyph.width; ++column)
                    bytes[(size_t(glyph.y + row) * size_t(side) + size_t(glyph.x + column)) * 4 + 3] =
                        coverage[size_t(row) * size_t(glyph.width) + size_t(column)];
        }
        atlas->SetPixels(pixels, 0, 0);
        atlases[size] = atlas;
        staleatlases.erase(size);
        return true;
    }

    std::shared_ptr<Texture> Font::GetTexture(int size)
    {
        if (!LoadSize(size))
            return nullptr;
        // Rebuilding waits until the texture is wanted, so many AddGlyphs calls cost one rebuild.
        // If it fails, the size stays stale and the next call tries again.
        if (staleatlases.count(size) != 0 && !BuildAtlas(size))
            return nullptr;
        return atlases[size];
    }

    std::shared_ptr<Platform::NativeFont> Font::GetNativeFont(int height)
    {
        auto& native = nativefonts[height];
        // One native font is kept per height; a null result is not final and is tried again on the
        // next call.
        if (!native)
            native = Platform::NativeFont::FromFace(face, height);
        return native;
    }

    float Font::GetHeight(int size)
    {
        // Asking for the height of a new size also renders its first glyphs and builds its atlas.
        return LoadSize(size) ? lineheights[size] : 0.0f;
    }

    bool Font::AddGlyphs(const WString& text, int size)
    {
        if (!LoadSize(size))
            return false;
        // The set drops repeated characters, and the newline goes because it separates lines and
        // is never drawn. Characters the face lacks do not make the call fail.
        std::set<uint32_t> codes;
        ForEachCodePoint(text, [&codes](uint32_t code) { codes.insert(code); });
        codes.erase(uint32_t('\n'));
        if (AddCodes(codes, size))
            staleatlases.insert(size);
        return true;
    }

    int Font::GetTextWidth(const WString& text, int size)
    {
        // Measuring may add glyphs and so make the atlas stale. A size that cannot be loaded gives
        // 0, the same as an empty text.
        if (!AddGlyphs(text, size))
            return 0;
        const auto& records = glyphs[size];
        int widest = 0;
        for (const WString& line : text.Split(u"\n"))
        {
            int width = 0;
            ForEachCodePoint(line, [&](uint32_t code) {
                // Widths are sums of advances, without kerning, and a character with no glyph adds
                // nothing. Lines of 30 and 42 give 42.
                if (const auto found = records.find(code); found != records.end())
                    width += found->second.advance;
            });
            widest = std::max(widest, width);
        }
        return widest;
    }

    std::shared_ptr<Font> LoadFont(const WString& path, LoadFlags flags)
    {
        return Core::LoadAssetOfKind<Font>(path, flags,
                                           {.errortext = u"Error: Failed to load font ",
                                            .shownfrom = Core::ShownFrom::ProgramFolder,
                                            .linesignorequiet = true});
    }

    std::shared_ptr<Font> LoadFont(std::shared_ptr<Stream> stream, LoadFlags flags)
    {
        auto font = std::make_shared<Font>();
        // Load sets no path, so Reload refuses a font made this way.
        return font->Load(std::move(stream), flags) ? font : nullptr;
    }
}
