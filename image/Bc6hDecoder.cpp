// BC6H decoder: 14 modes of one or two regions with half-float RGB endpoints, unsigned and signed.
#include "image/BlockBitReader.h"
#include "image/BlockDecoders.h"
#include "image/BlockTiles.h"
#include "image/BptcTables.h"

#include <Imath/half.h>
#include <span>

namespace Vornek
{
    namespace
    {
        // Endpoint components: W and X are the endpoints of region 0, Y and Z those of region 1.
        enum Field : uint8_t
        {
            // The order is 4 * channel + endpoint, which ReadEndpoints relies on when it takes
            // four neighbouring values per channel: GY is 4 * 1 + 2 = 6.
            RW, RX, RY, RZ, GW, GX, GY, GZ, BW, BX, BY, BZ
        };

        // A run of header bits of one field, as the format's layout tables write it: field[a:b] puts bit b of the
        // field at the lowest position and steps toward bit a, so [9:0] is stored in order and [10:15] reversed.
        struct Run
        {
            Field field;
            uint8_t a;
            uint8_t b;
        };

        // One row of the mode table. Endpoint bits are the width of the first endpoint and, once
        // deltas are resolved, of the others too; the delta widths are per channel and are used
        // only by transformed modes.
        struct Bc6hMode
        {
            uint8_t value; // the mode bits: 2 bits for the first two modes, 5 for the others
            int regions;
            bool transformed; // endpoints after the first are deltas from it
            int endpointBits;
            int deltaBits[3];
            std::span<const Run> runs;
        };

