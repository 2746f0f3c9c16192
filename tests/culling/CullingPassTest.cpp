/*
 * Exercises a culling pass from the thread manager down to single cameras: commands run first,
 * then the target world and its sub-worlds are culled into one visibility list, which is handed to
 * the caller. The manager tests drive this through an inline thread or a direct update, with a
 * fake clock where timing matters. The world and camera tests mostly call the cull or projection
 * step directly, so a camera must have joined its world and the buffer must have a size
 * beforehand. The last test runs the whole path from the render side, sending a target and taking
 * back the list made for it.
 */
#include "CullingTestSupport.h"

#include "core/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    // A time source that advances by a set step each time it is read, and records the sleeps.
    struct SteppingClock
    {
        uint64_t now = 1000;
        uint64_t step = 0;
        std::vector<int> sleeps;

        // Both functions capture this, so the clock must stay alive and in place for as long as
        // the manager may call them.
        Core::CullingThreadManager::TimeSource Source()
        {
            return {[this] {
                        // The value is returned before the step is added: with a step of 12 the
                        // first read gives 1000 and the second 1012, a pass of 12 ms.
                        const uint64_t value = now;
                        now += step;
                        return value;
                    },
                    [this](int milliseconds) { sleeps.push_back(milliseconds); }};
        }
    };

    // A world with a camera, attached to a manager by its target command.
    struct PassedWorld
    {
        std::shared_ptr<CullingWorld> world = std::make_shared<CullingWorld>();
        std::shared_ptr<CullingBuffer> buffer = std::make_shared<CullingBuffer>(800, 600);
        TestCamera camera;

        PassedWorld() { camera.culled->SetWorld(world); }
    };
}

TEST(CullingThreadManager, WithoutWorldAndBufferRunsTheCommandsAndPostsNothing)
{
    InlineCullingThread thread;
    bool ran = false;
    thread.manager->AddCommand([&ran] { ran = true; });
    // No target was set, so there is no list to return, yet the posted command must still have
    // run.
    EXPECT_FALSE(thread.Pass());
    EXPECT_TRUE(ran);
}

TEST(CullingThreadManager, APassIsAtLeastThirtyMillisecondsLongWithAWorker)
{
    struct Case
    {
        uint64_t pass;
        bool inlined;
        std::vector<int> sleeps;
    };
    // A 12 ms pass sleeps for the missing 30 - 12 = 18 ms. At exactly 30, or above it, nothing is
    // left to wait for, and an inline manager doesn't sleep even after a short pass because it
    // would hold up its caller.
    for (const Case& c : {Case{12, false, {18}}, Case{30, false, {}}, Case{45, false, {}}, Case{12, true, {}}})
    {
        SCOPED_TRACE(c.pass);
        auto manager = std::make_shared<Core::CullingThreadManager>();
        manager->SetInline(c.inlined);
        SteppingClock clock;
        manager->SetTimeSource(clock.Source());
        // The clock is read at the start and at the end of the step: each read moves it by the pass time.
        clock.step = c.pass;
        EXPECT_TRUE(manager->Update(false));
        EXPECT_EQ(clock.sleeps, c.sleeps);
    }
}

TEST(CullingThreadManager, SubWorldsAreCulledFirstIntoOneListPerStep)
{
    InlineCullingThread thread;
    PassedWorld main, sub;
    sub.world = std::make_shared<CullingWorld>();
    // The constructor already joined this camera to the world it made, so it has to be moved to
    // the replacement.
    sub.camera.culled->SetWorld(sub.world);
    main.world->AddSubWorld(sub.world);
    // The target is set by a command, which Submit runs before the pass; that same pass therefore
    // already culls this world.
    thread.manager->AddCommand([&] { thread.manager->SetTarget(3, main.world, main.buffer); });

    const auto list = thread.Pass();

    ASSERT_TRUE(list);
    // One entry for each of the two cameras, although only the main world was given as the target.
    EXPECT_EQ(list->cameralists.size(), 2u);
    EXPECT_TRUE(list->Find(main.camera.rendertwin.get()));
    EXPECT_TRUE(list->Find(sub.camera.rendertwin.get()));
    EXPECT_EQ(list->buffer, main.buffer);
    EXPECT_EQ(thread.manager->frame, 3);
    // Handed over: the culling side keeps no reference to the posted list.
    EXPECT_FALSE(main.world->visibilitylist);
    EXPECT_EQ(list.use_count(), 1);
    // Pass has already taken the result out, so none is left waiting.
    EXPECT_FALSE(thread.manager->HasResults());
}

