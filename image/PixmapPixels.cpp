/*
 * Reads, writes, samples and fills pixels in a pixmap's byte buffer, where rows follow one another
 * without padding. Two routes lead to the bytes: a packed 32-bit value for pixels of up to four
 * bytes, and a four-float colour whose encoding follows GetPixelGroup. For byte formats the colour
 * route converts and goes on through the packed one. Filling writes one pixel and copies it over
 * the rest, unless a zero fill can clear the buffer. The public writers call ReleaseBitmap before
 * they change the buffer.
 */
#include "core/Print.h"
#include "image/PackedColor.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "math/ScalarMath.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vornek
{
    namespace
    {
        // Formats whose zero fill may clear the whole buffer at once; for the others a zero goes
        // the same way as any other value.
        bool IsZeroClearFormat(TextureFormat format)
        {
            switch (int(format))
            {
            case 9: case 13: case 14: case 16: case 20: case 21: case 23: case 27: case 28: case 37: case 41: case 42:
            case 70: case 74: case 75:
                return true;
            default:
                return false;
            }
        }

        // For these formats the packed WritePixel and Fill leave the pixels as they are.
        bool IgnoresPackedWrites(TextureFormat format)
        {
            return format >= 143 && format <= 146;
        }

        float HalfToFloat(uint16_t bits)
        {
            Imath::half value;
            // setBits takes the pattern as it is; constructing from the integer would convert its
            // value, so 0x3C00 would give 15360 instead of 1.
            value.setBits(bits);
            return float(value);
        }

        // Rounds to the nearest half; magnitudes beyond its range, which ends at 65504, become
        // infinity.
        uint16_t FloatToHalf(float value)
        {
            return Imath::half(value).bits();
        }

        // The upper bound is applied last and wins if the bounds cross: ClampInt(5, 0, -1) gives
        // -1.
        int ClampInt(int value, int lo, int hi)
        {
            return std::min(std::max(value, lo), hi);
        }

        // The floor and ceiling of a float as integers, as the sampler takes them.
        int FloorToInt(float value)
        {
            return Round(std::floor(value));
        }

        int CeilToInt(float value)
        {
            return Round(std::ceil(value));
        }

        // memcpy spares the bytes any alignment for T. The index counts values, not bytes: a
        // uint16_t at index 2 starts at byte 4.
        template <class T>
        T LoadValue(const uint8_t* bytes, int index)
        {
            T value;
            std::memcpy(&value, bytes + sizeof(T) * std::size_t(index), sizeof(T));
            return value;
        }
    }

    uint32_t Pixmap::ReadPixel(int x, int y) const
    {
        if (!pixels)
            return 0;
        if (x < 0 || y < 0 || x >= size.x || y >= size.y)
            RuntimeError(u"Read pixel out of bounds.");
        if (bytesperblock > 4)
            RuntimeError(u"Bytes per block must be four or less.");
        const uint64_t offset = uint64_t(bytesperblock) * (uint64_t(y) * uint64_t(size.x) + uint64_t(x));
        uint8_t bytes[4] = {0, 0, 0, 0};
        pixels->Peek(offset, bytes, uint64_t(bytesperblock));
        switch (int(format))
        {
        case 70: case 71: case 74: case 75:
            return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
        case 76:
            return FloatBitsToUint(HalfToFloat(uint16_t(bytes[0] | bytes[1] << 8)));
        case 100: {
            uint32_t value;
            std::memcpy(&value, bytes, 4);
            return value;
        }
        default: {
            // Colour bytes the format lacks read as 0 and a lacking alpha as 255: the two bytes
            // 0x12 and 0x34 give 0xFF003412.
            uint32_t value = 0xFF000000u;
            for (int i = 0; i < bytesperblock; ++i)
                value = (value & ~(0xFFu << (8 * i))) | uint32_t(bytes[i]) << (8 * i);
            return value;
        }
        }
    }

    // Stores the low bytesperblock bytes, lowest first: 0x11223344 in a two-byte format becomes
    // 0x44, 0x33. It checks nothing itself, so the caller must ensure valid coordinates, a buffer
    // and at most four bytes per pixel, as WritePixel does.
    void Pixmap::StorePixel(int x, int y, uint32_t value)
    {
        const uint64_t offset = uint64_t(bytesperblock) * (uint64_t(y) * uint64_t(size.x) + uint64_t(x));
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        pixels->Poke(offset, bytes, uint64_t(bytesperblock));
    }

    void Pixmap::WritePixel(int x, int y, uint32_t value)
    {
        if (x < 0 || y < 0 || x >= size.x || y >= size.y)
            RuntimeError(u"Write pixel out of bounds.");
        if (IgnoresPackedWrites(format) || !pixels)
            return;
        if (bytesperblock > 4)
            RuntimeError(u"Bytes per block must be four or less.");
        ReleaseBitmap();
        StorePixel(x, y, value);
    }

    void Pixmap::WritePixel(int x, int y, const Vec4& colour)
    {
        if (blocksize != 1)
            return;
        if (x < 0 || y < 0 || x >= size.x || y >= size.y)
            RuntimeError(u"Write pixel out of bounds.");
        if (GetPixelGroup(format) == PixelGroup::Bytes)
        {
            // Out-of-range components are clamped, not wrapped: 0.2 becomes 51 and 1.5 becomes
            // 255.
            auto byte = [](float c) { return ClampInt(Round(c * 255.0f), 0, 255); };
            WritePixel(x, y, Rgba(byte(colour.x), byte(colour.y), byte(colour.z), byte(colour.w)));
            return;
        }
        if (!pixels || GetPixelGroup(format) == PixelGroup::Other)
            return;
        ReleaseBitmap();
        WriteChannels(x, y, colour);
    }

    // Encodes all four channels but stores only as many bytes as the pixel has, so a two-channel
    // 16-bit format takes x and y and drops the rest. The caller checks bounds, buffer and format
    // first.
    void Pixmap::WriteChannels(int x, int y, const Vec4& colour)
    {
        uint8_t bytes[16];
        auto put16 = [&](int channel, uint16_t value) { std::memcpy(bytes + 2 * channel, &value, 2); };
        auto put32 = [&](int channel, uint32_t value) { std::memcpy(bytes + 4 * channel, &value, 4); };
        for (int channel = 0; channel < 4; ++channel)
        {
            const float c = colour[channel];
            switch (GetPixelGroup(format))
            {
            case PixelGroup::Unorm16:
                put16(channel, uint16_t(ClampInt(Round(c * 65535.0f), 0, 65535)));
                break;
            case PixelGroup::Snorm16:
                // The clamp keeps the range symmetric: -1 scales to -32767.5, is stored as -32767
                // and reads back as about -0.99998.
                put16(channel, uint16_t(int16_t(ClampInt(Round(c * 32767.5f), -32767, 32767))));
                break;
            case PixelGroup::Uint16:
                put16(channel, uint16_t(ClampInt(Round(c), 0, 65535)));
                break;
            case PixelGroup::Half:
                put16(channel, FloatToHalf(c));
                break;
            case PixelGroup::Uint32:
                put32(channel, uint32_t(Round(double(c))));
                break;
            case PixelGroup::Sint32:
                put32(channel, uint32_t(Round(c)));
                break;
            case PixelGroup::Float32:
                put32(channel, FloatBitsToUint(c));
                break;
            default:
                return;
            }
        }
        const uint64_t offset = uint64_t(bytesperblock) * (uint64_t(y) * uint64_t(size.x) + uint64_t(x));
        pixels->Poke(offset, bytes, uint64_t(std::min(bytesperblock, 16)));
    }

    // Expects coordinates inside the image and an existing buffer; Sample(iVec2) ensures the
    // buffer and clamps the coordinates before it calls.
    Vec4 Pixmap::ReadChannels(int x, int y) const
    {
        const PixelGroup group = GetPixelGroup(format);
        if (group == PixelGroup::Bytes)
        {
            const uint32_t value = ReadPixel(x, y);
            constexpr float scale = 1.0f / 255.0f;
            return Vec4(float(Red(value)) * scale, float(Green(value)) * scale, float(Blue(value)) * scale,
                        float(Alpha(value)) * scale);
        }
        if (group == PixelGroup::Other)
            return Vec4(0, 0, 0, 1);
        uint8_t bytes[16] = {};
        const uint64_t offset = uint64_t(bytesperblock) * (uint64_t(y) * uint64_t(size.x) + uint64_t(x));
        pixels->Peek(offset, bytes, uint64_t(std::min(bytesperblock, 16)));
        const int channels = GetChannelCount(format);
        // Missing colour channels read 0; a missing alpha reads 1 for the float formats and 0 for the others.
        const bool floats = group == PixelGroup::Half || group == PixelGroup::Float32;
        Vec4 result(0, 0, 0, floats ? 1.0f : 0.0f);
        for (int channel = 0; channel < channels; ++channel)
        {
            switch (group)
            {
            case PixelGroup::Unorm16:
                // The factor is 1 / 65535 within float precision: 65535 * 65537 is 2^32 - 1, so
                // the largest value reads as 1.
                result[channel] = float(LoadValue<uint16_t>(bytes, channel)) * (65537.0f / 4294967296.0f);
                break;
            case PixelGroup::Snorm16:
                result[channel] = float(LoadValue<int16_t>(bytes, channel)) * (2.0f / 65535.0f);
                break;
            case PixelGroup::Uint16:
                result[channel] = float(LoadValue<uint16_t>(bytes, channel));
                break;
            case PixelGroup::Half:
                result[channel] = HalfToFloat(LoadValue<uint16_t>(bytes, channel));
                break;
            case PixelGroup::Uint32:
                result[channel] = float(LoadValue<uint32_t>(bytes, channel));
                break;
            case PixelGroup::Sint32:
                result[channel] = float(LoadValue<int32_t>(bytes, channel));
                break;
            default:
                result[channel] = LoadValue<float>(bytes, channel);
                break;
            }
        }
        return result;
    }

    // Positions outside the image take the nearest edge pixel; a block format or a missing buffer
    // gives transparent black.
    Vec4 Pixmap::Sample(const iVec2& position) const
    {
        if (blocksize != 1 || !pixels)
            return Vec4(0, 0, 0, 0);
        const int x = ClampInt(position.x, 0, size.x - 1);
        const int y = ClampInt(position.y, 0, size.y - 1);
        return ReadChannels(x, y);
    }

    Vec4 Pixmap::Sample(float u, float v, int filter) const
    {
        const float width = float(size.x);
        const float height = float(size.y);
        if (filter == 0)
            return Sample(iVec2(Round(width * u), Round(height * v)));
        if (blocksize != 1)
            return Vec4(0, 0, 0, 0);
        // Pixel centres lie half a pixel in, hence the 0.5: at width 4, u = 0.5 gives 1.5 and so
        // pixels 1 and 2. At u = 0 it gives -0.5, and both neighbours end up as pixel 0.
        const int x0 = ClampInt(FloorToInt(width * u - 0.5f), 0, size.x - 1);
        const int x1 = ClampInt(CeilToInt(width * u - 0.5f), 0, size.x - 1);
        const int y0 = ClampInt(FloorToInt(height * v - 0.5f), 0, size.y - 1);
        const int y1 = ClampInt(CeilToInt(height * v - 0.5f), 0, size.y - 1);
        const Vec4 c00 = Sample(iVec2(x0, y0));
        const Vec4 c10 = Sample(iVec2(x1, y0));
        const Vec4 c01 = Sample(iVec2(x0, y1));
        const Vec4 c11 = Sample(iVec2(x1, y1));
        // How far the point lies between the two centres: at width 4, u = 0.5 gives Mod(0.625,
        // 0.25) * 4 = 0.5, an even blend. Where both neighbours are the same pixel the weight has
        // no effect.
        const float fx = Mod(u + 0.5f / width, 1.0f / width) * width;
        const float fy = Mod(v + 0.5f / height, 1.0f / height) * height;
        return (c00 * (1.0f - fx) + c10 * fx) * (1.0f - fy) + (c01 * (1.0f - fx) + c11 * fx) * fy;
    }

    Vec4 Pixmap::Sample(const Vec2& uv, int filter) const
    {
        return Sample(uv.x, uv.y, filter);
    }

    void Pixmap::Fill(uint32_t value)
    {
        if (!pixels)
            return;
        ReleaseBitmap();
        if (value == 0 && IsZeroClearFormat(format))
        {
            pixels->Clear();
            return;
        }
        // Without this return WritePixel would store nothing and RepeatFirstPixel would spread the
        // old first pixel over the image.
        if (IgnoresPackedWrites(format))
            return;
        // Every pixel gets the same bytes: write the first through the checked path, then repeat it.
        WritePixel(0, 0, value);
        RepeatFirstPixel();
    }

    // Needs at least one pixel, since pixelCount - 1 would wrap at zero, and at most 32 bytes per
    // pixel, the room in first. Both Fill methods call WritePixel(0, 0) before it, whose bounds
    // check reports an empty image.
    void Pixmap::RepeatFirstPixel()
    {
        const uint64_t pixelCount = uint64_t(size.x) * uint64_t(size.y);
        const uint64_t step = uint64_t(bytesperblock);
        uint8_t first[32];
        pixels->Peek(step * (pixelCount - 1), first, step); // the whole image lies inside the buffer
        pixels->Peek(0, first, step);
        uint8_t* bytes = Bytes();
        for (uint64_t pixel = 1; pixel < pixelCount; ++pixel)
            std::memcpy(bytes + pixel * step, first, step);
    }

    void Pixmap::Fill(const Vec4& colour)
    {
        if (blocksize != 1 || !pixels)
            return;
        ReleaseBitmap();
        if (colour == Vec4(0, 0, 0, 0) && IsZeroClearFormat(format))
        {
            pixels->Clear();
            return;
        }
        // Formats that the colour write skips must stop here too, or the old first pixel would be
        // repeated.
        if (GetPixelGroup(format) == PixelGroup::Other)
            return;
        WritePixel(0, 0, colour);
        RepeatFirstPixel();
    }
}
