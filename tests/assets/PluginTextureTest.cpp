/*
 * Feeds hand-built GTF2 records and small pixmaps through plugins and checks which image comes
 * back. A record is a header followed by a table of entries, and an entry holds the size and the
 * memory address of its pixels, so a stream made from it is readable only in this process and
 * while the Record lives. The fill byte differs by level and face, which lets FirstByte tell which
 * one was chosen. Reading and converting go through one shared test plugin, while the saving tests
 * load the FITextureLoader plugin and edit or use its description.
 */
#include "AssetTestSupport.h"

#include "assets/Plugin.h"
#include "assets/PluginSDK/GMFTexture.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using namespace Vornek;
using AssetTests::PrintedLines;

namespace
{
    // A GTF2 record of `levels` RGBA levels of a `edge` square, level i filled with the byte i + 1.
    struct Record
    {
        PluginSDK::GMFTextureHeader header;
        // Owns the pixels that the entries in bytes point to. A copy of a Record would still point
        // to the pixels of the first one.
        std::vector<std::vector<uint8_t>> levels;
        std::vector<uint8_t> bytes;

        Record(int edge, int count, int faces = 1)
        {
            header.width = header.height = edge;
            header.format = 37;
            header.mipmaps = count;
            header.faces = faces;
            // The header is copied here, so changing the field later has no effect on the stream;
            // the tests patch bytes instead.
            bytes.resize(sizeof header);
            std::memcpy(bytes.data(), &header, sizeof header);
            int side = edge;
            for (int i = 0; i < count; ++i)
            {
                // All faces of a level come before the next level, so the entry index is level *
                // faces + face.
                for (int face = 0; face < faces; ++face)
                {
                    // The fill is 10 * level + face + 1: level 1 gives 11, level 2 gives 21, and
                    // face 3 of level 1 gives 14.
                    levels.emplace_back(std::size_t(side) * side * 4, static_cast<uint8_t>(10 * i + face + 1));
                    PluginSDK::GMFMipmap entry;
                    entry.size = static_cast<int32_t>(levels.back().size());
                    // The address stays good when the outer vector grows, because moving an inner
                    // vector keeps its storage.
                    entry.data = reinterpret_cast<uint64_t>(levels.back().data());
                    const auto* raw = reinterpret_cast<const uint8_t*>(&entry);
                    bytes.insert(bytes.end(), raw, raw + sizeof entry);
                }
                // The side halves per level and stops at 1.
                side = std::max(side / 2, 1);
            }
        }

        // Copies the header and the entries but not the pixels, so the Record must outlive every
        // read of the stream.
        std::shared_ptr<Vornek::Stream> AsStream()
        {
            auto buffer = CreateBuffer(bytes.size());
            buffer->Poke(0, bytes.data(), bytes.size());
            return CreateBufferStream(buffer);
        }
    };

    std::shared_ptr<Plugin> TestPlugin()
    {
        // Loaded on first use and held until the process ends. A failed load is kept as well, and
        // later callers then get null.
        static std::shared_ptr<Plugin> plugin = LoadPlugin(u"TestModel", LOAD_QUIET);
        return plugin;
    }

    int FirstByte(const std::shared_ptr<Pixmap>& image)
    {
        // A missing image gives -1, which no fill value equals.
        return image ? image->pixels->PeekByte(0) : -1;
    }

    class PluginTextureTest : public ::testing::Test
    {
    protected:
        void SetUp() override { PrintedLines::Get().Clear(); }
    };
}

TEST_F(PluginTextureTest, ReadTextureTakesTheAskedLevelOrTheLast)
{
    Record record(8, 3);
    const auto plugin = TestPlugin();
    ASSERT_TRUE(plugin);
    const auto second = plugin->ReadTexture(record.AsStream(), 1, 0, 0, 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size, iVec2(4, 4));
    EXPECT_EQ(FirstByte(second), 11);
    // The levels are 8, 4 and 2 wide; asking for level 5 falls back to the last one.
    const auto beyond = plugin->ReadTexture(record.AsStream(), 5, 0, 0, 0);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->size, iVec2(2, 2));
    // The loader information describes the whole texture, with its full size and its three levels,
    // not the level that was taken.
    EXPECT_EQ(beyond->loaderinfo.size, iVec3(8, 8, 1));
    EXPECT_EQ(beyond->loaderinfo.values[2], 3);
    EXPECT_EQ(record.levels[2][0], 21); // the copy is the engine's own
}

