// The matrices and boxes render twins send their culling twins every frame travel packed, one command for a run of
// them: seen from the culling side, each still runs in its place among the twin's other commands.

#include "CullingTestSupport.h"

#include "culling/CullingCommands.h"
#include "culling/CullingLight.h"
#include "render/NodeTransform.h"
#include "render/RenderNode.h"
#include "render/RenderWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    void Move(Render::RenderNode& node, const Vec3& position)
    {
        node.SetMatrix(At(position), position, Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
    }
}

TEST(CullingNodeChangeRun, MatricesAndBoxesRunInTheirPlaceAmongOtherCommands)
{
    InlineCullingThread thread;
    auto twin = std::make_shared<Culling::CullingNode>();
    std::vector<float> seenx;
    std::vector<Vec3> seenbox;
    auto look = [&] {
        Culling::AddCullingCommand([&seenx, &seenbox, twin] {
            seenx.push_back(twin->position.x);
            seenbox.push_back(twin->bounds[0].min);
        });
    };

    Culling::AddCullingMatrix(*twin, At(Vec3(1, 0, 0)));
    look();
    Culling::AddCullingBox(*twin, BoxAround(Vec3(5, 0, 0), 1.0f), 0);
    Culling::AddCullingMatrix(*twin, At(Vec3(2, 0, 0)));
    look();
    Culling::AddCullingMatrix(*twin, At(Vec3(3, 0, 0)));
    Culling::AddCullingBox(*twin, BoxAround(Vec3(7, 0, 0), 1.0f), 1);
    EXPECT_EQ(thread.manager->CountWaitingCommands(), 5u) << "three runs and two commands";
    EXPECT_EQ(twin->position, Vec3()) << "nothing runs before the batch";

    thread.Pass();
    EXPECT_EQ(seenx, (std::vector<float>{1, 2}));
    EXPECT_EQ(seenbox, (std::vector<Vec3>{Vec3(), Vec3(4, -1, -1)}));
    EXPECT_EQ(twin->position, Vec3(3, 0, 0));
    EXPECT_EQ(twin->bounds[1].center, Vec3(7, 0, 0));
    EXPECT_EQ(thread.manager->CountWaitingCommands(), 0u);
}

// The previous transform (motion vectors, GetMoved) is kept once a frame, on the first matrix, however many come in
// one run; runs of every size in a row (their storage comes back for the next) each land whole.
TEST(CullingNodeChangeRun, TheFirstMatrixOfAFrameKeepsThePreviousTransformInRunsOfAnySize)
{
    InlineCullingThread thread;
    std::vector<std::shared_ptr<Culling::CullingNode>> twins;
    for (int n = 0; n < 40; ++n)
        twins.push_back(std::make_shared<Culling::CullingNode>());
    int64_t frame = 10;
    for (const int count : {40, 3, 40, 1, 17})
    {
        thread.manager->SetFrame(++frame);
        for (int n = 0; n < count; ++n)
        {
            Culling::AddCullingMatrix(*twins[size_t(n)], At(Vec3(float(frame), float(n), 0)));
            Culling::AddCullingMatrix(*twins[size_t(n)], At(Vec3(float(frame), float(n), 1)));
            Culling::AddCullingBox(*twins[size_t(n)], BoxAround(Vec3(float(frame), 0, 0), 0.5f), 0);
        }
        const std::vector<Vec3> before = [&] {
            std::vector<Vec3> positions;
            for (const auto& twin : twins)
                positions.push_back(twin->position);
            return positions;
        }();
        thread.Pass();
        for (int n = 0; n < 40; ++n)
        {
            const Culling::CullingNode& twin = *twins[size_t(n)];
            if (n >= count)
            {
                EXPECT_EQ(twin.position, before[size_t(n)]) << "frame " << frame << ", node " << n;
                continue;
            }
            EXPECT_EQ(twin.position, Vec3(float(frame), float(n), 1)) << "frame " << frame << ", node " << n;
            EXPECT_EQ(twin.prevposition, before[size_t(n)]) << "frame " << frame << ", node " << n;
            EXPECT_EQ(twin.movedframe, frame);
            EXPECT_EQ(twin.bounds[0].center, Vec3(float(frame), 0, 0));
        }
    }
}

