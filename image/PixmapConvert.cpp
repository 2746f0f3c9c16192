// Pixmap::Convert: the conversions between plain formats, block decoding and block encoding.
#include "assets/GameEngine.h"
#include "assets/Plugin.h"
#include "core/Print.h"
#include "image/BlockDecoders.h"
#include "image/BlockEncoders.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "math/ScalarMath.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Vornek
{
    namespace
    {
        // The 8-bit formats that convert among each other byte by byte: red, red-green, RGB, BGR, RGBA (38 holds
        // the same bytes as 37) and BGRA.
        bool IsByteFormat(TextureFormat format)
        {
            // Convert takes the byte-copying route only when source and target are both listed
            // here. ConvertBytes relies on that: its texel buffer holds four bytes, so a format
            // with larger pixels must not be added.
            switch (int(format))
            {
            case 9: case 16: case 23: case 30: case 37: case 38: case 44:
                return true;
            default:
                return false;
            }
        }

        bool IsBgrOrder(TextureFormat format)
        {
            // Comparing this answer for two byte formats tells whether red and blue must change
            // places.
            return format == TEXTURE_BGR || format == TEXTURE_BGRA;
        }

        bool IsRgbaTarget(TextureFormat format)
        {
            return format == 37 || format == 38;
        }

        uint8_t ByteFromHalf(uint16_t bits)
        {
            // Scaled and rounded first, then clamped, so values above 1.0 saturate: 2.0 scales to
            // 510 and ends at 255.
            Imath::half value;
            value.setBits(bits);
            return uint8_t(std::clamp(Round(float(value) * 255.0f), 0, 255));
        }

        uint8_t ByteFromUnitFloat(float value)
        {
            // Clamped before scaling, since a 32-bit float can lie far outside the range of an
            // integer; 7.5 becomes 1.0 and then 255.
            return uint8_t(Round(std::clamp(value, 0.0f, 1.0f) * 255.0f));
        }

        // 1.0 as a half float: sign 0, exponent field 15 (the bias) and mantissa 0, hence 15 <<
        // 10. Serves as opaque alpha.
        constexpr uint16_t kHalfOne = 0x3C00;

        std::size_t PixelCount(const iVec2& size)
        {
            // Each side is widened before the multiplication, because the product of two int sides
            // can exceed the range of int.
            return std::size_t(size.x) * std::size_t(size.y);
        }

        // The three half floats per texel of a BC6H image.
        std::vector<uint16_t> DecodeBC6H(const Pixmap& source, const uint8_t* blocks)
        {
            std::vector<uint16_t> halves(3 * PixelCount(source.size));
            // The last argument tells the two BC6H formats apart: 1 for 144 and 0 for 143.
            DecodeBC6HImage(source.size.x, source.size.y, blocks, halves.data(), source.format == 144 ? 1 : 0);
            return halves;
        }

        // RGBA to BGRA and back, the conversion every picture drawn on a window takes.
        void SwapRedAndBlue(const uint8_t* in, uint8_t* out, std::size_t count)
        {
            for (std::size_t pixel = 0; pixel < count; ++pixel)
            {
                // Green and alpha stay in place while the lowest and the third byte trade places:
                // 0x44332211 becomes 0x44112233. The memcpy calls avoid any demand on the
                // alignment of the buffers.
                uint32_t value;
                std::memcpy(&value, in + pixel * 4, 4);
                value = (value & 0xFF00FF00u) | (value & 0xFFu) << 16 | (value >> 16 & 0xFFu);
                std::memcpy(out + pixel * 4, &value, 4);
            }
        }

        // The pixmap that receives a conversion: the caller's `dst` (given fresh bytes when it has none of the
        // right size) or a new one.
        std::shared_ptr<Pixmap> OutputPixmap(const iVec2& size, TextureFormat format, std::shared_ptr<Pixmap> dst)
        {
            // CreatePixmap can refuse, for example a block format with a side of 6, so callers
            // test the result for null.
            if (!dst)
                return CreatePixmap(size.x, size.y, format);
            const uint64_t bytes = GetTextureDataSize(uint64_t(size.x), uint64_t(size.y), 1, format);
            if (!dst->pixels || dst->pixels->GetSize() != bytes)
                dst->pixels = CreateBuffer(bytes);
            // The bytes are about to change, so a native image built from the old ones must go.
            dst->ReleaseBitmap();
            return dst;
        }
    }

    // Tries the routes in a fixed order: plug-ins, byte copies, block encoding, block decoding,
    // the direct 16-bit and float routes, and last the channel-by-channel route. Later routes rely
    // on earlier ones having taken their cases; ConvertByChannels, for example, gets no block
    // formats. Null means that the pair is refused or a step failed, while a mismatched `dst` or
    // an unknown target format raises an error.
    std::shared_ptr<Pixmap> Pixmap::Convert(TextureFormat to, std::shared_ptr<Pixmap> dst) const
    {
        if (!pixels)
            return nullptr;
        if (dst && (dst->size != size || dst->format != to))
            RuntimeError(u"Destination pixmap does not match source pixmap size or destination format.");
        if (to == format)
            return Duplicate();
        // `dst` is passed without a move because the routes below still need it when no plug-in
        // takes the conversion. Plug-ins are asked before the format lookup, so they can serve a
        // target that GetFormatBytes does not know.
        if (auto converted = ConvertThroughPlugins(to, dst))
            return converted;
        if (GetFormatBytes(to) == 0)
            RuntimeError(u"Unknown texture format");
        // A buffer that does not hold the whole image (a faulty loader) converts to nothing.
        if (ByteSize() < GetTextureDataSize(uint64_t(size.x), uint64_t(size.y), 1, format))
            return nullptr;

        if (IsByteFormat(to) && IsByteFormat(format))
            return ConvertBytes(to, std::move(dst));
        // The target is tested before the source, so a block-to-block request lands in Encode,
        // which refuses it. A caller has to decode to TEXTURE_RGBA first and convert that, as
        // AppendMipmaps does.
        if (IsBlockFormat(to))
            return Encode(to, std::move(dst));
        if (IsBlockFormat(format))
            return Decode(to, std::move(dst));
        if (IsRgbaTarget(to))
        {
            // These formats have a direct route to 8-bit RGBA; the others fall through to the
            // channel route at the end.
            switch (int(format))
            {
            case 70: case 74: case 84: case 91: case 100: case 103: case 106: case 109:
                return ConvertToBytes(to, std::move(dst));
            default:
                break;
            }
        }
        if (to == 70 && (format == 9 || format == 16 || format == 37))
            return WidenBytes(std::move(dst));
        return ConvertByChannels(to, std::move(dst));
    }

    std::shared_ptr<Pixmap> Pixmap::ConvertThroughPlugins(TextureFormat to, const std::shared_ptr<Pixmap>& dst) const
    {
        // Plug-ins get the first chance; they take the pixmap as a shared object.
        auto self = std::const_pointer_cast<Pixmap>(std::static_pointer_cast<const Pixmap>(weak_from_this().lock()));
        // Null when no shared_ptr owns this pixmap, such as one on the stack. The plug-ins are
        // then skipped and the built-in routes do the work.
        if (!self)
            return nullptr;
        // The first plug-in that returns a pixmap wins, so their order matters. One without the
        // ConvertPixmap export is passed over, and a null result hands the request to the next.
        for (const auto& plugin : Core::GetGameEngine()->GetPlugins())
            if (plugin->exports.ConvertPixmap)
                if (auto converted = plugin->ConvertPixmap(self, int(to), dst))
                    return converted;
        return nullptr;
    }

    std::shared_ptr<Pixmap> Pixmap::ConvertBytes(TextureFormat to, std::shared_ptr<Pixmap> dst) const
    {
        auto output = OutputPixmap(size, to, std::move(dst));
        if (!output)
            return nullptr;
        const std::size_t inBytes = std::size_t(bytesperblock);
        const std::size_t outBytes = std::size_t(output->bytesperblock);
        // True when exactly one side is in BGR order; 37 to 38 or BGR to BGRA needs no exchange.
        const bool swap = IsBgrOrder(format) != IsBgrOrder(to);
        const uint8_t* in = Bytes();
        uint8_t* out = output->Bytes();
        if (inBytes == 4 && outBytes == 4 && swap)
            return SwapRedAndBlue(in, out, PixelCount(size)), output;
        for (std::size_t pixel = 0, count = PixelCount(size); pixel < count; ++pixel)
        {
            // Missing colour bytes read 0 and a missing alpha 255, as a packed read gives them.
            uint8_t texel[4] = {0, 0, 0, 255};
            std::memcpy(texel, in + pixel * inBytes, inBytes);
            // The exchange works on the full four-byte texel before it is cut to the output size.
            // From BGR to red, (30, 20, 10) becomes (10, 20, 30) and the one byte copied is the
            // red 10. From red to BGR, (10, 0, 0) becomes (0, 0, 10).
            if (swap)
                std::swap(texel[0], texel[2]);
            std::memcpy(out + pixel * outBytes, texel, outBytes);
        }
        return output;
    }

    std::shared_ptr<Pixmap> Pixmap::ConvertToBytes(TextureFormat to, std::shared_ptr<Pixmap> dst) const
    {
        auto output = OutputPixmap(size, to, std::move(dst));
        if (!output)
            return nullptr;
        const uint8_t* in = Bytes();
        uint8_t* out = output->Bytes();
        const int channels = GetChannelCount(format);
        for (std::size_t pixel = 0, count = PixelCount(size); pixel < count; ++pixel)
        {
            // Channels the source lacks keep these values, so a two-channel source gives blue 0
            // and alpha 255.
            uint8_t texel[4] = {0, 0, 0, 255};
            switch (int(format))
            {
            case 70: case 74: {
                uint16_t value;
                std::memcpy(&value, in + 2 * pixel, 2);
                // The integer division truncates: 1000 gives 3. A value made by WidenBytes comes
                // back exactly, as 32896 gives 128 again.
                const uint8_t grey = uint8_t(std::min<uint32_t>(uint32_t(value) * 255u / 65535u, 255u));
                texel[0] = texel[1] = texel[2] = grey;
                break;
            }
            case 84: case 91:
                for (int c = 0; c < channels; ++c)
                {
                    uint16_t value;
                    std::memcpy(&value, in + (pixel * std::size_t(channels) + std::size_t(c)) * 2, 2);
                    // The factor is 1 / 257, which maps 65535 to 255. Unlike the grey case above
                    // this one rounds: 1000 gives about 3.89 and is stored as 4.
                    texel[c] = uint8_t(std::clamp(Round(float(value) * 0.0038910506f), 0, 255));
                }
                break;
            default: // the 32-bit float formats, clamped to 0..1
                for (int c = 0; c < channels; ++c)
                {
                    float value;
                    std::memcpy(&value, in + (pixel * std::size_t(channels) + std::size_t(c)) * 4, 4);
                    texel[c] = ByteFromUnitFloat(value);
                }
                // A single float channel is spread to grey, as the single 16-bit channel is above;
                // alpha stays 255.
                if (channels == 1)
                    texel[1] = texel[2] = texel[0];
                break;
            }
            std::memcpy(out + 4 * pixel, texel, 4);
        }
        return output;
    }

    std::shared_ptr<Pixmap> Pixmap::WidenBytes(std::shared_ptr<Pixmap> dst) const
    {
        auto output = OutputPixmap(size, TextureFormat(70), std::move(dst));
        if (!output)
            return nullptr;
        const uint8_t* in = Bytes();
        uint8_t* out = output->Bytes();
        for (std::size_t pixel = 0, count = PixelCount(size); pixel < count; ++pixel)
        {
            // Multiplying by 257 repeats the byte in both halves: 128 (0x80) becomes 32896
            // (0x8080) and 255 becomes 65535, so the full range is reached. The byte taken is the
            // first of the pixel, which is red in the three formats Convert sends here; other
            // channels are dropped.
            const uint16_t value = uint16_t(in[pixel * std::size_t(bytesperblock)] * 257);
            std::memcpy(out + 2 * pixel, &value, 2);
        }
        return output;
    }

    std::shared_ptr<Pixmap> Pixmap::ConvertByChannels(TextureFormat to, std::shared_ptr<Pixmap> dst) const
    {
        // Channel by channel through Sample and the colour write; refused where either side has no channel
        // encoding, since that copy could only give a blank image.
        if (GetPixelGroup(format) == PixelGroup::Other || GetPixelGroup(to) == PixelGroup::Other)
            return nullptr;
        auto output = OutputPixmap(size, to, std::move(dst));
        if (!output)
            return nullptr;
        // Vec4 is the common form between the two encodings: Sample decodes a pixel into it and
        // WritePixel encodes it for the target. The positions lie inside the image, so Sample's
        // clamping never changes them.
        for (int x = 0; x < size.x; ++x)
            for (int y = 0; y < size.y; ++y)
                output->WritePixel(x, y, Sample(iVec2(x, y)));
        return output;
    }

    // Chooses by target first and by source second. BGR and BGRA, RGBA16 for BC6H sources, and the
    // two RGBA formats are served; other targets give null. Some cases decode into a temporary and
    // leave the final byte order to Convert. These detours cannot loop: 135 and 136 are decoded
    // directly to BGRA, and the formats that pass through TEXTURE_RGBA are decoded directly there.
    std::shared_ptr<Pixmap> Pixmap::Decode(TextureFormat to, std::shared_ptr<Pixmap> dst) const
    {
        const uint8_t* blocks = Bytes();
        if (IsBgrOrder(to))
        {
            switch (int(format))
            {
            case 131: case 133: case 137: case 141: case 145: {
                auto rgba = Decode(TEXTURE_RGBA, nullptr);
                return rgba ? rgba->Convert(to, std::move(dst)) : nullptr;
            }
            case 135: case 136: {
                // `dst` is handed over only when it is BGRA itself. For BGR a temporary takes the
                // decoded pixels and `dst` is kept for the Convert call below, which drops the
                // fourth byte.
                auto bgra = OutputPixmap(size, TEXTURE_BGRA, to == TEXTURE_BGRA ? std::move(dst) : nullptr);
                if (!bgra)
                    return nullptr;
                // The byte order is set by a call of its own and not passed to the decoder, so it
                // has to be set before decoding. The code below relies on 0 giving BGRA.
                SetDXT3OutputOrder(0);
                DecodeDXT3Image(size.x, size.y, blocks, bgra->Bytes());
                return to == TEXTURE_BGRA ? bgra : bgra->Convert(to, std::move(dst));
            }
            case 143: case 144: {
                auto output = OutputPixmap(size, to, std::move(dst));
                if (!output)
                    return nullptr;
                const std::vector<uint16_t> halves = DecodeBC6H(*this, blocks);
                const std::size_t outBytes = std::size_t(output->bytesperblock);
                for (std::size_t pixel = 0, count = PixelCount(size); pixel < count; ++pixel)
                {
                    const uint16_t* rgb = halves.data() + 3 * pixel;
                    // The halves come as red, green, blue and are written in reverse. For BGR only
                    // three bytes are copied, which leaves out the 255.
                    const uint8_t texel[4] = {ByteFromHalf(rgb[2]), ByteFromHalf(rgb[1]), ByteFromHalf(rgb[0]), 255};
                    std::memcpy(output->Bytes() + pixel * outBytes, texel, outBytes);
                }
                return output;
            }
            default:
                return nullptr;
            }
        }
        // The half floats are copied without conversion, so values above 1.0 survive here, whereas
        // the 8-bit targets clamp them.
        if (to == TEXTURE_RGBA16 && (format == 143 || format == 144))
        {
            auto output = OutputPixmap(size, to, std::move(dst));
            if (!output)
                return nullptr;
            const std::vector<uint16_t> halves = DecodeBC6H(*this, blocks);
            uint8_t* out = output->Bytes();
            for (std::size_t pixel = 0, count = PixelCount(size); pixel < count; ++pixel)
            {
                const uint16_t texel[4] = {halves[3 * pixel], halves[3 * pixel + 1], halves[3 * pixel + 2], kHalfOne};
                std::memcpy(out + 8 * pixel, texel, 8);
            }
            return output;
        }
        if (!IsRgbaTarget(to))
            return nullptr;
        // The DXT3 branch above writes BGRA, so an RGBA target takes that result and has red and
        // blue exchanged by Convert.
        if (format == 135 || format == 136)
        {
            auto bgra = Decode(TEXTURE_BGRA, nullptr);
            return bgra ? bgra->Convert(to, std::move(dst)) : nullptr;
        }
        auto output = OutputPixmap(size, to, std::move(dst));
        if (!output)
            return nullptr;
        uint8_t* texels = output->Bytes();
        const int width = size.x;
        const int height = size.y;
        switch (int(format))
        {
        case 131: case 132: case 133: case 134:
            // One decoder serves all four formats; the last argument is true for 133 and 134
            // alone.
            DecodeDXT1Image(width, height, blocks, texels, format == 133 || format == 134);
            return output;
        case 137: case 138:
            DecodeDXT5Image(width, height, blocks, texels);
            return output;
        case 139:
            DecodeBC4Image(blocks, texels, width, height, 1);
            return output;
        case 140:
            DecodeBC4SignedImage(blocks, texels, width, height, 1);
            return output;
        case 141:
            DecodeBC5Image(blocks, texels, width, height, 1);
            return output;
        case 142:
            DecodeBC5SignedImage(blocks, texels, width, height, 1);
            return output;
        case 143: case 144: {
            const std::vector<uint16_t> halves = DecodeBC6H(*this, blocks);
            for (std::size_t pixel = 0, count = PixelCount(size); pixel < count; ++pixel)
            {
                const uint16_t* rgb = halves.data() + 3 * pixel;
                const uint8_t texel[4] = {ByteFromHalf(rgb[0]), ByteFromHalf(rgb[1]), ByteFromHalf(rgb[2]), 255};
                std::memcpy(texels + 4 * pixel, texel, 4);
            }
            return output;
        }
        default: // 145, 146
            // The one decoder here whose result is tested. When it fails, a given `dst` has
            // already been through OutputPixmap and must not be expected to hold its former image.
            if (!DecodeBC7Image(texels, blocks, width, height))
                return nullptr;
            return output;
        }
    }

    // Targets 139 and 140 store one channel and accept any source that converts to TEXTURE_RED;
    // the others need RGBA pixels. Unsupported pairs are refused before OutputPixmap is reached,
    // so `dst` keeps its bytes in that case.
    std::shared_ptr<Pixmap> Pixmap::Encode(TextureFormat to, std::shared_ptr<Pixmap> dst) const
    {
        if (IsBlockFormat(format))
            return nullptr;
        switch (int(to))
        {
        case 139: case 140:
            return EncodeChannel(to, std::move(dst));
        case 141: case 142:
            // The BC5 encoders below are given four bytes per pixel, so a red-green image is
            // widened to RGBA first and encoded from there.
            if (format == 16)
            {
                auto rgba = Convert(TEXTURE_RGBA);
                return rgba ? rgba->Encode(to, std::move(dst)) : nullptr;
            }
            break;
        default:
            break;
        }
        // Other plain formats are not converted on the way: BGRA to 131 gives null, and the caller
        // has to go through TEXTURE_RGBA itself.
        if (format != TEXTURE_RGBA)
            return nullptr;
        // Stops block formats that have no encoder here, such as 135 or 145. Without this list
        // they would reach the default case below and be filled with BC1 blocks. A new encoder
        // needs an entry here as well as a case.
        if (to != 131 && to != 132 && to != 133 && to != 134 && to != 137 && to != 138 && to != 141 && to != 142)
            return nullptr;
        auto output = OutputPixmap(size, to, std::move(dst));
        if (!output)
            return nullptr;
        const uint8_t* rgba = Bytes();
        uint8_t* blocks = output->Bytes();
        switch (int(to))
        {
        case 137: case 138:
            EncodeBC3Image(blocks, rgba, size.x, size.y);
            break;
        case 141:
            EncodeBC5Image(blocks, rgba, size.x, size.y);
            break;
        case 142: {
            // The signed encoder takes the values the signed decoder gives back as these bytes.
            std::vector<int8_t> signedTexels(4 * PixelCount(size));
            for (std::size_t i = 0; i < signedTexels.size(); ++i)
                signedTexels[i] = SnormFromUnorm8(rgba[i]);
            EncodeBC5SignedImage(blocks, signedTexels.data(), size.x, size.y);
            break;
        }
        default:
            EncodeBC1Image(blocks, rgba, size.x, size.y);
            break;
        }
        return output;
    }

    std::shared_ptr<Pixmap> Pixmap::EncodeChannel(TextureFormat to, std::shared_ptr<Pixmap> dst) const
    {
        // R8 SNORM holds signed values already; everything else goes through TEXTURE_RED.
        const bool signedSource = format == 10;
        // Signed values are accepted for the signed target 140 only; 139 would read their bytes as
        // unsigned.
        if (signedSource && to != 140)
            return nullptr;
        // Declared outside the branch because `source` is a plain pointer to this pixmap and is
        // read until the end of the method.
        std::shared_ptr<Pixmap> red;
        const Pixmap* source = this;
        if (format != TEXTURE_RED && !signedSource)
        {
            red = Convert(TEXTURE_RED);
            if (!red)
                return nullptr;
            source = red.get();
        }
        auto output = OutputPixmap(size, to, std::move(dst));
        if (!output)
            return nullptr;
        const uint8_t* values = source->Bytes();
        if (to == 139)
        {
            EncodeBC4Image(output->Bytes(), values, size.x, size.y);
            return output;
        }
        std::vector<int8_t> signedValues(PixelCount(size));
        // Signed source bytes are only reinterpreted, so 0xFF is taken as -1; unsigned ones are
        // mapped to the signed range first.
        for (std::size_t i = 0; i < signedValues.size(); ++i)
            signedValues[i] = signedSource ? int8_t(values[i]) : SnormFromUnorm8(values[i]);
        EncodeBC4SignedImage(output->Bytes(), signedValues.data(), size.x, size.y);
        return output;
    }
}
