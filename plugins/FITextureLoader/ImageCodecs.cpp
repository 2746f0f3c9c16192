#include "plugins/FITextureLoader/ImageCodecs.h"

#include <climits>
#include <cstdlib>

// Every allocation of the decoders goes through these, so that no image can make them ask for more than its size
// justifies: a few compressed bytes may otherwise inflate to gigabytes before the decoder notices they are too many.
// New blocks start zeroed: the JPEG decoder leaves the Huffman tables of its state unset until a file defines them,
// and a scan that uses an undefined table would otherwise decode with whatever the memory held before.
namespace FITextureLoader
{
    namespace
    {
        thread_local std::size_t allocationLimit = std::size_t(64) << 20;

        void* LimitedMalloc(std::size_t size)
        {
            return size > allocationLimit ? nullptr : std::calloc(1, size);
        }

        void* LimitedRealloc(void* block, std::size_t size)
        {
            return size > allocationLimit ? nullptr : std::realloc(block, size);
        }
    }
}
#define STBI_MALLOC(size) FITextureLoader::LimitedMalloc(size)
#define STBI_REALLOC(block, size) FITextureLoader::LimitedRealloc(block, size)
#define STBI_FREE(block) std::free(block)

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
            return Vornek::ImageSizeAllowed(width, height);
        }

        // Where the JPEG decoder would start reading segments: after a start-of-image marker, which it finds after
        // any number of 0xFF fill bytes; 0 for data it does not take as JPEG.
        uint64_t JpegSegmentsStart(const uint8_t* bytes, uint64_t size)
        {
            uint64_t at = 0;
            while (at < size && bytes[at] == 0xFF)
                ++at;
            return at > 0 && at < size && bytes[at] == 0xD8 ? at + 1 : 0;
        }

        // Checks the Huffman table segments of a JPEG file before the decoder sees them: a table of more than 256
        // codes, or one longer than its segment, would make stb_image write past its tables. Walks the marker
        // segments and skips entropy-coded data (stuffed 0xFF 0x00 and restart markers) up to the next marker.
        bool HuffmanTablesFit(const uint8_t* bytes, uint64_t size)
        {
            uint64_t at = JpegSegmentsStart(bytes, size);
            if (at == 0)
                return true;
            while (at + 4 <= size)
            {
                if (bytes[at] != 0xFF)
                {
                    ++at; // entropy-coded data of a scan
                    continue;
                }
                const uint8_t marker = bytes[at + 1];
                if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7))
                {
                    at += marker == 0xFF ? 1 : 2;
                    continue;
                }
                if (marker == 0xD9)
                    return true;
                const uint64_t length = uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
                if (length < 2 || at + 2 + length > size)
                    return marker != 0xC4; // the decoder refuses a short segment itself
                if (marker == 0xC4)
                {
                    uint64_t table = at + 4;
                    const uint64_t end = at + 2 + length;
                    while (table < end)
                    {
                        if (table + 17 > end)
                            return false;
                        uint64_t codes = 0;
                        for (int i = 1; i <= 16; ++i)
                            codes += bytes[table + i];
                        if (codes > 256 || table + 17 + codes > end)
                            return false;
                        table += 17 + codes;
                    }
                }
                at += 2 + length;
            }
            return true;
        }

        // While it lives, the decoders may allocate no single block larger than a decoded image of this size could
        // need: inflated PNG rows of up to 8 bytes a pixel plus a filter byte a row, twice over while the inflater
        // grows its buffer, and a megabyte besides.
        class AllocationAllowance
        {
        public:
            AllocationAllowance(int width, int height)
            {
                previous = allocationLimit;
                allocationLimit = std::size_t(18) * std::size_t(width) * std::size_t(height) + (std::size_t(1) << 20);
            }
            ~AllocationAllowance() { allocationLimit = previous; }

        private:
            std::size_t previous;
        };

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
        if (!HuffmanTablesFit(bytes, size))
            return error = "corrupt image (bad Huffman table)", false;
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
        AllocationAllowance allowance(width, height);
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
