// Reading pixmaps: raw height maps, the engine's texture loaders, the asset cache and the loading lines.
#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "core/Stream.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    // A texture loader of files that begin with "TINY": an 8 x 8 BC1 image, filled as the DDS loader fills a
    // pixmap (format, size, bytes per block and pixels; not the block layout). "TINYBAD" gives too few bytes.
    class TinyLoader : public Core::Loader
    {
    public:
        // Declines with false when the asset is not a pixmap, fewer than four bytes are left or
        // the magic differs. After a magic mismatch up to seven bytes have been consumed and are
        // not given back, so the next reader depends on the position being restored outside this
        // method.
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags) override
        {
            auto pixmap = std::dynamic_pointer_cast<Pixmap>(asset);
            // Zero filled because a stream may hold only four to six bytes; the seven-byte
            // comparison with "TINYBAD" below then still reads set bytes.
            char magic[7] = {};
            const uint64_t left = stream->GetSize() - stream->GetPosition();
            if (!pixmap || left < 4)
                return false;
            stream->Read(magic, std::min<uint64_t>(left, 7));
            if (std::memcmp(magic, "TINY", 4) != 0)
                return false;
            pixmap->format = TEXTURE_BC1;
            pixmap->size = iVec2(8, 8);
            pixmap->bytesperblock = 8;
            // 8 x 8 BC1 is 2 x 2 blocks of 8 bytes, 32 in all; the bad variant supplies half of
            // that.
            pixmap->pixels = CreateBuffer(std::memcmp(magic, "TINYBAD", 7) == 0 ? 16 : 32);
            pixmap->pixels->Clear();
            return true;
        }
    };

    class PixmapLoad : public Fixture
    {
    protected:
        // The assertion wrapper is needed because a fatal failure inside Fixture::SetUp returns
        // only from that call. The old working folder is saved before the change, and relative
        // names in the tests then resolve inside the temporary folder.
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(Fixture::SetUp());
            previousFolder = std::filesystem::current_path();
            ASSERT_TRUE(ChangeDir(WString(folder.Path())));
            loader = std::make_shared<TinyLoader>();
            Core::GetGameEngine()->textureloaders.push_back(loader);
        }

        // The loader list and the working folder belong to the whole process, so both are put back
        // for later tests. Erasing by pointer leaves the engine's other loaders registered. The
        // folder member is destroyed after this runs, when the process no longer stands in it.
        void TearDown() override
        {
            auto& loaders = Core::GetGameEngine()->textureloaders;
            loaders.erase(std::remove(loaders.begin(), loaders.end(), loader), loaders.end());
            std::filesystem::current_path(previousFolder);
        }

        // A file of `bytes` bytes (byte i is i * 7), opened for reading.
        std::shared_ptr<Stream> Open(const std::string& name, std::size_t bytes)
        {
            std::string content(bytes, '\0');
            // Values wrap at 256, so byte 37 is 259 - 256 = 3. Bytes 2 and 3 are 14 and 21, which
            // the pixel checks below rely on.
            for (std::size_t i = 0; i < bytes; ++i)
                content[i] = char(i * 7);
            return ReadFile(WString(folder.Write(name, content)));
        }

        Testing::TempFolder folder;
        std::filesystem::path previousFolder;
        std::shared_ptr<Core::Loader> loader;
    };

    TEST_F(PixmapLoad, StreamsReadHeightMapsAsSquaresOfSamples)
    {
        auto r16 = LoadPixmap(Open("terrain.r16", 2 * 100 * 100));
        ASSERT_NE(r16, nullptr);
        EXPECT_EQ(r16->format, 70);
        EXPECT_EQ(r16->size, iVec2(100, 100));
        // Sample 1 is bytes 2 and 3, low byte first: 14 + 21 * 256 = 5390.
        EXPECT_EQ(r16->ReadPixel(1, 0), uint32_t(14 | 21 << 8));

        auto raw = LoadPixmap(Open("terrain.RAW", 4 * 64 * 64));
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw->format, 98);
        EXPECT_EQ(raw->size, iVec2(64, 64));
        // The .r32 samples take four bytes: 36 bytes are 9 samples, a 3 x 3 square.
        EXPECT_EQ(LoadPixmap(Open("terrain.r32", 4 * 9))->size, iVec2(3, 3));

        // An odd last byte is left alone.
        EXPECT_EQ(LoadPixmap(Open("odd.r16", 2 * 16 + 1))->size, iVec2(4, 4));
    }

    TEST_F(PixmapLoad, UnreadableStreamsComeBackWhereTheyWere)
    {
        // After the seek 22 bytes remain, 11 samples, which form no square. The position must
        // return to 2, where the caller left it, and not to the start.
        auto notSquare = Open("strip.r16", 2 * 12);
        notSquare->Seek(2);
        EXPECT_EQ(LoadPixmap(notSquare), nullptr);
        EXPECT_EQ(notSquare->GetPosition(), 2u);

        // 64 bytes would make a 4 x 4 square of four-byte samples, so the size alone does not
        // explain the refusal; the extension matters.
        auto unknown = Open("picture.xyz", 64);
        EXPECT_EQ(LoadPixmap(unknown), nullptr);
        EXPECT_EQ(unknown->GetPosition(), 0u);

        auto finished = Open("done.r16", 8);
        finished->Seek(8);
        EXPECT_EQ(LoadPixmap(finished), nullptr);
        EXPECT_EQ(LoadPixmap(std::shared_ptr<Stream>()), nullptr);
    }

    TEST_F(PixmapLoad, StreamReadingStartsAtThePosition)
    {
        // Only the 8 bytes after the position count: four samples, 2 x 2, the first made of bytes
        // 2 and 3.
        auto stream = Open("offset.r16", 2 + 2 * 4);
        stream->Seek(2);
        auto pixmap = LoadPixmap(stream);
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(pixmap->size, iVec2(2, 2));
        EXPECT_EQ(pixmap->ReadPixel(0, 0), uint32_t(14 | 21 << 8));
        EXPECT_TRUE(stream->Eof());
    }

    TEST_F(PixmapLoad, PathsTakeOnlyPowerOfTwoHeightMaps)
    {
        // Open is called here just to write the file; the returned stream is dropped at once and
        // the load goes by path.
        Open("terrain.r16", 2 * 256 * 256);
        auto terrain = LoadPixmap(u"terrain.r16");
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(terrain->size, iVec2(256, 256));
        EXPECT_EQ(terrain->format, 70);
        EXPECT_EQ(terrain->blocks, iVec2(256, 256));
        EXPECT_EQ(terrain->bytesperblock, 2);
        EXPECT_EQ(terrain->path, RealPath(u"terrain.r16"));
        EXPECT_EQ(Printed(), std::vector<std::string>{"Loading pixmap \"terrain.r16\""});

        // Each of these passes as a stream but not as a path: 100 is no power of two, 33 bytes
        // leave one over, and .raw is refused even with a side of 64.
        Open("hundred.r16", 2 * 100 * 100);
        Open("odd.r16", 2 * 16 + 1);
        Open("square.raw", 4 * 64 * 64);
        for (const char16_t* name : {u"hundred.r16", u"odd.r16", u"square.raw"})
        {
            printed->lines.clear();
            EXPECT_EQ(LoadPixmap(name), nullptr);
            const std::string shown = WString(name).ToUtf8String();
            EXPECT_EQ(Printed(), (std::vector<std::string>{"Loading pixmap \"" + shown + "\"",
                                                           "Error: Failed to load pixmap \"" + shown + "\""}));
        }
    }

    TEST_F(PixmapLoad, MissingFilesReportOnceUnlessQuiet)
    {
        EXPECT_EQ(LoadPixmap(u"missing.r16"), nullptr);
        EXPECT_EQ(Printed(), (std::vector<std::string>{"Loading pixmap \"missing.r16\"",
                                                       "Error: Failed to load pixmap \"missing.r16\""}));
        printed->lines.clear();
        EXPECT_EQ(LoadPixmap(u"missing.r16", LOAD_QUIET), nullptr);
        // An empty path gives null without printing, even without LOAD_QUIET.
        EXPECT_EQ(LoadPixmap(WString()), nullptr);
        EXPECT_TRUE(Printed().empty());
    }

    TEST_F(PixmapLoad, PathsAreSharedThroughTheAssetCache)
    {
        Open("shared.r16", 2 * 4 * 4);
        auto first = LoadPixmap(u"shared.r16");
        ASSERT_NE(first, nullptr);
        // The full path and the relative name must lead to the same cached object.
        EXPECT_EQ(LoadPixmap(folder.Path("shared.r16")), first);
        auto unmanaged = LoadPixmap(u"shared.r16", LOAD_UNMANAGED);
        ASSERT_NE(unmanaged, nullptr);
        EXPECT_NE(unmanaged, first);
        // The unmanaged load must not have replaced the cached pixmap.
        EXPECT_EQ(LoadPixmap(u"shared.r16"), first);
        first.reset();
        auto fresh = LoadPixmap(u"shared.r16");
        ASSERT_NE(fresh, nullptr);
        // With first released, a load must not hand out the unmanaged pixmap. That one is still
        // held here, so its address cannot have been reused and the comparison is meaningful.
        EXPECT_NE(fresh, unmanaged);
    }

    TEST_F(PixmapLoad, TextureLoadersComeFirstAndBlocksFollowTheFormat)
    {
        folder.Write("image.tiny", "TINY and some more bytes");
        auto tiny = LoadPixmap(u"image.tiny");
        ASSERT_NE(tiny, nullptr);
        // TinyLoader sets neither blocksize nor blocks, so LoadPixmap has to derive them from the
        // format: 8 / 4 = 2 blocks each way.
        EXPECT_EQ(tiny->blocksize, 4);
        EXPECT_EQ(tiny->blocks, iVec2(2, 2));
        EXPECT_EQ(tiny->bytesperblock, 8);

        // A loader that refuses leaves the stream for the next reader.
        Open("plain.r16", 2 * 4 * 4);
        // TinyLoader reads seven bytes before refusing. Without a rewind, 25 of the 32 bytes would
        // remain, 12 whole samples and no square, and the load would fail.
        EXPECT_NE(LoadPixmap(u"plain.r16"), nullptr);

        auto stream = ReadFile(WString(folder.Write("other.tiny", "TINY")));
        auto fromStream = LoadPixmap(stream);
        ASSERT_NE(fromStream, nullptr);
        EXPECT_EQ(fromStream->blocks, iVec2(2, 2));
    }

    TEST_F(PixmapLoad, LoaderImagesMustHoldTheirBytes)
    {
        folder.Write("short.tiny", "TINYBAD");
        EXPECT_EQ(LoadPixmap(u"short.tiny"), nullptr);
        EXPECT_EQ(Printed().back(), "Error: Failed to load pixmap \"short.tiny\"");
        // The same short image is reported differently by route: a path load prints an error and
        // returns null, while a stream load lets the exception reach the caller.
        EXPECT_THROW(LoadPixmap(ReadFile(u"short.tiny")), std::runtime_error); // "Incorrect buffer size."
    }
}
