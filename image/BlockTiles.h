#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Walking an image block by block for the block codecs. Blocks cover 4x4 texels; the blocks of the right column and
// the bottom row may reach past the image, and those texels are neither read nor written.
namespace Vornek::BlockTiles
{
    inline int BlocksAcross(int width) { return (width + 3) / 4; }

    // Stores a 4x4 tile of packed 32-bit texels (lowest byte first in memory), rows `pitch` bytes apart.
    inline void StoreTexelRows(const uint32_t texels[16], uint8_t* destination, size_t pitch)
    {
        static_assert(std::endian::native == std::endian::little);
        for (int row = 0; row < 4; ++row)
            std::memcpy(destination + size_t(row) * pitch, texels + 4 * row, 16);
    }

    // Copies the texels of a packed 4x4 tile that lie inside the image to their place at (x, y).
    inline void StoreTile(const uint8_t* tile, size_t texelBytes, uint8_t* texels, int width, int height, int x,
                          int y)
    {
        if (x >= width || y >= height)
            return;
        const size_t pitch = size_t(width) * texelBytes;
        const int rows = std::min(4, height - y);
        const size_t rowBytes = size_t(std::min(4, width - x)) * texelBytes;
        uint8_t* corner = texels + size_t(y) * pitch + size_t(x) * texelBytes;
        for (int row = 0; row < rows; ++row)
            std::memcpy(corner + row * pitch, tile + size_t(row) * 4 * texelBytes, rowBytes);
    }

    // Decodes every block of a width x height image. `decode(block, destination, pitch)` writes one 4x4 tile;
    // blocks wholly inside the image are decoded in place, the others into a padded tile of which only the texels
    // inside the image are copied. Stops at the first block for which `decode` returns false, storing nothing of it.
    template <class DecodeTile>
    bool DecodeImage(int width, int height, const uint8_t* blocks, size_t blockBytes, uint8_t* texels,
                     size_t texelBytes, DecodeTile&& decode)
    {
        const size_t pitch = size_t(width) * texelBytes;
        for (int y = 0; y < height; y += 4)
        {
            for (int x = 0; x < width; x += 4, blocks += blockBytes)
            {
                uint8_t* corner = texels + size_t(y) * pitch + size_t(x) * texelBytes;
                if (x + 4 <= width && y + 4 <= height)
                {
                    if (!decode(blocks, corner, pitch))
                        return false;
                    continue;
                }
                alignas(16) uint8_t tile[16 * 16];
                if (!decode(blocks, tile, 4 * texelBytes))
                    return false;
                StoreTile(tile, texelBytes, texels, width, height, x, y);
            }
        }
        return true;
    }

    // Copies the 4x4 texels whose top-left texel is (x, y) into a packed tile. Texels past the right or bottom edge
    // repeat the last column or row of the image, so edge blocks hold only the image's own colours.
    inline void GatherTile(const uint8_t* texels, int x, int y, int width, int height, size_t texelBytes,
                           uint8_t* tile)
    {
        const size_t pitch = size_t(width) * texelBytes;
        const int lastColumn = width - 1 - x;
        for (int row = 0; row < 4; ++row)
        {
            const uint8_t* source = texels + size_t(std::min(y + row, height - 1)) * pitch + size_t(x) * texelBytes;
            uint8_t* target = tile + size_t(row) * 4 * texelBytes;
            if (lastColumn >= 3)
            {
                std::memcpy(target, source, 4 * texelBytes);
                continue;
            }
            for (int column = 0; column < 4; ++column)
                std::memcpy(target + column * texelBytes, source + std::min(column, lastColumn) * texelBytes,
                            texelBytes);
        }
    }

    // Encodes every block of a width x height image into consecutive blocks of `blockBytes`.
    // `encode(destination, tile)` gets each block's texels as a packed 4x4 tile (see GatherTile).
    template <class EncodeTile>
    void EncodeImage(uint8_t* blocks, size_t blockBytes, const uint8_t* texels, size_t texelBytes, int width,
                     int height, EncodeTile&& encode)
    {
        uint8_t tile[16 * 4];
        for (int y = 0; y < height; y += 4)
        {
            for (int x = 0; x < width; x += 4, blocks += blockBytes)
            {
                GatherTile(texels, x, y, width, height, texelBytes, tile);
                encode(blocks, tile);
            }
        }
    }
}