// A record of a run names its twin without holding it: the render twin's destruction posts a command that holds
// the twin, behind the run, so the twin outlives the run that names it.
TEST(CullingNodeChangeRun, ARenderNodeDestroyedAfterItsMovesLeavesItsTwinAliveForTheRun)
{
    InlineCullingThread thread;
    std::weak_ptr<Culling::CullingNode> twin;
    {
        // Outside a world: nothing but the node holds it.
        auto node = std::make_shared<Render::RenderNode>(1);
        Move(*node, Vec3(1, 2, 3));
        node->SetBounds(BoxAround(Vec3(1, 2, 3), 1.0f), 0);
        Render::RenderNode::SetTransforms({{node, At(Vec3(4, 5, 6)), Vec3(4, 5, 6), Quat(), Vec3(1.0f), Vec4(1.0f),
                                            Vec3()}});
        twin = node->cullingnode;
    }
    ASSERT_FALSE(twin.expired()) << "held by the release command";
    // The run before the release writes the twin (a sanitizer build sees any write after it is freed).
    Vec3 position;
    bool hidden = false;
    Culling::AddCullingCommand([&position, &hidden, twin] {
        const auto alive = twin.lock();
        ASSERT_TRUE(alive) << "the batch that released it still holds it";
        position = alive->position;
        hidden = alive->hidden;
    });
    thread.Pass();
    EXPECT_EQ(position, Vec3(4, 5, 6)) << "the moves ran, in order";
    EXPECT_TRUE(hidden) << "then the release";
    EXPECT_TRUE(twin.expired()) << "freed with the batch";
}

// A class with its own SetMatrix and SetBounds (a light) takes a run's changes through them; a plain node through
// the base's, the same as a command would.
TEST(CullingNodeChangeRun, ALightTakesItsChangesThroughItsOwnSteps)
{
    InlineCullingThread thread;
    auto light = std::make_shared<Culling::CullingLight>();
    auto node = std::make_shared<Culling::CullingNode>();
    light->volumedirty = false;
    const Aabb reach = BoxAround(Vec3(3, 0, 0), 2.0f);
    Culling::AddCullingMatrix(*light, At(Vec3(3, 0, 0)));
    Culling::AddCullingBox(*light, reach, 1);
    Culling::AddCullingMatrix(*node, At(Vec3(4, 0, 0)));
    Culling::AddCullingBox(*node, reach, 1);
    thread.Pass();
    EXPECT_TRUE(light->volumedirty) << "the light's own matrix step";
    EXPECT_EQ(light->descriptor.bounds.center, reach.center) << "the light's own box step";
    EXPECT_EQ(light->position, Vec3(3, 0, 0));
    EXPECT_EQ(node->position, Vec3(4, 0, 0));
    EXPECT_EQ(node->bounds[1].center, reach.center);
}

// A box of a kind a node does not have is ignored in a run as it is by SetBounds itself: whatever kind a caller
// sends, it is never taken for another box or for a matrix, and the changes around it land.
TEST(CullingNodeChangeRun, ABoxOfAKindTheNodeDoesNotHaveChangesNothing)
{
    InlineCullingThread thread;
    for (const int kind : {-1, 3, 4, 17, -2147483647 - 1, 2147483647})
    {
        auto node = std::make_shared<Culling::CullingNode>();
        const Aabb own = BoxAround(Vec3(1, 0, 0), 1.0f);
        const Aabb local = BoxAround(Vec3(0, 0, 2), 0.5f);
        Culling::AddCullingMatrix(*node, At(Vec3(1, 2, 3)));
        Culling::AddCullingBox(*node, own, 0);
        Culling::AddCullingBox(*node, BoxAround(Vec3(9, 9, 9), 4.0f), kind);
        Culling::AddCullingBox(*node, local, 2);
        thread.Pass();
        EXPECT_EQ(node->position, Vec3(1, 2, 3)) << "kind " << kind;
        EXPECT_EQ(node->matrix.GetTranslation(), Vec3(1, 2, 3)) << "kind " << kind;
        EXPECT_EQ(node->bounds[0].center, own.center) << "kind " << kind;
        EXPECT_EQ(node->bounds[1].center, Vec3()) << "kind " << kind;
        EXPECT_EQ(node->bounds[2].center, local.center) << "kind " << kind;
    }
}

