/*
 * Turns PNG or JPEG bytes into 8-bit RGBA pixels, and raw pixels back into PNG or JPEG bytes.
 * DecodeImage chooses the decoder by the leading bytes, and that decoder reads the header, checks
 * the size, then allocates and fills the pixel block. The encoders append to the caller's vector
 * and do not clear it. Both directions answer with a bool, but only decoding also gives a reason
 * in words. Each call makes its own libpng image or TurboJPEG handle, so calls share no state
 * here.
 */
#include "plugins/FITextureLoader/ImageCodecs.h"
#include "plugins/FITextureLoader/PngInterlace.h"

#include <png.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>

// PNG goes through libpng's simplified interface and JPEG through libjpeg-turbo's TurboJPEG interface: maintained
// decoders, fuzzed where they are made. An interlaced 16-bit PNG is given to it without its interlacing
// (PngInterlace.h). Neither is asked for pixel memory before the image's size has been checked
// against the engine's caps, and a warning about damaged data (a truncated scan, say) refuses the image.
namespace FITextureLoader
{
    namespace
    {
        bool SizeAllowed(int width, int height)
        {
            return Vornek::ImageSizeAllowed(width, height);
        }

        // libpng gives sizes as unsigned 32-bit numbers. They are held against INT_MAX before the
        // casts, because a width of 3000000000 would not fit an int.
        bool SizeAllowed(png_uint_32 width, png_uint_32 height)
        {
            return width <= png_uint_32(INT_MAX) && height <= png_uint_32(INT_MAX) &&
                   SizeAllowed(int(width), int(height));
        }

        std::string TooLarge(uint64_t width, uint64_t height)
        {
            return "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
        }

        // The array deleter is named because a shared_ptr<uint8_t> would otherwise use plain
        // delete on memory from new[]. The bytes start uninitialised, so a block is only worth
        // keeping after a decoder has filled it.
        std::shared_ptr<uint8_t> PixelBlock(std::size_t bytes)
        {
            return std::shared_ptr<uint8_t>(new uint8_t[bytes], std::default_delete<uint8_t[]>());
        }

        // The size test comes first so that the eight signature bytes are there to compare;
        // png_sig_cmp gives 0 for a match.
        bool IsPng(const uint8_t* bytes, uint64_t size)
        {
            return size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
        }

        // FF D8 is the start-of-image marker that opens a JPEG stream.
        bool IsJpeg(const uint8_t* bytes, uint64_t size)
        {
            return size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
        }

        bool DecodePng(const uint8_t* bytes, uint64_t size, DecodedImage& image, std::string& error)
        {
            png_image png{};
            png.version = PNG_IMAGE_VERSION;
            // Reads the header only. When it fails, libpng has already released its own state;
            // after it succeeds, each way out that does not reach png_image_finish_read has to
            // call png_image_free.
            if (!png_image_begin_read_from_memory(&png, bytes, std::size_t(size)))
                return error = std::string("corrupt image (") + png.message + ")", false;
            if (!SizeAllowed(png.width, png.height))
            {
                png_image_free(&png);
                return error = TooLarge(png.width, png.height), false;
            }
            // Comes after the size check, so only an image of allowed size is rewritten. The call
            // to itself goes one level deep, since the rewritten file is no longer interlaced.
            if (IsInterlacedSixteenBitPng(bytes, size))
            {
                png_image_free(&png);
                const std::vector<uint8_t> plain = WithoutInterlacing(bytes, size, error);
                return !plain.empty() && DecodePng(plain.data(), plain.size(), image, error);
            }
            // The output format is chosen between begin and finish; libpng then expands palette,
            // grey and RGB images to four channels and gives opaque ones full alpha.
            png.format = PNG_FORMAT_RGBA;
            // Sixteen-bit samples are scaled to eight as they are, like eight-bit ones, not taken for linear light.
            png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
            image.width = int(png.width);
            image.height = int(png.height);
            // ByteSize works from the width and height, so those two must be set first.
            image.rgba = PixelBlock(image.ByteSize());
            // A row stride of 0 means rows packed without gaps, as ByteSize assumes. This call
            // releases libpng's state whether or not it succeeds.
            if (!png_image_finish_read(&png, nullptr, image.rgba.get(), 0, nullptr))
            {
                // Drops the partly filled pixels, so a failed decode leaves an empty image.
                image = DecodedImage();
                return error = std::string("corrupt image (") + png.message + ")", false;
            }
            return true;
        }

        using JpegHandle = std::unique_ptr<void, int (*)(tjhandle)>;

        // The text is asked of the handle, so call this while the handle is still open.
        std::string JpegError(tjhandle handle)
        {
            return std::string("corrupt image (") + tjGetErrorStr2(handle) + ")";
        }

