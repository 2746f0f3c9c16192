// Decoders of the colour-and-alpha block formats BC1, BC2 and BC3.
#include "image/BlockDecoders.h"
#include "image/BlockTiles.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace Vornek
{
    namespace
    {
        // How a decoder turns the two 5:6:5 colours of a block into its palette.
        struct ColourRules
        {
            std::array<uint8_t, 32> five;
            std::array<uint8_t, 64> six;
            int mixBias; // 0: mixes truncate; 1: mixes round
        };

        // The image decoders' expansion: ((v*255 + h)/n + v*255 + h)/n, one lower than exact rounding at 4 points.
        constexpr ColourRules MakeImageRules()
        {
            // Dividing by 32 twice approximates a division by 31 in integers: 31 gives 7921, then
            // (247 + 7921) / 32 = 255, so full intensity stays full. One of the low points is 20,
            // which gives 164 although 5100 / 31 = 164.52 rounds to 165.
            ColourRules rules{};
            for (int v = 0; v < 32; ++v)
                rules.five[v] = uint8_t(((v * 255 + 16) / 32 + v * 255 + 16) / 32);
            for (int v = 0; v < 64; ++v)
                rules.six[v] = uint8_t(((v * 255 + 32) / 64 + v * 255 + 32) / 64);
            rules.mixBias = 0;
            return rules;
        }

        // The per-block decoders' expansion: v*255/31 and v*255/63 rounded to nearest.
        constexpr ColourRules MakeExactRules()
        {
            // 527 / 64 is slightly above 255 / 31 and the added 23 is below half of 64; together
            // they land on the nearest integer. 20 gives 10563 >> 6 = 165, and 31 gives 16360 >> 6
            // = 255.
            ColourRules rules{};
            for (int v = 0; v < 32; ++v)
                rules.five[v] = uint8_t((v * 527 + 23) >> 6);
            for (int v = 0; v < 64; ++v)
                rules.six[v] = uint8_t((v * 259 + 33) >> 6);
            rules.mixBias = 1;
            return rules;
        }

        // The DXT functions, whole-image and single-block alike, use the image rules, so
        // redecoding one block reproduces the texels of the full decode. The BC block functions
        // use the exact rules and can differ from them by a level, so the two sets must not be
        // swapped or merged.
        constexpr ColourRules kImageRules = MakeImageRules();
        constexpr ColourRules kExactRules = MakeExactRules();

        // BC1 signals its palette type by the order of its two colours. BC2 and BC3 carry alpha in
        // a half-block of their own, so their colour half is read as FourColour whatever the
        // order.
        enum class ColourMode
        {
            ByOrder,                // four colours when colour 0 > colour 1, else three and black
            ByOrderTransparentBlack, // as ByOrder, index 3 of three-colour blocks is transparent
            FourColour,              // always four colours
        };

        uint16_t ReadWord(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }

        // Each byte is widened to unsigned before the shift, because a byte of 128 or more shifted
        // left by 24 does not fit a signed int. Assembling from bytes also works at any alignment
        // and host byte order.
        uint32_t ReadLong(const uint8_t* bytes)
        {
            return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24;
        }

        // The four RGBA palette entries of a colour half-block, as packed texels.
        void BuildColourPalette(const uint8_t* block, const ColourRules& rules, ColourMode mode, uint32_t palette[4])
        {
            const uint16_t c0 = ReadWord(block);
            const uint16_t c1 = ReadWord(block + 2);
            // Red is the top five bits, green the middle six and blue the low five: 0xF800 splits
            // into 31, 0, 0 and expands to 255, 0, 0.
            const int a[3] = {rules.five[c0 >> 11], rules.six[(c0 >> 5) & 63], rules.five[c0 & 31]};
            const int b[3] = {rules.five[c1 >> 11], rules.six[(c1 >> 5) & 63], rules.five[c1 & 31]};
            const int bias = rules.mixBias;
            palette[0] = PackRGBA8(a[0], a[1], a[2], 255);
            palette[1] = PackRGBA8(b[0], b[1], b[2], 255);
            // The packed 16-bit words are compared, not the expanded colours, since their order is
            // the format's mode flag. Equal words count as three-colour blocks.
            if (mode == ColourMode::FourColour || c0 > c1)
            {
                // Entry 2 lies a third of the way from colour 0 to colour 1 and entry 3 two
                // thirds: channels 255 and 0 give 170 and 85. The bias matters when the remainder
                // is 2: channels 1 and 0 make 2 / 3, which is 0 truncated and 1 rounded.
                palette[2] = PackRGBA8((2 * a[0] + b[0] + bias) / 3, (2 * a[1] + b[1] + bias) / 3,
                                       (2 * a[2] + b[2] + bias) / 3, 255);
                palette[3] = PackRGBA8((a[0] + 2 * b[0] + bias) / 3, (a[1] + 2 * b[1] + bias) / 3,
                                       (a[2] + 2 * b[2] + bias) / 3, 255);
                return;
            }
            palette[2] = PackRGBA8((a[0] + b[0] + bias) >> 1, (a[1] + b[1] + bias) >> 1, (a[2] + b[2] + bias) >> 1,
                                   255);
            // The packed zero clears alpha as well as colour, while the other modes that get here
            // keep black opaque.
            palette[3] = mode == ColourMode::ByOrderTransparentBlack ? 0 : PackRGBA8(0, 0, 0, 255);
        }

        // The sixteen texels of a colour half-block, row by row.
        void DecodeColourTexels(const uint8_t* block, const ColourRules& rules, ColourMode mode, uint32_t texels[16])
        {
            uint32_t palette[4];
            BuildColourPalette(block, rules, mode, palette);
            // Texel 0 has the lowest two bits and each following texel the next two, so texel 5
            // reads bits 10 and 11, which are bits 2 and 3 of block[5].
            const uint32_t indices = ReadLong(block + 4);
            for (int i = 0; i < 16; ++i)
                texels[i] = palette[(indices >> (2 * i)) & 3];
        }

        void DecodeColourHalf(const uint8_t* block, const ColourRules& rules, ColourMode mode, uint8_t* destination,
                              size_t pitch)
        {
            uint32_t texels[16];
            DecodeColourTexels(block, rules, mode, texels);
            BlockTiles::StoreTexelRows(texels, destination, pitch);
        }

        // Eight values of an interpolated channel half-block; `bias` 0 truncates the mixes.
        void BuildAlphaPalette(int a0, int a1, int bias, uint8_t palette[8])
        {
            palette[0] = uint8_t(a0);
            palette[1] = uint8_t(a1);
            // The order of the endpoints selects the mode here too. With 255 and 0 and no bias,
            // six mixes run from 1530 / 7 = 218 down to 255 / 7 = 36. With 0 and 255 there are
            // four mixes, 51, 102, 153 and 204, and the last two entries are fixed at 0 and 255.
            // Equal endpoints take the second form.
            if (a0 > a1)
            {
                for (int k = 2; k < 8; ++k)
                    palette[k] = uint8_t(((8 - k) * a0 + (k - 1) * a1 + bias) / 7);
                return;
            }
            for (int k = 2; k < 6; ++k)
                palette[k] = uint8_t(((6 - k) * a0 + (k - 1) * a1 + bias) / 5);
            palette[6] = 0;
            palette[7] = 255;
        }

        // Gathers the sixteen 3-bit indices from bytes 2 to 7 into the low 48 bits. Going from
        // byte 7 down leaves byte 2 lowest, where texel 0 starts. An index can straddle bytes:
        // texel 5 uses bits 15 to 17, the top bit of byte 3 and the low two of byte 4.
        uint64_t ReadAlphaIndices(const uint8_t* block)
        {
            uint64_t bits = 0;
            for (int i = 7; i >= 2; --i)
                bits = (bits << 8) | block[i];
            return bits;
        }

        // The sixteen values of a channel half-block, row by row; `bias` 0 truncates the mixes.
        void DecodeAlphaValues(const uint8_t* block, int bias, uint8_t values[16])
        {
            uint8_t palette[8];
            BuildAlphaPalette(block[0], block[1], bias, palette);
            const uint64_t indices = ReadAlphaIndices(block);
            for (int i = 0; i < 16; ++i)
                values[i] = palette[(indices >> (3 * i)) & 7];
        }

        // `stride` is the distance in bytes between neighbouring values of a row and `pitch` the
        // distance between rows. Bytes between the values are left untouched, which lets a caller
        // fill one channel of texels that already hold others.
        void DecodeAlphaHalf(const uint8_t* block, int bias, uint8_t* destination, size_t stride, size_t pitch)
        {
            uint8_t values[16];
            DecodeAlphaValues(block, bias, values);
            for (int row = 0; row < 4; ++row, destination += pitch)
                for (int column = 0; column < 4; ++column)
                    destination[column * stride] = values[4 * row + column];
        }

        void DecodeBC1Tile(const uint8_t* block, uint8_t* destination, size_t pitch, bool punchThroughAlpha)
        {
            DecodeColourHalf(block, kImageRules,
                             punchThroughAlpha ? ColourMode::ByOrderTransparentBlack : ColourMode::ByOrder,
                             destination, pitch);
        }

        void DecodeBC3Tile(const uint8_t* block, uint8_t* destination, size_t pitch)
        {
            uint32_t texels[16];
            uint8_t alpha[16];
            // The colour half follows the eight alpha bytes. Its texels come out opaque, so their
            // top byte has to be cleared before the decoded alpha is merged in; otherwise the OR
            // would leave 255 everywhere.
            DecodeColourTexels(block + 8, kImageRules, ColourMode::FourColour, texels);
            DecodeAlphaValues(block, 0, alpha);
            for (int i = 0; i < 16; ++i)
                texels[i] = (texels[i] & 0x00FFFFFF) | uint32_t(alpha[i]) << 24;
            BlockTiles::StoreTexelRows(texels, destination, pitch);
        }

        // Decodes the single block whose top-left texel is (x, y), clipped to the image.
        template <class DecodeTile>
        void DecodeOneBlock(int x, int y, int width, int height, const uint8_t* block, uint8_t* texels,
                            DecodeTile&& decode)
        {
            // A decoder writes a full 4 x 4 tile of 16-byte rows, even for a block that hangs over
            // the right or bottom edge, so it works in this scratch tile and only the part inside
            // the image is copied out.
            uint8_t tile[64];
            decode(block, tile, 16);
            BlockTiles::StoreTile(tile, 4, texels, width, height, x, y);
        }

        // --- BC2 lookup tables ---

        struct Dxt3Tables
        {
            // Byte order the tables are built for, one of 0 to 3. It outlives the tables, so
            // tables freed and rebuilt later keep the same order.
            int order = 0;
            std::unique_ptr<uint32_t[]> alpha; // 16 entries
            std::unique_ptr<uint32_t[]> red;   // 32 * 32 * 4
            std::unique_ptr<uint32_t[]> green; // 64 * 64 * 4
            std::unique_ptr<uint32_t[]> blue;  // 32 * 32 * 4
        };

        Dxt3Tables gDxt3Tables;
        // Guards gDxt3Tables, both the order and the pointers. The public functions take it and
        // the helpers below expect it to be held; it is not recursive, so a helper that locked it
        // again would deadlock.
        std::mutex gDxt3Mutex;

        struct ChannelShifts
        {
            int red, green, blue, alpha;
        };

        // Bit position of each channel in a packed 32-bit texel. The four positions differ in
        // every order, so the table entries can be combined with OR. Order 0, in force until
        // another is set, puts blue in the lowest byte, and order 1 puts red there.
        ChannelShifts ShiftsOfOrder(int order)
        {
            switch (order)
            {
            case 1: return {0, 8, 16, 24};
            case 2: return {8, 16, 24, 0};
            case 3: return {24, 16, 8, 0};
            default: return {16, 8, 0, 24};
            }
        }

        // One colour channel's table: entry (e0 << (bits + 2)) | (e1 << 2) | selector, shifted into its byte.
        std::unique_ptr<uint32_t[]> BuildChannelTable(const uint8_t* expand, int bits, int shift)
        {
            const int count = 1 << bits;
            auto table = std::make_unique<uint32_t[]>(size_t(count) * count * 4);
            for (int e0 = 0; e0 < count; ++e0)
            {
                for (int e1 = 0; e1 < count; ++e1)
                {
                    const uint32_t a = expand[e0];
                    const uint32_t b = expand[e1];
                    // These mixes truncate on their own account, matching mixBias 0 of the image
                    // rules without reading it; a change to that bias has to be repeated here. For
                    // e0 = 31 and e1 = 0 in a five-bit table, entries 3968 to 3971 hold 255, 0,
                    // 170 and 85 before the shift.
                    const uint32_t values[4] = {a, b, (2 * a + b) / 3, (a + 2 * b) / 3};
                    uint32_t* entry = &table[size_t((e0 << (bits + 2)) | (e1 << 2))];
                    for (int selector = 0; selector < 4; ++selector)
                        entry[selector] = values[selector] << shift;
                }
            }
            return table;
        }

        // Builds just the tables that are absent, so a call with all four present costs only the
        // checks. Existing tables are not compared with the order, which is why they must be
        // released when it changes. If an allocation throws, the finished tables stay and the next
        // call builds the rest.
        void EnsureDXT3Tables()
        {
            Dxt3Tables& tables = gDxt3Tables;
            const ChannelShifts shifts = ShiftsOfOrder(tables.order);
            if (!tables.alpha)
            {
                tables.alpha = std::make_unique<uint32_t[]>(16);
                // 17 spreads four bits over the whole byte range: 0 stays 0, 8 becomes 136 and 15
                // becomes 255.
                for (uint32_t k = 0; k < 16; ++k)
                    tables.alpha[k] = (17 * k) << shifts.alpha;
            }
            if (!tables.red)
                tables.red = BuildChannelTable(kImageRules.five.data(), 5, shifts.red);
            if (!tables.green)
                tables.green = BuildChannelTable(kImageRules.six.data(), 6, shifts.green);
            if (!tables.blue)
                tables.blue = BuildChannelTable(kImageRules.five.data(), 5, shifts.blue);
        }

        void ReleaseDXT3Tables()
        {
            gDxt3Tables.alpha.reset();
            gDxt3Tables.red.reset();
            gDxt3Tables.green.reset();
            gDxt3Tables.blue.reset();
        }

        // Needs the tables built and gDxt3Mutex held by the caller. Fixing both endpoints picks a
        // run of four entries per channel, so each texel then costs four lookups and no arithmetic
        // on colours.
        void DecodeBC2TileByTables(const uint8_t* block, uint8_t* destination, size_t pitch)
        {
            const Dxt3Tables& tables = gDxt3Tables;
            const uint16_t c0 = ReadWord(block + 8);
            const uint16_t c1 = ReadWord(block + 10);
            const uint32_t* red = &tables.red[size_t(((c0 >> 11) << 7) | ((c1 >> 11) << 2))];
            const uint32_t* green = &tables.green[size_t((((c0 >> 5) & 63) << 8) | (((c1 >> 5) & 63) << 2))];
            const uint32_t* blue = &tables.blue[size_t(((c0 & 31) << 7) | ((c1 & 31) << 2))];
            const uint32_t selectors = ReadLong(block + 12);
            uint32_t texels[16];
            for (int i = 0; i < 16; ++i)
            {
                const uint32_t s = (selectors >> (2 * i)) & 3;
                // Two texels share an alpha byte, the even one in the low half: texel 5 takes the
                // high four bits of block[2].
                const uint32_t alpha = (uint32_t(block[i / 2]) >> (4 * (i & 1))) & 15;
                texels[i] = tables.alpha[alpha] | red[s] | green[s] | blue[s];
            }
            BlockTiles::StoreTexelRows(texels, destination, pitch);
        }
    }

    // --- Image decoders ---

    void DecodeDXT1Image(int width, int height, const uint8_t* blocks, uint8_t* texels, bool punchThroughAlpha)
    {
        BlockTiles::DecodeImage(width, height, blocks, 8, texels, 4,
                                [punchThroughAlpha](const uint8_t* block, uint8_t* destination, size_t pitch)
                                {
                                    DecodeBC1Tile(block, destination, pitch, punchThroughAlpha);
                                    return true;
                                });
    }

    void DecodeDXT1Block(int x, int y, int width, int height, const uint8_t* block, uint8_t* texels,
                         bool punchThroughAlpha)
    {
        // `block` points at the one block to decode, while `texels` is the start of the whole
        // image, with x and y locating the block's top-left texel in it.
        DecodeOneBlock(x, y, width, height, block, texels,
                       [punchThroughAlpha](const uint8_t* b, uint8_t* d, size_t p)
                       { DecodeBC1Tile(b, d, p, punchThroughAlpha); });
    }

    void DecodeDXT5Image(int width, int height, const uint8_t* blocks, uint8_t* texels)
    {
        BlockTiles::DecodeImage(width, height, blocks, 16, texels, 4,
                                [](const uint8_t* block, uint8_t* destination, size_t pitch)
                                {
                                    DecodeBC3Tile(block, destination, pitch);
                                    return true;
                                });
    }

    void DecodeDXT5Block(int x, int y, int width, int height, const uint8_t* block, uint8_t* texels)
    {
        DecodeOneBlock(x, y, width, height, block, texels, DecodeBC3Tile);
    }

    void SetDXT3OutputOrder(int order)
    {
        // Folding unknown orders into 0 before the comparison keeps, say, 7 after 0 from
        // discarding tables that are still right.
        if (order < 1 || order > 3)
            order = 0;
        std::lock_guard lock(gDxt3Mutex);
        if (order != gDxt3Tables.order)
        {
            // The old tables have their channel shifts baked in. Without this release
            // EnsureDXT3Tables would keep them and images would go on coming out in the previous
            // order.
            ReleaseDXT3Tables();
            gDxt3Tables.order = order;
        }
        EnsureDXT3Tables();
    }

    void DecodeDXT3Image(int width, int height, const uint8_t* blocks, uint8_t* texels)
    {
        // The lock is held for the whole image, so no other thread can free the tables or change
        // their order halfway through. Concurrent BC2 image decodes therefore wait for one
        // another.
        std::lock_guard lock(gDxt3Mutex);
        EnsureDXT3Tables();
        BlockTiles::DecodeImage(width, height, blocks, 16, texels, 4,
                                [](const uint8_t* block, uint8_t* destination, size_t pitch)
                                {
                                    DecodeBC2TileByTables(block, destination, pitch);
                                    return true;
                                });
    }

    // Gives the table memory back, roughly 96 KB. Decoding remains possible afterwards, as the
    // next image rebuilds the tables first.
    void FreeDXT3Tables()
    {
        std::lock_guard lock(gDxt3Mutex);
        ReleaseDXT3Tables();
    }

    // --- Per-block decoders ---

    void DecodeColorSubblock(const uint8_t* block, uint8_t* destination, size_t pitch, bool forceFourColour)
    {
        DecodeColourHalf(block, kExactRules,
                         forceFourColour ? ColourMode::FourColour : ColourMode::ByOrderTransparentBlack,
                         destination, pitch);
    }

    // Also serves the BC4 and BC5 block decoders, with strides 1 and 2. The bias of 1 lifts a mix
    // only when its remainder is one short of the divisor: 6 in sevenths, 4 in fifths.
    void DecodeAlphaSubblock(const uint8_t* block, uint8_t* destination, size_t stride, size_t pitch)
    {
        DecodeAlphaHalf(block, 1, destination, stride, pitch);
    }

    void DecodeBC1Block(const uint8_t* block, uint8_t* destination, size_t pitch)
    {
        DecodeColorSubblock(block, destination, pitch, false);
    }

    void DecodeBC2Block(const uint8_t* block, uint8_t* destination, size_t pitch)
    {
        // Colour has to come first, because it writes all four bytes of each texel with alpha 255;
        // the loop then replaces the alpha bytes. Done the other way round, the stored alpha would
        // be lost.
        DecodeColorSubblock(block + 8, destination, pitch, true);
        for (int row = 0; row < 4; ++row, destination += pitch)
        {
            // A row's four alphas form one little-endian word with column 0 lowest: bytes 0x10 and
            // 0x32 make 0x3210, giving 0, 17, 34 and 51.
            const uint32_t alphaRow = uint32_t(block[2 * row]) | uint32_t(block[2 * row + 1]) << 8;
            for (int column = 0; column < 4; ++column)
                destination[4 * column + 3] = uint8_t(((alphaRow >> (4 * column)) & 15) * 17);
        }
    }

    void DecodeBC3Block(const uint8_t* block, uint8_t* destination, size_t pitch)
    {
        DecodeColorSubblock(block + 8, destination, pitch, true);
        // Offset 3 and stride 4 aim at the alpha bytes alone, overwriting the 255 left there by
        // the colour step.
        DecodeAlphaSubblock(block, destination + 3, 4, pitch);
    }
}
