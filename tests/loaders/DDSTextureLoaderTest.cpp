// DDS files from the engine's own writer, from Pillow (an independent writer) and built by hand for the cases
// neither writes, read into textures and pixmaps.
#include "tests/loaders/LoaderTestSupport.h"

#include "image/DdsWriter.h"
#include "image/Texture.h"
#include "loaders/DDSTextureLoader.h"
#include "platform/ChildProcess.h"

#include <gmock/gmock.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Puts the first character in the lowest byte, so that writing the value in little-endian
    // order gives the characters in reading order: "DXT1" becomes 0x31545844. The uint8_t casts
    // stop a negative char from spreading its sign into the higher bytes. The code needs at least
    // four characters.
    constexpr uint32_t FourCC(const char* code)
    {
        return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
               uint32_t(uint8_t(code[3])) << 24;
    }

    // A DDS header with the fields the tests vary.
    struct DdsHeader
    {
        // The defaults describe a plain 8 x 8 DXT1 image with one level, so a test sets only what
        // it is about.
        uint32_t width = 8, height = 8, depth = 0, mipcount = 1;
        uint32_t flags = 0x1007 | 0x20000;
        uint32_t pfflags = 0x4, fourcc = FourCC("DXT1"), bitcount = 0, masks[4] = {0, 0, 0, 0};
        uint32_t caps = 0x1000, caps2 = 0;
        // Only the number stated in the file. Build writes the same fields whatever it says, which
        // lets a test state a wrong size over an otherwise whole header.
        uint32_t headersize = 124;
        // The DX10 extension, used when fourcc is "DX10".
        uint32_t dxgi = 28, dimension = 3, miscflag = 0, arraysize = 1;

        // Writes 128 bytes, the four-letter mark and 124 bytes of header, with height before
        // width. The builder is returned so that callers can append the pixel data to it.
        FileBuilder Build() const
        {
            FileBuilder file;
            file.Text("DDS ").U32(headersize).U32(flags).U32(height).U32(width).U32(0).U32(depth).U32(mipcount);
            file.Fill(44).U32(32).U32(pfflags).U32(fourcc).U32(bitcount);
            for (uint32_t mask : masks)
                file.U32(mask);
            file.U32(caps).U32(caps2).Fill(12);
            // Adds 20 bytes, and only for this code: a dxgi value set beside any other fourcc
            // never reaches the file.
            if (fourcc == FourCC("DX10"))
                file.U32(dxgi).U32(dimension).U32(miscflag).U32(arraysize).U32(0);
            return file;
        }
    };

    // Four bytes a pixel with red in the lowest, so a 4 x 4 image needs 64 bytes of data. The
    // fourcc is cleared because the default header would still name DXT1.
    DdsHeader Rgba(uint32_t width, uint32_t height)
    {
        DdsHeader header;
        header.width = width, header.height = height;
        header.pfflags = 0x41, header.fourcc = 0, header.bitcount = 32;
        header.masks[0] = 0xff, header.masks[1] = 0xff00, header.masks[2] = 0xff0000, header.masks[3] = 0xff000000;
        return header;
    }

    // Sets the fourcc as well as the format number, since Build leaves out the extension without
    // it. The dimension stays 3 and the array size 1 unless a test changes them.
    DdsHeader Dx10(uint32_t dxgi, uint32_t width, uint32_t height)
    {
        DdsHeader header;
        header.width = width, header.height = height;
        header.fourcc = FourCC("DX10"), header.dxgi = dxgi;
        return header;
    }

    class DdsLoaderTest : public ImageAssetTest
    {
    protected:
        // Runs the loader on the bytes with a fresh texture; the texture, or null when the loader said false.
        std::shared_ptr<Texture> LoadTextureFrom(const Bytes& bytes, LoadFlags flags = LOAD_DEFAULT,
                                                 const std::string& path = "")
        {
            auto texture = std::make_shared<Texture>();
            return loader.Load(StreamOf(bytes, path), texture, flags) ? texture : nullptr;
        }

        std::shared_ptr<Pixmap> LoadPixmapFrom(const Bytes& bytes, int face, int level)
        {
            auto pixmap = std::make_shared<Pixmap>();
            // These two are input to the loader: they say which face and level of the file the
            // pixmap wants, so they are set before Load.
            pixmap->layer = face, pixmap->miplevel = level;
            return loader.Load(StreamOf(bytes), pixmap, LOAD_DEFAULT) ? pixmap : nullptr;
        }

        // Gives "(none)" when no such command was issued, so a comparison fails with readable text
        // instead of calling front() on an empty list.
        std::string InitializeLine()
        {
            const auto lines = Only(Run(), "RenderTexture::Initialize");
            return lines.empty() ? "(none)" : lines.front();
        }

        Core::DDSTextureLoader loader;
    };

    // The number of layers is 1 for a flat image, 6 for a cube and the depth for a volume. The
    // check is an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    std::vector<uint8_t> Written(TextureType type, const Mipchain& chain, int layers)
    {
        std::vector<uint8_t> file;
        EXPECT_TRUE(BuildDdsFile(type, chain, layers, 0, file));
        return file;
    }

    // The levels of one face: each side halved, at least 1; bytes from the pattern.
    Mipchain Chain(int width, int height, TextureFormat format, int levels, uint32_t seed)
    {
        Mipchain chain;
        for (int level = 0; level < levels; ++level)
        {
            // A side that reaches 1 stays there while the other goes on: 16 x 8 with 5 levels
            // gives 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            const uint64_t bytes = GetTextureDataSize(uint64_t(w), uint64_t(h), 1, format);
            // Each level gets a seed of its own, so levels that change places are noticed.
            chain.push_back(PixmapOf(w, h, format, Pattern(bytes, seed + uint32_t(level))));
        }
        return chain;
    }
}

