// Pixmap rectangles and resampling: CopyRect, Extract, Blit, Resize, Downsample and BuildMipchain.
#include "core/Print.h"
#include "image/MipmapGeneration.h"
#include "image/Pixmap.h"
#include "image/TextureMipmaps.h"
#include "io/Buffer.h"

#include <algorithm>
#include <cstring>

namespace Vornek
{
    namespace
    {
        // The 8-bit formats that Downsample averages byte by byte (UNORM, SNORM, UINT, SINT and SRGB).
        bool AveragesBytes(TextureFormat format)
        {
            switch (int(format))
            {
            case 9: case 10: case 13: case 14: case 15: case 16: case 17: case 20: case 21: case 22:
            case 23: case 24: case 27: case 28: case 29: case 30: case 31: case 34: case 35: case 36:
            case 37: case 38: case 41: case 42: case 43: case 44: case 45: case 48: case 49: case 50:
                return true;
            default:
                return false;
            }
        }

        // Round(sum / 4), halves away from zero.
        int QuarterRounded(int sum)
        {
            // The sign is split off because shifting a negative number rounds towards minus
            // infinity. A sum of 6 (1.5) gives 8 >> 2 = 2 and a sum of -6 gives -(8 >> 2) = -2,
            // while (-6 + 2) >> 2 would give -1.
            return sum >= 0 ? (sum + 2) >> 2 : -((2 - sum) >> 2);
        }

        // A side that halves exactly: even and halved, or 1 and staying 1.
        bool HalvesTo(int from, int to)
        {
            // A side of 5 does not halve to 2, since 2 * 2 is not 5, so Resize sends such sizes
            // through Blit instead.
            return to * 2 == from || (from == 1 && to == 1);
        }

        // Moves a negative origin on either side to 0, shrinking the span by the part that falls outside.
        void ClipOrigins(int& source, int& destination, int& span)
        {
            // The two steps add up when both origins are negative. Source -3, destination -5 and
            // span 10 become 0, -2 and 7 here, then 2, 0 and 5 below, which drops the first five
            // pixels on both sides.
            if (source < 0)
            {
                span += source;
                destination -= source;
                source = 0;
            }
            if (destination < 0)
            {
                span += destination;
                source -= destination;
                destination = 0;
            }
        }

        bool Overlaps(int x, int y, int width, int height, const iVec2& size)
        {
            // The last pixel covered is x + width - 1, so the sum must reach 1. With x = -4 a
            // width of 4 ends just outside and a width of 5 touches column 0.
            return x < size.x && y < size.y && x + width >= 1 && y + height >= 1;
        }
    }

