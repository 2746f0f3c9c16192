#pragma once

#include "assets/Asset.h"
#include "math/Vec4.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace Vornek
{
    class Buffer;
    class Texture;

    namespace Platform
    {
        class FontFace;
        class FontLibrary;
        class NativeFont;
    }

    // A TrueType or OpenType face read whole into memory and rasterised per pixel size. Each size keeps its line
    // height, a record per rasterised character and one RGBA atlas texture (white, coverage in alpha). A size starts
    // with the printable ASCII characters and tab; GetTextWidth and AddGlyphs add the other characters a text needs,
    // and the atlas is rebuilt with them the next time it is asked for. The native font of a height is the same face
    // for the window painter. Main thread only.
    class Font : public Asset
    {
    public:
        using FontLib = Platform::FontLibrary;
        using FontFace = Platform::FontFace;

        struct Glyph
        {
            Vec4 uv; // (left, top, right, bottom) in the atlas, divided by its size
            uint32_t code = 0;
            int32_t advance = 0;
            int32_t bearingx = 0;
            int32_t bearingy = 0;
            int32_t width = 0;
            int32_t height = 0;
            int32_t x = 0;
            int32_t y = 0;
            // width x height coverage bytes, row by row; kept so the atlas can be rebuilt with more characters.
            std::shared_ptr<Buffer> pixels;
        };

        Font();
        ~Font() override;

        // Releases the face and the data and forgets every size; the library and the native fonts stay.
        void Reset() override;
        bool Reload(LoadFlags flags) override;
        // Reads the rest of the stream as a font file.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // A font sharing this one's face, data and library, with copies of its sizes (same atlas textures).
        std::shared_ptr<Asset> Copy() override;

        // Packs the glyphs of a size into a new atlas texture; false (with a line) when it would exceed 16384.
        virtual bool BuildAtlas(int size);
        // Rasterises one character at the face's current pixel size.
        virtual bool RenderGlyph(uint32_t code, Glyph& out);
        // Makes a size ready: line height, the first characters and the atlas.
        virtual bool LoadSize(int size);
        // The atlas of a size, rebuilt first when characters were added since; empty when the size fails.
        virtual std::shared_ptr<Texture> GetTexture(int size);
        // A native font of `height` pixels over the same face, made once per height; empty before loading.
        virtual std::shared_ptr<Platform::NativeFont> GetNativeFont(int height);
        // Baseline to baseline of a size in pixels (ascender minus descender); 0 when the size fails.
        virtual float GetHeight(int size);
        // The widest line's sum of advances; characters the face lacks add nothing.
        virtual int GetTextWidth(const WString& text, int size);
        // Rasterises the characters of the text that the size lacks; the atlas takes them when next asked for.
        // False when the size fails.
        virtual bool AddGlyphs(const WString& text, int size);

        // Publishes "Font" and "LoadFont".
        static void BindClass(sol::state* lua);

        std::shared_ptr<FontLib> library;
        std::shared_ptr<Buffer> data;
        std::shared_ptr<FontFace> face;
        std::map<int, std::shared_ptr<Texture>> atlases;
        std::map<int, std::map<uint32_t, Glyph>> glyphs;
        std::map<int, float> lineheights;
        std::map<int, std::shared_ptr<Platform::NativeFont>> nativefonts;

    private:
        // Renders the codes the size lacks at that size; true when any was added.
        bool AddCodes(const std::set<uint32_t>& codes, int size);

        // Sizes whose atlas lacks characters added since it was built.
        std::set<int> staleatlases;
    };

    std::shared_ptr<Font> LoadFont(const WString& path, LoadFlags flags = LOAD_DEFAULT);
    std::shared_ptr<Font> LoadFont(std::shared_ptr<Stream> stream, LoadFlags flags = LOAD_DEFAULT);
}
