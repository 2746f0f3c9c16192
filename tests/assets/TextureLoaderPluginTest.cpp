// The texture-loader plug-in through its exported C interface, as the engine calls it.

#include "assets/PluginSDK/GMFTexture.h"
#include "assets/PluginSDK/PluginInterface.h"
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;

    // GoogleTest builds a new fixture object for each test, so the library is opened and its entry
    // points are looked up again every time. Save and Load each create and release a context of
    // their own, so two calls in one test share nothing but the library itself.
    class TextureLoaderPlugin : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in SetUp makes GoogleTest skip the test body, so the null checks at
            // the end keep a test from calling through a missing entry point.
            ASSERT_TRUE(library.Open(std::string(VORNEK_PLUGIN_DIR) + "/FITextureLoader.so")) << library.Error();
            info = reinterpret_cast<PluginSDK::GetPluginInfoFunction>(library.Symbol("GetPluginInfo"));
            create = reinterpret_cast<PluginSDK::CreateContextFunction>(library.Symbol("CreateContext"));
            release = reinterpret_cast<PluginSDK::FreeContextFunction>(library.Symbol("FreeContext"));
            load = reinterpret_cast<PluginSDK::LoadDataFunction>(library.Symbol("LoadTexture"));
            save = reinterpret_cast<PluginSDK::SaveTextureFunction>(library.Symbol("SaveTexture"));
            ASSERT_TRUE(info && create && release && load && save);
        }

        // Encodes one image and returns a copy of the file, or an empty vector when the plug-in
        // returns null. The bytes are copied before the context is released and are not freed
        // separately.
        Bytes Save(const char16_t* extension, int width, int height, int format, const Bytes& pixels)
        {
            void* ctx = create();
            const void* levels[] = {pixels.data()};
            // The real byte count is passed on, not one computed from width and height, so a test
            // can hand over pixels that do not fit the size it claims.
            const int sizes[] = {static_cast<int>(pixels.size())};
            uint64_t size = 0;
            const auto* out = static_cast<const uint8_t*>(
                save(ctx, extension, 2, width, height, format, levels, sizes, 1, 1, &size, 0));
            Bytes file = out ? Bytes(out, out + size) : Bytes();
            release(ctx);
            return file;
        }

        // The header and level are filled in only when ok is set, so check ok before reading them.
        // Read the image from pixels, which is a copy; level.data is still the plug-in's pointer,
        // taken before its context was released.
        struct Loaded
        {
            PluginSDK::GMFTextureHeader header;
            PluginSDK::GMFMipmap level;
            Bytes pixels;
            bool ok = false;
        };

        Loaded Load(const Bytes& file)
        {
            Loaded result;
            void* ctx = create();
            uint64_t size = 0;
            // The name says PNG even when a test passes JPEG data, and those files must load too,
            // so the loader has to go by the content.
            const auto* record = static_cast<const uint8_t*>(load(ctx, file.data(), file.size(), u"x.png", &size));
            if (record)
            {
                // The record is the header followed directly by one level entry. The reported size
                // covers just those two; the pixels lie elsewhere and are reached through
                // level.data.
                EXPECT_EQ(size, sizeof result.header + sizeof result.level);
                std::memcpy(&result.header, record, sizeof result.header);
                std::memcpy(&result.level, record + sizeof result.header, sizeof result.level);
                const auto* pixels = reinterpret_cast<const uint8_t*>(result.level.data);
                result.pixels.assign(pixels, pixels + result.level.size);
                result.ok = true;
            }
            release(ctx);
            return result;
        }

        // A repeatable pattern that differs between neighbouring bytes, so swapped channels or
        // shifted rows show up. Byte 100, for example, is 700 ^ 33 = 669, which is cut to its low
        // eight bits, 157.
        static Bytes Gradient(int width, int height, int channels)
        {
            // Widening the first factor makes the whole product std::size_t instead of int.
            Bytes pixels(std::size_t(width) * height * channels);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<uint8_t>((i * 7) ^ (i / 3));
            return pixels;
        }

        // The pointers below lead into this library, so it has to stay open for as long as they
        // are called.
        Vornek::Platform::SharedLibrary library;
        PluginSDK::GetPluginInfoFunction info = nullptr;
        PluginSDK::CreateContextFunction create = nullptr;
        PluginSDK::FreeContextFunction release = nullptr;
        PluginSDK::LoadDataFunction load = nullptr;
        PluginSDK::SaveTextureFunction save = nullptr;
    };
}

