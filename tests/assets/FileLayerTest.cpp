/*
 * Checks the order in which file queries and reads ask the registered layers and the disk. Each
 * test runs in a temporary current folder that holds game files and a mod folder with the same
 * layout. Layers come from AddModDir or are a counting layer that serves one name from memory. The
 * distinct texts in the files tell which source answered, and the fixture restores the global
 * layer lists and the current folder afterwards.
 */
#include "AssetTestSupport.h"
#include "ZipFixtures.h"

#include "core/CoreState.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "io/BufferStream.h"
#include "io/Buffer.h"
#include "core/IOSystem.h"
#include "io/ModIOSystem.h"
#include "core/Stream.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Vornek;
using namespace ZipFixtures;

namespace
{
    std::string ReadAll(const std::shared_ptr<Stream>& stream)
    {
        // A missing stream becomes a visible text, so a failed read shows as a plain mismatch.
        if (!stream)
            return "<none>";
        std::string text(stream->GetSize(), '\0');
        if (!text.empty())
            stream->Read(text.data(), text.size());
        return text;
    }

    // A layer that serves one name from memory and counts how often it is asked.
    class CountingLayer : public IOSystem
    {
    public:
        int FileType(const WString& path) override
        {
            // Counts before deciding, so a declined question is counted as well.
            ++asked;
            return answerType && StripDir(path) == served ? 1 : 0;
        }
        std::shared_ptr<Stream> ReadFile(const WString& path) override
        {
            ++asked;
            if (StripDir(path) != served)
                return nullptr;
            // The six bytes are the letters of "served" without a closing zero, so ReadAll gives
            // exactly that text.
            auto buffer = CreateBuffer(6);
            buffer->Poke(0, "served", 6);
            return CreateBufferStream(buffer, u"layer-path");
        }

        WString served;
        // When false, FileType answers 0 while ReadFile still serves the name.
        bool answerType = true;
        int asked = 0;
    };

    // Runs in a temporary current folder and takes the layers registered by the test away again.
    class FileLayerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            previous = CurrentDir();
            auto& files = Core::GetCoreState().files;
            // The lists are shared by the whole process, so copies are kept and put back in
            // TearDown; otherwise a layer would leak into later tests.
            firstLayers = files.firstLayers;
            lastLayers = files.lastLayers;
            std::filesystem::create_directories(folder / "Materials");
            std::filesystem::create_directories(folder / "Mods" / "Big" / "Materials");
            WriteWholeFile(folder / "Materials" / "wall.mat", "game wall");
            WriteWholeFile(folder / "Materials" / "floor.mat", "game floor");
            WriteWholeFile(folder / "Mods" / "Big" / "Materials" / "wall.mat", "mod wall");
            WriteWholeFile(folder / "Mods" / "Big" / "Materials" / "extra.mat", "mod only");
            ASSERT_TRUE(ChangeDir(WString(folder.Path().string())));
        }

        void TearDown() override
        {
            // Leaves the temporary folder before the fixture's folder member is destroyed.
            ChangeDir(previous);
            auto& files = Core::GetCoreState().files;
            files.firstLayers = firstLayers;
            files.lastLayers = lastLayers;
        }

        TempFolder folder;
        WString previous;
        std::vector<std::shared_ptr<IOSystem>> firstLayers;
        std::vector<std::shared_ptr<IOSystem>> lastLayers;
    };
}

TEST_F(FileLayerTest, AModFolderOverridesFilesAtTheSameRelativePlace)
{
    ASSERT_TRUE(AddModDir(u"Mods/Big"));
    const auto stream = ReadFile(u"Materials/wall.mat");
    EXPECT_EQ(ReadAll(stream), "mod wall");
    // The stream carries the absolute form of the asked path, not the place in the mod folder that
    // the bytes came from.
    EXPECT_EQ(stream->path, RealPath(u"Materials/wall.mat"));
    EXPECT_EQ(ReadAll(ReadFile(u"Materials/floor.mat")), "game floor");
    EXPECT_EQ(FileType(u"Materials/extra.mat", true), 1);
    // The text "mod only" is 8 bytes long.
    EXPECT_EQ(FileSize(u"Materials/extra.mat", true), 8u);
    // The listing joins both folders in sorted order and keeps duplicates: wall.mat exists in
    // each, so it appears twice.
    EXPECT_EQ(LoadDir(u"Materials", true),
        (std::vector<WString>{u"extra.mat", u"floor.mat", u"wall.mat", u"wall.mat"}));
}

TEST_F(FileLayerTest, PathsOutsideTheCurrentFolderAreNeverRedirected)
{
    ASSERT_TRUE(AddModDir(u"Mods/Big"));
    // The mod folder holds Materials/wall.mat, but the asked path lies elsewhere.
    const WString outside = u"/Materials/wall.mat";
    // Relies on the machine having no such file at the root of its file system.
    EXPECT_EQ(FileType(outside, true), 0);
    EXPECT_FALSE(ReadFile(outside));
}

TEST_F(FileLayerTest, AModPathThatIsNoFolderRegistersNothing)
{
    const std::size_t before = Core::GetCoreState().files.firstLayers.size();
    EXPECT_FALSE(AddModDir(u"Mods/Missing"));
    // An existing file is refused just like a missing folder.
    EXPECT_FALSE(AddModDir(u"Materials/wall.mat"));
    EXPECT_EQ(Core::GetCoreState().files.firstLayers.size(), before);
}

TEST_F(FileLayerTest, TheSecondListIsAskedOnlyForWhatExistsNowhereElse)
{
    auto layer = std::make_shared<CountingLayer>();
    layer->served = u"wall.mat";
    AddIOSystem(layer, false);
    EXPECT_EQ(ReadAll(ReadFile(u"Materials/wall.mat")), "game wall");
    // Zero questions show that the disk was tried first and that its hit ended the search.
    EXPECT_EQ(layer->asked, 0);
    layer->served = u"ghost.mat";
    const auto stream = ReadFile(u"Materials/ghost.mat");
    EXPECT_EQ(ReadAll(stream), "served");
    EXPECT_EQ(stream->path, u"layer-path"); // a stream of the second list keeps its layer's path
}

TEST_F(FileLayerTest, ALayerDecliningFileTypeIsStillAskedToRead)
{
    auto layer = std::make_shared<CountingLayer>();
    layer->served = u"floor.mat";
    layer->answerType = false;
    AddIOSystem(layer, true);
    EXPECT_EQ(FileType(u"Materials/floor.mat", true), 1); // from the disk
    // The layer's answer of 0 for the type does not rule it out for reading: its bytes come before
    // "game floor" on the disk.
    EXPECT_EQ(ReadAll(ReadFile(u"Materials/floor.mat")), "served");
}