        // Adobe's CMYK JPEG files store every ink inverted: each colour is its ink times black, over 255.
        void CmykToRgba(uint8_t* pixels, std::size_t count)
        {
            for (std::size_t i = 0; i < count; ++i)
            {
                uint8_t* p = pixels + 4 * i;
                const unsigned black = p[3];
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t((p[c] * black + 127) / 255);
                // Black's byte becomes an opaque alpha, which is why black was read out before the
                // loop.
                p[3] = 255;
            }
        }

        bool DecodeJpeg(const uint8_t* bytes, uint64_t size, DecodedImage& image, std::string& error)
        {
            const JpegHandle handle(tjInitDecompress(), tjDestroy);
            if (!handle)
                return error = "the JPEG decoder could not start", false;
            const auto length = static_cast<unsigned long>(size);
            int width = 0, height = 0, subsampling = 0, colourspace = 0;
            if (tjDecompressHeader3(handle.get(), bytes, length, &width, &height, &subsampling, &colourspace) != 0)
                return error = JpegError(handle.get()), false;
            if (!SizeAllowed(width, height))
                return error = TooLarge(uint64_t(width), uint64_t(height)), false;
            // TurboJPEG does not convert CMYK or YCCK files to RGB, so those are decoded as CMYK.
            // That also takes four bytes a pixel, so the same block serves and CmykToRgba can work
            // in place.
            const bool cmyk = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
            image.width = width;
            image.height = height;
            image.rgba = PixelBlock(image.ByteSize());
            // Scans are limited in number, so a small progressive file cannot make the decoder work without end.
            const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
            if (tjDecompress2(handle.get(), bytes, length, image.rgba.get(), width, 0, height,
                    cmyk ? TJPF_CMYK : TJPF_RGBA, flags) != 0)
            {
                image = DecodedImage();
                return error = JpegError(handle.get()), false;
            }
            if (cmyk)
                CmykToRgba(image.rgba.get(), std::size_t(width) * std::size_t(height));
            return true;
        }

        // TurboJPEG allocates the compressed buffer itself, so it has to be given back through
        // tjFree and not delete.
        void FreeWritten(unsigned char* bytes)
        {
            tjFree(bytes);
        }
    }

    bool DecodeImage(const void* data, uint64_t size, DecodedImage& image, std::string& error)
    {
        // The upper limit also lets the later casts of the size to size_t and unsigned long keep
        // its value, even where those are 32 bits wide.
        if (!data || size == 0 || size > uint64_t(INT_MAX))
            return error = "no image data, or more than the decoder takes", false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (IsPng(bytes, size))
            return DecodePng(bytes, size, image, error);
        if (IsJpeg(bytes, size))
            return DecodeJpeg(bytes, size, image, error);
        return error = "not a PNG or JPEG image", false;
    }

    bool EncodePng(const uint8_t* pixels, int width, int height, int channels, std::vector<uint8_t>& out)
    {
        if (!SizeAllowed(width, height) || (channels != 1 && channels != 3 && channels != 4))
            return false;
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = png_uint_32(width);
        png.height = png_uint_32(height);
        png.format = channels == 1 ? PNG_FORMAT_GRAY : channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With no buffer this call only works out how many bytes the file needs; the second call
        // below writes them.
        if (!png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, nullptr))
            return false;
        const std::size_t start = out.size();
        out.resize(start + size);
        // On entry `size` is the room available and on return the bytes written, so the vector is
        // trimmed to it afterwards. The start offset keeps what the caller already had in `out`.
        if (!png_image_write_to_memory(&png, out.data() + start, &size, 0, pixels, 0, nullptr))
        {
            // Takes the added room away again, so a failure leaves `out` as it was.
            out.resize(start);
            return false;
        }
        out.resize(start + size);
        return true;
    }

    bool EncodeJpeg(const uint8_t* pixels, int width, int height, int channels, int quality,
        std::vector<uint8_t>& out)
    {
        if (!SizeAllowed(width, height) || (channels != 1 && channels != 3 && channels != 4))
            return false;
        const JpegHandle handle(tjInitCompress(), tjDestroy);
        if (!handle)
            return false;
        // RGBX tells the encoder to skip the fourth byte of each pixel.
        const int format = channels == 1 ? TJPF_GRAY : channels == 3 ? TJPF_RGB : TJPF_RGBX;
        unsigned char* written = nullptr;
        unsigned long size = 0;
        // The null buffer with size 0 lets TurboJPEG allocate what it needs. For colour images
        // 4:4:4 keeps the colour planes at full resolution.
        const int made = tjCompress2(handle.get(), pixels, width, 0, height, format, &written, &size,
            channels == 1 ? TJSAMP_GRAY : TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
        // Takes ownership before the result is looked at, so a buffer left by a failed call is
        // freed too.
        const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(written, FreeWritten);
        if (made != 0 || !written)
            return false;
        out.insert(out.end(), written, written + size);
        return true;
    }
}