TEST_F(DdsLoaderTest, EngineWrittenFilesLoadLevelForLevelInTheirFormat)
{
    // The BC cases stop at a level with no side below 4, because the loader drops smaller
    // block-compressed levels and the counts would no longer agree.
    struct Case
    {
        TextureFormat written;
        TextureFormat loaded;
        int width, height, levels;
    };
    // Plain masks, luminance, the numeric codes, DXT codes and DX10 headers: one of each route.
    const Case cases[] = {
        {TEXTURE_RGBA, TEXTURE_RGBA, 16, 8, 5},
        {TEXTURE_BGRA, TEXTURE_BGRA, 8, 8, 4},
        {TEXTURE_RED, TEXTURE_RED, 8, 4, 4},
        {TextureFormat(70), TextureFormat(70), 4, 4, 3},
        {TEXTURE_RGBA16, TEXTURE_RGBA16, 4, 4, 3},
        {TextureFormat(100), TextureFormat(100), 4, 2, 3},
        {TextureFormat(41), TextureFormat(41), 4, 4, 1},
        {TEXTURE_R16, TEXTURE_R16, 8, 8, 1},
        {TEXTURE_BC1, TextureFormat(133), 16, 16, 3}, // DDS names no BC1 without alpha: the same blocks
        {TEXTURE_BC3, TEXTURE_BC3, 16, 8, 2},
        {TEXTURE_BC5, TEXTURE_BC5, 8, 8, 2},
        {TEXTURE_BC7, TEXTURE_BC7, 8, 8, 2},
        // Every other format the writer takes, those with a normalised or linear twin the legacy header would
        // name instead (R16_UINT, BC2 sRGB) among them.
        {TextureFormat(74), TextureFormat(74), 8, 4, 3},
        {TextureFormat(109), TextureFormat(109), 4, 4, 2},
        {TextureFormat(133), TextureFormat(133), 8, 8, 2},
        {TextureFormat(135), TextureFormat(135), 8, 8, 2},
        {TextureFormat(136), TextureFormat(136), 8, 8, 2},
        {TextureFormat(139), TextureFormat(139), 8, 8, 2},
        {TextureFormat(140), TextureFormat(140), 8, 8, 2},
        {TextureFormat(142), TextureFormat(142), 8, 8, 2},
        {TextureFormat(143), TextureFormat(143), 8, 8, 2},
        {TextureFormat(144), TextureFormat(144), 8, 8, 2},
        {TextureFormat(146), TextureFormat(146), 8, 8, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.written));
        const Mipchain source = Chain(c.width, c.height, c.written, c.levels, 7);
        const std::vector<uint8_t> file = Written(TEXTURE_2D, source, 1);
        const auto pixmap = LoadPixmapFrom(file, 0, 0);
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(pixmap->format, c.loaded);
        EXPECT_EQ(pixmap->size, iVec2(c.width, c.height));
        EXPECT_EQ(BytesOf(*pixmap->pixels), BytesOf(*source[0]->pixels));
        // The flag keeps the levels on the texture; the tests that look into its mipchain all pass
        // it.
        auto texture = LoadTextureFrom(file, LOAD_MIPCHAIN);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, c.loaded);
        EXPECT_EQ(texture->CountMipmaps(), c.levels);
        ASSERT_EQ(texture->mipchain.size(), size_t(c.levels));
        for (int level = 0; level < c.levels; ++level)
            EXPECT_EQ(BytesOf(*texture->mipchain[level]->pixels), BytesOf(*source[level]->pixels)) << level;
        // One upload for each level. The pixmap loaded before must add none, and neither may the
        // cases that ran earlier.
        EXPECT_EQ(Only(Run(), "RenderTexture::SetPixels").size(), size_t(c.levels));
    }
}

