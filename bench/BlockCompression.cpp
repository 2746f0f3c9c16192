// Block-compression encoders and decoders side by side with libsquish, on the same images in the same run.
//
// Images: a photographic-like one (gradients, soft and hard shapes, texture, noise) and a synthetic one (flat panels,
// lines, checkerboards, glyphs), at 1024 x 1024 and 4096 x 4096. Encoders report MPix/s and PSNR (dB, RGB for the
// colour, A for BC3's alpha) decoded by the engine's decoder, and the RGB PSNR through libsquish's decoder;
// decoders report MPix/s. libsquish runs with its default (cluster fit) and, for scale, its range fit; the engine
// also runs without the polish of its colour fit. BC1 inputs are opaque: libsquish would otherwise make
// low-alpha texels transparent. Everything runs on one thread: Debian's libsquish spreads its image calls over
// OpenMP threads, so it is driven block by block here, as the engine's encoder is.
#include "image/BlockDecoders.h"
#include "image/BlockEncoders.h"
#include "image/BlockTiles.h"
#include "tests/image/TestImages.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Vornek;

namespace
{
    // Images are made on first use and kept for the whole run, so encoders of the same kind and
    // size work on the same texels and a filtered run makes just the images it asks for. The key
    // joins both parts, as in "photo1024". References into a std::map survive later insertions, so
    // callers may hold the result while other images are added. Any kind other than "photo" gives
    // the synthetic image.
    const TestImages::Image& CachedImage(const std::string& kind, int size)
    {
        static std::map<std::string, TestImages::Image> images;
        const std::string key = kind + std::to_string(size);
        auto found = images.find(key);
        if (found == images.end())
        {
            TestImages::Image image = kind == "photo" ? TestImages::Photographic(size, size, 21)
                                                      : TestImages::Synthetic(size, size, 22);
            found = images.emplace(key, std::move(image)).first;
        }
        return found->second;
    }

    // The size must be a multiple of 4, as partial blocks are not counted: 1024 gives 256 * 256 =
    // 65536 blocks, but 6 would give just 1. Both factors are widened before the multiplication.
    size_t BlockCount(int size) { return size_t(size / 4) * size_t(size / 4); }

    // libsquish's image calls, one block after the other on the calling thread.
    void SquishCompressImage(const uint8_t* rgba, int size, uint8_t* blocks, int flags)
    {
        // A BC1 block takes 8 bytes; any flags without the kDxt1 bit are treated as a 16-byte
        // format, which holds for the BC2 and BC3 flags passed in here.
        const size_t blockBytes = (flags & squish::kDxt1) ? 8 : 16;
        BlockTiles::EncodeImage(blocks, blockBytes, rgba, 4, size, size,
                                [flags](uint8_t* block, const uint8_t* tile) { squish::Compress(tile, block, flags); });
    }

    void SquishDecompressImage(uint8_t* rgba, int size, const uint8_t* blocks, int flags)
    {
        const size_t blockBytes = (flags & squish::kDxt1) ? 8 : 16;
        BlockTiles::DecodeImage(size, size, blocks, blockBytes, rgba, 4,
                                [flags](const uint8_t* block, uint8_t* destination, size_t pitch)
                                {
                                    // libsquish writes 16 RGBA texels tightly packed, 16 bytes a
                                    // row, while rows in the image lie a pitch apart. The block is
                                    // therefore decoded here first and copied row by row: row 2
                                    // goes from tile + 32 to destination + 2 * pitch.
                                    uint8_t tile[64];
                                    squish::Decompress(tile, block, flags);
                                    for (int row = 0; row < 4; ++row)
                                        std::memcpy(destination + row * pitch, tile + 16 * row, 16);
                                    return true;
                                });
    }

    struct Encoder
    {
        std::string name;
        bool bc3;
        // Arguments are the blocks to write, the RGBA texels to read and the side of the square
        // image. The blocks buffer must already have room for the whole encoded image.
        std::function<void(uint8_t*, const uint8_t*, int)> encode;
    };