TEST_F(PluginTextureTest, MinimumSizeTakesTheFirstLevelWhoseHalfFallsBelowIt)
{
    Record record(256, 5);
    // The sides are 256, 128, 64, 32 and 16. Half of 128 is 64 and still large enough, while half
    // of 64 is 32 and too small, so the 64 level is taken.
    const auto image = TestPlugin()->ReadTexture(record.AsStream(), 0, 0, 0, 64);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size, iVec2(64, 64));
}

TEST_F(PluginTextureTest, CubeFacesAreChosenWithinTheirLevel)
{
    Record record(4, 2, 6);
    // Level 1 and face 3 mean entry 1 * 6 + 3 = 9, filled with 14.
    const auto face = TestPlugin()->ReadTexture(record.AsStream(), 1, 3, 0, 0);
    ASSERT_TRUE(face);
    EXPECT_EQ(FirstByte(face), 14);
}

TEST_F(PluginTextureTest, AnEntryOfTheWrongSizeIsReportedAndNothingRead)
{
    Record record(8, 2);
    PluginSDK::GMFMipmap first;
    // The entry table begins at byte 44, right after the header. The entry is copied out and back
    // because a byte vector promises no alignment for it at that offset.
    std::memcpy(&first, record.bytes.data() + 44, sizeof first);
    first.size = 100;
    std::memcpy(record.bytes.data() + 44, &first, sizeof first);
    EXPECT_FALSE(TestPlugin()->ReadTexture(record.AsStream(), 0, 0, 0, 0));
    // The expected 256 is 8 * 8 pixels of four bytes.
    EXPECT_TRUE(PrintedLines::Get().Contains(
        "Error: Texture reader expected mipmap to be a size of 256 but was given a size of 100"));
}

TEST_F(PluginTextureTest, OtherRecordsAndShortStreamsGiveNothing)
{
    Record record(8, 2);
    // Turns the GTF2 tag into GTF3.
    record.bytes[3] = '3';
    EXPECT_FALSE(TestPlugin()->ReadTexture(record.AsStream(), 0, 0, 0, 0));
    Record truncated(8, 2);
    // After the 44 header bytes only 16 remain, too few for two entries of at least 12 bytes each.
    truncated.bytes.resize(60);
    EXPECT_FALSE(TestPlugin()->ReadTexture(truncated.AsStream(), 0, 0, 0, 0));
    Record unknown(8, 1);
    unknown.bytes[20] = 3; // a format of unknown size
    EXPECT_FALSE(TestPlugin()->ReadTexture(unknown.AsStream(), 0, 0, 0, 0));
    // No faces: no image, however many levels the header names (the fuzz seed "no-faces.gtf" names 687865860).
    Record faceless(8, 1, 0);
    const int32_t levels = 0x7FFFFFFF;
    // Without faces no level has an entry, so the end of the stream would not stop a walk over
    // these levels.
    std::memcpy(faceless.bytes.data() + offsetof(PluginSDK::GMFTextureHeader, mipmaps), &levels, sizeof levels);
    EXPECT_FALSE(TestPlugin()->ReadTexture(faceless.AsStream(), 0, 0, 0, 0));
}

TEST_F(PluginTextureTest, LoadTextureReadsThePluginsRecord)
{
    auto data = CreateBuffer(1);
    // The test plugin builds its record from this byte: an edge of 16, so level 1 is 8 wide and
    // filled with 2.
    data->PokeByte(0, 16);
    const auto image = TestPlugin()->LoadTexture(data, u"x.tex", 1, 0, 0, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size, iVec2(8, 8));
    EXPECT_EQ(FirstByte(image), 2);
}

TEST_F(PluginTextureTest, ConvertPixmapMakesADestinationOnlyWhenThePluginTakesThePair)
{
    auto source = CreatePixmap(2, 1, TEXTURE_RGBA);
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    source->pixels->Poke(0, rgba, 8);
    const auto converted = TestPlugin()->ConvertPixmap(source, 44, nullptr);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->format, 44);
    // Lowest byte first this is 03 02 01 04: red and blue have changed places and alpha has
    // stayed.
    EXPECT_EQ(converted->pixels->PeekInt(0), 0x04010203);
    // The plugin refuses this pair of formats, and no empty pixmap may come back in its place.
    EXPECT_FALSE(TestPlugin()->ConvertPixmap(source, 23, nullptr));
    auto target = CreatePixmap(2, 1, TEXTURE_BGRA);
    EXPECT_TRUE(TestPlugin()->ConvertPixmap(source, target));
    // The second pixel 5, 6, 7, 8 is written into the caller's own pixmap as 07 06 05 08.
    EXPECT_EQ(target->pixels->PeekInt(4), 0x08050607);
}

