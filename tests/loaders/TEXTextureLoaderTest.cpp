// TEX files made by a small writer of the tests' own (no other program writes the format), read into textures and
// pixmaps.
#include "tests/loaders/LoaderTestSupport.h"

#include "image/Texture.h"
#include "loaders/TEXTextureLoader.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Builds TEX files in memory and checks what the loader makes of them: textures with their
    // levels, single pixmaps, or a refusal with its message. Chain fills a TexFile with patterned
    // levels, Build turns it into bytes, and the fixture's two helpers hand those to the loader as
    // a stream. The sizes and counts written can be stated apart from the real data, so a faulty
    // file is a good one with one thing changed.
    struct TexLevel
    {
        int width, height;
        std::vector<Bytes> faces;
        int64_t statedsize = -1; // the byte size written; -1: the faces' own
    };

    // The defaults describe a 4 x 4 file with one face per level, in the code the tests pair with
    // TEXTURE_RGBA; a test changes just the fields it is about.
    struct TexFile
    {
        int version = 1, code = 1, target = 1, width = 4, height = 4;
        int clamp[3] = {0, 0, 0};
        std::vector<TexLevel> levels;
        int statedlevels = -1; // -1: the number of levels

        Bytes Build() const
        {
            FileBuilder file;
            // The header is 13 values of four bytes, 52 bytes in this fixed order, ending with the
            // number of levels.
            file.U32(0x584554).I32(version).I32(code).I32(target).I32(width).I32(height).I32(1).I32(0);
            file.I32(clamp[0]).I32(clamp[1]).I32(clamp[2]).I32(0);
            file.I32(statedlevels >= 0 ? statedlevels : int(levels.size()));
            for (const TexLevel& level : levels)
            {
                file.I32(level.width).I32(level.height);
                // The size is that of one face and is written once, also when six faces follow. A
                // level without faces needs statedsize, because front() has nothing to give.
                file.I32(int32_t(level.statedsize >= 0 ? level.statedsize : int64_t(level.faces.front().size())));
                for (const Bytes& face : level.faces)
                    file.Raw(face);
            }
            return file.bytes;
        }
    };

    // A full chain of `count` levels in the stored format, each face's bytes from the pattern.
    TexFile Chain(int code, TextureFormat stored, int width, int height, int count, int faces = 1)
    {
        TexFile file;
        // Six faces make a cube file, target 4; otherwise the target is 1.
        file.code = code, file.width = width, file.height = height, file.target = faces == 6 ? 4 : 1;
        for (int level = 0; level < count; ++level)
        {
            // Each level halves the one before and stops at 1: 4 x 2 is followed by 2 x 1, and 256
            // x 256 reaches 1 x 1 at its ninth level.
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            TexLevel entry{w, h, {}};
            // Each face gets its own seed, level * 8 + face, which cannot repeat with at most six
            // faces. A loader that mixes up faces or levels therefore returns the wrong bytes.
            for (int face = 0; face < faces; ++face)
                entry.faces.push_back(Pattern(GetTextureDataSize(uint64_t(w), uint64_t(h), 1, stored),
                                              uint32_t(level * 8 + face)));
            file.levels.push_back(entry);
        }
        return file;
    }

    class TexLoaderTest : public ImageAssetTest
    {
    protected:
        // LOAD_MIPCHAIN is the default because most checks look into texture->mipchain after the
        // load.
        std::shared_ptr<Texture> LoadTextureFrom(const Bytes& bytes, LoadFlags flags = LOAD_MIPCHAIN)
        {
            auto texture = std::make_shared<Texture>();
            return loader.Load(StreamOf(bytes), texture, flags) ? texture : nullptr;
        }

        std::shared_ptr<Pixmap> LoadPixmapFrom(const Bytes& bytes, int face, int level)
        {
            auto pixmap = std::make_shared<Pixmap>();
            // Set before the load, as these two fields tell the loader which face and level to
            // take.
            pixmap->layer = face, pixmap->miplevel = level;
            return loader.Load(StreamOf(bytes), pixmap, LOAD_DEFAULT) ? pixmap : nullptr;
        }

        Core::TEXTextureLoader loader;
    };
}

