/*
 * Checks that saving a scene over an existing file is all or nothing. Each test first saves a
 * small scene and keeps its bytes, then saves a different scene to the same path while a writer
 * fails, the folder is read-only, or the process is killed, and compares the file with those
 * bytes. One test covers the save that succeeds, where the file changes and the .bin beside it
 * goes. The folder listing serves to spot temporary files, so tests that count entries depend on
 * knowing exactly what they put there.
 */
#include "SceneFileSupport.h"

#include "core/Paths.h"
#include "scene/Component.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // A component whose writer fails: the entity writer then fails part-way through the scene.
    class FailingComponent : public Component
    {
    public:
        bool Save(orvantis::table&, std::shared_ptr<Stream>, std::shared_ptr<Map>, int) override { return false; }
    };

    class SceneSaveSafetyTest : public SceneFileTest
    {
    protected:
        // A saved scene of one named pivot and the bytes of its file.
        std::string SaveOldScene(const std::string& file)
        {
            auto map = CreateMap();
            auto pivot = CreatePivot(world);
            pivot->name = u"old";
            map->AddEntity(pivot);
            // ASSERT_TRUE returns without a value and so cannot be used in a function returning a
            // string; a failed save is recorded and the test carries on.
            EXPECT_TRUE(map->Save(Wide(file), SAVE_DEFAULT));
            return FileBytes(file);
        }

        // The iterator skips "." and "..", so the size is the exact number of entries; their order
        // is unspecified.
        std::vector<std::string> FolderEntries() const
        {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                names.push_back(entry.path().filename().string());
            return names;
        }
    };
}

TEST_F(SceneSaveSafetyTest, AWriterFailingMidwayLeavesTheOldFileAndItsSideFile)
{
    const std::string file = Path("level.json");
    const std::string old = SaveOldScene(file);
    WriteBytes(Path("level.bin"), "side");

    auto map = CreateMap();
    // Boxes of size 1, 2 and 3 go in ahead of the failing pivot, so there is good content to write
    // before the failure.
    for (int n = 0; n < 3; ++n)
        map->AddEntity(CreateBoxBrush(world, float(n + 1)));
    auto failing = CreatePivot(world);
    failing->AddComponent(std::make_shared<FailingComponent>(), false);
    map->AddEntity(failing);
    PrintedLines printed;
    EXPECT_FALSE(map->Save(Wide(file), SAVE_DEFAULT));
    EXPECT_TRUE(HasLine(printed, "Error: Failed to save scene."));
    EXPECT_EQ(FileBytes(file), old);
    EXPECT_EQ(FileBytes(Path("level.bin")), "side");
    // The two are level.json and level.bin.
    EXPECT_EQ(FolderEntries().size(), 2u) << "no temporary file is left";
}

TEST_F(SceneSaveSafetyTest, ASuccessfulSaveReplacesTheFileAndDropsTheSideFile)
{
    const std::string file = Path("level.json");
    const std::string old = SaveOldScene(file);
    WriteBytes(Path("level.bin"), "side");
    auto map = CreateMap();
    map->AddEntity(CreateBoxBrush(world));
    ASSERT_TRUE(map->Save(Wide(file), SAVE_DEFAULT));
    EXPECT_NE(FileBytes(file), old);
    EXPECT_FALSE(std::filesystem::exists(Path("level.bin")));
    // A target named like its own side file is not deleted after it was written.
    ASSERT_TRUE(map->Save(Wide(Path("data.bin")), SAVE_DEFAULT));
    EXPECT_TRUE(std::filesystem::exists(Path("data.bin")));
}

TEST_F(SceneSaveSafetyTest, AFolderThatCannotBeWrittenLeavesTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    const std::string file = Path("level.json");
    const std::string old = SaveOldScene(file);
    // Read and execute still allow listing the folder and opening level.json, but not creating,
    // renaming or removing entries.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto map = CreateMap();
    map->AddEntity(CreateBoxBrush(world));
    // EXPECT, not ASSERT: a failure must not return before the permissions are restored.
    EXPECT_FALSE(map->Save(Wide(file), SAVE_DEFAULT));
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(FileBytes(file), old);
}

// A process killed while it saves a large scene leaves either the old file or the whole new one, never a part.
TEST_F(SceneSaveSafetyTest, AProcessKilledDuringALargeSaveLeavesAWholeFile)
{
    const std::string file = Path("level.json");
    const std::string old = SaveOldScene(file);

    auto map = CreateMap();
    for (int n = 0; n < 40; ++n)
    {
        auto terrain = CreateTerrain(world, 256, 256);
        terrain->SetHeight(n, n, 0.5f);
        map->AddEntity(terrain);
    }
    // Saving to a stream passes no file name, so the path is set by hand; these bytes are later
    // compared with what the child wrote.
    map->path = RealPath(Wide(file));
    auto expected = CreateBufferStream();
    ASSERT_TRUE(map->Save(expected, SAVE_DEFAULT));
    const std::string fresh = StreamBytes(expected);
    // Over 4 MiB, so that writing lasts long enough for the polling below to catch it.
    ASSERT_GT(fresh.size(), 4u << 20);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child never returns into the test runner; only the kill ends it. Repeated saves give
        // the parent many chances to see one under way.
        for (;;)
            map->Save(Wide(file), SAVE_QUIET);
    }
    // Kill the child while a temporary file of its save is in the folder, i.e. in the middle of writing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool caught = false;
    while (!caught && std::chrono::steady_clock::now() < deadline)
    {
        // Only level.json is there before the fork, so a second entry means a save is in progress.
        caught = FolderEntries().size() > 1;
        if (!caught)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Sent even after the deadline passed, or waitpid would block forever on the endless loop.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(caught) << "the save never showed a temporary file";
    EXPECT_TRUE(WIFSIGNALED(status));
    const std::string after = FileBytes(file);
    // Both are valid, since the child may have completed a save before it died.
    EXPECT_TRUE(after == old || after == fresh) << "a file of " << after.size() << " bytes is neither version";
}
