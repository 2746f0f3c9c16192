#include "core/FileQueries.h"
#include "image/Pixmap.h"
#include "io/Stream.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class PixmapLoad : public Fixture
    {
    protected:
        std::shared_ptr<Stream> Open(const std::string& name, std::size_t bytes)
        {
            std::string content(bytes, '\0');
            for (std::size_t i = 0; i < bytes; ++i)
                content[i] = char(i * 7);
            return ReadFile(WString(folder.Write(name, content)));
        }

        Testing::TempFolder folder;
    };

    TEST_F(PixmapLoad, HeightMapsAreSquaresOfSamples)
    {
        auto r16 = LoadPixmap(Open("terrain.r16", 2 * 100 * 100));
        ASSERT_NE(r16, nullptr);
        EXPECT_EQ(r16->format, 70);
        EXPECT_EQ(r16->size, iVec2(100, 100));
        EXPECT_EQ(r16->ReadPixel(1, 0), uint32_t(14 | 21 << 8));

        auto raw = LoadPixmap(Open("terrain.RAW", 4 * 64 * 64));
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw->format, 98);
        EXPECT_EQ(raw->size, iVec2(64, 64));
        EXPECT_EQ(LoadPixmap(Open("terrain.r32", 4 * 9))->size, iVec2(3, 3));

        // An odd last byte is left alone.
        EXPECT_EQ(LoadPixmap(Open("odd.r16", 2 * 16 + 1))->size, iVec2(4, 4));
    }

    TEST_F(PixmapLoad, UnreadableStreamsComeBackWhereTheyWere)
    {
        auto notSquare = Open("strip.r16", 2 * 12);
        notSquare->Seek(2);
        EXPECT_EQ(LoadPixmap(notSquare), nullptr);
        EXPECT_EQ(notSquare->GetPosition(), 2u);

        auto unknown = Open("picture.xyz", 64);
        EXPECT_EQ(LoadPixmap(unknown), nullptr);
        EXPECT_EQ(unknown->GetPosition(), 0u);

        auto finished = Open("done.r16", 8);
        finished->Seek(8);
        EXPECT_EQ(LoadPixmap(finished), nullptr);
        EXPECT_EQ(LoadPixmap(nullptr), nullptr);
    }

    TEST_F(PixmapLoad, ReadingStartsAtTheStreamPosition)
    {
        auto stream = Open("offset.r16", 2 + 2 * 4);
        stream->Seek(2);
        auto pixmap = LoadPixmap(stream);
        ASSERT_NE(pixmap, nullptr);
        EXPECT_EQ(pixmap->size, iVec2(2, 2));
        EXPECT_EQ(pixmap->ReadPixel(0, 0), uint32_t(14 | 21 << 8));
        EXPECT_TRUE(stream->Eof());
    }
}