    // Copies a rectangle between pixmaps of one format without converting anything. A rectangle
    // that sticks out is clipped on both sides alike, whereas one that misses either image
    // entirely returns false. The destination may be this same pixmap.
    bool Pixmap::CopyRect(int x, int y, int width, int height, std::shared_ptr<Pixmap> dst, int dx, int dy)
    {
        if (format >= 143 && format <= 146)
            return false;
        if (!dst || dst->format != format || !pixels || !dst->pixels)
            return false;
        // Block formats can only be copied in whole 4 x 4 blocks. For a level two pixels wide the
        // caller therefore passes a width of 4, which the clipping below cuts back to 2.
        if (blocksize > 1 && (x % 4 || y % 4 || dx % 4 || dy % 4 || width % 4 || height % 4))
            return false;
        if (!Overlaps(x, y, width, height, size) || !Overlaps(dx, dy, width, height, dst->size))
            return false;
        // With both images covered completely the rows lie back to back, so one memcpy does the
        // work. It is skipped when source and destination are the same object, because memcpy must
        // not be given overlapping ranges.
        if (x == 0 && y == 0 && dx == 0 && dy == 0 && width == size.x && height == size.y && dst->size == size &&
            dst->ByteSize() == ByteSize())
        {
            if (dst.get() != this)
                std::memcpy(dst->Bytes(), Bytes(), ByteSize());
            dst->ReleaseBitmap();
            return true;
        }

        int columns = width;
        int rows = height;
        // The origins have to be settled before the far edges are clipped, as the limits below are
        // measured from them.
        ClipOrigins(x, dx, columns);
        ClipOrigins(y, dy, rows);
        // The span is cut to what both images have left. With x = 90 in a source 100 wide, dx = 50
        // in a destination 64 wide and a width of 20, the choice is between 20, 14 and 10, so 10
        // columns are copied.
        columns = std::min({columns, dst->size.x - dx, size.x - x});
        rows = std::min({rows, dst->size.y - dy, size.y - y});
        Assert(columns >= 0, u"Error: Rect out of bounds. (1)");
        Assert(rows >= 0, u"Error: Rect out of bounds. (2)");
        Assert(x >= 0 && y >= 0 && dx >= 0 && dy >= 0, u"Error: Rect out of bounds. (3)");
        Assert(x + columns <= size.x, u"Error: Rect out of bounds. (4)");
        Assert(y + rows <= size.y, u"Error: Rect out of bounds. (5)");
        Assert(dx + columns <= dst->size.x, u"Error: Rect out of bounds. (6)");
        Assert(dy + rows <= dst->size.y, u"Error: Rect out of bounds. (7)");
        Assert(blocksize == dst->blocksize, u"CopyRect requires identical block size.");

        // In whole blocks for block formats; a partial block at the edge of a small image counts whole.
        const int edge = blocksize;
        // From here on the coordinates count blocks, not pixels. Two remaining columns at a block
        // size of 4 give (2 + 3) / 4 = 1 block, and with a block size of 1 nothing changes.
        x /= edge, y /= edge, dx /= edge, dy /= edge;
        columns = (columns + edge - 1) / edge;
        rows = (rows + edge - 1) / edge;
        const std::size_t bytes = std::size_t(bytesperblock);
        const std::size_t rowBytes = std::size_t(columns) * bytes;
        // `across` is the number of blocks in a row of the image being addressed, so source and
        // destination each pass their own. The operands are widened before multiplying so that
        // large images do not overflow int.
        auto offset = [bytes](int row, int column, int across) {
            return (std::size_t(row) * std::size_t(across) + std::size_t(column)) * bytes;
        };
        // With no rows left, y + rows - 1 could be -1 and would turn into a huge offset, hence the
        // guard. The end of the last row is the highest byte touched, so checking it covers the
        // rows before it.
        if (rows > 0 && columns > 0)
        {
            Assert(offset(y + rows - 1, x, blocks.x) + rowBytes <= ByteSize());
            Assert(offset(dy + rows - 1, dx, dst->blocks.x) + rowBytes <= dst->ByteSize());
        }
        // Within one image, rows moving down are copied from the bottom up so none is overwritten before it moves.
        const bool upward = dst.get() == this && dy > y;
        for (int step = 0; step < rows; ++step)
        {
            const int row = upward ? rows - 1 - step : step;
            // The row order protects other rows, but a sideways move within one image overlaps
            // inside the row itself, so this has to be memmove.
            std::memmove(dst->Bytes() + offset(dy + row, dx, dst->blocks.x), Bytes() + offset(y + row, x, blocks.x),
                         rowBytes);
        }
        dst->ReleaseBitmap();
        return true;
    }

    std::shared_ptr<Pixmap> Pixmap::Extract(int x, int y, int width, int height)
    {
        // Unlike CopyRect, which clips, this refuses a rectangle that crosses an edge. Otherwise
        // the new pixmap would have areas that the copy never fills.
        if (x < 0 || y < 0 || x + width > size.x || y + height > size.y)
            return nullptr;
        if (blocksize > 1 && (x % blocksize || y % blocksize || width % blocksize || height % blocksize))
            return nullptr;
        auto part = CreatePixmap(width, height, format);
        if (!part)
            return nullptr;
        return CopyRect(x, y, width, height, part, 0, 0) ? part : nullptr;
    }

    bool Pixmap::Blit(int x, int y, int width, int height, std::shared_ptr<Pixmap> dst, int dx, int dy, int dwidth,
                      int dheight, int filter)
    {
        // Pixels are read with Sample and written with WritePixel one at a time, which is why
        // block formats are refused on either side. The two formats are not compared.
        if (blocksize > 1 || !pixels || !dst || dst->blocksize > 1)
            return false;
        if (!Overlaps(x, y, width, height, size) || !Overlaps(dx, dy, dwidth, dheight, dst->size))
            return false;
        // Only the right and bottom edges are cut here; columns and rows before 0 are skipped
        // inside the loops.
        const int columns = dx + dwidth > dst->size.x ? dst->size.x - dx : dwidth;
        const int rows = dy + dheight > dst->size.y ? dst->size.y - dy : dheight;
        const float spanX = float(x + width > size.x ? size.x - x : width);
        const float spanY = float(y + height > size.y ? size.y - y : height);
        for (int n = 0; n < columns; ++n)
        {
            // Skipping keeps n counted from the rectangle's own left edge. With dx = -2 the first
            // two columns are passed over and column 0 gets the sample for n = 2, so the visible
            // part is not shifted.
            if (dx + n < 0 || dx + n >= dst->size.x)
                continue;
            // Texture coordinates run from 0 to 1 over the whole source. Shrinking 8 columns to 4
            // puts n = 1 at (0 + 1 / 4 * 8) / 8 = 0.25.
            const float u = (float(x) + float(n) / float(columns) * spanX) / float(size.x);
            for (int m = 0; m < rows; ++m)
            {
                if (dy + m < 0 || dy + m >= dst->size.y)
                    continue;
                const float v = (float(y) + float(m) / float(rows) * spanY) / float(size.y);
                dst->WritePixel(dx + n, dy + m, Sample(u, v, filter));
            }
        }
        return true;
    }