TEST_F(TextureLoaderPlugin, InfoLengthIsReportedWhateverTheCapacity)
{
    // A null buffer with no capacity asks for the length alone. The short and the negative
    // capacity below must give that same number, so a caller can always learn how much room it
    // needs.
    const int length = info(nullptr, 0);
    ASSERT_GT(length, 20);
    std::string text(static_cast<std::size_t>(length), '\0');
    EXPECT_EQ(info(text.data(), 5), length);
    EXPECT_EQ(info(text.data(), -7), length);
    // This call has room for the full length and supplies the text searched next.
    EXPECT_EQ(info(text.data(), length), length);
    EXPECT_NE(text.find("\"threadSafe\": true"), std::string::npos);
}

TEST_F(TextureLoaderPlugin, PngRoundTripKeepsEveryPixel)
{
    const Bytes rgba = Gradient(13, 7, 4);
    // The extension is in capitals here and in small letters in the other tests, so both spellings
    // have to be accepted.
    const Bytes png = Save(u"PNG", 13, 7, 37, rgba);
    ASSERT_GT(png.size(), 8u);
    // The hex escape ends at P, which is no hex digit, so the literal starts with the single byte
    // 0x89 and the three letters follow.
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0);

    const Loaded loaded = Load(png);
    ASSERT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.header.HasMagic());
    EXPECT_EQ(loaded.header.version, 202);
    EXPECT_EQ(loaded.header.width, 13);
    EXPECT_EQ(loaded.header.height, 7);
    EXPECT_EQ(loaded.header.format, 37);
    EXPECT_EQ(loaded.header.mipmaps, 1);
    EXPECT_EQ(loaded.header.faces, 1);
    // 364 bytes: rows of 52 bytes follow each other without padding, even at this odd width.
    EXPECT_EQ(loaded.level.size, 13 * 7 * 4);
    EXPECT_EQ(loaded.pixels, rgba);
}

TEST_F(TextureLoaderPlugin, BgraAndGreyPixelsAreSavedInTheirOwnOrder)
{
    const Bytes bgra = {10, 20, 30, 40, 50, 60, 70, 80};
    const Loaded fromBgra = Load(Save(u"png", 2, 1, 44, bgra));
    ASSERT_TRUE(fromBgra.ok);
    // The first and third byte of each pixel change places, while the second and the alpha stay:
    // 10, 20, 30, 40 becomes 30, 20, 10, 40.
    EXPECT_EQ(fromBgra.pixels, (Bytes{30, 20, 10, 40, 70, 60, 50, 80}));

    const Loaded fromGrey = Load(Save(u"png", 2, 1, 9, Bytes{5, 250}));
    ASSERT_TRUE(fromGrey.ok);
    // Each grey byte is repeated for red, green and blue and gets an alpha of 255, so two bytes
    // come back as eight.
    EXPECT_EQ(fromGrey.pixels, (Bytes{5, 5, 5, 255, 250, 250, 250, 255}));
}

TEST_F(TextureLoaderPlugin, JpegRoundTripIsCloseAndOpaque)
{
    // One flat colour keeps the loss from JPEG compression small enough for the tolerance of 4
    // below; a detailed picture would stray further.
    Bytes rgb(16 * 16 * 3, 0);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 50;
    const Bytes jpeg = Save(u"jpg", 16, 16, 23, rgb);
    ASSERT_GT(jpeg.size(), 2u);
    // 0xFF 0xD8 is the marker that starts every JPEG file.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    const Loaded loaded = Load(jpeg);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.header.width, 16);
    // Three bytes a pixel went in, but the loader returns four, so the step is 4 and the alpha is
    // filled in as 255.
    for (std::size_t i = 0; i < loaded.pixels.size(); i += 4)
    {
        EXPECT_NEAR(loaded.pixels[i], 200, 4);
        EXPECT_NEAR(loaded.pixels[i + 1], 100, 4);
        EXPECT_NEAR(loaded.pixels[i + 2], 50, 4);
        EXPECT_EQ(loaded.pixels[i + 3], 255);
    }
}

TEST_F(TextureLoaderPlugin, SaveRefusesUnknownTypesFormatsAndMismatchedSizes)
{
    // 64 bytes, right for 4 x 4 pixels of four bytes. Each call below changes one argument from a
    // combination that would fit; a width of 5, for instance, would need 80 bytes.
    const Bytes rgba = Gradient(4, 4, 4);
    EXPECT_TRUE(Save(u"gif", 4, 4, 37, rgba).empty());
    EXPECT_TRUE(Save(u"png", 4, 4, 131, rgba).empty());
    EXPECT_TRUE(Save(u"png", 5, 4, 37, rgba).empty());
    EXPECT_TRUE(Save(u"png", 0, 4, 37, rgba).empty());
    EXPECT_TRUE(Save(u"png", 40000, 4, 37, rgba).empty());
}

