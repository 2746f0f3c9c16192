// Which entities a main-thread camera is offered by the scene octree after its projection changes.

#include "CullingTestSupport.h"
#include "SceneVisibilitySupport.h"

#include "../scene/SceneTestSupport.h"
#include "../support/RecordingRenderThread.h"

#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace Vornek;
using namespace Vornek::Testing;

TEST(SceneOctreeVisibility, ACameraSwitchedToTheOtherProjectionSeesThroughItsNewView)
{
    // Declared first, the two threads are destroyed last and outlive the world, camera and boxes.
    RecordingRenderThread render;
    InlineCullingThread culling;
    auto world = CreateWorld();
    auto camera = CreateCamera(world, PROJECTION_PERSPECTIVE);
    ASSERT_TRUE(camera);
    camera->SetRange(0.1f, 1000.0f);
    const auto place = [&](const Vec3& position) {
        auto box = CreateBox(world, 0.25f);
        box->SetPosition(position);
        // Range 4 is the last band and has no distance limit, so the shape of the view alone
        // decides what is offered.
        box->SetViewRange(4);
        return box;
    };
    // The orthographic view of zoom 1 is one unit across; the perspective one opens 45 degrees each way.
    auto onaxis = place(Vec3(0, 0, 5)), aside = place(Vec3(5, 0, 10));
    world->FlushOctree();
    const auto visible = [&](const std::shared_ptr<Camera>& viewer) {
        auto offered = OfferedEntities(world, viewer);
        // The camera is an entity of the world too; without this it could turn up among the boxes.
        offered.erase(viewer.get());
        return offered;
    };
    // Asking before the switch matters: a perspective view kept from here would still offer the
    // box aside in the orthographic step.
    ASSERT_EQ(visible(camera), (std::set<const Entity*>{onaxis.get(), aside.get()}));

    struct Step
    {
        int mode;
        std::set<const Entity*> offered;
    };
    // The box aside is at x = 5, z = 10, about 27 degrees off the axis and inside 45. The
    // orthographic view ends at x = 0.5, far short of it.
    const Step steps[] = {
        {PROJECTION_ORTHOGRAPHIC, {onaxis.get()}},
        {PROJECTION_PERSPECTIVE, {onaxis.get(), aside.get()}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.mode);
        camera->SetProjectionMode(step.mode);
        EXPECT_EQ(visible(camera), step.offered);
        // The camera's own test must agree with the octree: a box that is not offered is culled.
        EXPECT_EQ(camera->IsCulled(aside), step.offered.count(aside.get()) == 0);
    }
    render.Run();
}

TEST(SceneOctreeVisibility, ACellOfAWorldThatIsGoneRefusesAPerspectiveCameraButServesAnOrthographicOne)
{
    RecordingRenderThread render;
    InlineCullingThread culling;
    auto world = CreateWorld();
    auto perspective = CreateCamera(world, PROJECTION_PERSPECTIVE);
    auto orthographic = CreateCamera(world, PROJECTION_ORTHOGRAPHIC);
    // Holding the root keeps the cell alive once the world is released.
    const std::shared_ptr<Core::OctreeNode> root = world->GetOctree();
    world.reset();
    const auto count = [&](const std::shared_ptr<Camera>& camera) {
        int offered = 0;
        // A perspective walk chooses its bands by the world's view ranges, which went with the
        // world; an orthographic one takes every band and needs none.
        root->ForEachVisibleEntity(
            camera, [&](const std::shared_ptr<Camera>&, const std::shared_ptr<Entity>&, const std::shared_ptr<Object>&) {
                ++offered;
            },
            nullptr);
        return offered;
    };
    // The message is compared word for word, so rewording it where it is thrown fails this test.
    EXPECT_EQ(ErrorOf([&] { count(perspective); }), "This should not be happening.");
    // Only the absence of an exception is checked; the number offered is ignored.
    EXPECT_NO_THROW(count(orthographic));
    render.Run();
}
