// Saving textures to paths and streams, from C++ and from scripts.
#include "assets/AssetFlags.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "image/DdsWriter.h"
#include "image/Pixmap.h"
#include "core/Stream.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"
#include "tests/image/PixmapTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace Vornek;
using namespace Vornek::PixmapTest;

namespace
{
    // Makes the temporary folder the current directory for the length of a test, so a relative
    // name such as u"old.dds" passed to the writer is the same file that folder.Read and
    // folder.Exists look at.
    class DdsSaveTexture : public Fixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(Fixture::SetUp());
            // The current directory belongs to the whole process, so it is remembered before
            // ChangeDir and put back in TearDown. GoogleTest runs TearDown before the fixture's
            // members are destroyed, so the process has left the folder by the time `folder` goes
            // away.
            previousFolder = std::filesystem::current_path();
            ASSERT_TRUE(ChangeDir(WString(folder.Path())));
        }

        void TearDown() override { std::filesystem::current_path(previousFolder); }

        Testing::TempFolder folder;
        std::filesystem::path previousFolder;
    };

    TEST_F(DdsSaveTexture, PathFormWritesTheFileAndNamesItShortened)
    {
        auto pixmap = CreatePixmap(4, 4);
        pixmap->Fill(0x11223344u);
        // The path goes through "sub/.." on purpose: the file must land in the folder itself, and
        // the printed line must show the short name instead of the path as given.
        ASSERT_TRUE(SaveTexture(WString(folder.Path("sub/../out.dds")), TEXTURE_2D, {pixmap}));
        EXPECT_EQ(Printed(), std::vector<std::string>{"Saving texture \"out.dds\""});
        const std::string file = folder.Read("out.dds");
        // A 128-byte header, then 4 x 4 pixels of 4 bytes. The fill value 0x11223344 is stored low
        // byte first, so the first pixel byte is 0x44.
        ASSERT_EQ(file.size(), 128u + 64u);
        EXPECT_EQ(file.substr(0, 4), "DDS ");
        EXPECT_EQ(uint8_t(file[128]), 0x44);

        // The extension is matched in any case.
        EXPECT_TRUE(pixmap->Save(u"LOUD.DDS", SAVE_QUIET));
        EXPECT_TRUE(folder.Exists("LOUD.DDS"));
    }

    TEST_F(DdsSaveTexture, FailedSaveWritesNothing)
    {
        // A file is already there, so the test can tell a save that fails before touching its
        // target from one that truncates it first.
        folder.Write("old.dds", "old contents");
        auto bgr = CreatePixmap(4, 4, TEXTURE_BGR);
        EXPECT_FALSE(SaveTexture(u"old.dds", TEXTURE_2D, {bgr}));
        EXPECT_EQ(Printed(), (std::vector<std::string>{"Saving texture \"old.dds\"",
                                                       "Error: Unsupported pixel format 30 can't be saved to DDS.",
                                                       "Error: Failed to save texture \"old.dds\"."}));
        EXPECT_EQ(folder.Read("old.dds"), "old contents");
        // This pixmap could be saved, but its parent folder does not exist, so here it is the path
        // that makes the save fail.
        EXPECT_FALSE(SaveTexture(u"missing/folder/new.dds", TEXTURE_2D, {CreatePixmap(4, 4)}, 1, SAVE_QUIET));
    }

    TEST_F(DdsSaveTexture, QuietSilencesOnlyThePathFormLines)
    {
        EXPECT_FALSE(SaveTexture(u"cube.dds", TEXTURE_CUBE, {CreatePixmap(4, 4)}, 1, SAVE_QUIET));
        // The reason for the refusal is still printed. What SAVE_QUIET removes is the "Saving
        // texture" line before it and the "Failed to save texture" line after it.
        EXPECT_EQ(Printed(), std::vector<std::string>{"SaveTexture with type TEXTURE_CUBE requires layers be set to 6"});
        EXPECT_FALSE(folder.Exists("cube.dds"));
    }

    TEST_F(DdsSaveTexture, OtherExtensionsBypassTheDdsWriter)
    {
        EXPECT_FALSE(SaveTexture(u"picture.PNG", TEXTURE_2D, {CreatePixmap(4, 4, TEXTURE_BGR)}));
        // The DDS writer would have added its "Unsupported pixel format 30" line for this BGR
        // pixmap, as in FailedSaveWritesNothing. Its absence shows that the writer was not asked.
        EXPECT_EQ(Printed(), (std::vector<std::string>{"Saving texture \"picture.PNG\"",
                                                       "Error: Failed to save texture \"picture.PNG\"."}));
        EXPECT_FALSE(folder.Exists("picture.PNG"));
    }

    TEST_F(DdsSaveTexture, StreamFormWritesAtThePosition)
    {
        auto stream = WriteFile(u"stream.dds");
        ASSERT_NE(stream, nullptr);
        // Four bytes are put ahead of the texture, so "DDS " must turn up at offset 4 and not at
        // 0. The 2x2 one-byte pixmap adds 4 bytes after the header.
        stream->Write("head", 4);
        auto pixmap = CreatePixmap(2, 2, TEXTURE_RED);
        ASSERT_TRUE(pixmap->Save(stream));
        stream->Close();
        const std::string file = folder.Read("stream.dds");
        EXPECT_EQ(file.size(), 4u + 128u + 4u);
        EXPECT_EQ(file.substr(4, 4), "DDS ");
        EXPECT_TRUE(Printed().empty());

        // The same pixmap that was just saved is refused here, so the stream form depends on the
        // extension of the stream's file too.
        auto elsewhere = WriteFile(u"stream.tga");
        EXPECT_FALSE(pixmap->Save(elsewhere));
        auto empty = CreatePixmap(1, 1);
        empty->pixels.reset();
        EXPECT_FALSE(empty->Save(u"empty.dds"));
        EXPECT_FALSE(folder.Exists("empty.dds"));
    }

    TEST_F(DdsSaveTexture, ScriptsPassTheirPixmapsInTableOrder)
    {
        sol::state lua;
        lua.open_libraries();
        Core::InitLuaBindings(&lua);
        EXPECT_TRUE(lua.script(R"(
            local level0 = CreatePixmap(8, 8)
            local level1 = CreatePixmap(4, 4)
            return SaveTexture("chain.dds", TEXTURE_2D, {level0, "not a pixmap", level1})
        )").get<bool>());
        // The string between the two pixmaps is skipped and does not end the list: 8 x 8 x 4 = 256
        // bytes for level 0, then 4 x 4 x 4 = 64 for level 1.
        EXPECT_EQ(folder.Read("chain.dds").size(), 128u + 256u + 64u);
        // The save above printed its own line. Clearing it lets the next check prove that a table
        // without pixmaps fails silently.
        printed->lines.clear();
        EXPECT_FALSE(lua.script(R"(return SaveTexture("none.dds", TEXTURE_2D, {"a", 2}))").get<bool>());
        EXPECT_TRUE(Printed().empty());
        EXPECT_TRUE(lua.script(R"(return SaveTexture("cube.dds", TEXTURE_CUBE, {
            CreatePixmap(4, 4), CreatePixmap(4, 4), CreatePixmap(4, 4),
            CreatePixmap(4, 4), CreatePixmap(4, 4), CreatePixmap(4, 4)}, 6, SAVE_QUIET + SAVE_BUILD_MIPMAPS))")
                        .get<bool>());
        // Each face holds 4x4, 2x2 and 1x1 levels, 21 pixels of 4 bytes, so six faces take 504
        // bytes after the header.
        EXPECT_EQ(folder.Read("cube.dds").size(), 128u + 6u * 4u * (16 + 4 + 1));
        EXPECT_TRUE(lua.script(R"(return CreatePixmap(2, 2):Save("mine.dds"))").get<bool>());
        EXPECT_TRUE(lua.script(R"(return CreatePixmap(2, 2):Save("quiet.dds", SAVE_QUIET))").get<bool>());
        EXPECT_TRUE(folder.Exists("mine.dds"));
    }
}