TEST(CullingThreadManager, StopEndsTheNextUpdateWithoutAPass)
{
    auto manager = std::make_shared<Core::CullingThreadManager>();
    manager->SetInline(true);
    PassedWorld scene;
    // A complete target is set before the stop, so a missing result can't be put down to having
    // nothing to cull.
    manager->SetTarget(1, scene.world, scene.buffer);
    manager->Stop();
    EXPECT_FALSE(manager->Update(false));
    EXPECT_FALSE(manager->HasResults());
}

TEST(CullingWorld, CamerasThatCannotBeCulledAreSkippedAndGoneOnesForgotten)
{
    InlineCullingThread thread;
    PassedWorld scene;
    TestCamera hidden, switchedoff, later;
    auto gone = std::make_unique<TestCamera>();
    // Five cameras join in all, counting the scene's own. The one named later joins after those
    // that drop out, so finding its list proves that a skipped camera doesn't end the loop.
    for (TestCamera* camera : {&hidden, gone.get(), &switchedoff, &later})
        camera->culled->SetWorld(scene.world);
    hidden.culled->SetHidden(true);
    switchedoff.culled->SetProjectionMode(0);
    gone.reset();
    // The render twin's last command reaches the culling twin, which then goes.
    thread.Pass();

    scene.world->Cull(scene.buffer, nullptr);

    const auto& lists = scene.world->visibilitylist->cameralists;
    EXPECT_EQ(lists.size(), 2u);
    EXPECT_TRUE(scene.world->visibilitylist->Find(scene.camera.rendertwin.get()));
    EXPECT_TRUE(scene.world->visibilitylist->Find(later.rendertwin.get()));
    // Hidden and switched-off cameras stay members and may be culled again later; only the
    // destroyed one is dropped: 5 - 1 = 4 members, of which 2 have lists.
    EXPECT_EQ(scene.world->cameras.size(), 4u);
}

TEST(CullingWorld, ViewportSizesTheProjectionForOneCameraOnly)
{
    auto world = std::make_shared<CullingWorld>();
    auto buffer = std::make_shared<CullingBuffer>(1920, 1080);
    TestCamera small, full;
    small.culled->SetWorld(world);
    full.culled->SetWorld(world);
    small.culled->SetProjectionMode(1);
    full.culled->SetProjectionMode(1);
    small.culled->SetViewport(0, 0, 320, 200);

    world->Cull(buffer, nullptr);

    // Orthographic with zoom 1: the frustum is as wide as the size it was built for.
    EXPECT_NEAR(small.culled->frustum->bounds.size.x, 320.0f, 1e-3f);
    EXPECT_NEAR(full.culled->frustum->bounds.size.x, 1920.0f, 1e-3f);
    // The small camera's viewport must not leak into the shared buffer, or the other camera would
    // be built for the wrong size.
    EXPECT_EQ(buffer->size, iVec2(1920, 1080));
    // A target without pixels is not culled (no projection can be made for it).
    auto empty = std::make_shared<CullingBuffer>();
    // Dropping the earlier list makes sure the check below sees what the cull of the empty buffer
    // produced.
    world->visibilitylist.reset();
    world->Cull(empty, nullptr);
    EXPECT_TRUE(world->visibilitylist->cameralists.empty());
}

TEST(CullingWorld, ACameraJoiningAnotherWorldLeavesTheFirst)
{
    auto first = std::make_shared<CullingWorld>(), second = std::make_shared<CullingWorld>();
    TestCamera camera;
    camera.culled->SetWorld(first);
    // Joining the same world twice must not add a second entry, or the camera would be culled
    // twice.
    camera.culled->SetWorld(first);
    EXPECT_EQ(first->cameras.size(), 1u);
    camera.culled->SetWorld(second);
    EXPECT_TRUE(first->cameras.empty());
    EXPECT_EQ(second->cameras.size(), 1u);
    // Lights are never cameras of a world.
    TestLight light;
    light.culled->SetWorld(second);
    EXPECT_EQ(second->cameras.size(), 1u);
}