TEST_F(TextureLoaderPlugin, CorruptTruncatedAndForeignDataIsRefused)
{
    const Bytes png = Save(u"png", 8, 8, 37, Gradient(8, 8, 4));
    EXPECT_FALSE(Load(Bytes()).ok);
    // The signature and header chunk take 8 + 25 = 33 bytes, so this cut falls inside the header
    // chunk's checksum.
    EXPECT_FALSE(Load(Bytes(png.begin(), png.begin() + 30)).ok);
    EXPECT_FALSE(Load(Bytes(png.begin(), png.begin() + png.size() / 2)).ok);
    const std::string text = "this is plain text, not an image";
    EXPECT_FALSE(Load(Bytes(text.begin(), text.end())).ok);
}

namespace
{
    // Turns each pair of hex digits into a byte, so "ffd8" gives 0xFF, 0xD8. A lone last digit is
    // dropped, and at[1] is read only after at[0] proved not to be the terminator.
    Bytes FromHex(const char* hex)
    {
        Bytes bytes;
        for (const char* at = hex; at[0] && at[1]; at += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(at, 2), nullptr, 16)));
        return bytes;
    }

    // A PNG signature and header chunk claiming the given size, followed by nothing.
    Bytes PngHeaderClaiming(uint32_t width, uint32_t height)
    {
        Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        // PNG stores numbers with the highest byte first: 100000 is 0x000186A0 and goes out as 00
        // 01 86 A0.
        for (const uint32_t value : {width, height})
        {
            for (int shift = 24; shift >= 0; shift -= 8)
                png.push_back(static_cast<uint8_t>(value >> shift));
        }
        // Bit depth 8, colour type 6 (RGBA) and three zero method bytes complete the 13 bytes of
        // header data; the last four stand in the checksum's place.
        png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
        return png;
    }
}

TEST_F(TextureLoaderPlugin, OversizedImagesAreRefusedBeforeDecoding)
{
    // Decoded to four bytes a pixel this would take 40 GB, so the claimed size has to be judged
    // from the header alone. The next one, 16384 x 16384, would still take 1 GiB.
    EXPECT_FALSE(Load(PngHeaderClaiming(100000, 100000)).ok);
    EXPECT_FALSE(Load(PngHeaderClaiming(16384, 16384)).ok); // each edge allowed, too many pixels
    EXPECT_FALSE(Load(PngHeaderClaiming(0x7FFFFFFF, 1)).ok);
}

TEST_F(TextureLoaderPlugin, RandomlyMutatedImagesNeverCrashTheLoader)
{
    const Bytes png = Save(u"png", 16, 16, 37, Gradient(16, 16, 4));
    const Bytes jpeg = Save(u"jpg", 16, 16, 23, Gradient(16, 16, 3));
    // The fixed seed and plain remainders, rather than a standard distribution whose results vary
    // between libraries, give the same files on every platform, so a failure can be repeated.
    std::mt19937 random(1234);
    int accepted = 0;
    for (int round = 0; round < 600; ++round)
    {
        // Odd rounds damage the PNG and even rounds the JPEG, 300 of each, always starting from an
        // intact copy.
        Bytes file = round % 2 ? png : jpeg;
        const int flips = 1 + static_cast<int>(random() % 8);
        // A chosen byte gets a random value, which may equal the old one, and a position may be
        // hit twice, so a file can come through unchanged.
        for (int i = 0; i < flips; ++i)
            file[random() % file.size()] = static_cast<uint8_t>(random());
        // About one file in four is also cut short, to anything from empty to one byte less than
        // its full length.
        if (random() % 4 == 0)
            file.resize(random() % file.size());
        const Loaded loaded = Load(file);
        if (loaded.ok)
        {
            ++accepted;
            // Widening to 64 bits first keeps the product of a damaged header's width and height
            // from overflowing int.
            EXPECT_EQ(static_cast<int64_t>(loaded.pixels.size()), int64_t(loaded.header.width) *
                loaded.header.height * 4);
        }
    }
    // Without a single accepted file the size check above would never have run.
    EXPECT_GT(accepted, 0);
    // Refused images leave the loader as it was: the intact files still decode.
    EXPECT_TRUE(Load(png).ok);
    EXPECT_TRUE(Load(jpeg).ok);
}

TEST_F(TextureLoaderPlugin, JpegHuffmanTablesOfMoreThan256CodesAreRefusedBeforeDecoding)
{
    Bytes jpeg = Save(u"jpg", 16, 16, 23, Gradient(16, 16, 3));
    ASSERT_TRUE(Load(jpeg).ok);
    std::size_t table = 0;
    // Starts behind the two-byte start marker and stops at the first 0xFF 0xC4, the marker of a
    // Huffman table segment.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4)
        {
            table = i + 4; // after the marker and the segment length
            break;
        }
    // A found table lies at 6 or later, so 0 can stand for none.
    ASSERT_NE(table, 0u);
    // table is the byte with the table's class and number; the 16 bytes after it count the codes
    // of each length from 1 to 16 bits.
    for (int i = 1; i <= 16; ++i)
        jpeg[table + i] = 200; // 3200 codes, and far more than the segment holds
    EXPECT_FALSE(Load(jpeg).ok);
}