// A list whose updates hold no share of their nodes (a world's, whose entities keep their twins) takes each update
// as a list that holds its nodes does, also when a node comes twice in one list or across stretches: the node ends
// at its last update, its culling twin took every matrix in order (the first of the frame kept the previous
// position), and the list still names every node afterwards.
TEST(CullingNodeChangeRun, AListThatHoldsNoShareOfItsNodesTakesEachUpdateAsAListThatHoldsThem)
{
    for (const int count : {1, 3, 64, 65, 130})
    {
        SCOPED_TRACE("nodes " + std::to_string(count));
        InlineCullingThread thread;
        auto world = std::make_shared<Render::RenderWorld>();
        std::vector<std::shared_ptr<Render::RenderNode>> held, shared;
        for (int n = 0; n < 2 * count; ++n)
        {
            auto node = std::make_shared<Render::RenderNode>(1);
            node->SetWorld(world);
            Move(*node, Vec3(float(n), 0, 0));
            (n < count ? held : shared).push_back(node);
        }
        world->UpdateNodes(1.0f);
        world->ClearMotionList();
        ++world->framecount;
        thread.Pass();
        thread.manager->SetFrame(2);

        // Every node once, every third again, with a later position.
        std::vector<Render::HeldNodeTransform> heldupdates;
        std::vector<Render::NodeTransform> sharedupdates;
        std::vector<const Render::RenderNode*> named;
        const auto add = [&](int n, const Vec3& position) {
            named.push_back(held[size_t(n)].get());
            heldupdates.push_back({held[size_t(n)].get(), At(position), position, Quat(), Vec3(1.0f), Vec4(1.0f), Vec3()});
            sharedupdates.push_back({shared[size_t(n)], At(position), position, Quat(), Vec3(1.0f), Vec4(1.0f), Vec3()});
        };
        for (int n = 0; n < count; ++n)
            add(n, Vec3(float(n), 1, 0));
        for (int n = 0; n < count; n += 3)
            add(n, Vec3(float(n), 2, 0));
        Render::RenderNode::TakeHeldTransforms(heldupdates);
        Render::RenderNode::SetTransforms(sharedupdates);
        for (size_t n = 0; n < heldupdates.size(); ++n)
            EXPECT_EQ(heldupdates[n].node, named[n]) << "update " << n << " names its node";
        thread.Pass();
        for (int n = 0; n < count; ++n)
        {
            const Render::RenderNode& node = *held[size_t(n)];
            const Render::RenderNode& oracle = *shared[size_t(n)];
            const Vec3 last(float(n), n % 3 == 0 ? 2.0f : 1.0f, 0);
            EXPECT_EQ(node.GetTargetMatrix().GetTranslation(), last) << "node " << n;
            EXPECT_EQ(node.GetTargetMatrix(), oracle.GetTargetMatrix()) << "node " << n;
            EXPECT_EQ(node.cullingnode->position, last) << "node " << n;
            EXPECT_EQ(node.cullingnode->prevposition, Vec3(float(n), 0, 0)) << "node " << n;
            EXPECT_EQ(node.cullingnode->matrix, oracle.cullingnode->matrix) << "node " << n;
            EXPECT_EQ(node.cullingnode->movedframe, oracle.cullingnode->movedframe) << "node " << n;
        }
    }
}