namespace
{
    // Writes an image with Pillow from raw bytes in the given mode ("RGB", "RGBA", "L", "LA").
    bool PillowWritesDds(const std::string& raw, const std::string& mode, int width, int height,
                         const std::string& out)
    {
        // Run with -c, so sys.argv[1] is the raw file, followed by the mode, the width, the height
        // and the output path.
        static constexpr const char* script = R"(import sys
from PIL import Image
mode, width, height = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(sys.argv[1], "rb").read()
Image.frombytes(mode, (width, height), data).save(sys.argv[5], "DDS")
)";
        auto child = Platform::StartChildProgram(
            VORNEK_SYSTEM_PYTHON, {"-c", script, raw, mode, std::to_string(width), std::to_string(height), out});
        if (!child)
            return false;
        // Nothing is sent to the child or read from it, so all three pipes are closed before the
        // wait. The exit code alone tells how it went.
        Platform::ClosePipe(child->input);
        Platform::ClosePipe(child->output);
        Platform::ClosePipe(child->error);
        std::optional<int> code;
        // The condition tests whether there is an exit code, not its value, so a child that ends
        // with 0 also ends the loop.
        while (!(code = Platform::ReapIfEnded(child->id)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return *code == 0;
    }
}

TEST_F(DdsLoaderTest, PillowAndEngineFilesOfOneImageDecodeEqual)
{
    struct Case
    {
        const char* mode;
        int channels;
        TextureFormat engineformat; // what the engine's writer stores the same image as
    };
    // Pillow writes RGB as 24-bit BGR and RGBA as BGRA masks; the engine writes RGB and RGBA byte order. (Pillow's
    // luminance files state 24 or 32 bits per pixel and hold 8 or 16: not DDS files.)
    const Case cases[] = {{"RGBA", 4, TEXTURE_RGBA}, {"RGB", 3, TEXTURE_RGB}};
    const int width = 12, height = 8;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // 384 bytes for RGBA and 288 for RGB, in rows without padding.
        const Bytes pixels = Pattern(size_t(width * height * c.channels), 3);
        const std::string raw = project.Write("image.raw", std::string(pixels.begin(), pixels.end()));
        const std::string pillowfile = project.Path(std::string("pillow-") + c.mode + ".dds");
        ASSERT_TRUE(PillowWritesDds(raw, c.mode, width, height, pillowfile));
        const std::string enginefile = project.Path(std::string("engine-") + c.mode + ".dds");
        ASSERT_TRUE(SaveTexture(WString(enginefile), TEXTURE_2D, {PixmapOf(width, height, c.engineformat, pixels)}));

        auto frompillow = LoadPixmap(WString(pillowfile), LOAD_UNMANAGED);
        auto fromengine = LoadPixmap(WString(enginefile), LOAD_UNMANAGED);
        ASSERT_NE(frompillow, nullptr);
        ASSERT_NE(fromengine, nullptr);
        // The two files hold the same image in different channel orders, so their bytes can be
        // compared only after both are brought to RGBA.
        auto a = frompillow->Convert(TEXTURE_RGBA), b = fromengine->Convert(TEXTURE_RGBA);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(BytesOf(*a->pixels), BytesOf(*b->pixels));
        // And both are the source image.
        EXPECT_EQ(a->ReadPixel(5, 3) & 0xff, pixels[size_t((3 * width + 5) * c.channels)]);

        // A texture of a three-channel file is four-channel, each level converted before upload.
        auto texture = LoadTexture(WString(pillowfile), LoadFlags(LOAD_UNMANAGED | LOAD_MIPCHAIN));
        ASSERT_NE(texture, nullptr);
        // Only the three-channel file is converted. The four-channel one keeps the BGRA order in
        // which Pillow stored it.
        EXPECT_EQ(texture->format, c.channels == 3 ? TEXTURE_RGBA : TEXTURE_BGRA);
        auto level = texture->mipchain.at(0)->Convert(TEXTURE_RGBA);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(BytesOf(*level->pixels), BytesOf(*a->pixels));
    }
}

