// Pixmaps through plug-ins: the texture loader of the program saves and reads PNG files, and a test converter
// gets the first chance at conversions.
#include "assets/Plugin.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/DdsWriter.h"
#include "image/Pixmap.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/image/PngFileWriter.h"
#include "tests/image/TestImages.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    class PixmapPlugin : public Fixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(Fixture::SetUp());
            previousFolder = std::filesystem::current_path();
            ASSERT_TRUE(ChangeDir(WString(folder.Path())));
        }

        void TearDown() override { std::filesystem::current_path(previousFolder); }

        static std::shared_ptr<Plugin> TextureLoader()
        {
            return LoadPlugin(WString(std::string(VORNEK_PLUGIN_DIR) + "/FITextureLoader"), LOAD_QUIET);
        }

        Testing::TempFolder folder;
        std::filesystem::path previousFolder;
    };

    TEST_F(PixmapPlugin, PngFilesGoThroughTheTextureLoader)
    {
        auto loader = TextureLoader();
        ASSERT_NE(loader, nullptr);
        auto photo = Make(24, 16, TEXTURE_RGBA, TestImages::Photographic(24, 16, 2).rgba);
        ASSERT_TRUE(photo->Save(u"photo.png", SAVE_QUIET));
        EXPECT_EQ(folder.Read("photo.png").substr(1, 3), "PNG");

        auto back = LoadPixmap(u"photo.png", LOAD_QUIET);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->format, TEXTURE_RGBA);
        EXPECT_EQ(back->blocks, iVec2(24, 16));
        EXPECT_EQ(BytesOf(*back), BytesOf(*photo));

        auto fromStream = LoadPixmap(ReadFile(u"photo.png"));
        ASSERT_NE(fromStream, nullptr);
        EXPECT_EQ(BytesOf(*fromStream), BytesOf(*photo));

        // Without the plug-in nothing reads the file.
        loader.reset();
        EXPECT_EQ(LoadPixmap(u"photo.png", LOAD_UNMANAGED), nullptr);
        EXPECT_EQ(Printed().back(), "Error: Failed to load pixmap \"photo.png\"");
        EXPECT_FALSE(photo->Save(u"again.png", SAVE_QUIET));
        EXPECT_FALSE(folder.Exists("again.png"));
    }

    // A sample of a test picture: spread over the whole range, different in every channel and pixel.
    uint16_t TestSample(int x, int y, int channel, unsigned largest)
    {
        return uint16_t((unsigned(x) * 977u + unsigned(y) * 6143u + unsigned(channel) * 20011u +
                         unsigned(x * y) * 131u) % (largest + 1));
    }

    PngPicture TestPicture(int depth, int colourtype, bool interlaced, std::optional<double> gamma)
    {
        PngPicture picture{13, 11, depth, colourtype, interlaced, gamma, {}, {}};
        const unsigned largest = depth == 16 ? 65535u : 255u;
        const int channels = ChannelsOf(colourtype);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                for (int c = 0; c < channels; ++c)
                    picture.samples.push_back(TestSample(x, y, c, largest));
        if (colourtype == PNG_COLOR_TYPE_PALETTE)
            for (unsigned entry = 0; entry < 256; ++entry)
                picture.palette.insert(picture.palette.end(),
                                       {uint8_t(entry), uint8_t(255 - entry), uint8_t((entry * 7) & 255)});
        return picture;
    }

    // The 8-bit RGBA value a picture's pixel channel should load as: the sample scaled to 0..255, gamma-encoded
    // for the screen (power 1/2.2) when the file says its samples are linear light (gAMA 1.0); alpha is always
    // scaled as it is, and grey and palette pictures are opaque.
    double ExpectedChannel(const PngPicture& picture, size_t pixel, int channel)
    {
        const int channels = ChannelsOf(picture.colourtype);
        const bool alpha = channel == 3;
        double value = 1.0;
        if (picture.colourtype == PNG_COLOR_TYPE_PALETTE)
            value = alpha ? 1.0 : picture.palette[3 * picture.samples[pixel] + size_t(channel)] / 255.0;
        else
        {
            const int source = alpha ? (channels % 2 == 0 ? channels - 1 : -1) : (channels <= 2 ? 0 : channel);
            if (source >= 0)
                value = picture.samples[pixel * size_t(channels) + size_t(source)] /
                        (picture.depth == 16 ? 65535.0 : 255.0);
        }
        if (!alpha && picture.gamma && *picture.gamma == 1.0)
            value = std::pow(value, 1.0 / 2.2);
        return 255.0 * value;
    }

    // An interlaced file loads the samples of the same picture without interlacing, at every depth and colour
    // type, and both are the samples of the file, scaled to 8 bits and gamma-encoded as the file's gAMA says.
    TEST_F(PixmapPlugin, InterlacedPngFilesLoadTheSamplesOfTheSamePictureWithoutInterlacing)
    {
        auto loader = TextureLoader();
        ASSERT_NE(loader, nullptr);
        const struct
        {
            int depth;
            int colourtype;
            const char* name;
        } kinds[] = {{16, PNG_COLOR_TYPE_GRAY, "grey 16"},       {16, PNG_COLOR_TYPE_GRAY_ALPHA, "grey+alpha 16"},
                     {16, PNG_COLOR_TYPE_RGB, "RGB 16"},         {16, PNG_COLOR_TYPE_RGB_ALPHA, "RGBA 16"},
                     {8, PNG_COLOR_TYPE_GRAY, "grey 8"},         {8, PNG_COLOR_TYPE_GRAY_ALPHA, "grey+alpha 8"},
                     {8, PNG_COLOR_TYPE_RGB, "RGB 8"},           {8, PNG_COLOR_TYPE_RGB_ALPHA, "RGBA 8"},
                     {8, PNG_COLOR_TYPE_PALETTE, "palette 8"}};
        for (const auto& kind : kinds)
            for (const std::optional<double> gamma : {std::optional<double>(), std::optional<double>(1.0)})
            {
                SCOPED_TRACE(std::string(kind.name) + (gamma ? ", gAMA 1.0" : ", no gAMA"));
                Bytes loaded[2];
                for (const bool interlaced : {false, true})
                {
                    const PngPicture picture = TestPicture(kind.depth, kind.colourtype, interlaced, gamma);
                    folder.Write("picture.png", WritePng(picture));
                    const auto pixmap = LoadPixmap(u"picture.png", LoadFlags(LOAD_QUIET | LOAD_UNMANAGED));
                    ASSERT_NE(pixmap, nullptr) << interlaced;
                    ASSERT_EQ(pixmap->format, TEXTURE_RGBA);
                    ASSERT_EQ(pixmap->blocks, iVec2(picture.width, picture.height));
                    loaded[interlaced] = BytesOf(*pixmap);
                    // libpng's gamma tables round 16-bit linear samples within 2 of the exact power.
                    const double tolerance = gamma && kind.depth == 16 ? 2.0 : 0.5;
                    int wrong = 0;
                    for (size_t pixel = 0; pixel < size_t(picture.width * picture.height); ++pixel)
                        for (int channel = 0; channel < 4; ++channel)
                            wrong += std::fabs(loaded[interlaced][4 * pixel + size_t(channel)] -
                                               ExpectedChannel(picture, pixel, channel)) > tolerance;
                    EXPECT_EQ(wrong, 0) << (interlaced ? "interlaced" : "not interlaced");
                }
                EXPECT_EQ(loaded[1], loaded[0]) << "interlacing changes no sample";
            }
    }

    // A file cut short anywhere before its end chunk is refused, interlaced or not, at every depth.
    TEST_F(PixmapPlugin, PngFilesCutShortAreRefused)
    {
        auto loader = TextureLoader();
        ASSERT_NE(loader, nullptr);
        for (const int depth : {16, 8})
            for (const bool interlaced : {false, true})
            {
                SCOPED_TRACE(std::to_string(depth) + (interlaced ? " bits, interlaced" : " bits, not interlaced"));
                const std::string file =
                    WritePng(TestPicture(depth, PNG_COLOR_TYPE_RGB_ALPHA, interlaced, std::optional<double>()));
                // The end chunk is the last 12 bytes: length, type and checksum, no data.
                ASSERT_EQ(file.substr(file.size() - 8, 4), "IEND");
                std::vector<size_t> loaded;
                for (size_t length = 8; length < file.size() - 12; ++length)
                {
                    folder.Write("cut.png", file.substr(0, length));
                    if (LoadPixmap(u"cut.png", LoadFlags(LOAD_QUIET | LOAD_UNMANAGED)) != nullptr)
                        loaded.push_back(length);
                }
                EXPECT_THAT(loaded, ::testing::IsEmpty()) << "of " << file.size() << " bytes";
                folder.Write("whole.png", file);
                EXPECT_NE(LoadPixmap(u"whole.png", LoadFlags(LOAD_QUIET | LOAD_UNMANAGED)), nullptr);
            }
    }

    TEST_F(PixmapPlugin, ConvertersAreAskedFirst)
    {
        auto rgba = Make(4, 4, TEXTURE_RGBA, Bytes(64, 7));
        auto converter = LoadPlugin(u"PixmapTestPlugin", LOAD_QUIET);
        ASSERT_NE(converter, nullptr);
        EXPECT_EQ(BytesOf(*rgba->Convert(TEXTURE_RGB)), Bytes(48, 0x5A));
        auto bc2 = rgba->Convert(TextureFormat(135));
        ASSERT_NE(bc2, nullptr);
        EXPECT_EQ(BytesOf(*bc2), Bytes(16, 0x11));
        // Pairs the plug-in refuses stay with the engine.
        EXPECT_EQ(BytesOf(*rgba->Convert(TEXTURE_RED)), Bytes(16, 7));

        converter.reset();
        EXPECT_EQ(BytesOf(*rgba->Convert(TEXTURE_RGB)), Bytes(48, 7));
        EXPECT_EQ(rgba->Convert(TextureFormat(135)), nullptr);
    }
}
