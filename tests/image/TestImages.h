/*
 * Builds RGBA pictures in memory from a seed and scores in decibels how far two pixel buffers
 * differ. Photographic and Synthetic each create a Random of their own, so adding, removing or
 * reordering a draw changes what the later draws of that picture return. Both write four bytes per
 * texel, row after row without padding, and the two quality functions read raw arrays of that same
 * layout.
 */
#pragma once

// Procedural images for the block-compression tests and benchmarks, and the quality measure they share.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vornek::TestImages
{
    // Texel (x, y) starts at byte (y * width + x) * 4: in an image 100 wide, texel (3, 2) starts
    // at byte 812.
    struct Image
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };

    // A small deterministic generator (splitmix64), so every run sees the same images.
    class Random
    {
    public:
        explicit Random(uint64_t seed) : state(seed) {}

        uint64_t Next()
        {
            // The state moves by an odd constant modulo 2^64, so it passes through every 64-bit
            // value before it repeats and any seed will do. The lines below only mix the copy in
            // z; the state itself keeps the plain sum.
            uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            return z ^ (z >> 31);
        }

        // Gives 0 to limit - 1. The limit must be at least 1, because it is the divisor of a
        // remainder.
        int Below(int limit) { return int(Next() % uint64_t(limit)); }
        // Keeps the top 53 bits, as many as a double holds exactly, so the result lies in [0, 1)
        // and does not reach 1.
        double Unit() { return double(Next() >> 11) / double(1ull << 53); }
        // Roughly normal, mean 0 and deviation 1.
        double Gaussian() { return (Unit() + Unit() + Unit() + Unit() - 2.0) * 1.7320508; }

    private:
        uint64_t state;
    };

    // Rounds first and clamps before narrowing, as a plain cast would wrap 256 to 0. Examples:
    // 127.5 gives 128, -3 gives 0, 300.2 gives 255.
    inline uint8_t ToByte(double value) { return uint8_t(std::clamp(std::lround(value), 0L, 255L)); }

    // Like a photograph: smooth light and colour gradients, soft and hard-edged shapes, fine texture in places and
    // sensor noise throughout; channels are correlated as in natural images. Alpha varies smoothly.
    inline Image Photographic(int width, int height, uint64_t seed = 1)
    {
        Random random(seed);
        struct Shape
        {
            double x, y, radius, softness, r, g, b;
        };
        std::vector<Shape> shapes(40);
        for (Shape& s : shapes)
        {
            // Positions and radii are fractions of the picture, the radius from 0.02 up to 0.14.
            // About half the shapes get the narrow edge of 0.002, the rest the wide one of 0.05.
            // The braces evaluate their items from left to right, which fixes the order of the
            // draws.
            s = {random.Unit(), random.Unit(), 0.02 + 0.12 * random.Unit(), random.Unit() < 0.5 ? 0.002 : 0.05,
                 255 * random.Unit(), 255 * random.Unit(), 255 * random.Unit()};
        }
        const double phase[3] = {6.28 * random.Unit(), 6.28 * random.Unit(), 6.28 * random.Unit()};

        Image image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
        for (int y = 0; y < height; ++y)
        {
            const double v = double(y) / height;
            for (int x = 0; x < width; ++x)
            {
                const double u = double(x) / width;
                // Stays between 40 and 180. Red and blue are this value scaled by up to a quarter
                // either way, which ties the three channels together.
                const double light = 110 + 70 * std::sin(3.1 * u + 1.7 * v + phase[0]) * std::cos(2.3 * v);
                double colour[3] = {light * (1.0 + 0.25 * std::sin(2.0 * v + phase[1])), light,
                                    light * (1.0 + 0.25 * std::cos(2.7 * u + phase[2]))};
                // Shapes are blended in list order, so a later one covers an earlier one where
                // they overlap.
                for (const Shape& s : shapes)
                {
                    // Signed distance to the circle's edge, negative inside.
                    const double d = std::hypot(u - s.x, v - s.y) - s.radius;
                    // Cover is 0.5 on the edge and reaches 1 or 0 half a softness inside or
                    // outside it. With softness 0.05 and d = 0.0125 it is 0.5 - 0.25 = 0.25.
                    const double cover = std::clamp(0.5 - d / s.softness, 0.0, 1.0);
                    if (cover <= 0)
                        continue;
                    // Lights the shape from above: 1.2 at its top edge, 0.8 at its centre and 0.4
                    // at its bottom edge.
                    const double shade = 0.8 + 0.4 * (s.y - v) / s.radius;
                    colour[0] += cover * (s.r * shade - colour[0]);
                    colour[1] += cover * (s.g * shade - colour[1]);
                    colour[2] += cover * (s.b * shade - colour[2]);
                }
                // Fine texture (foliage, fabric) in one band of the picture.
                if (u > 0.6 && v > 0.5)
                {
                    // The same amount goes into all three channels, so the texture changes
                    // brightness by at most 18.
                    const double t = 18 * std::sin(190 * u) * std::sin(170 * v + 3 * std::sin(40 * u));
                    for (double& c : colour)
                        c += t;
                }
                // One draw is shared by the three channels and a weaker one is added to each
                // below, so the noise is partly correlated. Gaussian() cannot exceed 2 *
                // 1.7320508, which keeps the shared part under 10.4.
                const double noise = 3.0 * random.Gaussian();
                uint8_t* texel = &image.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    texel[c] = ToByte(colour[c] + noise + 1.5 * random.Gaussian());
                // Before noise, alpha is 255 in the middle and falls to about 6 at the corners.
                texel[3] = ToByte(255 * (0.5 + 0.5 * std::cos(4 * std::hypot(u - 0.5, v - 0.5))) +
                                  2 * random.Gaussian());
            }
        }
        return image;
    }

    // Like rendered interface art: flat panels, one-pixel lines, checkerboards, ramps and glyph-like bit patterns.
    // Alpha holds shapes with hard edges.
    inline Image Synthetic(int width, int height, uint64_t seed = 2)
    {
        Random random(seed);
        Image image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
        auto texel = [&](int x, int y) { return &image.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                uint8_t* t = texel(x, y);
                // Numbers a 4 by 4 grid of regions from 0 to 15, so region % 4 is the column. In a
                // 256 by 256 image, texel (70, 200) has row 3 and column 1, giving region 13: a
                // checkerboard.
                const int region = (4 * y / height) * 4 + 4 * x / width;
                switch (region % 4)
                {
                case 0: // ramps
                    // Spreads the ramp so that the last column reaches 255; the max keeps a width
                    // of 1 from dividing by zero.
                    t[0] = uint8_t(x * 255 / std::max(1, width - 1));
                    t[1] = uint8_t(y * 255 / std::max(1, height - 1));
                    t[2] = uint8_t((x + y) & 255);
                    break;
                case 1: // checkerboards of one and eight pixels
                    t[0] = t[1] = t[2] = ((x ^ y) & 1) ? 230 : 20;
                    // Regions 9 and 13, the lower half of the column, get the eight-pixel board in
                    // green alone, while red and blue keep the one-pixel board.
                    if (region > 8)
                        t[1] = (((x >> 3) ^ (y >> 3)) & 1) ? 200 : 40;
                    break;
                default:
                    t[0] = 60;
                    t[1] = 90;
                    t[2] = 140;
                    break;
                }
                // Alpha follows cells of 13 by 7 pixels, and one cell in three along a row or
                // column is fully clear.
                t[3] = ((x / 13 + y / 7) % 3 == 0) ? 0 : 255;
            }
        }
        // Flat panels with borders.
        for (int i = 0; i < 60; ++i)
        {
            // Both sides of the image must be at least 1 here, since Below() divides by them.
            const int x0 = random.Below(width), y0 = random.Below(height);
            // The right edge is exclusive and cut at the image. A width of 100 gives panels 8 to
            // 27 wide; the max keeps the limit positive for images narrower than 5.
            const int x1 = std::min(width, x0 + 8 + random.Below(std::max(1, width / 5)));
            const int y1 = std::min(height, y0 + 8 + random.Below(std::max(1, height / 5)));
            const uint8_t fill[3] = {uint8_t(random.Below(256)), uint8_t(random.Below(256)), uint8_t(random.Below(256))};
            for (int y = y0; y < y1; ++y)
            {
                for (int x = x0; x < x1; ++x)
                {
                    const bool border = x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1;
                    uint8_t* t = texel(x, y);
                    // The border is the inverse of the fill, so a fill of 200 gets a border of 55.
                    // Alpha keeps the value from the background pass.
                    for (int c = 0; c < 3; ++c)
                        t[c] = border ? uint8_t(255 - fill[c]) : fill[c];
                }
            }
        }
        // Glyph-like bit patterns.
        for (int i = 0; i < 400; ++i)
        {
            const int x0 = random.Below(width), y0 = random.Below(height);
            // One 64-bit draw supplies a whole 5 by 7 glyph, of which 35 bits are used. Bit 12
            // lands at x0 + 2, y0 + 2.
            const uint64_t bits = random.Next();
            for (int b = 0; b < 35; ++b)
            {
                const int x = x0 + b % 5, y = y0 + b / 5;
                // Glyphs may hang over the right and bottom edges; x0 and y0 are not negative, so
                // the other two sides need no test.
                if (x < width && y < height && ((bits >> b) & 1))
                {
                    uint8_t* t = texel(x, y);
                    t[0] = t[1] = t[2] = 250;
                }
            }
        }
        return image;
    }

    // The image with every alpha set to 255 (what a BC1 RGB texture holds).
    inline Image Opaque(Image image)
    {
        // The image came in by value, so a caller that passes a named image keeps its alpha.
        for (size_t i = 3; i < image.rgba.size(); i += 4)
            image.rgba[i] = 255;
        return image;
    }

    // Peak signal-to-noise ratio in dB over the first `channels` bytes of every 4-byte texel.
    inline double Psnr(const uint8_t* a, const uint8_t* b, size_t texels, int channels)
    {
        double squares = 0;
        for (size_t i = 0; i < texels; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const double d = double(a[4 * i + c]) - double(b[4 * i + c]);
                squares += d * d;
            }
        }
        // Equal inputs would divide by zero below, so they score a fixed 99. Zero texels end here
        // too.
        if (squares == 0)
            return 99.0;
        const double mse = squares / (double(texels) * channels);
        // If every compared byte is off by 1, the mean square is 1 and the result is about 48.13
        // dB.
        return 10.0 * std::log10(255.0 * 255.0 / mse);
    }

    // Psnr of one channel (0 red ... 3 alpha).
    inline double ChannelPsnr(const uint8_t* a, const uint8_t* b, size_t texels, int channel)
    {
        // Moving both pointers makes the wanted channel the first byte of each texel, while the
        // step of 4 inside Psnr stays right.
        return Psnr(a + channel, b + channel, texels, 1);
    }
}