TEST_F(DdsLoaderTest, BlockCompressedChainsDropLevelsBelowOneBlockAndStillReadPastThem)
{
    // 256 x 256 with 9 levels: the 2 x 2 and 1 x 1 levels are skipped; a second image follows in the same stream.
    DdsHeader header;
    header.width = header.height = 256, header.mipcount = 9;
    FileBuilder file = header.Build();
    // Level 7 is 2 x 2 and level 8 is 1 x 1. Their data is in the file like that of the others, so
    // the loader has to pass over it.
    for (int level = 0; level < 9; ++level)
        file.Fill(GetTextureDataSize(uint64_t(256 >> level), uint64_t(256 >> level), 1, TEXTURE_BC1), uint8_t(level));
    file.Text("NEXT");
    auto stream = StreamOf(file.bytes);
    auto texture = std::make_shared<Texture>();
    ASSERT_TRUE(loader.Load(stream, texture, LOAD_DEFAULT));
    EXPECT_EQ(texture->CountMipmaps(), 7);
    // The stream must stop right before the four bytes of "NEXT". A loader that left the two
    // dropped levels unread would stop too early, and whatever reads the second image would start
    // in the wrong place.
    EXPECT_EQ(stream->GetPosition(), stream->GetSize() - 4);
    // The line ends with 7, the levels kept and not the 9 the header states. The 133 is the format
    // that BC1 files load as, as in the table of engine-written files.
    EXPECT_EQ(InitializeLine(), "RenderTexture::Initialize 1 133 256 256 1 0 true 1 2 1 7");
}

// The counterpart of the test above: it is block compression that makes a small level drop out,
// not its size alone.
TEST_F(DdsLoaderTest, PlainDx10LevelsSmallerThanABlockAreKept)
{
    // A 2 x 2 half-float image and a 4-level unsigned-integer chain: neither is block-compressed.
    auto single = LoadTextureFrom(Dx10(54, 2, 2).Build().Fill(8).bytes);
    ASSERT_NE(single, nullptr);
    // The whole 2 x 2 image is uploaded as 8 bytes, two for each pixel.
    EXPECT_EQ(Only(Run(), "RenderTexture::SetPixels"), std::vector<std::string>{"RenderTexture::SetPixels 8 0 0"});

    DdsHeader chain = Dx10(30, 8, 8);
    chain.mipcount = 4;
    // Four bytes a pixel for levels of 8 x 8, 4 x 4, 2 x 2 and 1 x 1, together 340 bytes.
    auto integer = LoadTextureFrom(chain.Build().Fill(4 * (64 + 16 + 4 + 1)).bytes);
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(integer->CountMipmaps(), 4);
    // Integer formats are sampled nearest.
    EXPECT_EQ(integer->filter, TEXTURE_NEAREST);
    auto signedpairs = LoadTextureFrom(Dx10(52, 4, 4).Build().Fill(32).bytes);
    ASSERT_NE(signedpairs, nullptr);
    EXPECT_EQ(signedpairs->filter, TEXTURE_NEAREST);
}

