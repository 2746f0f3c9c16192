#include "plugins/FITextureLoader/ImageCodecs.h"

#include <climits>

// stb's decoders and encoders are compiled into this file only, private to the plug-in. Only the PNG and JPEG
// readers are built: formats without a reliable signature (such as TGA) would take random bytes for an image.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace FITextureLoader
{
    static_assert(STBI_MAX_DIMENSIONS == MaxImageEdge);

    namespace
    {
        bool SizeAllowed(int width, int height)
        {
            return width > 0 && height > 0 && width <= MaxImageEdge && height <= MaxImageEdge &&
                int64_t(width) * height <= MaxImagePixels;
        }

        void AppendBytes(void* context, void* data, int size)
        {
            auto& out = *static_cast<std::vector<uint8_t>*>(context);
            const auto* bytes = static_cast<const uint8_t*>(data);
            out.insert(out.end(), bytes, bytes + size);
        }
    }

    bool DecodeImage(const void* data, uint64_t size, DecodedImage& image, std::string& error)
    {
        if (!data || size == 0 || size > uint64_t(INT_MAX))
            return error = "no image data, or more than the decoder takes", false;
        const auto* bytes = static_cast<const stbi_uc*>(data);
        const int length = static_cast<int>(size);
        int width = 0;
        int height = 0;
        int channels = 0;
        if (!stbi_info_from_memory(bytes, length, &width, &height, &channels))
            return error = std::string("not a PNG or JPEG image (") + stbi_failure_reason() + ")", false;
        if (!SizeAllowed(width, height))
        {
            error = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
            return false;
        }
        stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
        if (!pixels)
            return error = std::string("corrupt image (") + stbi_failure_reason() + ")", false;
        image.width = width;
        image.height = height;
        image.rgba = std::shared_ptr<uint8_t>(pixels, [](uint8_t* p) { stbi_image_free(p); });
        return true;
    }

    bool EncodePng(const uint8_t* pixels, int width, int height, int channels, std::vector<uint8_t>& out)
    {
        if (!SizeAllowed(width, height))
            return false;
        return stbi_write_png_to_func(AppendBytes, &out, width, height, channels, pixels, width * channels) != 0;
    }

    bool EncodeJpeg(const uint8_t* pixels, int width, int height, int channels, int quality,
        std::vector<uint8_t>& out)
    {
        if (!SizeAllowed(width, height))
            return false;
        return stbi_write_jpg_to_func(AppendBytes, &out, width, height, channels, pixels, quality) != 0;
    }
}
