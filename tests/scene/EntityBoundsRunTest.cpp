// A moving entity's boxes go to its render twin packed with the other entities' boxes: the twin still takes each
// in its place among the entity's other render commands.

#include "SceneTestSupport.h"

#include "render/vulkan/TwinTrace.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class EntityBoundsRunTest : public SceneTest
    {
    protected:
        // Keeps the twin's traced order and drops every other command. rfind with position 0 looks
        // only at the start of the line, so it is a prefix test.
        std::vector<std::string> BoundsAndHiddenLines(const Entity& entity)
        {
            std::vector<std::string> lines;
            for (const std::string& line : RenderLinesOf(entity.GetRenderNode()))
                if (line.rfind("RenderNode::SetBounds", 0) == 0 || line.rfind("RenderNode::SetHidden", 0) == 0)
                    lines.push_back(line);
            return lines;
        }

        // Builds the line the trace is expected to hold for a pivot standing at p. The box is the
        // single point p, since the minimum and maximum are the same.
        static std::string GlobalBoxAt(const Vec3& p)
        {
            return "RenderNode::SetBounds " + Render::TwinBoxText(Aabb(p, p)) + " 0";
        }
    };
}

TEST_F(EntityBoundsRunTest, BoxesReachTheTwinInTheirPlaceAmongItsOtherCommands)
{
    auto pivot = CreatePivot(world);
    auto other = CreatePivot(world);
    // Creation posts commands of its own. They are run and cleared first, so that the count and
    // the traces below come from the moves alone.
    render.Run();
    twins.Clear();

    pivot->SetPosition(1, 0, 0);
    other->SetPosition(5, 0, 0);
    pivot->SetHidden(true);
    pivot->SetPosition(2, 0, 0);
    // Four calls make three commands: the boxes at x = 1 and x = 5 share the first run although
    // they belong to different entities, and the hidden flag closes it, so the box at x = 2 has to
    // open another.
    EXPECT_EQ(render.Pending(), 3u) << "a run of boxes, the hidden flag, a run of boxes";

    const std::vector<std::string> lines = BoundsAndHiddenLines(*pivot);
    // Gives the index of a line, or lines.size() when it is missing.
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const auto first = at(GlobalBoxAt(Vec3(1, 0, 0))), hidden = at("RenderNode::SetHidden true"),
               second = at(GlobalBoxAt(Vec3(2, 0, 0)));
    // Checking only the last index is enough: with first < hidden < second < size, none of the
    // three can be missing.
    ASSERT_LT(size_t(second), lines.size()) << ::testing::PrintToString(lines);
    EXPECT_LT(first, hidden);
    EXPECT_LT(hidden, second);
    EXPECT_THAT(BoundsAndHiddenLines(*other), ::testing::Contains(GlobalBoxAt(Vec3(5, 0, 0))));
}

TEST_F(EntityBoundsRunTest, ADyingEntityReleasesItsTwinAfterItsLastBoxes)
{
    auto pivot = CreatePivot(world);
    render.Run();
    twins.Clear();
    // The address is taken while the pivot lives, because the trace is looked up by it after the
    // pivot is gone.
    const void* const twin = pivot->GetRenderNode();
    pivot->SetPosition(3, 0, 0);
    pivot.reset();

    const std::vector<std::string> lines = RenderLinesOf(twin);
    const auto box = std::find(lines.begin(), lines.end(), GlobalBoxAt(Vec3(3, 0, 0)));
    const auto release = std::find(lines.begin(), lines.end(), "RenderNode::Release");
    ASSERT_NE(box, lines.end()) << ::testing::PrintToString(lines);
    ASSERT_NE(release, lines.end());
    EXPECT_LT(box, release);
}
