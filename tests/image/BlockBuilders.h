#pragma once

// Builders of hand-made compressed blocks for the block-compression tests.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Vornek::BlockBuilders
{
    // A BC1 colour block: two 5:6:5 colours and sixteen 2-bit indices in texel order.
    inline std::array<uint8_t, 8> ColourBlock(uint16_t c0, uint16_t c1, const std::array<int, 16>& indices)
    {
        uint32_t word = 0;
        for (int i = 15; i >= 0; --i)
            word = (word << 2) | uint32_t(indices[i] & 3);
        return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    }

    inline std::array<int, 16> Uniform(int index)
    {
        std::array<int, 16> indices;
        indices.fill(index);
        return indices;
    }

    inline uint16_t Rgb565(int r5, int g6, int b5) { return uint16_t((r5 << 11) | (g6 << 5) | b5); }

    // A channel block (BC4, either half of BC5, the alpha half of BC3): two endpoints and sixteen 3-bit codes.
    inline std::array<uint8_t, 8> ChannelBlock(uint8_t e0, uint8_t e1, const std::array<int, 16>& codes)
    {
        uint64_t bits = 0;
        for (int i = 15; i >= 0; --i)
            bits = (bits << 3) | uint64_t(codes[i] & 7);
        std::array<uint8_t, 8> block{e0, e1};
        for (int i = 0; i < 6; ++i)
            block[2 + i] = uint8_t(bits >> (8 * i));
        return block;
    }

    template <size_t A, size_t B>
    std::array<uint8_t, A + B> Join(const std::array<uint8_t, A>& first, const std::array<uint8_t, B>& second)
    {
        std::array<uint8_t, A + B> joined{};
        for (size_t i = 0; i < A; ++i)
            joined[i] = first[i];
        for (size_t i = 0; i < B; ++i)
            joined[A + i] = second[i];
        return joined;
    }

    // Writes the fields of a 16-byte block, least significant bit of byte 0 first.
    class BitWriter
    {
    public:
        BitWriter& Put(uint32_t value, int bits)
        {
            for (int i = 0; i < bits; ++i, ++position)
                if ((value >> i) & 1)
                    block[position / 8] |= uint8_t(1u << (position % 8));
            return *this;
        }

        // Writes `value`'s bits from bit `high` down to bit `low`, the first written being bit `high`.
        BitWriter& PutReversed(uint32_t value, int high, int low)
        {
            for (int bit = high; bit >= low; --bit)
                Put((value >> bit) & 1, 1);
            return *this;
        }

        BitWriter& PutEach(std::initializer_list<uint32_t> values, int bits)
        {
            for (uint32_t v : values)
                Put(v, bits);
            return *this;
        }

        int Position() const { return position; }
        const std::array<uint8_t, 16>& Block() const { return block; }

    private:
        std::array<uint8_t, 16> block{};
        int position = 0;
    };
}
