// A render octree cell looks for a level-0 cell among its descendants, and hands its culling cell its bounds,
// children and contents.

#include "../culling/CullingTestSupport.h"
#include "../support/RecordingRenderThread.h"

#include "culling/CullingNode.h"
#include "culling/CullingOctreeNode.h"
#include "render/RenderOctreeNode.h"

#include <gtest/gtest.h>

using namespace Vornek;

namespace
{
    // A cell whose level a test chooses.
    class LevelledCell : public Render::RenderOctreeNode
    {
    public:
        // The level is assigned in the body because an inherited member cannot appear in this
        // constructor's initialiser list.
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
    // The chain is now 0, -1, 0. The root's direct child still has no level zero, so the root can
    // only answer true by searching past its children to the grandchild.
    middle->SetChild(0, 1, 1, std::make_shared<LevelledCell>(0));
    EXPECT_TRUE(root->HasLevelZero());
    EXPECT_TRUE(middle->HasLevelZero());
}

TEST(RenderOctreeNodeForwarding, BoundsChildrenAndContentsReachTheCullingCell)
{
    Testing::RecordingRenderThread renderthread;
    Testing::InlineCullingThread culling;
    const auto cell = std::make_shared<Render::RenderOctreeNode>();
    const auto child = std::make_shared<Render::RenderOctreeNode>();
    cell->Initialize();
    const Aabb box(Vec3(-4.0f, -2.0f, -1.0f), Vec3(4.0f, 2.0f, 1.0f));
    cell->SetBounds(box);
    cell->SetChild(1, 0, 1, child);
    // The braces zero the other bands. Band 2 then gets a count of 3 but a list of one node, so a
    // count taken from the list's length would fail the check below.
    Render::RenderOctreeNode::Counts counts{};
    counts[2] = 3;
    Render::RenderOctreeNode::Lists lists;
    const auto node = std::make_shared<Culling::CullingNode>();
    lists[2].push_back(node);
    cell->SetContents(counts, lists, {});
    // The culling cell is read only after this pass, which comes after the bounds, the child and
    // the contents have been handed over.
    culling.Pass();

    const auto& twin = *cell->cullingnode;
    EXPECT_EQ(twin.rendertwin.lock(), cell);
    EXPECT_EQ(twin.cellbounds.min, box.min);
    EXPECT_EQ(twin.cellbounds.max, box.max);
    // The child was set at (1, 0, 1), so its index is 4 + 0 + 1 = 5.
    EXPECT_EQ(twin.children[1 * 4 + 0 * 2 + 1], child->cullingnode) << "child (x, y, z) at 4x + 2y + z";
    EXPECT_EQ(twin.bandcounts[2], 3);
    ASSERT_EQ(twin.contents[2].size(), 1u);
    EXPECT_EQ(twin.contents[2][0], node);
}
