// The texture-loader plug-in: reads PNG and JPEG images into GTF2 texture records and saves textures as PNG or
// JPEG files. Each load or save runs in its own context, which owns every block handed back until FreeContext, so
// calls on different contexts may run on different threads at once.

#include "assets/PluginSDK/GMFTexture.h"
#include "assets/PluginSDK/PluginInterface.h"
#include "assets/PluginSDK/Utilities.h"
#include "plugins/FITextureLoader/ImageCodecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using namespace FITextureLoader;

    // The five format numbers also stand in the "formats" lists of PluginInfo, so a format added
    // here has to be added there and in ChannelsOf.
    constexpr int TextureRed = 9;
    constexpr int TextureRgb = 23;
    constexpr int TextureBgr = 30;
    constexpr int TextureRgba = 37;
    constexpr int TextureBgra = 44;
    constexpr int TextureType2D = 2;
    constexpr int JpegQuality = 90;

    const char* const PluginInfo = R"({
    "plugin": {
        "title": "Texture loader",
        "description": "Loads PNG and JPEG images, saves PNG and JPEG files.",
        "author": "Vornek",
        "threadSafe": true,
        "loadTextureExtensions": [ { "extension": "png,jpg,jpeg" } ],
        "saveTextureExtensions": [
            { "extension": "png", "mipmaps": false, "formats": [ 37, 23, 9, 44, 30 ] },
            { "extension": "jpg,jpeg", "mipmaps": false, "formats": [ 23, 37, 9, 30, 44 ] }
        ]
    }
})";

    // Everything one load or save hands back; freed together by FreeContext.
    struct Context
    {
        // A shared_ptr<void> remembers the deleter of the type it was made from, so pixel arrays
        // and byte vectors can share this list and each is still freed in its own way.
        std::vector<std::shared_ptr<void>> blocks;

        // Returns the address the pointer holds. For a pixel block that is the first pixel, but
        // for a kept vector it is the vector object itself, so callers that keep a vector hand out
        // its data() instead.
        void* Keep(std::shared_ptr<void> block)
        {
            blocks.push_back(std::move(block));
            return blocks.back().get();
        }
    };

    void Report(const std::string& message)
    {
        std::fprintf(stderr, "Error: FITextureLoader: %s\n", message.c_str());
    }

    // A GTF2 record of one 2D level of RGBA pixels that stay owned by the context.
    void* BuildTextureRecord(Context& context, const DecodedImage& image, uint64_t* sizeout)
    {
        PluginSDK::GMFTextureHeader header;
        header.width = image.width;
        header.height = image.height;
        header.format = TextureRgba;
        header.type = TextureType2D;
        PluginSDK::GMFMipmap level;
        level.size = static_cast<int32_t>(image.ByteSize());
        // The level stores the pixels' address as a number; the pixels are not copied into the
        // record. Keeping the block in the context is what holds that address valid after the
        // DecodedImage is gone.
        level.data = reinterpret_cast<uint64_t>(context.Keep(image.rgba));

        // The level follows the header directly, and the size handed back covers these two only,
        // not the pixels.
        auto record = std::make_shared<std::vector<uint8_t>>(sizeof header + sizeof level);
        std::memcpy(record->data(), &header, sizeof header);
        std::memcpy(record->data() + sizeof header, &level, sizeof level);
        *sizeout = record->size();
        // The context shares the same vector, so its data() stays put when the local pointer goes.
        context.Keep(record);
        return record->data();
    }

    // Bytes per pixel, at one byte a channel. Zero marks a format that cannot be saved, and
    // SaveTexture refuses on it.
    int ChannelsOf(int format)
    {
        switch (format)
        {
        case TextureRed:
            return 1;
        case TextureRgb:
        case TextureBgr:
            return 3;
        case TextureRgba:
        case TextureBgra:
            return 4;
        default:
            return 0;
        }
    }

    // The pixels in R, G, B (, A) order: BGR and BGRA are swapped into a copy.
    const uint8_t* InRgbOrder(const uint8_t* pixels, std::size_t bytes, int format, std::vector<uint8_t>& copy)
    {
        // Formats already in order are passed through without a copy. The result points either at
        // the caller's pixels or into `copy`, so both must outlive its use.
        if (format != TextureBgr && format != TextureBgra)
            return pixels;
        const std::size_t step = format == TextureBgr ? 3 : 4;
        copy.assign(pixels, pixels + bytes);
        // Two BGR pixels are 6 bytes: the loop swaps bytes 0 and 2, then 3 and 5, and stops at 6.
        // With a step of 4 the alpha byte is left where it is.
        for (std::size_t i = 0; i + 2 < bytes; i += step)
            std::swap(copy[i], copy[i + 2]);
        return copy.data();
    }

    bool Encode(const std::string& extension, const uint8_t* pixels, int width, int height, int channels,
        std::vector<uint8_t>& out)
    {
        // The match is exact, which is why SaveTexture lower-cases the extension before it calls.
        if (extension == "png")
            return EncodePng(pixels, width, height, channels, out);
        if (extension == "jpg" || extension == "jpeg")
            return EncodeJpeg(pixels, width, height, channels, JpegQuality, out);
        Report("cannot save files of type \"" + extension + "\"");
        return false;
    }
}