TEST_F(PluginTextureTest, SavingPngThroughTheTextureLoaderTakesOneLevelInAFormatItWrites)
{
    const auto loader = LoadPlugin(WString(AssetTests::ProgramPluginDir() + "/FITextureLoader"), LOAD_QUIET);
    ASSERT_TRUE(loader);
    auto base = CreatePixmap(4, 2, static_cast<TextureFormat>(16)); // R8G8: converted to the first listed format
    for (int i = 0; i < 16; ++i)
        base->pixels->PokeByte(uint64_t(i), static_cast<uint8_t>(i * 10));
    const auto smaller = CreatePixmap(2, 1, static_cast<TextureFormat>(16));
    // The stream starts without a buffer, so its data is fetched only after the save. The file
    // type comes from the path, whatever the case of its letters.
    auto file = CreateBufferStream(nullptr, u"/somewhere/out.PNG");
    ASSERT_TRUE(loader->SaveTexture(file, 2, 0, 0, 16, {base, smaller}, 1, 0));
    const auto written = std::static_pointer_cast<BufferStream>(file)->data;
    // A PNG file starts with an 8-byte signature whose second byte is 'P'.
    ASSERT_GT(written->GetSize(), 8u);
    EXPECT_EQ(written->PeekByte(1), 'P');

    const auto back = loader->LoadTexture(written, u"out.png", 0, 0, 0, 0);
    ASSERT_TRUE(back);
    // Two levels were passed in, and the file holds the larger one.
    EXPECT_EQ(back->size, iVec2(4, 2));
    EXPECT_EQ(back->format, TEXTURE_RGBA);
    // The second source pixel is bytes 2 and 3, holding 20 and 30; in RGBA that pixel starts at
    // byte 4.
    EXPECT_EQ(back->pixels->PeekByte(4), 20); // red of the second pixel
    EXPECT_EQ(back->pixels->PeekByte(5), 30); // green

    auto other = CreateBufferStream(nullptr, u"/somewhere/out.gif");
    EXPECT_FALSE(loader->SaveTexture(other, 2, 0, 0, 37, {CreatePixmap(2, 2)}, 1, 0));
}

// A description's formats written as 37.0 are the formats 37: the save converts to the same first format. A
// format with a fraction is none, so a list of such formats asks for no conversion, like no list.
TEST_F(PluginTextureTest, SaveFormatsWrittenWithAZeroFractionAreThoseFormats)
{
    const auto loader = LoadPlugin(WString(AssetTests::ProgramPluginDir() + "/FITextureLoader"), LOAD_QUIET);
    ASSERT_TRUE(loader);
    // Saves the same picture each time and returns the file's bytes, or an empty text on failure,
    // so two settings can be compared byte for byte.
    const auto save = [&] {
        auto base = CreatePixmap(4, 2, static_cast<TextureFormat>(16));
        for (int i = 0; i < 16; ++i)
            base->pixels->PokeByte(uint64_t(i), static_cast<uint8_t>(i * 10));
        auto file = CreateBufferStream(nullptr, u"/somewhere/out.png");
        const bool saved = loader->SaveTexture(file, 2, 0, 0, 16, {base}, 1, 0);
        const auto data = std::static_pointer_cast<BufferStream>(file)->data;
        return saved ? std::string(data->Data(), data->GetSize()) : std::string();
    };
    // A reference into the plugin's description, so the edits below reach the next save. They
    // count on the first rule being the one for png.
    nlohmann::json& rule = loader->info["saveTextureExtensions"][0];
    ASSERT_EQ(rule["extension"], "png");
    const std::string plain = save();
    ASSERT_FALSE(plain.empty());
    nlohmann::json floats = nlohmann::json::array();
    for (const auto& format : rule["formats"])
        floats.push_back(format.get<double>());
    rule["formats"] = floats;
    // Makes sure the list really holds floating-point numbers; otherwise the comparison would
    // repeat the plain save.
    ASSERT_EQ(rule["formats"].dump().substr(0, 5), "[37.0");
    EXPECT_EQ(save(), plain);

    rule.erase("formats");
    // With no list there is no conversion, which is the result the fractional formats must match.
    const std::string unconverted = save();
    rule["formats"] = {37.5, 23.25};
    EXPECT_EQ(save(), unconverted);
}