TEST_F(DdsLoaderTest, CubeMapsAndArraysReadFaceByFaceEachWithItsChain)
{
    // The order is all levels of face 0, then all of face 1 and so on, so the index is face * 2 +
    // level. Level 1 of one face shares its seed with level 0 of the next, but their sizes of 4 x
    // 4 and 8 x 8 tell them apart.
    Mipchain faces;
    for (int face = 0; face < 6; ++face)
        for (const auto& level : Chain(8, 8, TEXTURE_RGBA, 2, 100 + uint32_t(face)))
            faces.push_back(level);
    const Bytes cube = Written(TEXTURE_CUBE, faces, 6);
    auto texture = LoadTextureFrom(cube, LOAD_MIPCHAIN);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->type, TEXTURE_CUBE);
    EXPECT_EQ(texture->faces, 6);
    ASSERT_EQ(texture->mipchain.size(), 12u);
    for (size_t i = 0; i < faces.size(); ++i)
        EXPECT_EQ(BytesOf(*texture->mipchain[i]->pixels), BytesOf(*faces[i]->pixels)) << i;

    // A pixmap of face 2, level 1 is the second level of the third face.
    auto pixmap = LoadPixmapFrom(cube, 2, 1);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->size, iVec2(4, 4));
    EXPECT_EQ(BytesOf(*pixmap->pixels), BytesOf(*faces[5]->pixels));
    // The loader info describes the whole file, 8 x 8 with 6 faces, and not the 4 x 4 level that
    // was picked.
    EXPECT_EQ(pixmap->loaderinfo.size, iVec3(8, 8, 6));

    // A DX10 array of 4 layers without the cube flag is a layered 2D texture; its layers reach pixmaps too.
    DdsHeader array = Dx10(28, 4, 4);
    // Each layer is 64 bytes filled with its own index, so the bytes alone show which layer was
    // read.
    array.arraysize = 4;
    FileBuilder file = array.Build();
    for (int layer = 0; layer < 4; ++layer)
        file.Fill(64, uint8_t(layer));
    auto layered = LoadTextureFrom(file.bytes);
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(layered->type, TEXTURE_2D);
    // The layers are counted as faces here too, though the type stays 2D.
    EXPECT_EQ(layered->faces, 4);
    auto third = LoadPixmapFrom(file.bytes, 3, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(BytesOf(*third->pixels), Bytes(64, 3));
}