// Returns the full length of the text whatever the capacity, so a caller can ask with a null
// buffer first and then come back with enough room. The copy is cut at the capacity and gets no
// terminating zero.
PLUGIN_EXPORT int GetPluginInfo(char* buffer, int capacity)
{
    const int length = static_cast<int>(std::strlen(PluginInfo));
    if (buffer && capacity > 0)
        std::memcpy(buffer, PluginInfo, static_cast<std::size_t>(std::min(capacity, length)));
    return length;
}

PLUGIN_EXPORT void* CreateContext()
{
    return new Context;
}

// Ends the life of every pointer that LoadTexture and SaveTexture returned for this context.
PLUGIN_EXPORT void FreeContext(void* ctx)
{
    delete static_cast<Context*>(ctx);
}

// The kind of image is told from its bytes; the path plays no part. The size is zeroed before
// decoding, so a failed load reports zero bytes along with null.
PLUGIN_EXPORT void* LoadTexture(void* ctx, const void* data, uint64_t size, const char16_t* /*path*/,
    uint64_t* sizeout)
{
    if (!ctx || !sizeout)
        return nullptr;
    *sizeout = 0;
    DecodedImage image;
    std::string error;
    if (!DecodeImage(data, size, image, error))
    {
        Report(error);
        return nullptr;
    }
    return BuildTextureRecord(*static_cast<Context*>(ctx), image, sizeout);
}

PLUGIN_EXPORT void* SaveTexture(void* ctx, const char16_t* extension, int /*type*/, int width, int height,
    int format, const void** levels, const int* levelsizes, int levelcount, int /*layers*/, uint64_t* sizeout,
    int /*flags*/)
{
    // Only the first level is saved; any further ones are ignored.
    if (!ctx || !extension || !sizeout || !levels || !levelsizes || levelcount < 1 || !levels[0])
        return nullptr;
    *sizeout = 0;
    const int channels = ChannelsOf(format);
    // The comma runs Report first and then makes null the value returned.
    if (channels == 0)
        return Report("cannot save pixel format " + std::to_string(format)), nullptr;
    // The product is taken in 64 bits and only once both edges are within their limits. The match
    // must be exact, so rows carry no padding: 64 x 64 in RGB has to be 12288 bytes.
    if (width <= 0 || height <= 0 || width > MaxImageEdge || height > MaxImageEdge ||
        int64_t(levelsizes[0]) != int64_t(width) * height * channels)
    {
        return Report("the image size does not match its pixel data"), nullptr;
    }
    // Declared out here because `pixels` may point into it until Encode is done.
    std::vector<uint8_t> swapped;
    const auto* pixels = InRgbOrder(static_cast<const uint8_t*>(levels[0]), std::size_t(levelsizes[0]), format,
        swapped);
    auto out = std::make_shared<std::vector<uint8_t>>();
    if (!Encode(PluginSDK::Lower(PluginSDK::ToUtf8(extension)), pixels, width, height, channels, *out))
        return nullptr;
    *sizeout = out->size();
    static_cast<Context*>(ctx)->Keep(out);
    return out->data();
}
