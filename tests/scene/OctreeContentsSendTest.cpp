// An octree node sends its contents to its render twin when they change: the counts, the culling twins of its
// entities or their order. Entities that only move inside the node change none of these, and the node sends
// nothing for them; an entity that gets its render twin after it was filed is sent with it.

#include "SceneTestSupport.h"

#include "render/RenderOctreeNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class OctreeContentsSendTest : public SceneTest
    {
    protected:
        // The SetContents lines the node's twin ran since the last call: counts, then each list's size.
        std::vector<std::string> Sends(const Core::OctreeNode& node)
        {
            std::vector<std::string> sends;
            for (const std::string& line : RenderLinesOf(node.rendernode.get()))
                if (line.rfind("RenderOctreeNode::SetContents ", 0) == 0)
                    sends.push_back(line.substr(std::string("RenderOctreeNode::SetContents ").size()));
            twins.Clear();
            return sends;
        }
    };

    const Aabb Unit(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
}

TEST_F(OctreeContentsSendTest, ANodeSendsItsContentsOnlyWhenTheyChange)
{
    auto first = BoxEntity::Create(world, Unit), second = BoxEntity::Create(world, Unit);
    // Filed with no render twin yet.
    auto late = std::make_shared<BoxEntity>(Unit);
    late->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
    const Vec3 at(100.25f, 100.25f, 100.25f);
    const auto place = [&](const std::shared_ptr<BoxEntity>& entity, float dx) {
        entity->SetPosition(at + Vec3(dx, 0.0f, 0.0f), true);
    };
    place(first, 0.0f);
    place(second, 0.01f);
    world->FlushOctree();
    const std::shared_ptr<Core::OctreeNode> node = first->Node();
    ASSERT_TRUE(node);
    ASSERT_EQ(second->Node(), node);
    Sends(*node);

    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> sends;
    };
    const std::string two = "0 0 0 2 0 0 0 0 0 0 0 2 0", three = "0 0 0 3 0 0 0 0 0 0 0 3 0";
    const std::vector<Step> steps{
        {"one entity moved inside the node", [&] { place(first, 0.02f); }, {}},
        {"both moved inside the node", [&] { place(first, 0.03f), place(second, 0.04f); }, {}},
        {"an entity with no render twin filed",
         [&] {
             Entity::AddToWorld(late, world);
             place(late, 0.05f);
         },
         {"0 0 0 3 0 0 0 0 0 0 0 2 0"}},
        {"that entity moved inside once it has its twin",
         [&] {
             late->InitRender();
             place(late, 0.06f);
         },
         {three}},
        {"it moved inside again", [&] { place(late, 0.07f); }, {}},
        {"an entity hidden", [&] { second->SetHidden(true); }, {two}},
        {"the same entity shown again", [&] { second->SetHidden(false); }, {three}},
        // The entity leaves its place in the node's list and comes back at its end.
        {"the first entity hidden and shown again in one frame",
         [&] {
             first->SetHidden(true);
             first->SetHidden(false);
         },
         {three}},
        {"the node's entities moved inside it, one after another", [&] {
             for (float dx : {0.08f, 0.09f})
                 for (const auto& entity : {first, second, late})
                     place(entity, dx);
         },
         {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        world->FlushOctree();
        ASSERT_EQ(first->Node(), node);
        EXPECT_EQ(Sends(*node), step.sends);
    }
}
