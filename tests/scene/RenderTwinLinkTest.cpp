// What the render twins of scene objects tell their culling twins: the link back to themselves, made by the engine
// for every kind; a pivot given a collider becoming renderable, with ids; a node joining a world at its matrix.

#include "../culling/CullingTestSupport.h"
#include "../support/RecordingRenderThread.h"

#include "culling/CullingNode.h"
#include "physics/Collider.h"
#include "render/RenderModel.h"
#include "render/RenderNode.h"
#include "render/RenderWorld.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/Pivot.h"
#include "scene/Sprite.h"
#include "scene/World.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // The culling twin of an entity's render twin.
    const Culling::CullingNode& CullingTwinOf(const Entity& entity)
    {
        return *entity.GetRenderNode()->cullingnode;
    }
}

TEST(RenderTwinLink, EveryKindOfEntityGivesItsCullingTwinTheLinkBackToItsRenderTwin)
{
    RecordingRenderThread render;
    InlineCullingThread culling;
    auto world = CreateWorld();
    auto pivot = CreatePivot(world);
    pivot->InitRender();
    const std::vector<std::pair<const char*, std::shared_ptr<Entity>>> entities{
        {"pivot", pivot},
        {"model", CreateBox(world)},
        {"sprite", CreateSprite(world, 1.0f, 1.0f)},
        {"camera", CreateCamera(world)},
        {"light", CreateLight(world, 4)},
    };
    render.Run();
    culling.Pass();
    for (const auto& [kind, entity] : entities)
    {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(entity->GetRenderNode());
        EXPECT_EQ(CullingTwinOf(*entity).rendernode.lock().get(), entity->GetRenderNode());
    }
}

TEST(RenderTwinLink, APivotGivenAColliderBecomesRenderableWithIdsAndItsCullingTwinCountsIt)
{
    RecordingRenderThread render;
    InlineCullingThread culling;
    auto world = CreateWorld();
    auto pivot = CreatePivot(world);
    pivot->InitRender();
    render.Run();
    culling.Pass();
    EXPECT_EQ(pivot->GetRenderNodeId(), -1) << "nothing to draw yet";
    EXPECT_EQ(CullingTwinOf(*pivot).renderablecount, 0);

    pivot->SetCollider(CreateBoxCollider(1, 1, 1));
    render.Run();
    culling.Pass();
    const int id = pivot->GetRenderNodeId();
    EXPECT_GE(id, 2);
    EXPECT_EQ(CullingTwinOf(*pivot).id, id) << "its collider mesh is filed under its own id";
    EXPECT_EQ(CullingTwinOf(*pivot).renderablecount, 1);

    // Another collider changes neither the count nor the ids.
    pivot->SetCollider(CreateSphereCollider(1));
    render.Run();
    culling.Pass();
    EXPECT_EQ(pivot->GetRenderNodeId(), id);
    EXPECT_EQ(CullingTwinOf(*pivot).renderablecount, 1);
}

TEST(RenderTwinLink, ANodeJoiningAWorldGivesItsCullingTwinTheMatrixItIsDrawnAt)
{
    InlineCullingThread culling;
    auto renderworld = std::make_shared<Render::RenderWorld>();
    auto node = std::make_shared<Render::RenderNode>(1);
    Mat4 placed;
    placed.t = Vec4(3.0f, -2.0f, 7.0f, 1.0f);
    node->SetMatrix(placed, Vec3(3.0f, -2.0f, 7.0f), Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
    culling.Pass();
    // The culling twin's matrix is put aside (nothing else holds the twin) to see what joining sends.
    node->cullingnode->SetMatrix(Mat4(), false);

    node->SetWorld(renderworld);
    culling.Pass();

    EXPECT_EQ(node->cullingnode->matrix.t, placed.t);
    EXPECT_EQ(node->cullingnode->world.lock(), renderworld->cullingworld);
}
