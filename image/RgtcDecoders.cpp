// Decoders of the one- and two-channel block formats BC4 and BC5, unsigned and signed.
#include "image/BlockDecoders.h"
#include "image/BlockTiles.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // The palettes below are exact quotients of integers, so the true value of 255 x value (or 127.5 x
        // (value + 1)) is either an integer or at least 1/1778 away from one; a margin far above the float error
        // and far below that distance makes the floor exact.
        constexpr float kFloorMargin = 1.0f / 4096.0f;

        uint8_t UnsignedByte(float value)
        {
            return uint8_t(std::floor(value * 255.0f + kFloorMargin));
        }

        uint8_t SignedByte(float value)
        {
            return uint8_t(std::floor((value + 1.0f) * 127.5f + kFloorMargin));
        }

        // The output bytes of the eight palette entries of one half-block.
        void PaletteBytes(const uint8_t* halfBlock, bool isSigned, uint8_t bytes[8])
        {
            float palette[8];
            BC4Palette(halfBlock, isSigned, palette);
            for (int k = 0; k < 8; ++k)
                bytes[k] = isSigned ? SignedByte(palette[k]) : UnsignedByte(palette[k]);
        }

        // The sixteen output bytes of a half-block, row by row.
        void DecodeChannelValues(const uint8_t* halfBlock, bool isSigned, uint8_t values[16])
        {
            uint8_t bytes[8];
            uint8_t indices[16];
            PaletteBytes(halfBlock, isSigned, bytes);
            BC4Indices(halfBlock, indices);
            for (int i = 0; i < 16; ++i)
                values[i] = bytes[indices[i]];
        }

        // One BC4 tile as grey RGBA, or one BC5 tile as red and green with blue 0; alpha 255.
        void DecodeChannelTile(const uint8_t* block, bool isSigned, int channels, uint8_t* destination, size_t pitch)
        {
            uint8_t red[16], green[16];
            DecodeChannelValues(block, isSigned, red);
            if (channels == 2)
                DecodeChannelValues(block + 8, isSigned, green);
            uint32_t texels[16];
            for (int i = 0; i < 16; ++i)
                texels[i] = channels == 1 ? PackRGBA8(red[i], red[i], red[i], 255) : PackRGBA8(red[i], green[i], 0, 255);
            BlockTiles::StoreTexelRows(texels, destination, pitch);
        }

        // BC4 (one channel) or BC5 (two channels) slices into RGBA texels.
        bool DecodeChannelSlices(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices,
                                 bool isSigned, int channels)
        {
            const size_t blockBytes = 8 * size_t(channels);
            const size_t sliceBlocks =
                size_t(BlockTiles::BlocksAcross(width)) * size_t(BlockTiles::BlocksAcross(height));
            const size_t sliceTexels = size_t(width) * size_t(height);
            for (int slice = 0; slice < slices; ++slice)
            {
                BlockTiles::DecodeImage(width, height, blocks + slice * sliceBlocks * blockBytes, blockBytes,
                                        texels + slice * sliceTexels * 4, 4,
                                        [=](const uint8_t* block, uint8_t* destination, size_t pitch)
                                        {
                                            DecodeChannelTile(block, isSigned, channels, destination, pitch);
                                            return true;
                                        });
            }
            return true;
        }
    }

    void BC4Palette(const uint8_t* halfBlock, bool isSigned, float palette[8])
    {
        int e0 = halfBlock[0];
        int e1 = halfBlock[1];
        float scale = 255.0f;
        bool eightValues = e0 > e1;
        if (isSigned)
        {
            e0 = std::max(int(int8_t(halfBlock[0])), -127);
            e1 = std::max(int(int8_t(halfBlock[1])), -127);
            scale = 127.0f;
            eightValues = e0 > e1;
        }
        palette[0] = float(e0) / scale;
        palette[1] = float(e1) / scale;
        if (eightValues)
        {
            for (int k = 2; k < 8; ++k)
                palette[k] = float((8 - k) * e0 + (k - 1) * e1) / (7.0f * scale);
            return;
        }
        for (int k = 2; k < 6; ++k)
            palette[k] = float((6 - k) * e0 + (k - 1) * e1) / (5.0f * scale);
        palette[6] = isSigned ? -1.0f : 0.0f;
        palette[7] = 1.0f;
    }

    void BC4Indices(const uint8_t* halfBlock, uint8_t indices[16])
    {
        uint64_t bits = 0;
        for (int i = 7; i >= 2; --i)
            bits = (bits << 8) | halfBlock[i];
        for (int i = 0; i < 16; ++i, bits >>= 3)
            indices[i] = uint8_t(bits & 7);
    }

    bool DecodeBC4Image(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices)
    {
        return DecodeChannelSlices(blocks, texels, width, height, slices, false, 1);
    }

    bool DecodeBC4SignedImage(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices)
    {
        return DecodeChannelSlices(blocks, texels, width, height, slices, true, 1);
    }

    bool DecodeBC5Image(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices)
    {
        return DecodeChannelSlices(blocks, texels, width, height, slices, false, 2);
    }

    bool DecodeBC5SignedImage(const uint8_t* blocks, uint8_t* texels, int width, int height, int slices)
    {
        return DecodeChannelSlices(blocks, texels, width, height, slices, true, 2);
    }

    void DecodeBC4Block(const uint8_t* block, uint8_t* destination, size_t pitch)
    {
        DecodeAlphaSubblock(block, destination, 1, pitch);
    }

    void DecodeBC5Block(const uint8_t* block, uint8_t* destination, size_t pitch)
    {
        DecodeAlphaSubblock(block, destination, 2, pitch);
        DecodeAlphaSubblock(block + 8, destination + 1, 2, pitch);
    }
}
