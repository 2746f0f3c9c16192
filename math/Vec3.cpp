/*
 * Implements the longer Vec3 operations: normalizing, distance to a line or segment, and
 * conversion between RGB and HSL. Hsl and Rgb are a matched pair that must agree on hue in degrees
 * and on saturation and lightness in 0..1.
 */
#include "math/Vec3.h"

#include "math/MathText.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    Vec3 Vec3::Normalize() const
    {
        if (x == 0 && y == 0 && z == 0)
            return {};
        const float squared = Dot(*this);
        // A vector already of unit length comes back unchanged, with no rounding from another
        // scaling.
        if (squared == 1)
            return *this;
        const float length = std::sqrt(squared);
        // Squares of very small components can underflow to 0 even though the components are not
        // 0.
        if (length == 0)
            return {};
        return *this * (1.0f / length);
    }

    float Vec3::DistanceToLine(const Vec3& a, const Vec3& b, bool infinite) const
    {
        const Vec3 d = b - a;
        const float q = d.Dot(d);
        const Vec3 toStart = a - *this;
        if (!infinite)
        {
            // e is the negated position along the segment: 0 at a, -1 at b. For the point (3, 4,
            // 0) with a at the origin and b = (10, 0, 0), e = -30 / 100 = -0.3, so the
            // perpendicular distance, 40 / 10 = 4, applies.
            const float e = toStart.Dot(d) / q;
            if (e >= 0)
                return DistanceToPoint(a);
            // Negated so that NaN lands here too: when a equals b, e is 0 / 0.
            if (!(e > -1))
                return DistanceToPoint(b);
        }
        return toStart.Cross(d).Length() * (1.0f / std::sqrt(q));
    }

    Vec3 Vec3::Hsl() const
    {
        const float r = x, g = y, b = z;
        const float high = std::max(r, std::max(g, b));
        const float low = std::min(r, std::min(g, b));
        const float lightness = (high + low) * 0.5f;
        const float diff = high - low;
        // Greys have no hue, and returning here keeps diff out of the divisions below as a zero.
        if (diff == 0)
            return {0, 0, lightness};

        const float saturation = diff / (lightness > 0.5f ? 2 - high - low : high + low);
        const float sixth = 1.0f / 6.0f, third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
        float hue;
        if (r == high)
            hue = (g - b) * sixth * (1 / diff);
        else if (g != high)
            hue = (r - g) * sixth * (1 / diff) + twoThirds;
        else
            hue = (b - r) * sixth * (1 / diff) + third;
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives -1/12, wrapped to 11/12, or
        // 330 degrees.
        if (hue < 0)
            hue += 1;
        if (hue > 1)
            hue -= 1;
        return {hue * 360, saturation, lightness};
    }

    namespace
    {
        // One colour channel at position t around the hue circle: it climbs from p to q in the
        // first sixth, holds q up to one half, falls back to p by two thirds and stays there. t is
        // wrapped by one turn at most, which covers a hue of 0..360 degrees shifted by a third.
        float HueChannel(float p, float q, float t)
        {
            if (t < 0)
                t += 1;
            if (t > 1)
                t -= 1;
            if (6 * t < 1)
                return p + (q - p) * 6 * t;
            if (2 * t < 1)
                return q;
            if (3 * t < 2)
                return p + (q - p) * (2.0f / 3.0f - t) * 6;
            return p;
        }
    }

    Vec3 Vec3::Rgb() const
    {
        const float hue = x, saturation = y, lightness = z;
        if (saturation == 0)
            return Vec3(lightness);
        const float q = lightness >= 0.5f ? lightness + saturation - lightness * saturation
                                          : lightness * (1 + saturation);
        // q is the highest channel and p the lowest, equally far from lightness: saturation 1 at
        // lightness 0.5 gives q = 1, p = 0.
        const float p = 2 * lightness - q;
        // Degrees to turns, undoing the factor of 360 in Hsl.
        const float h = hue * 0.0027777778f;
        const float third = 1.0f / 3.0f;
        return {HueChannel(p, q, h + third), HueChannel(p, q, h), HueChannel(p, q, h - third)};
    }

    WString Vec3::ToString() const { return MathText::Components3(*this); }
}
