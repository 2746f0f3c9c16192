// A file's picture from an icon theme: the theme of the test's own, laid out as desktops lay theirs out, and the
// desktop's real theme.

#include "ClientFixture.h"
#include "../support/SetUpByScript.h"

#include "client/FileIcon.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "platform/FileIcon.h"

#include <zlib.h>

#include <filesystem>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    struct Colour
    {
        uint8_t r, g, b, a;
        bool operator==(const Colour&) const = default;
    };

    // PNG stores its numbers with the most significant byte first, so the shift runs from 24 down
    // to 0: 256 becomes 00 00 01 00.
    void BigEndian(std::string& out, uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((value >> shift) & 0xff);
    }

    // Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while
    // the checksum covers type and data together, which is why the two are joined before the CRC
    // is taken. IHDR, for example, has length 13 but a CRC over 17 bytes.
    void Chunk(std::string& png, const std::string& type, const std::string& data)
    {
        BigEndian(png, uint32_t(data.size()));
        const std::string body = type + data;
        png += body;
        BigEndian(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    }

    // A PNG file of one colour, 8-bit RGBA.
    std::string Png(int width, int height, Colour colour)
    {
        std::string raw;
        for (int y = 0; y < height; ++y)
        {
            // Each row starts with its filter type; 0 means the bytes that follow are the plain
            // pixel values.
            raw += char(0);
            for (int x = 0; x < width; ++x)
                raw += std::string{char(colour.r), char(colour.g), char(colour.b), char(colour.a)};
        }
        // compressBound gives the largest size the result can need. compress then stores the real
        // size in the same variable, and the buffer is cut to it so that no padding ends up in the
        // IDAT chunk.
        uLongf size = compressBound(uLong(raw.size()));
        std::string packed(size, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                 uLong(raw.size()));
        packed.resize(size);
        std::string header;
        BigEndian(header, uint32_t(width));
        BigEndian(header, uint32_t(height));
        // Bit depth 8 and colour type 6, which is RGBA, followed by the standard compression and
        // filter methods and no interlacing.
        header += std::string{char(8), char(6), char(0), char(0), char(0)};
        std::string png = "\x89PNG\r\n\x1a\n";
        Chunk(png, "IHDR", header);
        Chunk(png, "IDAT", packed);
        Chunk(png, "IEND", "");
        return png;
    }

    // Expects four bytes a pixel and rows without padding, so callers check the format first or
    // use it on pictures known to be RGBA. In an 8 pixel wide picture, (4, 4) is at byte (4 * 8 +
    // 4) * 4 = 144. The position is not checked against the size.
    Colour PixelAt(const Pixmap& pixmap, int x, int y)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data()) +
                            (size_t(y) * size_t(pixmap.size.x) + size_t(x)) * 4;
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }

    const Colour red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, grey{128, 128, 128, 255};

    class FileIcons : public Testing::ClientFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ClientFixture::SetUp());
            const std::string icons = temp.MakeFolder("icons");
            // Each picture has a colour of its own, so a pixel tells which file was chosen. The
            // last listed directory points out of the theme and has neither a section nor files
            // here.
            temp.Write("icons/Plain/index.theme",
                       "[Icon Theme]\nName=Plain\nInherits=hicolor\n"
                       "Directories=16x16/mimetypes,48x48/mimetypes,../escape\n\n"
                       "[16x16/mimetypes]\nSize=16\nType=Threshold\n\n[48x48/mimetypes]\nSize=48\nType=Fixed\n");
            temp.Write("icons/Plain/16x16/mimetypes/text-plain.png", Png(16, 16, green));
            temp.Write("icons/Plain/48x48/mimetypes/text-plain.png", Png(48, 48, red));
            // Plain inherits this theme, so it supplies what Plain lacks. Its folder picture is
            // 16x16 in the file but may be drawn at any size from 8 to 512.
            temp.Write("icons/hicolor/index.theme",
                       "[Icon Theme]\nName=Hicolor\nDirectories=scalable/places,256x256/mimetypes\n\n"
                       "[scalable/places]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
                       "[256x256/mimetypes]\nSize=256\nType=Fixed\n");
            temp.Write("icons/hicolor/scalable/places/folder.svg",
                       "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                       "<rect width='16' height='16' fill='#0000ff'/></svg>");
            // Twice as wide as high, so that a shrink which loses the proportions shows: fitted
            // into 48 it must become 48x24.
            temp.Write("icons/hicolor/256x256/mimetypes/application-x-generic.png", Png(256, 128, grey));
            Platform::SetIconThemeSearch({icons}, "Plain");
        }

        void TearDown() override
        {
            // The search is global to the process. Empty arguments drop the test's folders, the
            // same call the desktop test uses to reach the installed themes.
            Platform::SetIconThemeSearch({}, "");
            ClientFixture::TearDown();
        }
    };
}