        // Runs stand in the order of the bit stream, so moving one shifts every field after it. A
        // field may be split: here bit 4 of GY comes first and its bits 3 to 0 much later. With
        // the mode bits, the runs of each two-region mode add up to 77 bits, here 2 + 75.
        constexpr Run kMode00[] = {
            {GY, 4, 4}, {BY, 4, 4}, {BZ, 4, 4}, {RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 4, 0},
            {GZ, 4, 4}, {GY, 3, 0}, {GX, 4, 0}, {BZ, 0, 0}, {GZ, 3, 0}, {BX, 4, 0}, {BZ, 1, 1},
            {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0}, {BZ, 3, 3}};
        constexpr Run kMode01[] = {
            {GY, 5, 5}, {GZ, 4, 4}, {GZ, 5, 5}, {RW, 6, 0}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 6, 0},
            {BY, 5, 5}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 6, 0}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 5, 0},
            {GY, 3, 0}, {GX, 5, 0}, {GZ, 3, 0}, {BX, 5, 0}, {BY, 3, 0}, {RY, 5, 0}, {RZ, 5, 0}};
        constexpr Run kMode02[] = {
            {RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0},   {RX, 4, 0}, {RW, 10, 10}, {GY, 3, 0},
            {GX, 3, 0}, {GW, 10, 10}, {BZ, 0, 0}, {GZ, 3, 0}, {BX, 3, 0},   {BW, 10, 10},
            {BZ, 1, 1}, {BY, 3, 0}, {RY, 4, 0},   {BZ, 2, 2}, {RZ, 4, 0},   {BZ, 3, 3}};
        constexpr Run kMode06[] = {
            {RW, 9, 0}, {GW, 9, 0},   {BW, 9, 0}, {RX, 3, 0}, {RW, 10, 10}, {GZ, 4, 4}, {GY, 3, 0},
            {GX, 4, 0}, {GW, 10, 10}, {GZ, 3, 0}, {BX, 3, 0}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 3, 0},
            {RY, 3, 0}, {BZ, 0, 0},   {BZ, 2, 2}, {RZ, 3, 0}, {GY, 4, 4},   {BZ, 3, 3}};
        constexpr Run kMode0A[] = {
            {RW, 9, 0}, {GW, 9, 0},   {BW, 9, 0}, {RX, 3, 0}, {RW, 10, 10}, {BY, 4, 4}, {GY, 3, 0},
            {GX, 3, 0}, {GW, 10, 10}, {BZ, 0, 0}, {GZ, 3, 0}, {BX, 4, 0},   {BW, 10, 10}, {BY, 3, 0},
            {RY, 3, 0}, {BZ, 1, 1},   {BZ, 2, 2}, {RZ, 3, 0}, {BZ, 4, 4},   {BZ, 3, 3}};
        constexpr Run kMode0E[] = {
            {RW, 8, 0}, {BY, 4, 4}, {GW, 8, 0}, {GY, 4, 4}, {BW, 8, 0}, {BZ, 4, 4}, {RX, 4, 0},
            {GZ, 4, 4}, {GY, 3, 0}, {GX, 4, 0}, {BZ, 0, 0}, {GZ, 3, 0}, {BX, 4, 0}, {BZ, 1, 1},
            {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0}, {BZ, 3, 3}};
        constexpr Run kMode12[] = {
            {RW, 7, 0}, {GZ, 4, 4}, {BY, 4, 4}, {GW, 7, 0}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 7, 0},
            {BZ, 3, 3}, {BZ, 4, 4}, {RX, 5, 0}, {GY, 3, 0}, {GX, 4, 0}, {BZ, 0, 0}, {GZ, 3, 0},
            {BX, 4, 0}, {BZ, 1, 1}, {BY, 3, 0}, {RY, 5, 0}, {RZ, 5, 0}};
        constexpr Run kMode16[] = {
            {RW, 7, 0}, {BZ, 0, 0}, {BY, 4, 4}, {GW, 7, 0}, {GY, 5, 5}, {GY, 4, 4}, {BW, 7, 0},
            {GZ, 5, 5}, {BZ, 4, 4}, {RX, 4, 0}, {GZ, 4, 4}, {GY, 3, 0}, {GX, 5, 0}, {GZ, 3, 0},
            {BX, 4, 0}, {BZ, 1, 1}, {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0}, {BZ, 3, 3}};
        constexpr Run kMode1A[] = {
            {RW, 7, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 7, 0}, {BY, 5, 5}, {GY, 4, 4}, {BW, 7, 0},
            {BZ, 5, 5}, {BZ, 4, 4}, {RX, 4, 0}, {GZ, 4, 4}, {GY, 3, 0}, {GX, 4, 0}, {BZ, 0, 0},
            {GZ, 3, 0}, {BX, 5, 0}, {BY, 3, 0}, {RY, 4, 0}, {BZ, 2, 2}, {RZ, 4, 0}, {BZ, 3, 3}};
        constexpr Run kMode1E[] = {
            {RW, 5, 0}, {GZ, 4, 4}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 5, 0}, {GY, 5, 5}, {BY, 5, 5},
            {BZ, 2, 2}, {GY, 4, 4}, {BW, 5, 0}, {GZ, 5, 5}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 5, 0},
            {GY, 3, 0}, {GX, 5, 0}, {GZ, 3, 0}, {BX, 5, 0}, {BY, 3, 0}, {RY, 5, 0}, {RZ, 5, 0}};
        // The one-region tables hold 60 bits each, which with 5 mode bits makes 65 and leaves 63
        // for the indices.
        constexpr Run kMode03[] = {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0}, {RX, 9, 0}, {GX, 9, 0}, {BX, 9, 0}};
        constexpr Run kMode07[] = {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0},   {RX, 8, 0},  {RW, 10, 10},
                                   {GX, 8, 0}, {GW, 10, 10}, {BX, 8, 0}, {BW, 10, 10}};
        // The run 10, 11 is a reversed one: bit 11 of the field comes first in the stream, then
        // bit 10.
        constexpr Run kMode0B[] = {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0},   {RX, 7, 0},  {RW, 10, 11},
                                   {GX, 7, 0}, {GW, 10, 11}, {BX, 7, 0}, {BW, 10, 11}};
        constexpr Run kMode0F[] = {{RW, 9, 0}, {GW, 9, 0}, {BW, 9, 0},   {RX, 3, 0},  {RW, 10, 15},
                                   {GX, 3, 0}, {GW, 10, 15}, {BX, 3, 0}, {BW, 10, 15}};

        // Columns are mode value, regions, transformed, endpoint bits, delta bits for red, green
        // and blue, and runs. Rows are found by value, so their order does not matter.
        constexpr Bc6hMode kModes[] = {
            {0x00, 2, true, 10, {5, 5, 5}, kMode00},  {0x01, 2, true, 7, {6, 6, 6}, kMode01},
            {0x02, 2, true, 11, {5, 4, 4}, kMode02},  {0x06, 2, true, 11, {4, 5, 4}, kMode06},
            {0x0A, 2, true, 11, {4, 4, 5}, kMode0A},  {0x0E, 2, true, 9, {5, 5, 5}, kMode0E},
            {0x12, 2, true, 8, {6, 5, 5}, kMode12},   {0x16, 2, true, 8, {5, 6, 5}, kMode16},
            {0x1A, 2, true, 8, {5, 5, 6}, kMode1A},   {0x1E, 2, false, 6, {6, 6, 6}, kMode1E},
            {0x03, 1, false, 10, {10, 10, 10}, kMode03}, {0x07, 1, true, 11, {9, 9, 9}, kMode07},
            {0x0B, 1, true, 12, {8, 8, 8}, kMode0B},  {0x0F, 1, true, 16, {4, 4, 4}, kMode0F},
        };

        // Low bits 0 and 1 are complete modes; 2 and 3 mean that three more bits belong to the
        // mode. A first byte of 0x4A has low bits 2, so its five bits 0x0A are looked up.
        const Bc6hMode* FindMode(uint8_t firstByte, int& modeBits)
        {
            const bool shortMode = (firstByte & 3) < 2;
            modeBits = shortMode ? 2 : 5;
            const uint8_t value = shortMode ? (firstByte & 3) : (firstByte & 0x1F);
            for (const Bc6hMode& mode : kModes)
                if (mode.value == value)
                    return &mode;
            // Reached for the reserved values 0x13, 0x17, 0x1B and 0x1F.
            return nullptr;
        }

        // Reads the low bits as a two's complement number and ignores those above. With 5 bits, 29
        // becomes 29 ^ 16 = 13, and 13 - 16 = -3.
        int SignExtend(int value, int bits)
        {
            const int sign = 1 << (bits - 1);
            value &= (1 << bits) - 1;
            return (value ^ sign) - sign;
        }

        // Endpoint components in quantised form: [endpoint W, X, Y, Z][channel].
        void ReadEndpoints(const Bc6hMode& mode, BlockBitReader& bits, bool isSigned, int endpoints[4][3])
        {
            // Must start at zero, because split fields are put together with OR.
            int fields[12] = {};
            for (const Run& run : mode.runs)
            {
                // A single-bit run has equal ends and takes the forward branch. Either way the
                // lower of the two numbers is the shift.
                if (run.a >= run.b)
                    fields[run.field] |= int(bits.Read(run.a - run.b + 1)) << run.b;
                else
                    fields[run.field] |= int(bits.ReadReversed(run.b - run.a + 1)) << run.a;
            }
            const int mask = (1 << mode.endpointBits) - 1;
            for (int channel = 0; channel < 3; ++channel)
            {
                int* values = &fields[4 * channel];
                const int count = 2 * mode.regions;
                // The first endpoint is stored in full and is the base for all deltas of its
                // channel, including those of region 1.
                int base = values[0];
                if (isSigned)
                    base = SignExtend(base, mode.endpointBits);
                endpoints[0][channel] = base;
                for (int e = 1; e < count; ++e)
                {
                    int value = values[e];
                    // The sum wraps within the endpoint width: with 10 bits, base 1020 plus delta
                    // 6 is 1026, which the mask makes 2.
                    if (mode.transformed)
                        value = (base + SignExtend(value, mode.deltaBits[channel])) & mask;
                    // Needed after the mask as well, since masking strips the sign of a negative
                    // sum.
                    if (isSigned)
                        value = SignExtend(value, mode.endpointBits);
                    endpoints[e][channel] = value;
                }
            }
        }

        // Widens a quantised component to the 16-bit (unsigned) or 15-bit-plus-sign (signed) interpolation range.
        int BC6HUnquantize(int value, int bits, bool isSigned)
        {
            if (!isSigned)
            {
                if (bits >= 15 || value == 0)
                    return value;
                // The largest code maps to the end of the range exactly. Codes between go to the
                // middle of their step: with 10 bits, 512 gives (512 * 65536 + 32768) >> 10 =
                // 32800.
                if (value == (1 << bits) - 1)
                    return 0xFFFF;
                return ((value << 16) + 0x8000) >> bits;
            }
            if (bits >= 16)
                return value;
            // Works on the magnitude so that positive and negative values widen alike.
            const bool negative = value < 0;
            int magnitude = negative ? -value : value;
            if (magnitude == 0)
                return 0;
            // With 10 bits both 511 and -512 reach full magnitude, while 256 gives (256 * 32768 +
            // 16384) >> 9 = 16416.
            if (magnitude >= (1 << (bits - 1)) - 1)
                magnitude = 0x7FFF;
            else
                magnitude = ((magnitude << 15) + 0x4000) >> (bits - 1);
            return negative ? -magnitude : magnitude;
        }

        // The final scaling of an interpolated value into the bits of a half float.
        uint16_t FinishHalf(int value, bool isSigned)
        {
            // Scales by 31/64, so that 0xFFFF ends at 0x7BFF, the largest finite half, and not
            // among the bit patterns for infinity and NaN.
            if (!isSigned)
                return uint16_t((value * 31) >> 6);
            // A half stores sign and magnitude, so the magnitude is scaled by 31/32 and the sign
            // bit is set separately.
            if (value < 0)
                return uint16_t(0x8000 | (((-value) * 31) >> 5));
            return uint16_t((value * 31) >> 5);
        }
    }

    // Decodes one 16-byte block to 4 rows of 4 RGB texels. The pitch counts 16-bit values, not
    // bytes, and must be at least 12 for rows not to overlap. Mode, endpoints, partition and
    // indices are read from one running bit position, so their order cannot change.
    void DecodeBC6HBlockHalf(const uint8_t* block, uint16_t* destination, size_t pitch, int isSigned)
    {
        int modeBits = 0;
        const Bc6hMode* mode = FindMode(block[0], modeBits);
        // A reserved mode still writes all 48 values, as zero, so the destination keeps no old
        // content.
        if (!mode)
        {
            for (int row = 0; row < 4; ++row)
                for (int i = 0; i < 12; ++i)
                    destination[size_t(row) * pitch + size_t(i)] = 0;
            return;
        }

        BlockBitReader bits(block);
        bits.Read(modeBits);
        int endpoints[4][3];
        ReadEndpoints(*mode, bits, isSigned != 0, endpoints);
        // The partition number follows the endpoint runs and exists only with two regions; it
        // selects which texels belong to which region.
        const int partition = mode->regions == 2 ? int(bits.Read(5)) : 0;
        for (auto& endpoint : endpoints)
            for (int& component : endpoint)
                component = BC6HUnquantize(component, mode->endpointBits, isSigned != 0);

        const int indexBits = mode->regions == 2 ? 3 : 4;
        const uint8_t* weights = Bptc::WeightsForBits(indexBits);
        for (int texel = 0; texel < 16; ++texel)
        {
            // The top index bit of an anchor texel is implied to be zero and is not stored. With
            // two regions that gives 16 * 3 - 2 = 46 index bits, which after 77 header and 5
            // partition bits fill the block's 128.
            const bool anchor = Bptc::IsAnchorTexel(mode->regions, partition, texel);
            const int weight = weights[bits.Read(indexBits - (anchor ? 1 : 0))];
            const int region = Bptc::SubsetOfTexel(mode->regions, partition, texel);
            // Texel 6 lies in row 1, column 2, at pitch + 6.
            uint16_t* out = destination + size_t(texel / 4) * pitch + size_t(texel % 4) * 3;
            for (int channel = 0; channel < 3; ++channel)
            {
                // Interpolation runs on the widened integers, and the conversion to half bits
                // comes last, once per channel.
                const int value = Bptc::Interpolate(endpoints[2 * region][channel],
                                                    endpoints[2 * region + 1][channel], weight);
                out[channel] = FinishHalf(value, isSigned != 0);
            }
        }
    }

    // Decodes to a packed block of halves first and then widens each value. Here the pitch counts
    // floats.
    void DecodeBC6HBlockFloat(const uint8_t* block, float* destination, size_t pitch, int isSigned)
    {
        uint16_t halves[4 * 12];
        DecodeBC6HBlockHalf(block, halves, 12, isSigned);
        for (int row = 0; row < 4; ++row)
        {
            for (int i = 0; i < 12; ++i)
            {
                Imath::half value;
                // The decoder yields the bit pattern of a half; assigning it as a number would
                // convert its integer value instead.
                value.setBits(halves[row * 12 + i]);
                destination[size_t(row) * pitch + size_t(i)] = float(value);
            }
        }
    }

    void DecodeBC6HImage(int width, int height, const uint8_t* blocks, uint16_t* halves, int isSigned)
    {
        // A block takes 16 bytes and a texel 6, three halves. The tile helper works with byte
        // pointers and a byte pitch, hence the division by 2 for the block decoder.
        BlockTiles::DecodeImage(width, height, blocks, 16, reinterpret_cast<uint8_t*>(halves), 6,
                                [isSigned](const uint8_t* block, uint8_t* destination, size_t pitch)
                                {
                                    DecodeBC6HBlockHalf(block, reinterpret_cast<uint16_t*>(destination), pitch / 2,
                                                        isSigned);
                                    // Blocks with a reserved mode count as decoded too; they come
                                    // out as zeros.
                                    return true;
                                });
    }
}