TEST_F(DdsLoaderTest, VolumesHoldEveryLevelOnceWithAllItsSlices)
{
    Mipchain slices;
    // The depth halves along with the sides: 4 slices of 4 x 4, 2 of 2 x 2 and 1 of 1 x 1 make 7
    // entries, ordered by level and then by slice. The seeds 0 to 3, 10, 11 and 20 are all
    // different.
    for (int level = 0, side = 4; level < 3; ++level, side /= 2)
        for (int slice = 0; slice < side; ++slice)
            slices.push_back(PixmapOf(side, side, TEXTURE_RGBA, Pattern(size_t(side * side * 4), uint32_t(level * 10 + slice))));
    auto texture = LoadTextureFrom(Written(TEXTURE_3D, slices, 4), LOAD_MIPCHAIN);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->type, TEXTURE_3D);
    EXPECT_EQ(texture->size, iVec3(4, 4, 4));
    ASSERT_EQ(texture->mipchain.size(), slices.size());
    for (size_t i = 0; i < slices.size(); ++i)
        EXPECT_EQ(BytesOf(*texture->mipchain[i]->pixels), BytesOf(*slices[i]->pixels)) << i;

    // Three-channel volumes convert slice by slice: a 2 x 2 x 2 RGB volume becomes RGBA with alpha 255.
    DdsHeader rgb;
    rgb.width = rgb.height = 2, rgb.depth = 2, rgb.mipcount = 1;
    rgb.caps = 0x1008, rgb.caps2 = 0x200000;
    // 24 bits a pixel and no alpha mask, so the 2 x 2 x 2 volume takes 24 bytes.
    rgb.pfflags = 0x40, rgb.fourcc = 0, rgb.bitcount = 24, rgb.masks[0] = 0xff, rgb.masks[1] = 0xff00,
    rgb.masks[2] = 0xff0000;
    auto converted = LoadTextureFrom(rgb.Build().Raw(Pattern(24, 5)).bytes, LOAD_MIPCHAIN);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->format, TEXTURE_RGBA);
    ASSERT_EQ(converted->mipchain.size(), 2u);
    const Bytes source = Pattern(24, 5);
    // The last pixel of the second slice: one slice is 12 bytes and pixel (1, 1) is the fourth in
    // its slice, so it starts at 12 + 3 * 3 = 21.
    EXPECT_EQ(converted->mipchain[1]->ReadPixel(1, 1), 0xff000000u | source[21] | source[22] << 8 | source[23] << 16);
}

TEST_F(DdsLoaderTest, SideFileSetsClampAndFilterAndIgnoresValuesOfOtherTypes)
{
    struct Case
    {
        const char* meta;
        int flags;
        int filter;
    };
    // The clamp entries set the bits 4, 8 and 16 in turn, and only for a real true: the number 1
    // is passed over. The filter must be a number, so "0" and false leave it at 1. The bit 2 is
    // there even when the text is not JSON, so it does not come from the side file.
    const Case cases[] = {
        {R"({"metaInfo": {"texture": {"clamp": [true, false, true], "filter": 0}}})", 4 | 16 | 2, 0},
        {R"({"metaInfo": {"texture": {"clamp": [1, true], "filter": "0"}}})", 8 | 2, 1},
        {R"({"metaInfo": {"texture": {"filter": false}}})", 2, 1},
        {R"(not json)", 2, 1},
    };
    DdsHeader header = Rgba(4, 4);
    header.mipcount = 3;
    const Bytes file = header.Build().Fill(64 + 16 + 4).bytes;
    const std::string path = project.Write("stone.dds", std::string(file.begin(), file.end()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.meta);
        // Replaced on each pass while the image stays the same, so a difference in the result
        // comes from the side file.
        project.Write("stone.dds.meta", c.meta);
        auto texture = std::make_shared<Texture>();
        // Loads from the file on disk and not from bytes in memory: the loader is handed only the
        // stream, so that is where it has to learn which side file to look for.
        ASSERT_TRUE(loader.Load(ReadFile(WString(path)), texture, LOAD_DEFAULT));
        EXPECT_EQ(int(texture->flags), c.flags);
        EXPECT_EQ(int(texture->filter), c.filter);
    }
}