TEST_F(FileIcons, TheThemePictureOfTheFilesKindNearestTheSize)
{
    const std::string text = temp.Write("notes.txt", "some text\n");
    // The length is passed because the data starts with a zero byte; without it the string would
    // end there and the file would be empty.
    const std::string data = temp.Write("blob.dat9", std::string("\x00\x01\x02\x03\xfe\xff\x00\x07", 8));
    const std::string folder = temp.MakeFolder("a folder");
    const std::string picture = temp.Write("photo.png", Png(2, 2, blue));
    struct Case
    {
        const char* name;
        std::string path;
        int size;
        int width, height;
        Colour colour;
    };
    // At size 20 the 16 pixel picture is 4 away and the 48 pixel one 28, so the smaller wins, and
    // it is not enlarged. The folder is the only case where the result takes the requested size
    // without a picture file of that size.
    const Case cases[] = {
        {"text at a size of its own", text, 48, 48, 48, red},
        {"text at the other size", text, 16, 16, 16, green},
        {"text between sizes: the nearest, kept as it is", text, 20, 16, 16, green},
        {"a folder, drawn from its scalable picture in the inherited theme", folder, 32, 32, 32, blue},
        {"unknown data: the generic picture, shrunk keeping its shape", data, 48, 48, 24, grey},
        {"a picture file: no theme has pictures, so the generic one", picture, 48, 48, 24, grey},
    };
    for (const Case& c : cases)
    {
        const auto pixmap = LoadFileIcon(WString(c.path), c.size);
        ASSERT_TRUE(pixmap) << c.name;
        EXPECT_EQ(pixmap->format, TEXTURE_RGBA) << c.name;
        EXPECT_EQ(pixmap->size, iVec2(c.width, c.height)) << c.name;
        // The centre is well away from the edges, where scaling could blend colours: (24, 12) in
        // the 48x24 picture.
        EXPECT_TRUE(PixelAt(*pixmap, c.width / 2, c.height / 2) == c.colour) << c.name;
    }

    // Pictures outside every theme, as in the plain pixmaps folder, come last.
    temp.Write("loose/image-x-generic.png", Png(8, 8, red));
    Platform::SetIconThemeSearch({temp.Path("icons"), temp.Path("loose")}, "Plain");
    const auto loose = LoadFileIcon(WString(picture), 48);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->size, iVec2(48, 24)) << "a theme's generic picture still comes first";
    // Without the icons folder no theme called Plain can be found, so only the loose picture is
    // left. It stays 8x8 although 48 was asked for.
    Platform::SetIconThemeSearch({temp.Path("loose")}, "Plain");
    const auto outside = LoadFileIcon(WString(picture), 48);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->size, iVec2(8, 8));
    EXPECT_TRUE(PixelAt(*outside, 4, 4) == red);
}

TEST_F(FileIcons, NoPictureForWhatCannotBeReadOrFound)
{
    const std::string text = temp.Write("notes.txt", "some text\n");
    EXPECT_FALSE(LoadFileIcon(WString(temp.Path("missing.txt")), 48)) << "a missing file";
    EXPECT_FALSE(LoadFileIcon(WString(text), 0)) << "no size";
    EXPECT_FALSE(LoadFileIcon(WString(text), -3)) << "a negative size";
    EXPECT_FALSE(LoadFileIcon(WString(""), 48)) << "no path";
    // Only the 48 pixel picture is damaged. The 16 pixel one is still intact, so this also shows
    // that a picture which cannot be decoded is not replaced by the next nearest.
    temp.Write("icons/Plain/48x48/mimetypes/text-plain.png", "not a picture");
    EXPECT_FALSE(LoadFileIcon(WString(text), 48)) << "a damaged picture file";
    Platform::SetIconThemeSearch({temp.MakeFolder("empty")}, "Plain");
    EXPECT_FALSE(LoadFileIcon(WString(text), 48)) << "no theme has a picture";
}

TEST_F(FileIcons, TheAsynchronousFormHandsThePictureOverAsTheThreadsResult)
{
    const std::string text = temp.Write("notes.txt", "some text\n");
    const auto found = LoadFileIconAsync(WString(text), 48);
    const auto missing = LoadFileIconAsync(WString(temp.Path("missing.txt")), 48);
    // A missing file still gets its thread; the failure shows only as an empty result once that
    // thread has finished.
    ASSERT_TRUE(found && missing);
    found->Wait();
    missing->Wait();
    // The result comes back as a general object, so it is cast to the picture type, and a wrong
    // type would fail the next check just like no result.
    const auto pixmap = std::dynamic_pointer_cast<Pixmap>(found->GetResult());
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->size, iVec2(48, 48));
    EXPECT_FALSE(missing->GetResult());
}

TEST_F(FileIcons, TheDesktopsOwnThemeHasAPictureForText)
{
    Platform::SetIconThemeSearch({}, "");
    if (!std::filesystem::exists("/usr/share/icons/hicolor/index.theme"))
        VORNEK_SKIP_UNLESS_SET_UP("no icon theme installed");
    const std::string text = temp.Write("notes.txt", "some text\n");
    const auto pixmap = LoadFileIcon(WString(text), 48);
    // Skips only when the theme lookup itself finds nothing. If the lookup names a file but
    // loading gave no picture, the test goes on and fails at the assertion below.
    if (!pixmap && Platform::FindThemedIcon(Platform::FileIconNames(text), 48, Platform::CurrentIconTheme()).empty())
        VORNEK_SKIP_UNLESS_SET_UP("the installed themes have no picture for text");
    ASSERT_TRUE(pixmap);
    // An installed theme may have only a smaller picture, which is not enlarged, so 48 is an upper
    // bound and not the expected size.
    EXPECT_LE(pixmap->size.x, 48);
    EXPECT_LE(pixmap->size.y, 48);
    EXPECT_GT(pixmap->size.x, 0);
}