    // Makes a new pixmap in the same format by one of three routes: a plain copy for an equal
    // size, Downsample when both sides halve exactly, and Blit otherwise. Only Blit uses `filter`.
    // Block formats can only take the equal-size route, as the other two refuse them and the
    // result is null.
    std::shared_ptr<Pixmap> Pixmap::Resize(int width, int height, int filter)
    {
        if (!pixels)
            return nullptr;
        auto resized = CreatePixmap(width, height, format);
        if (!resized)
            return nullptr;
        if (resized->size == size)
        {
            std::memcpy(resized->Bytes(), Bytes(), std::min(ByteSize(), resized->ByteSize()));
            return resized;
        }
        // The equal-size case has to come first: 1 x 1 to 1 x 1 also passes HalvesTo, but
        // Downsample refuses it.
        if (HalvesTo(size.x, width) && HalvesTo(size.y, height))
            return Downsample(resized) ? resized : nullptr;
        return Blit(0, 0, size.x, size.y, resized, 0, 0, width, height, filter) ? resized : nullptr;
    }

    bool Pixmap::Downsample(std::shared_ptr<Pixmap> dst)
    {
        // Each output pixel stands for a 2 x 2 square, so an odd side above 1 would leave a column
        // or row over. A 1 x 1 image has nothing left to halve.
        if (blocksize != 1 || !pixels || (size.x > 1 && size.x % 2) || (size.y > 1 && size.y % 2) ||
            (size.x == 1 && size.y == 1))
            return false;
        Assert(dst != nullptr);
        if (dst->format != format || !dst->pixels)
            return false;
        const iVec2 half(std::max(size.x / 2, 1), std::max(size.y / 2, 1));
        // The destination may be larger than the half size, in which case only its top left part
        // is written. A smaller one is an error, not a false return.
        if (dst->size.x < half.x || dst->size.y < half.y)
            RuntimeError(u"Write pixel out of bounds.");
        dst->ReleaseBitmap();
        // Integer averaging handles pixels of up to four bytes; other formats go through Vec4
        // samples below.
        if (AveragesBytes(format) && bytesperblock <= 4)
        {
            DownsampleBytes(*dst);
            return true;
        }
        for (int i = 0; i < half.x; ++i)
            for (int j = 0; j < half.y; ++j)
            {
                // Output pixel (3, 1) averages source columns 6 and 7 in rows 2 and 3.
                const Vec4 sum = Sample(iVec2(2 * i, 2 * j)) + Sample(iVec2(2 * i + 1, 2 * j)) +
                                 Sample(iVec2(2 * i + 1, 2 * j + 1)) + Sample(iVec2(2 * i, 2 * j + 1));
                dst->WritePixel(i, j, sum * 0.25f);
            }
        return true;
    }

    namespace
    {
        // One output row of the 2 x 2 byte average: `top` and `bottom` are source rows, `right` the step to the
        // second column (0 for a source one pixel wide).
        template <int Bytes>
        void AverageUnsignedRow(const uint8_t* top, const uint8_t* bottom, std::size_t right, uint8_t* out, int count)
        {
            // A step of 0 means a source one pixel wide, so count is 1 and the source pointers
            // need not advance. Each row's pixel counts twice: 10 over 13 gives (20 + 26 + 2) >> 2
            // = 12.
            if (right == 0)
            {
                for (int i = 0; i < count; ++i, out += Bytes)
                    for (int b = 0; b < Bytes; ++b)
                        out[b] = uint8_t((2 * top[b] + 2 * bottom[b] + 2) >> 2);
                return;
            }
            // Whole pixel pairs: a fixed stride lets the compiler vectorise the loop.
            for (int i = 0; i < count; ++i)
                for (int b = 0; b < Bytes; ++b)
                {
                    const std::size_t left = std::size_t(2 * i * Bytes + b);
                    // The sum is computed as int and is at most 4 * 255 + 2 = 1022, so the result
                    // is at most 255 and fits the byte.
                    out[i * Bytes + b] = uint8_t(
                        (top[left] + top[left + Bytes] + bottom[left] + bottom[left + Bytes] + 2) >> 2);
                }
        }

        // Four-byte pixels, all channels at once: each byte gets a 16-bit lane of its own.
        uint64_t SpreadBytes(const uint8_t* pixel)
        {
            uint32_t value;
            std::memcpy(&value, pixel, 4);
            // The value 0x44332211 becomes 0x0044002200330011: two bytes stay where they are and
            // the other two move up by 24 bits. AverageRgbaRow undoes exactly this order.
            return (value & 0x00FF00FFu) | uint64_t(value & 0xFF00FF00u) << 24;
        }

