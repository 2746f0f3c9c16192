// Pixmap image tools: normal maps from height images, the third channel of two-channel normal maps, and the
// "Colorize" filter.
#include "image/PackedColor.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"
#include "math/Vec3.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        int ClampInt(int value, int lo, int hi)
        {
            return std::min(std::max(value, lo), hi);
        }

        // A unit component as an unsigned byte around 127.
        int BiasedByte(float value)
        {
            return ClampInt(Round(value * 127.0f), -127, 127) + 127;
        }

        // A unit component as a signed byte (two's complement).
        int SignedByte(float value)
        {
            return ClampInt(Round(value * 127.0f), -127, 127) & 255;
        }

        struct SurfaceFrame
        {
            Vec3 normal;
            Vec3 tangent;
        };

        // The normal and the tangent along x of a height field at a pixel, from the heights of the pixel and of its
        // four neighbours; the height runs along the second axis and the image's y along the third.
        SurfaceFrame FrameAt(float centre, float left, float right, float up, float down)
        {
            const Vec3 c(0, centre, 0);
            const Vec3 a = c - Vec3(-1, left, 0);
            const Vec3 b = Vec3(1, right, 0) - c;
            const Vec3 u = Vec3(0, up, -1) - c;
            const Vec3 d = c - Vec3(0, down, 1);
            const Vec3 normal = (a.Cross(u).Normalize() + b.Cross(u).Normalize() + a.Cross(d).Normalize() +
                                 b.Cross(d).Normalize())
                                    .Normalize();
            const Vec3 tangent = (a.Normalize() + b.Normalize()).Normalize();
            return {normal, tangent};
        }

        uint32_t EncodeFrame(const SurfaceFrame& frame, TextureFormat format)
        {
            const Vec3& n = frame.normal;
            switch (int(format))
            {
            case 16:
                return Rgba(BiasedByte(n.x), BiasedByte(n.y), 0, 0);
            case 23:
                return Rgba(BiasedByte(n.x), BiasedByte(n.y), BiasedByte(n.z), 0);
            default:
                return Rgba(BiasedByte(n.x), ClampInt(Round(n.y * 255.0f), 0, 255), SignedByte(frame.tangent.x),
                            SignedByte(frame.tangent.z));
            }
        }

        // Which of the four multipliers scales each byte, by format; null for formats the filter does not know.
        const int* ColorizeChannels(TextureFormat format)
        {
            static constexpr int rgbOrder[4] = {0, 1, 2, 3};
            static constexpr int bgrOrder[4] = {2, 1, 0, 3};
            switch (int(format))
            {
            case 23: case 37:
                return rgbOrder;
            case 30: case 44:
                return bgrOrder;
            default:
                return nullptr;
            }
        }

        // params["color"]: four numbers in an array or an object; false otherwise.
        bool ReadColorizeFactors(const nlohmann::json& params, float factors[4])
        {
            if (!params.is_object() || !params.contains("color"))
                return false;
            const nlohmann::json& color = params["color"];
            if (!(color.is_array() || color.is_object()) || color.size() != 4)
                return false;
            int i = 0;
            for (const auto& value : color)
            {
                if (!value.is_number())
                    return false;
                factors[i++] = value.get<float>();
            }
            return true;
        }
    }

    std::shared_ptr<Pixmap> Pixmap::BuildNormalMap(float strength, TextureFormat to, std::shared_ptr<Pixmap> dst)
    {
        if ((format != TEXTURE_RED && format != TEXTURE_R16) || (to != 16 && to != 23 && to != 37) || !pixels)
            return nullptr;
        if (dst && dst->format != to)
            return nullptr;
        if (!dst)
            dst = CreatePixmap(size.x, size.y, to);
        if (!dst)
            return nullptr;
        // Heights: the red byte over 255, or the half float itself.
        auto height = [&](int x, int y) {
            x = ClampInt(x, 0, size.x - 1);
            y = ClampInt(y, 0, size.y - 1);
            const uint32_t value = ReadPixel(x, y);
            if (format == TEXTURE_R16)
                return UintBitsToFloat(value) * strength;
            return float(value & 255) * strength / 255.0f;
        };
        for (int x = 0; x < size.x; ++x)
            for (int y = 0; y < size.y; ++y)
            {
                const SurfaceFrame frame =
                    FrameAt(height(x, y), height(x - 1, y), height(x + 1, y), height(x, y - 1), height(x, y + 1));
                dst->WritePixel(x, y, EncodeFrame(frame, to));
            }
        return dst;
    }

    bool Pixmap::BuildNormalZ()
    {
        // Blue must exist to receive the third component.
        if (blocksize != 1 || !pixels || bytesperblock < 3)
            return false;
        for (int x = 0; x < size.x; ++x)
            for (int y = 0; y < size.y; ++y)
            {
                const uint32_t p = ReadPixel(x, y);
                const float nx = 2.0f * float(Red(p)) / 255.0f - 1.0f;
                const float ny = 2.0f * float(Green(p)) / 255.0f - 1.0f;
                const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
                const float z = Vec3(nx, ny, nz).Normalize().z * 0.5f + 0.5f;
                WritePixel(x, y, Rgba(Red(p), Green(p), ClampInt(Round(z * 255.0f), 0, 255), 255));
            }
        return true;
    }

    bool Pixmap::ApplyFilter(const WString& name, const nlohmann::json& params)
    {
        if (name != WString(u"Colorize"))
            return false;
        float factors[4];
        if (!ReadColorizeFactors(params, factors) || size.x <= 0 || !pixels)
            return false;
        const int* channels = ColorizeChannels(format);
        if (!channels)
            return false;
        for (int x = 0; x < size.x; ++x)
            for (int y = 0; y < size.y; ++y)
            {
                const uint32_t p = ReadPixel(x, y);
                int scaled[4];
                for (int i = 0; i < 4; ++i)
                    scaled[i] = ClampInt(Round(float((p >> (8 * i)) & 255) * factors[channels[i]]), 0, 255);
                WritePixel(x, y, Rgba(scaled[0], scaled[1], scaled[2], scaled[3]));
            }
        return true;
    }
}