TEST_F(TexLoaderTest, BlockChainsKeepTheLevelsOfWholeBlocksAndReadPastTheRest)
{
    const TexFile file = Chain(4, TextureFormat(133), 256, 256, 9);
    auto texture = LoadTextureFrom(file.Build());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, TextureFormat(133));
    // Nine levels run from 256 down to 1. Those from 256 to 4 hold whole 4 x 4 blocks, which makes
    // seven; 2 x 2 and 1 x 1 are left out.
    EXPECT_EQ(texture->CountMipmaps(), 7);
    ASSERT_EQ(texture->mipchain.size(), 7u);
    EXPECT_EQ(BytesOf(*texture->mipchain[6]->pixels), file.levels[6].faces[0]);
    // The renderer must be given the same seven levels: one Initialize ending in 7 and one
    // SetPixels for each level.
    const auto lines = Run();
    EXPECT_EQ(Only(lines, "RenderTexture::Initialize"),
              std::vector<std::string>{"RenderTexture::Initialize 1 133 256 256 1 0 false 1 0 1 7"});
    EXPECT_EQ(Only(lines, "RenderTexture::SetPixels").size(), 7u);
}

TEST_F(TexLoaderTest, ThreeChannelFilesBecomeFourChannelTextures)
{
    const TexFile file = Chain(7, TEXTURE_RGB, 4, 2, 2);
    auto texture = LoadTextureFrom(file.Build());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, TEXTURE_RGBA);
    const Bytes& rgb = file.levels[0].faces[0];
    // Texel (3, 1) of a row of 4 is number 1 * 4 + 3 = 7, so its three bytes start at 7 * 3 = 21.
    // Red lies in the lowest byte, and the added alpha is 255.
    EXPECT_EQ(texture->mipchain.at(0)->ReadPixel(3, 1), 0xff000000u | rgb[21] | rgb[22] << 8 | rgb[23] << 16);
}

TEST_F(TexLoaderTest, NormalMapsMoveAlphaIntoRedThroughBc5)
{
    // A texel of red 10, green 20, blue 30 and alpha 200, stored as BC3.
    auto rgba = PixmapOf(4, 4, TEXTURE_RGBA, [] {
        // The texels are all alike and the checks below are exact, so the values must survive BC3.
        // It keeps green in six bits: 20 is stored as 5 and comes back as 20.
        Bytes texels;
        for (int i = 0; i < 16; ++i)
            texels.insert(texels.end(), {10, 20, 30, 200});
        return texels;
    }());
    auto bc3 = rgba->Convert(TEXTURE_BC3);
    ASSERT_NE(bc3, nullptr);
    TexFile file;
    // Code 20 marks BC3 blocks that the loader turns into BC5. Red is taken from alpha, so 200
    // comes out where 10 went in, and green stays 20.
    file.code = 20;
    file.levels.push_back({4, 4, {BytesOf(*bc3->pixels)}});
    auto texture = LoadTextureFrom(file.Build());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, TEXTURE_BC5);
    auto decoded = texture->mipchain.at(0)->Convert(TEXTURE_RGBA);
    ASSERT_NE(decoded, nullptr);
    const uint32_t texel = decoded->ReadPixel(1, 2);
    EXPECT_EQ(texel & 0xff, 200u);
    EXPECT_EQ((texel >> 8) & 0xff, 20u);
}

TEST_F(TexLoaderTest, CubeFilesHoldSixFacesAfterEachLevelsSizes)
{
    const TexFile file = Chain(1, TEXTURE_RGBA, 4, 4, 2, 6);
    auto texture = LoadTextureFrom(file.Build());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->type, TEXTURE_CUBE);
    EXPECT_EQ(texture->faces, 6);
    // Two levels of six faces. The place in the chain is level * 6 + face, so entry 7 is face 1 of
    // level 1.
    ASSERT_EQ(texture->mipchain.size(), 12u);
    // Level by level, each with its six faces.
    EXPECT_EQ(BytesOf(*texture->mipchain[7]->pixels), file.levels[1].faces[1]);
    // To reach face 4 of level 1 the loader must pass the whole first level and four faces of the
    // second.
    auto pixmap = LoadPixmapFrom(file.Build(), 4, 1);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(BytesOf(*pixmap->pixels), file.levels[1].faces[4]);
}

