#pragma once

#include "assets/Asset.h"
#include "core/WString.h"
#include "image/TextureFormat.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "math/iVec2.h"
#include "math/iVec3.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    class Buffer;
    class Stream;
    class Texture;

    namespace Platform
    {
        class NativeImage;
    }

    // The engine's CPU-side image: one rectangular image in one pixel format, plain or 4x4 block-compressed, its
    // bytes in a Buffer (rows top to bottom, no padding; blocks row by row). Made by CreatePixmap, LoadPixmap, the
    // loaders and the pixmap operations. Used from one thread at a time.
    class Pixmap : public Asset
    {
    public:
        Pixmap();
        ~Pixmap() override;

        // What CreatePixmap, Load and the loaders fill; other code reads them only.
        TextureFormat format = TEXTURE_RGBA;
        iVec2 size;
        // Blocks across and down: (max(width / 4, 1), max(height / 4, 1)) for block formats, else the size.
        iVec2 blocks;
        // Block edge in pixels: 4 for block formats, else 1.
        int32_t blocksize = 1;
        // Null for a pixmap without data; may be shared with whoever supplied it.
        std::shared_ptr<Buffer> pixels;
        // Bytes per pixel, or per block of a block format.
        int32_t bytesperblock = 4;
        // The layer and mipmap level a loader extracts from a multi-image file.
        int32_t layer = 0;
        int32_t miplevel = 0;
        // What the DDS loader and loader plug-ins record about the whole source image; no operation reads it.
        struct LoaderInfo
        {
            iVec3 size;
            int32_t values[4] = {0, 0, 0, 0};
        } loaderinfo;

        // The object's Lua fields, then "size", "format", "blocksize", "blocks" and "pixels".
        sol::table debug(sol::this_state state) const override;

        // Drops the native image and the texture cache; size, format and pixels stay.
        void Reset() override;
        // Prints "Loading pixmap "<path>"" (unless LOAD_QUIET) and reads `path` (or `sourcestream`) through Load.
        bool Reload(LoadFlags flags) override;
        // Reads the image at the stream's position: the engine's texture loaders, then a raw "r16" height map
        // (a power-of-two square), then every plug-in that loads textures, the stream put back after each refusal.
        // Prints "Error: Failed to load pixmap "<path>"" when nothing reads it, unless LOAD_QUIET.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // A new pixmap of the same size and format with its own copy of the bytes; null without pixels. Path,
        // caches and loader information are not copied.
        std::shared_ptr<Asset> Copy() override;

        // --- Pixel access ---

        // The first `bytesperblock` bytes of the pixel in memory order, first byte lowest; bytes past them read as
        // 0xFF in the top byte. 16-bit formats 70, 71, 74, 75 read zero-extended, R16F (76) as the bits of the
        // float it holds, R32F (100) as its bits. 0 without pixels. Raises "Read pixel out of bounds." and, for
        // pixels of more than 4 bytes, "Bytes per block must be four or less.".
        uint32_t ReadPixel(int x, int y) const;
        // Stores the lowest `bytesperblock` bytes of the value (the low 16 bits as they are for 70 to 76, the bits
        // of a float for 100). Ignored for BC6H and BC7 and without pixels. Raises like ReadPixel.
        void WritePixel(int x, int y, uint32_t value);
        // Stores a colour (channels in memory order) in the format's own encoding; ignored for block formats and
        // formats that have no channel encoding. Raises "Write pixel out of bounds.".
        void WritePixel(int x, int y, const Vec4& colour);
        // The pixel at the position clamped into the image, channels in memory order. Block formats give
        // (0, 0, 0, 0), formats without a channel encoding (0, 0, 0, 1).
        Vec4 Sample(const iVec2& position) const;
        // u and v run from 0 to 1 across the image; filter 0 is nearest, any other value bilinear.
        Vec4 Sample(float u, float v, int filter) const;
        Vec4 Sample(const Vec2& uv, int filter) const;
        void Fill(uint32_t value);
        void Fill(const Vec4& colour);

        // --- Conversion ---

        // This image in another format, or null when the conversion is refused or fails. A given `dst` must have
        // this size and the requested format ("Destination pixmap does not match source pixmap size or destination
        // format." otherwise) and receives the result. Never changes this pixmap.
        std::shared_ptr<Pixmap> Convert(TextureFormat format, std::shared_ptr<Pixmap> dst = nullptr) const;

        // --- Copying and resampling ---

        // Copies a rectangle, clipped to both images, to (dx, dy) in `dst` of the same format; block formats in
        // whole blocks (origins and sizes multiples of 4). False for BC6H/BC7, other formats, missing pixels and
        // rectangles that miss either image.
        bool CopyRect(int x, int y, int width, int height, std::shared_ptr<Pixmap> dst, int dx, int dy);
        // A new pixmap holding the rectangle, which must lie inside the image; null otherwise.
        std::shared_ptr<Pixmap> Extract(int x, int y, int width, int height);
        // Scales the source rectangle onto the destination rectangle through Sample (filter 0 nearest, else
        // bilinear). False for block formats and rectangles that miss either image.
        bool Blit(int x, int y, int width, int height, std::shared_ptr<Pixmap> dst, int dx, int dy, int dwidth,
                  int dheight, int filter);
        // A new pixmap of the given size in this format: a box filter for exact halves, Blit otherwise; null when
        // the size is refused or the resampling fails (block formats are never resampled).
        std::shared_ptr<Pixmap> Resize(int width, int height, int filter = 1);
        // The 2 x 2 box average into `dst`, which must be at least half this size (a side of 1 stays 1 and is
        // averaged in pairs). False for block formats, odd sides above 1 and 1 x 1 images.
        virtual bool Downsample(std::shared_ptr<Pixmap> dst);
        // This pixmap and every smaller level down to 1 x 1, sides halved and rounded down; empty for block formats.
        virtual std::vector<std::shared_ptr<Pixmap>> BuildMipchain();

        // --- Normal maps and filters ---

        // A tangent-space normal map (16 R8G8, 23 R8G8B8 or 37 R8G8B8A8 with the tangent in blue and alpha) from a
        // TEXTURE_RED or TEXTURE_R16 height image, into `dst` or a new pixmap; null for other formats.
        std::shared_ptr<Pixmap> BuildNormalMap(float strength, TextureFormat format, std::shared_ptr<Pixmap> dst);
        // Rebuilds blue from red and green of a normal map (alpha becomes 255); false for block formats and for
        // formats without a third byte.
        virtual bool BuildNormalZ();
        // "Colorize" with params["color"] = four multipliers for red, green, blue and alpha.
        bool ApplyFilter(const WString& name, const nlohmann::json& params);

        // --- Saving ---

        // This pixmap alone as a 2D texture through SaveTexture; false without pixels.
        bool Save(const WString& path, SaveFlags flags = SAVE_DEFAULT) override;
        bool Save(const std::shared_ptr<Stream>& stream, SaveFlags flags = SAVE_DEFAULT);

        // --- Native image for window drawing ---

        // The image as premultiplied 32-bit pixels for the native painter, built once and kept until a pixel
        // changes; null when the format cannot be converted to TEXTURE_BGRA.
        std::shared_ptr<Platform::NativeImage> GetBitmap();
        virtual void ReleaseBitmap();

        // This pixmap as a clamped 2D texture with the given filter, shared while it is alive; null when the
        // texture cannot be made.
        std::shared_ptr<Texture> GetTexture(int filter);

        int Width() const { return size.x; }
        int Height() const { return size.y; }

        // Publishes "PixmapClass", "Pixmap", "CreatePixmap", "Rgba", "Red", "Green", "Blue", "Alpha" and
        // "SaveTexture".
        static void BindClass(sol::state* lua);

    private:
        // Sets blocks, blocksize and bytesperblock from format and size as CreatePixmap does; false when a block
        // format's side is neither below 4 nor a multiple of 4.
        bool FollowFormat();
        std::shared_ptr<Pixmap> Duplicate() const;
        // Takes over the image of a pixmap a loader or plug-in made.
        void TakeImage(const Pixmap& source);
        bool ReadHeightMapInto(Stream& stream);
        bool LoadThroughPlugins(Stream& stream, LoadFlags flags);
        uint8_t* Bytes() const;
        uint64_t ByteSize() const;
        void StorePixel(int x, int y, uint32_t value);
        Vec4 ReadChannels(int x, int y) const;
        void WriteChannels(int x, int y, const Vec4& colour);
        // Copies the first pixel's bytes over every other pixel.
        void RepeatFirstPixel();
        void DownsampleBytes(Pixmap& dst) const;
        // The steps of Convert, each writing into `dst` or a new pixmap.
        std::shared_ptr<Pixmap> ConvertThroughPlugins(TextureFormat to, const std::shared_ptr<Pixmap>& dst) const;
        std::shared_ptr<Pixmap> ConvertBytes(TextureFormat to, std::shared_ptr<Pixmap> dst) const;
        std::shared_ptr<Pixmap> ConvertToBytes(TextureFormat to, std::shared_ptr<Pixmap> dst) const;
        std::shared_ptr<Pixmap> WidenBytes(std::shared_ptr<Pixmap> dst) const;
        std::shared_ptr<Pixmap> ConvertByChannels(TextureFormat to, std::shared_ptr<Pixmap> dst) const;
        std::shared_ptr<Pixmap> Decode(TextureFormat to, std::shared_ptr<Pixmap> dst) const;
        std::shared_ptr<Pixmap> Encode(TextureFormat to, std::shared_ptr<Pixmap> dst) const;
        std::shared_ptr<Pixmap> EncodeChannel(TextureFormat to, std::shared_ptr<Pixmap> dst) const;

        std::shared_ptr<Platform::NativeImage> bitmap;
        std::map<int, std::weak_ptr<Texture>> textures;

        friend std::shared_ptr<Pixmap> CreatePixmap(int width, int height, TextureFormat format,
                                                    std::shared_ptr<Buffer> data);
    };

    // A new pixmap; null when a side is below 1, a block format's side is neither below 4 nor a multiple of 4, or
    // the byte size does not fit in 64 bits.
    // Raises "Unknown texture format" for a format of unknown size, and "Incorrect buffer size." when `data` does
    // not hold exactly the image's bytes (it is shared, not copied). Without data the bytes start at zero.
    std::shared_ptr<Pixmap> CreatePixmap(int width, int height, TextureFormat format = TEXTURE_RGBA,
                                         std::shared_ptr<Buffer> data = nullptr);
    std::shared_ptr<Pixmap> CreatePixmap(const iVec2& size, TextureFormat format = TEXTURE_RGBA,
                                         std::shared_ptr<Buffer> data = nullptr);

    // The pixmap of a file, shared through the asset cache unless LOAD_UNMANAGED (null when the cached asset of the
    // path is of another kind); null when it cannot be read.
    std::shared_ptr<Pixmap> LoadPixmap(const WString& path, LoadFlags flags = LOAD_DEFAULT);
    // A new pixmap from the rest of an open stream, outside the asset cache; null (with the stream back where it
    // was) when nothing reads it. The engine's texture loaders first; then by the stream path's extension: "r16" is
    // a square of 16-bit samples (format 70), "r32" and "raw" squares of 32-bit samples (format 98), an odd last
    // byte ignored; then the plug-ins that load textures.
    std::shared_ptr<Pixmap> LoadPixmap(const std::shared_ptr<Stream>& stream, LoadFlags flags = LOAD_DEFAULT);
}