TEST(CullingCamera, FrustumCornersInCameraSpace)
{
    CullingCamera camera;
    std::array<Vec3, 8> corners;
    // In mode 2 the half height is depth / zoom and the half width is that times the aspect. At
    // near 0.1 with aspect 2 and zoom 1 this gives 0.1 and 0.2; at far 1000 it gives 1000 and
    // 2000.
    camera.BuildFrustumCorners(2, Mat4(), Vec2(0.1f, 1000.0f), 2.0f, 1.0f, iVec2(800, 400), corners);
    EXPECT_NEAR(corners[0].x, -0.2f, 1e-6f);
    EXPECT_NEAR(corners[0].y, -0.1f, 1e-6f);
    EXPECT_NEAR(corners[0].z, 0.1f, 1e-6f);
    EXPECT_NEAR(corners[6].x, 2000.0f, 1e-3f);
    EXPECT_NEAR(corners[6].y, 1000.0f, 1e-3f);
    EXPECT_NEAR(corners[6].z, 1000.0f, 1e-3f);

    // In mode 1 the half extents are the pixel size / 2 / zoom, whatever the depth: 1920 / 2 / 2 =
    // 480 and 1080 / 2 / 2 = 270.
    camera.BuildFrustumCorners(1, Mat4(), Vec2(0.1f, 1000.0f), 1.0f, 2.0f, iVec2(1920, 1080), corners);
    EXPECT_FLOAT_EQ(corners[1].x, 480.0f);
    EXPECT_FLOAT_EQ(corners[1].y, 270.0f);
    camera.SetViewport(0, 0, 640, 480);
    // The viewport now replaces the size passed in: 640 / 2 / 2 = 160 and 480 / 2 / 2 = 120.
    camera.BuildFrustumCorners(1, Mat4(), Vec2(0.1f, 1000.0f), 1.0f, 2.0f, iVec2(1920, 1080), corners);
    EXPECT_FLOAT_EQ(corners[1].x, 160.0f);
    EXPECT_FLOAT_EQ(corners[1].y, 120.0f);
    // An empty viewport switches the override off but leaves the stored rectangle as it was, so
    // hasviewport must be checked before that rectangle is used.
    camera.SetViewport(0, 0, 0, 0);
    EXPECT_FALSE(camera.hasviewport);
    EXPECT_EQ(camera.viewport, Vec4(0, 0, 640, 480));
}

TEST(CullingCamera, ProjectionKeepsEveryPlaneFacingOutAndAZeroZoomFinite)
{
    for (int mode : {1, 2})
        for (float zoom : {1.0f, 0.0f})
        {
            SCOPED_TRACE(mode * 10 + int(zoom));
            CullingCamera camera;
            camera.SetProjectionMode(mode);
            camera.SetZoom(zoom);
            camera.UpdateProjection(std::make_shared<CullingBuffer>(800, 600));
            // A plane facing the wrong way would reject this sphere ahead of the camera or let in
            // the one behind it.
            EXPECT_TRUE(camera.SphereVisible(Vec3(0, 0, 10), 0.5f));
            EXPECT_FALSE(camera.SphereVisible(Vec3(0, 0, -10), 0.5f));
            for (const Vec3& corner : camera.frustum->vertices)
                EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z));
        }
}

TEST(CullingCamera, LightGridLayout)
{
    // No lights: word 0 = 3073, the cluster words all bits set, word 3073 = 0 (no directional lights), padding.
    CameraVisibilityList empty;
    empty.gridsize = iVec3(16, 8, 24);
    // One leading word plus 16 * 8 * 24 = 3072 cluster words. The layout step appends the light
    // records and the directional block after them.
    empty.lightgrid.assign(3073, 0u);
    LayOutLightGrid(empty);
    ASSERT_EQ(empty.lightgrid.size(), 3076u);
    EXPECT_EQ(empty.lightgrid[0], 3073u);
    EXPECT_TRUE(std::all_of(empty.lightgrid.begin() + 1, empty.lightgrid.begin() + 3073,
                            [](uint32_t word) { return word == 0xFFFFFFFFu; }));
    EXPECT_EQ(empty.lightgrid[3073], 0u);

    // One point light in cluster (column 3, row 2, slice 5): its record at 3073, the directional block after.
    CameraVisibilityList one;
    one.gridsize = iVec3(16, 8, 24);
    one.lightgrid.assign(3073, 0u);
    // The key runs slice, row, column. The cluster's word is 1 + 3 + 2 * 16 + 5 * 16 * 8 = 676,
    // with the leading word counted first.
    one.clustermap[iVec3(5, 2, 3)][4].push_back(42);
    LayOutLightGrid(one);
    ASSERT_EQ(one.lightgrid.size(), 3076u);
    EXPECT_EQ(one.lightgrid[676], 3073u);
    // The record holds a count followed by the ids, two words here, so the directional block
    // starts at 3073 + 2 = 3075 and word 0 points there.
    EXPECT_EQ(one.lightgrid[3073], 1u);
    EXPECT_EQ(one.lightgrid[3074], 42u);
    EXPECT_EQ(one.lightgrid[0], 3075u);
    EXPECT_EQ(one.lightgrid[3075], 0u);
    // Of the 3072 clusters only the lit one has an offset; the others keep the empty mark.
    EXPECT_EQ(std::count(one.lightgrid.begin() + 1, one.lightgrid.begin() + 3073, 0xFFFFFFFFu), 3071);
}

