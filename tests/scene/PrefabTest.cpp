/*
 * Loads prefabs from JSON files written to a temporary folder, checking that repeated loads share
 * one prefab while each gets its own entity, and that unusable files give no entity. What was read
 * is judged from the printed lines.
 */
#include "MeshTestSupport.h"

#include "../support/TempFolder.h"

#include "scene/Prefab.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace
{
    class PrefabTest : public SceneTest
    {
    protected:
        TempFolder folder;
        // Part of the fixture, so it gathers the lines of every load in a test, which the count of
        // reads relies on.
        PrintedLines printed;
    };

    TEST_F(PrefabTest, AJsonPrefabIsReadOnceAndInstancedPerLoad)
    {
        folder.Write("door.json", R"({"scene": {"entities": [{"name": "door", "kids": [{"name": "handle"}]}]}})");
        const WString path(folder.Path("door.json"));
        const auto first = LoadPrefab(world, path);
        const auto second = LoadPrefab(world, path);
        ASSERT_TRUE(first && second);
        // Two separate entities, but one prefab behind both: the second load prints no loading
        // line.
        EXPECT_NE(first, second);
        EXPECT_EQ(first->prefab, second->prefab);
        EXPECT_EQ(first->name, WString(u"door"));
        ASSERT_EQ(first->kids.size(), 1u);
        EXPECT_EQ(first->GetWorld(), world);
        EXPECT_EQ(std::count_if(printed.lines.begin(), printed.lines.end(),
                                [](const std::string& line) { return line.rfind("Loading prefab", 0) == 0; }),
                  1);

        // Unmanaged loads read the file each time and leave the cache alone.
        const auto third = LoadPrefab(world, path, LOAD_UNMANAGED);
        ASSERT_TRUE(third);
        EXPECT_NE(third->prefab, first->prefab);
    }

    TEST_F(PrefabTest, FilesWithoutAnEntityFail)
    {
        folder.Write("empty.json", R"({"scene": {"entities": []}})");
        folder.Write("broken.json", "{ not json");
        EXPECT_FALSE(LoadPrefab(world, WString(folder.Path("empty.json"))));
        // Lines of earlier loads stay in the list, so the checks search it instead of comparing it
        // whole.
        EXPECT_THAT(printed.lines, Contains("Error: Prefab does not contain root entity"));
        EXPECT_FALSE(LoadPrefab(world, WString(folder.Path("broken.json"))));
        EXPECT_THAT(printed.lines, Contains(HasSubstr("Error: Failed to load prefab")));
        EXPECT_FALSE(LoadPrefab(world, WString(folder.Path("missing.json")), LOAD_QUIET));
        EXPECT_THAT(printed.lines, Contains(HasSubstr("Error: Failed to load scene")));
    }
}