    std::vector<Encoder> Encoders()
    {
        // Turns a set of libsquish flags into an encode function, swapping the arguments into the
        // order SquishCompressImage takes. The flags are captured by value because the returned
        // function outlives this call.
        auto squish = [](int flags)
        {
            return [flags](uint8_t* blocks, const uint8_t* rgba, int size)
            { SquishCompressImage(rgba, size, blocks, flags); };
        };
        return {
            {"BC1/engine", false, [](uint8_t* b, const uint8_t* t, int s) { EncodeBC1Image(b, t, s, s); }},
            {"BC1/engine-polish", false,
             [](uint8_t* b, const uint8_t* t, int s) { EncodeBC1Image(b, t, s, s, ENCODE_DEFAULT_MODE | ENCODE_POLISH); }},
            {"BC1/squish-cluster", false, squish(squish::kDxt1 | squish::kColourClusterFit)},
            {"BC1/squish-range", false, squish(squish::kDxt1 | squish::kColourRangeFit)},
            {"BC3/engine", true, [](uint8_t* b, const uint8_t* t, int s) { EncodeBC3Image(b, t, s, s); }},
            {"BC3/engine-polish", true,
             [](uint8_t* b, const uint8_t* t, int s) { EncodeBC3Image(b, t, s, s, ENCODE_DEFAULT_MODE | ENCODE_POLISH); }},
            {"BC3/squish-cluster", true, squish(squish::kDxt5 | squish::kColourClusterFit)},
            {"BC3/squish-range", true, squish(squish::kDxt5 | squish::kColourRangeFit)},
        };
    }

    void EncodeBenchmark(benchmark::State& state, const Encoder& encoder, const std::string& kind, int size)
    {
        // This is a copy made before the clock starts, so neither making the image nor forcing it
        // opaque is timed. BC3 keeps the original alpha, which PSNR_A needs.
        const TestImages::Image source = encoder.bc3 ? CachedImage(kind, size) : TestImages::Opaque(CachedImage(kind, size));
        std::vector<uint8_t> blocks(BlockCount(size) * (encoder.bc3 ? 16 : 8));
        for (auto _ : state)
        {
            // Each iteration overwrites the same blocks, so the quality figures after the loop
            // describe the last encoding.
            encoder.encode(blocks.data(), source.rgba.data(), size);
            benchmark::DoNotOptimize(blocks.data());
            benchmark::ClobberMemory();
        }

        // From here on the clock has stopped: the decoding and comparing below do not count
        // towards the rate.
        const size_t texels = size_t(size) * size;
        std::vector<uint8_t> decoded(texels * 4);
        if (encoder.bc3)
            DecodeDXT5Image(size, size, blocks.data(), decoded.data());
        else
            DecodeDXT1Image(size, size, blocks.data(), decoded.data());
        // kIsRate divides the total by the measured time, which is wall time because of
        // UseRealTime. At 1024 an iteration is 1.048576 MPix, so 100 iterations in 2 s report
        // about 52.4 MPix/s.
        state.counters["MPix/s"] = benchmark::Counter(double(texels) * double(state.iterations()) / 1e6,
                                                      benchmark::Counter::kIsRate);
        state.counters["PSNR_RGB"] = TestImages::Psnr(decoded.data(), source.rgba.data(), texels, 3);
        if (encoder.bc3)
            state.counters["PSNR_A"] = TestImages::ChannelPsnr(decoded.data(), source.rgba.data(), texels, 3);
        // The same blocks through libsquish's decoder, which widens colour fields by bit replication.
        SquishDecompressImage(decoded.data(), size, blocks.data(), encoder.bc3 ? squish::kDxt5 : squish::kDxt1);
        // The decoded buffer now holds libsquish's output, so the engine decoder's figures, PSNR_A
        // included, have to be taken before this second decode.
        state.counters["PSNR_RGB_sqdec"] = TestImages::Psnr(decoded.data(), source.rgba.data(), texels, 3);
    }

