/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters. Both
 * directions share one alphabet: encoding indexes it directly, and decoding uses a reverse table
 * built from it at compile time, so the two cannot drift apart.
 */
#include "core/Base64.h"

#include <array>
#include <cstdint>

namespace Vornek
{
    namespace
    {
        constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        constexpr int notInAlphabet = -1;

        constexpr std::array<int8_t, 256> MakeDecodeTable()
        {
            std::array<int8_t, 256> table{};
            for (auto& entry : table)
                entry = notInAlphabet;
            for (int i = 0; i < 64; ++i)
                table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
            return table;
        }

        constexpr std::array<int8_t, 256> decodeTable = MakeDecodeTable();

        // The three bytes of one group of four values; a group of n values carries n - 1 of them.
        void AppendGroup(std::string& out, const uint32_t (&values)[4], int count)
        {
            // Four 6-bit values make 24 bits, highest first: "TWFu" has the values 19, 22, 5 and
            // 46, which give the bytes 77, 97 and 110, "Man".
            const uint32_t bits = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
            const char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
            out.append(bytes, static_cast<std::size_t>(count - 1));
        }
    }

    std::string Base64Decode(const std::string& text)
    {
        std::string out;
        // The extra 2 covers an unfinished last group: 7 characters give 7 / 4 * 3 + 2 = 5 bytes.
        out.reserve(text.size() / 4 * 3 + 2);
        uint32_t group[4] = {};
        int filled = 0;
        for (const char c : text)
        {
            // The cast keeps characters above 127 from becoming negative indexes where char is
            // signed.
            const int value = decodeTable[static_cast<unsigned char>(c)];
            if (value == notInAlphabet)
                break;
            group[filled++] = static_cast<uint32_t>(value);
            if (filled == 4)
            {
                AppendGroup(out, group, 4);
                filled = 0;
            }
        }
        // A single leftover character carries only 6 bits, less than a byte, and is dropped.
        if (filled > 1)
        {
            for (int i = filled; i < 4; ++i)
                group[i] = 0;
            AppendGroup(out, group, filled);
        }
        return out;
    }

    std::string Base64Encode(const unsigned char* data, int length)
    {
        std::string out;
        // Null data or a length of 0 or less gives an empty string.
        if (!data || length <= 0)
            return out;
        out.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
        for (int i = 0; i < length; i += 3)
        {
            const int count = length - i < 3 ? length - i : 3;
            uint32_t bits = static_cast<uint32_t>(data[i]) << 16;
            if (count > 1)
                bits |= static_cast<uint32_t>(data[i + 1]) << 8;
            if (count > 2)
                bits |= data[i + 2];
            // A group of count bytes needs count + 1 characters: the single byte 77 gives "TQ",
            // and the padding below makes it "TQ==".
            for (int k = 0; k <= count; ++k)
                out.push_back(alphabet[(bits >> (18 - 6 * k)) & 63]);
            out.append(static_cast<std::size_t>(3 - count), '=');
        }
        return out;
    }
}