TEST_F(TexLoaderTest, PixmapsTakeTheirLevelAndSkipTheOthers)
{
    const TexFile file = Chain(6, TEXTURE_BC3, 16, 16, 3);
    auto pixmap = LoadPixmapFrom(file.Build(), 0, 2);
    ASSERT_NE(pixmap, nullptr);
    // 16 halved twice is 4, a single BC3 block.
    EXPECT_EQ(pixmap->size, iVec2(4, 4));
    EXPECT_EQ(pixmap->format, TEXTURE_BC3);
    EXPECT_EQ(pixmap->blocksize, 4);
    EXPECT_EQ(BytesOf(*pixmap->pixels), file.levels[2].faces[0]);
    // The file has levels 0 to 2, so level 3 is the first one missing.
    EXPECT_EQ(LoadPixmapFrom(file.Build(), 0, 3), nullptr);
    EXPECT_TRUE(PrintedLines::Contains("Error: The TEX file has no face 0 at mipmap level 3."));
}

TEST_F(TexLoaderTest, ClampFieldsSetTheClampFlags)
{
    TexFile file = Chain(1, TEXTURE_RGBA, 4, 4, 1);
    // The middle field stays 0. The 7 shows that a clamp field need not be 1 to count as set.
    file.clamp[0] = 1, file.clamp[2] = 7;
    auto texture = LoadTextureFrom(file.Build());
    ASSERT_NE(texture, nullptr);
    // The flags are compared as a whole, so a clamp flag for V or any other flag would fail.
    EXPECT_EQ(int(texture->flags), TEXTURE_CLAMP_U | TEXTURE_CLAMP_W);
}

TEST_F(TexLoaderTest, FilesItCannotUseFailWithOneLineAndNeverOverrun)
{
    // Starts from a good 8 x 8 file with two levels, so a changed field is the only reason for a
    // refusal.
    auto with = [](auto change) {
        TexFile file = Chain(1, TEXTURE_RGBA, 8, 8, 2);
        change(file);
        return file.Build();
    };
    const Bytes whole = with([](TexFile&) {});
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* line; // null: refused without a message
    };
    // The first three rows are not recognised as TEX and are refused silently; seven bytes do not
    // even hold the first two values. From the fourth row on, the file counts as TEX and gives one
    // error line. A cut at 20 bytes ends the header after the width, and a stated third level runs
    // past the end of the data.
    const Case cases[] = {
        {"version 2", with([](TexFile& f) { f.version = 2; }), nullptr},
        {"not tex", FileBuilder().Text("DDS 12345678").bytes, nullptr},
        {"seven bytes", Bytes(whole.begin(), whole.begin() + 7), nullptr},
        {"header cut", Bytes(whole.begin(), whole.begin() + 20), "Error: TEX data truncated."},
        {"format", with([](TexFile& f) { f.code = 2; }), "Error: Unknown texture format"},
        {"target", with([](TexFile& f) { f.target = 5; }), "Error: Unknown texture target"},
        {"width", with([](TexFile& f) { f.width = 0; }), "Error: Unsupported TEX image size 0 x 8."},
        {"huge", with([](TexFile& f) { f.width = 1 << 20; }), "Error: Unsupported TEX image size 1048576 x 8."},
        {"no levels", with([](TexFile& f) { f.statedlevels = 0; }), "Error: Invalid TEX mipmap count 0."},
        {"many levels", with([](TexFile& f) { f.statedlevels = 1000; }), "Error: Invalid TEX mipmap count 1000."},
        // A level claiming more bytes than its image would overrun the level's pixmap.
        {"level bytes", with([](TexFile& f) { f.levels[0].statedsize = 1 << 20; }), "Error: Invalid TEX mipmap 0."},
        {"level size", with([](TexFile& f) { f.levels[1].width = 8; }), "Error: Invalid TEX mipmap 1."},
        {"data cut", Bytes(whole.begin(), whole.end() - 1), "Error: TEX data truncated."},
        {"fewer levels", with([](TexFile& f) { f.statedlevels = 3; }), "Error: TEX data truncated."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, an earlier case's line would still be there and break the exact comparison
        // below.
        PrintedLines::Clear();
        EXPECT_EQ(LoadTextureFrom(c.bytes), nullptr);
        const auto lines = PrintedLines::Lines();
        if (c.line)
            EXPECT_THAT(lines, testing::ElementsAre(c.line));
        else
            EXPECT_THAT(lines, testing::IsEmpty());
    }
}