        void AverageRgbaRow(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int count)
        {
            for (int i = 0; i < count; ++i, top += 8, bottom += 8, out += 4)
            {
                // A lane holds at most 4 * 255 + 2 = 1022, so no sum carries into its neighbour.
                // The constant adds the rounding 2 to all four lanes at once.
                const uint64_t sum = SpreadBytes(top) + SpreadBytes(top + 4) + SpreadBytes(bottom) +
                                     SpreadBytes(bottom + 4) + 0x0002000200020002ull;
                // The shift lets the low two bits of a lane fall into the top of the lane below
                // it; the mask removes them.
                const uint64_t lanes = (sum >> 2) & 0x00FF00FF00FF00FFull;
                const uint32_t value = uint32_t(lanes & 0x00FF00FFu) | (uint32_t(lanes >> 24) & 0xFF00FF00u);
                std::memcpy(out, &value, 4);
            }
        }

        void AverageSignedRow(const uint8_t* top, const uint8_t* bottom, std::size_t right, uint8_t* out, int count,
                              std::size_t bytes)
        {
            for (int i = 0; i < count; ++i, top += 2 * right, bottom += 2 * right, out += bytes)
                for (std::size_t b = 0; b < bytes; ++b)
                {
                    // The bytes must be read as int8_t, or 0xFF would count as 255 instead of -1.
                    // The values -1, -1, -2 and -2 sum to -6 and give -2. When `right` is 0 the
                    // pointers stay put, which is correct because count is then 1.
                    const int sum = int8_t(top[b]) + int8_t(top[b + right]) + int8_t(bottom[b]) +
                                    int8_t(bottom[b + right]);
                    out[b] = uint8_t(int8_t(QuarterRounded(sum)));
                }
        }
    }

    // Relies on the checks in Downsample: both sides halve exactly, the destination is big enough
    // and a pixel has at most four bytes.
    void Pixmap::DownsampleBytes(Pixmap& dst) const
    {
        const int width = size.x;
        const int height = size.y;
        const int halfWidth = std::max(width / 2, 1);
        const int halfHeight = std::max(height / 2, 1);
        const std::size_t bytes = std::size_t(bytesperblock);
        Assert(ByteSize() >= std::size_t(width) * std::size_t(height) * bytes);
        Assert(dst.ByteSize() >= std::size_t(dst.size.x) * std::size_t(dst.size.y) * bytes);
        const bool isSigned = IsSignedByteFormat(format);
        const std::size_t rowBytes = std::size_t(width) * bytes;
        // A side of 1 averages the pixel with itself.
        const std::size_t right = width > 1 ? bytes : 0;
        const std::size_t down = height > 1 ? rowBytes : 0;
        for (int j = 0; j < halfHeight; ++j)
        {
            const uint8_t* top = Bytes() + std::size_t(height > 1 ? 2 * j : 0) * rowBytes;
            const uint8_t* bottom = top + down;
            // Rows are spaced by the destination's own width, which may be more than half the
            // source's.
            uint8_t* out = dst.Bytes() + std::size_t(j) * std::size_t(dst.size.x) * bytes;
            // Signed formats are picked out first because the branches below choose by byte count
            // alone and would average them as unsigned. AverageRgbaRow reads whole pixel pairs, so
            // it also needs a source wider than one pixel.
            if (isSigned)
                AverageSignedRow(top, bottom, right, out, halfWidth, bytes);
            else if (bytes == 4 && right == 4)
                AverageRgbaRow(top, bottom, out, halfWidth);
            else if (bytes == 4)
                AverageUnsignedRow<4>(top, bottom, right, out, halfWidth);
            else if (bytes == 3)
                AverageUnsignedRow<3>(top, bottom, right, out, halfWidth);
            else if (bytes == 2)
                AverageUnsignedRow<2>(top, bottom, right, out, halfWidth);
            else
                AverageUnsignedRow<1>(top, bottom, right, out, halfWidth);
        }
    }

    std::vector<std::shared_ptr<Pixmap>> Pixmap::BuildMipchain()
    {
        std::vector<std::shared_ptr<Pixmap>> chain;
        if (blocksize > 1)
            return chain;
        // Level 0 is this pixmap itself and not a copy, so later changes to it show in the chain.
        // It is also why one is taken off the level count in the next call.
        chain.push_back(std::static_pointer_cast<Pixmap>(SharedFromThis()));
        AppendMipmaps(chain.front(), format, CountFullMipchain(size.x, size.y, 1) - 1, chain);
        return chain;
    }
}