TEST_F(DdsLoaderTest, FilesItCannotUseFailWithOneLineAndNeverRaise)
{
    DdsHeader srgb = Dx10(29, 4, 4);
    DdsHeader shortheader = Rgba(4, 4);
    shortheader.headersize = 100;
    DdsHeader wide = Rgba(100000, 4), empty = Rgba(0, 4);
    DdsHeader deep = Dx10(28, 4, 4);
    // The file holds data for a single layer, yet the expected message is about the size and not
    // about cut data, so the size check has to come first.
    deep.arraysize = 1u << 30;
    DdsHeader cubearray = Dx10(28, 4, 4);
    // Two cubes of six faces. The case below supplies all twelve images, which leaves the kind of
    // texture as the only reason to refuse it.
    cubearray.miscflag = 4, cubearray.arraysize = 2;
    DdsHeader line = Dx10(28, 4, 1);
    line.dimension = 2;
    DdsHeader unknowncode;
    unknowncode.fourcc = FourCC("ABCD");
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* line; // null: refused without a message
    };
    const Case cases[] = {
        {"not dds", FileBuilder().Text("PNG something").bytes, nullptr},
        {"three bytes", FileBuilder().Text("DDS").bytes, nullptr},
        {"one-dimensional", line.Build().Fill(16).bytes, nullptr},
        {"sRGB", srgb.Build().Fill(64).bytes, "Unknown texture format 29"},
        {"unknown code", unknowncode.Build().Fill(64).bytes, "Unknown texture format 0"},
        {"header size", shortheader.Build().Fill(64).bytes, "Error: Invalid DDS header."},
        {"header cut", FileBuilder().Text("DDS ").U32(124).Fill(20).bytes, "Error: Invalid DDS header."},
        {"data cut", Rgba(4, 4).Build().Fill(63).bytes, "Error: DDS data truncated."},
        {"too wide", wide.Build().Fill(64).bytes, "Error: Unsupported DDS image size 100000 x 4 x 1."},
        {"no width", empty.Build().Fill(64).bytes, "Error: Unsupported DDS image size 0 x 4 x 1."},
        {"layers", deep.Build().Fill(64).bytes, "Error: Unsupported DDS image size 4 x 4 x 1073741824."},
        {"cube array", cubearray.Build().Fill(64 * 12).bytes, "Error: Cube map arrays are not supported."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case so that the lines compared below are its own.
        PrintedLines::Clear();
        EXPECT_EQ(LoadTextureFrom(c.bytes), nullptr);
        EXPECT_EQ(LoadPixmapFrom(c.bytes, 0, 0), nullptr);
        const auto lines = PrintedLines::Lines();
        if (c.line)
            EXPECT_THAT(lines, testing::ElementsAre(c.line, c.line));
        else
            EXPECT_THAT(lines, testing::IsEmpty());
    }
}

TEST_F(DdsLoaderTest, PixmapsAskingForAFaceOrLevelTheFileLacksFail)
{
    DdsHeader header = Rgba(4, 4);
    // With two levels and a single face, the only valid requests are levels 0 and 1 of face 0.
    header.mipcount = 2;
    const Bytes file = header.Build().Fill(64 + 16).bytes;
    EXPECT_NE(LoadPixmapFrom(file, 0, 1), nullptr);
    EXPECT_EQ(LoadPixmapFrom(file, 0, 2), nullptr);
    EXPECT_EQ(LoadPixmapFrom(file, 1, 0), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: The DDS file has no face 1 at mipmap level 0."));
}

TEST_F(DdsLoaderTest, AMipmapCountBeyondTheFullChainReadsTheFullChain)
{
    DdsHeader header = Rgba(4, 4);
    // A 4 x 4 image has just three levels, 4, 2 and 1 pixels wide. The count is cut to those, and
    // the 84 bytes in the file are then enough; taking 40 at its word would run out of data.
    header.mipcount = 40;
    auto texture = LoadTextureFrom(header.Build().Fill(64 + 16 + 4).bytes);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->CountMipmaps(), 3);
}

TEST_F(DdsLoaderTest, TheEngineReadsDdsFilesThroughItsTextureLoaders)
{
    const Bytes file = Written(TEXTURE_2D, Chain(8, 8, TEXTURE_BC3, 1, 9), 1);
    // Saved under the project folder and then loaded by its relative path, so this goes through
    // the engine's own choice of loader instead of the fixture's.
    project.Write("Materials/rock.dds", std::string(file.begin(), file.end()));
    auto texture = LoadTexture(u"Materials/rock.dds");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, TEXTURE_BC3);
    EXPECT_EQ(texture->blocksize, 4);
    auto pixmap = LoadPixmap(u"Materials/rock.dds", LOAD_UNMANAGED);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->format, TEXTURE_BC3);
    // Blocks are 4 pixels wide and high, so an 8 x 8 image has two in each direction.
    EXPECT_EQ(pixmap->blocks, iVec2(2, 2));
}
