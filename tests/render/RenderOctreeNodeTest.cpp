// A render octree cell looks for a level-0 cell among its descendants.

#include "../support/RecordingRenderThread.h"

#include "render/RenderOctreeNode.h"

#include <gtest/gtest.h>

using namespace Vornek;

namespace
{
    // A cell whose level a test chooses.
    class LevelledCell : public Render::RenderOctreeNode
    {
    public:
        explicit LevelledCell(int32_t value) { level = value; }
    };
}

TEST(RenderOctreeNodeLevels, ALevelZeroCellIsFoundAmongTheDescendantsOnly)
{
    Testing::RecordingRenderThread renderthread;
    const auto root = std::make_shared<LevelledCell>(0);
    EXPECT_FALSE(root->HasLevelZero()) << "the cell itself does not count";
    const auto middle = std::make_shared<LevelledCell>(-1);
    root->SetChild(1, 0, 1, middle);
    EXPECT_FALSE(root->HasLevelZero()) << "a tree of the commands' own cells has no level";
    middle->SetChild(0, 1, 1, std::make_shared<LevelledCell>(0));
    EXPECT_TRUE(root->HasLevelZero());
    EXPECT_TRUE(middle->HasLevelZero());
}