TEST(CullingCamera, InactiveCameraKeepsItsNodesButNoLightGrid)
{
    PassedWorld scene;
    auto root = std::make_shared<CullingOctreeNode>();
    root->SetBounds(BoxAround(Vec3(), 1024.0f));
    scene.world->SetOctree(root);
    auto node = std::make_shared<CullingNode>();
    node->SetRenderableCount(1);
    node->SetBounds(BoxAround(Vec3(0, 0, 10), 1.0f), 0);
    node->SetBounds(BoxAround(Vec3(0, 0, 10), 1.0f), 1);
    CullingOctreeNode::Contents lists;
    lists[4] = {node};
    root->SetContents({0, 0, 0, 0, 1}, lists);
    scene.camera.culled->SetActive(false);

    VisibilityList visibility;
    auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);

    ASSERT_TRUE(list);
    EXPECT_EQ(list->nodes.size(), 1u);
    EXPECT_TRUE(list->lightgrid.empty());
    // A camera without layers gets a cleared list with its grid sized and nothing in it.
    scene.camera.culled->SetActive(true);
    scene.camera.culled->SetRenderLayers(0);
    list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
    EXPECT_TRUE(list->nodes.empty());
    // The size is 3073 and not 3076 because the grid was sized but not laid out.
    EXPECT_EQ(list->lightgrid.size(), 3073u);
}

TEST(CullingCamera, RenderTwinGoneGivesNoList)
{
    PassedWorld scene;
    // The culling twin is still held by the test camera, so Cull runs on a live object and has to
    // notice the lost render twin itself.
    scene.camera.rendertwin.reset();
    VisibilityList visibility;
    EXPECT_FALSE(scene.camera.culled->Cull(scene.world, scene.buffer, visibility));
}

TEST(CullingTerrain, AddPatchRecordsAndCullScratch)
{
    struct Case
    {
        uint32_t level;
        float offset;
        float scale;
    };
    // Patch (0, 0) starts at minus half of 1024 at both levels, while the texture scale falls from
    // 1 at level 0 to 1 / 4 at level 2.
    for (const Case& c : {Case{0, -512.0f, 1.0f}, Case{2, -512.0f, 0.25f}})
    {
        SCOPED_TRACE(c.level);
        auto twin = std::make_shared<Render::RenderTerrain>();
        auto terrain = std::static_pointer_cast<CullingTerrain>(twin->cullingnode);
        // The link back to the render twin is set by hand, since AddPatch makes no record without
        // it.
        terrain->rendernode = twin;
        terrain->SetPatchLayout(1024, 64, 64);
        CameraVisibilityList list;
        terrain->AddPatch(0, 0, c.level, list, true);
        ASSERT_EQ(list.terrainpatches[0].size(), 1u);
        const TerrainPatchRecord& record = list.terrainpatches[0].begin()->second[0];
        EXPECT_FLOAT_EQ(record.matrix.t.x, c.offset);
        EXPECT_FLOAT_EQ(record.texturescale.x, c.scale);
        EXPECT_TRUE(record.flag);
    }
    // Without a render twin, or before the layout is known, no record is made.
    CullingTerrain orphan;
    CameraVisibilityList list;
    orphan.AddPatch(0, 0, 0, list, false);
    EXPECT_TRUE(list.terrainpatches[0].empty());
}

TEST(CullingFrame, TheRenderThreadSendsItsTargetAndTakesOnlyListsMadeForIt)
{
    InlineCullingThread thread;
    auto renderworld = std::make_shared<Render::RenderWorld>();
    auto target = std::make_shared<Render::RenderBuffer>();
    TestCamera camera;
    camera.culled->SetWorld(renderworld->cullingworld);

    SendCullingData(*thread.manager, 12, renderworld, target, iVec2(640, 360));

    EXPECT_EQ(thread.manager->frame, 12);
    EXPECT_EQ(thread.manager->world, renderworld->cullingworld);
    EXPECT_EQ(target->cullingbuffer->size, iVec2(640, 360));
    auto other = std::make_shared<Render::RenderBuffer>();
    // A list made for one target must not be drawn into another, so this take yields nothing and a
    // second send provides a list for the matching take.
    EXPECT_FALSE(TakeVisibilityList(*thread.manager, other));
    SendCullingData(*thread.manager, 13, renderworld, target, iVec2(640, 360));
    auto list = TakeVisibilityList(*thread.manager, target);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->Find(camera.rendertwin.get()));
    // Nothing to draw: the culling side lets the world go and posts nothing more.
    SendCullingData(*thread.manager, 14, nullptr, nullptr, iVec2());
    EXPECT_FALSE(thread.manager->world);
    EXPECT_FALSE(TakeVisibilityList(*thread.manager, target));
}
