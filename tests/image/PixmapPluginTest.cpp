// Pixmaps through plug-ins: the texture loader of the program saves and reads PNG files, and a test converter
// gets the first chance at conversions.
#include "assets/Plugin.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/DdsWriter.h"
#include "image/Pixmap.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/image/TestImages.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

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