TEST_F(TextureLoaderPlugin, AProgressiveJpegWhoseDcPredictionOverflowsIsRefusedWithoutUndefinedArithmetic)
{
    // 55 bytes: a 24 x 2816 progressive frame whose only scan runs past the data, so the decoder's DC prediction
    // grows by the same difference block after block until it leaves the range of int.
    const char* const hex = "ffd8ffc20011080b00180003012200021101031101ffc4001600010101000000000000000000000000"
                            "000c0500ffda000c030100021001";
    const Bytes file = FromHex(hex);
    // Guards the literal: a lost or doubled digit pair would change the length and leave the test
    // checking some other file.
    ASSERT_EQ(file.size(), 55u);
    // The scan's data ends long before its blocks do, so the image is refused as corrupt once decoded through.
    EXPECT_FALSE(Load(file).ok);
}

TEST_F(TextureLoaderPlugin, AProgressiveJpegDecodesWholeAndEveryCutShortCopyIsRefused)
{
    // 16 x 8 pixels, red rising by 16 a column and green by 32 a row, written progressive (557 bytes).
    const Bytes file = FromHex(
        "ffd8ffe000104a46494600010100000100010000ffdb0043000d090a0b0a080d0b0a0b0e0e0d0f13201513121213271c1e17202e293130"
        "2e292d2c333a4a3e333646372c2d405741464c4e525352323e5a615a50604a51524fffdb0043010e0e0e131113261515264f352d354f4f"
        "4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4fffc20011080008"
        "001003012200021101031101ffc4001500010100000000000000000000000000000004ffc4001401010000000000000000000000000000"
        "0003ffda000c030100021003100000018ee08bffc400161000030000000000000000000000000000000204ffda00080101000105024985"
        "98ffc40017110003010000000000000000000000000000020304ffda0008010301013f01cb773fffc40016110101010000000000000000"
        "0000000000120001ffda0008010201013f017a6fffc4001510010100000000000000000000000000000031ffda0008010100063f0288ff"
        "c400161001010100000000000000000000000000010011ffda0008010100013f210cd614ffda000c0301000200030000001087ffc40017"
        "110003010000000000000000000000000000011121ffda0008010301013f10ad69ffc40017110100030000000000000000000000000001"
        "0041f0ffda0008010201013f10406a9fffc4001a100002020300000000000000000000000000110131517191ffda0008010100013f1058"
        "c6a0c2f28fffd9");
    ASSERT_EQ(file.size(), 557u);
    // The intact file must load first, or the refusals at the end would prove nothing. Those try
    // every length from 0 to 554; 555 bytes, lacking just the two-byte end marker, is left out.
    const Loaded whole = Load(file);
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(whole.header.width, 16);
    ASSERT_EQ(whole.header.height, 8);
    // Samples rows 0 and 7 at columns 0, 5, 10 and 15, which takes in all four corners.
    for (int y = 0; y < 8; y += 7)
        for (int x = 0; x < 16; x += 5)
        {
            // Four bytes a pixel, row by row: the last sample, x = 15 and y = 7, starts at 127 * 4
            // = 508 of 512 bytes.
            const uint8_t* pixel = &whole.pixels[std::size_t(y * 16 + x) * 4];
            EXPECT_NEAR(pixel[0], x * 16, 40) << x << ", " << y;
            EXPECT_NEAR(pixel[1], y * 32, 40) << x << ", " << y;
            EXPECT_EQ(pixel[3], 255);
        }
    // Cut anywhere before its end marker, the file is refused: no scan may be decoded from data that is not there.
    for (std::size_t length = 0; length + 2 < file.size(); ++length)
        EXPECT_FALSE(Load(Bytes(file.begin(), file.begin() + std::ptrdiff_t(length))).ok) << length;
}

TEST_F(TextureLoaderPlugin, SixteenBitPngSamplesAreScaledToEightBitsAsTheyAre)
{
    // Four 16-bit grey pixels 0x0000, 0x8080, 0xFFFF and 0x4040 without colour-space chunks: plain samples, not
    // linear light to be converted.
    const Loaded grey = Load(FromHex("89504e470d0a1a0a0000000d49484452000000040000000110000000008cc78c520000001149444154"
                                     "789c6360606868f8ffdfc101000d42037fa5f015eb0000000049454e44ae426082"));
    ASSERT_TRUE(grey.ok);
    // Each sample repeats one byte, so dropping the low byte and dividing by 257 agree: 0x4040
    // gives 64 either way. Treated as linear light it would come out near 137 instead.
    EXPECT_EQ(grey.pixels, (Bytes{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255, 64, 64, 64, 255}));
}