    // Blocks to decode: the engine's own encoding where it has an encoder, libsquish's for BC2, and random blocks
    // of every mode for BC6H and BC7 (there is no encoder for them).
    std::vector<uint8_t> BlocksFor(const std::string& format, int size)
    {
        const auto& image = CachedImage("photo", size);
        const size_t count = BlockCount(size);
        // Sized for the largest block. BC1 and BC4 blocks take 8 bytes, so they fill the first
        // half and the rest stays zero.
        std::vector<uint8_t> blocks(count * 16);
        if (format == "BC1")
            EncodeBC1Image(blocks.data(), image.rgba.data(), size, size);
        else if (format == "BC2")
            SquishCompressImage(image.rgba.data(), size, blocks.data(), squish::kDxt3 | squish::kColourRangeFit);
        else if (format == "BC3")
            EncodeBC3Image(blocks.data(), image.rgba.data(), size, size);
        else if (format == "BC5")
            EncodeBC5Image(blocks.data(), image.rgba.data(), size, size);
        else if (format == "BC4")
        {
            // BC4 holds a single channel, so red is gathered from every fourth byte into a tight
            // one-byte-a-texel image first.
            std::vector<uint8_t> red(size_t(size) * size);
            for (size_t i = 0; i < red.size(); ++i)
                red[i] = image.rgba[4 * i];
            EncodeBC4Image(blocks.data(), red.data(), size, size);
        }
        else
        {
            // A fixed seed gives every run the same blocks to decode. Any format name not matched
            // above ends up here, and anything but "BC7" is then given BC6H modes.
            TestImages::Random random(31);
            // Purely random low bits would also hit reserved BC6H modes, so one of these 14 is
            // written into each block in turn.
            static const uint8_t kBc6hModes[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12,
                                                 0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
            for (size_t i = 0; i < count; ++i)
            {
                uint8_t* block = &blocks[i * 16];
                for (int b = 0; b < 16; ++b)
                    block[b] = uint8_t(random.Next());
                // A BC7 mode is the number of zero bits below the lowest set bit. For i = 3 and a
                // random byte 0x57, the low three bits are cleared and bit 3 is set, giving 0xD8,
                // mode 3. Taking i % 8 spreads the modes evenly and keeps the first byte from
                // being zero, which is reserved.
                if (format == "BC7")
                    block[0] = uint8_t((block[0] | 0x80) & ~((1u << (i % 8)) - 1)) | uint8_t(1u << (i % 8));
                else
                {
                    const uint8_t mode = kBc6hModes[i % 14];
                    // Modes 0 and 1 occupy two bits and the others five; the remaining bits stay
                    // random. From 0xB7, mode 1 gives 0xB5 and mode 0x0A gives 0xAA.
                    block[0] = mode < 2 ? uint8_t((block[0] & 0xFC) | mode) : uint8_t((block[0] & 0xE0) | mode);
                }
            }
        }
        return blocks;
    }

    void DecodeBenchmark(benchmark::State& state, const std::string& format, bool reference, int size)
    {
        const auto blocks = BlocksFor(format, size);
        const size_t texels = size_t(size) * size;
        std::vector<uint8_t> rgba(texels * 4);
        // BC6H decodes to three 16-bit values a texel and writes here; the other formats write to
        // rgba.
        std::vector<uint16_t> halves(texels * 3);
        // Read just by the reference path, which RegisterAll limits to BC1, BC2 and BC3, so the
        // final kDxt5 stands for BC3 there.
        const int squishFlags = format == "BC1" ? squish::kDxt1 : format == "BC2" ? squish::kDxt3 : squish::kDxt5;
        for (auto _ : state)
        {
            // The format is compared once per whole image, a cost lost among at least a million
            // texels.
            if (reference)
                SquishDecompressImage(rgba.data(), size, blocks.data(), squishFlags);
            else if (format == "BC1")
                DecodeDXT1Image(size, size, blocks.data(), rgba.data());
            else if (format == "BC2")
                DecodeDXT3Image(size, size, blocks.data(), rgba.data());
            else if (format == "BC3")
                DecodeDXT5Image(size, size, blocks.data(), rgba.data());
            else if (format == "BC4")
                DecodeBC4Image(blocks.data(), rgba.data(), size, size, 1);
            else if (format == "BC5")
                DecodeBC5Image(blocks.data(), rgba.data(), size, size, 1);
            else if (format == "BC7")
                DecodeBC7Image(rgba.data(), blocks.data(), size, size);
            else
                DecodeBC6HImage(size, size, blocks.data(), halves.data(), 0);
            benchmark::DoNotOptimize(rgba.data());
            benchmark::DoNotOptimize(halves.data());
            benchmark::ClobberMemory();
        }
        state.counters["MPix/s"] = benchmark::Counter(double(texels) * double(state.iterations()) / 1e6,
                                                      benchmark::Counter::kIsRate);
    }

    int RegisterAll()
    {
        for (int size : {1024, 4096})
        {
            for (const Encoder& encoder : Encoders())
            {
                for (const std::string kind : {"photo", "synthetic"})
                {
                    const std::string name = "Encode/" + encoder.name + "/" + kind + "/" + std::to_string(size);
                    // The benchmark runs long after these loops have ended, so encoder, kind and
                    // size are captured by value.
                    benchmark::RegisterBenchmark(name.c_str(), [encoder, kind, size](benchmark::State& state)
                                                 { EncodeBenchmark(state, encoder, kind, size); })
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
            }
            for (const std::string format : {"BC1", "BC2", "BC3", "BC4", "BC5", "BC6H", "BC7"})
            {
                for (bool reference : {false, true})
                {
                    // The reference path has flags for these three formats, so the others get an
                    // engine row alone.
                    if (reference && format != "BC1" && format != "BC2" && format != "BC3")
                        continue;
                    const std::string name = "Decode/" + format + (reference ? "/squish/" : "/engine/") +
                                             std::to_string(size);
                    benchmark::RegisterBenchmark(name.c_str(), [format, reference, size](benchmark::State& state)
                                                 { DecodeBenchmark(state, format, reference, size); })
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
            }
        }
        return 0;
    }

    // Initialising this constant registers the benchmarks before main runs them; the value itself
    // means nothing. Registration makes no images or blocks, as those wait until a benchmark
    // starts.
    const int registered = RegisterAll();
}
