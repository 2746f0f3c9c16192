/*
 * Checks which lights a culling view gathers and what it records about them. A light is given its
 * id, descriptor, bounds and world, is placed in the root cell's list, and is then met by Cull,
 * which returns a list for that view. Two results are kept apart throughout: the light's handle in
 * lighthandles, and the light itself in lightsbykind. Directional lights take another path,
 * through a list on the world, while shadow and capture views land in the VisibilityList passed to
 * Cull. What a cull finds depends on state set beforehand, so scenes are built afresh for each
 * case that culls the whole world.
 */
#include "CullingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    // The values double as indices into lightsbykind, which is how Lists finds the right bucket.
    constexpr int ProbeType = 0, SpotType = 1, PointType = 4, DirectionalType = 5;

    // A light at a place; `facing` -1 turns it round to look along -z.
    Mat4 LightMatrix(const Vec3& position, float facing = 1.0f)
    {
        // Negating both i and k makes half a turn about the y axis. Negating k alone would mirror
        // the space instead of turning it.
        Mat4 m;
        m.i = Vec4(facing, 0.0f, 0.0f, 0.0f);
        m.k = Vec4(0.0f, 0.0f, facing, 0.0f);
        m.t = Vec4(position.x, position.y, position.z, 1.0f);
        return m;
    }

    // A light node ready for the walk: an id, a live render twin as its key, renderable, with its descriptor.
    struct PlacedLight
    {
        // Holds the culled light and its render twin together, so a case can drop rendertwin by
        // itself and leave a culled light whose render half is gone.
        TestLight light;

        PlacedLight(int type, const Vec3& position, float range, float facing = 1.0f, int id = 9)
        {
            CullingLight& culled = *light.culled;
            culled.SetIDHandle(HandleAt(id));
            culled.SetRenderableCount(1);
            LightDescriptor record;
            record.type = type;
            record.range = Vec2(0.1f, range);
            // The first angle is the outer one and sets the zoom; the second is the inner one. A
            // box light reads the same pair as its width and height.
            record.coneangles = Vec2(30.0f, 20.0f);
            record.renderlight = light.rendertwin;
            culled.SetDescriptor(record);
            culled.SetMatrix(LightMatrix(position, facing), true);
        }

        CullingLight& operator*() const { return *light.culled; }
    };

    // A world whose root cell holds the given nodes, and a camera at the origin looking along +z into 800 by 600.
    struct LitScene
    {
        std::shared_ptr<CullingWorld> world = std::make_shared<CullingWorld>();
        std::shared_ptr<CullingOctreeNode> root = std::make_shared<CullingOctreeNode>();
        std::shared_ptr<CullingBuffer> buffer = std::make_shared<CullingBuffer>(800, 600);
        TestCamera camera;

        // The world gets its octree before the camera gets the world, so the scene can be culled
        // as soon as Hold has filled the root cell.
        LitScene()
        {
            root->SetBounds(BoxAround(Vec3(), 1024.0f));
            world->SetOctree(root);
            camera.culled->SetWorld(world);
        }

        void Hold(const std::vector<std::shared_ptr<CullingNode>>& nodes)
        {
            CullingOctreeNode::Contents lists;
            std::array<int32_t, 8> counts{};
            // Slot 4 alone is filled; the other slots stay empty with a count of 0.
            lists[4] = nodes;
            counts[4] = int32_t(nodes.size());
            root->SetContents(counts, lists);
        }
    };

    bool Lists(const CameraVisibilityList& list, const CullingLight& light)
    {
        // The type is clamped to 0 to 5 before it is used as an index, so a type outside that
        // range cannot read past the buckets. The light is then matched by address, not by id.
        const auto& kind = list.lightsbykind[size_t(std::clamp(light.descriptor.type, 0, 5))];
        return std::any_of(kind.begin(), kind.end(), [&](const auto& entry) { return entry.get() == &light; });
    }

    bool Keeps(const CameraVisibilityList& list, const CullingLight& light)
    {
        // Looks for the light's own handle. A light can be found here and still be missing from
        // lightsbykind, for example when it is bound to another camera.
        return std::find(list.lighthandles.begin(), list.lighthandles.end(), light.idhandle) != list.lighthandles.end();
    }
}

TEST(CullingLight, AViewListsALightByItsLayersRenderModeBoundCameraAndReach)
{
    enum Bound { None, ThisCamera, OtherCamera };
    struct Case
    {
        std::string name;
        int type;
        Vec3 position;
        float facing;
        int32_t rendermode;
        uint32_t layers;
        Bound bound;
        // Kept means the handle is in lighthandles; listed means the light is in its lightsbykind
        // bucket. Here a listed light is kept too, but not the other way round.
        bool kept;
        bool listed;
    };
    const Vec3 ahead(0.0f, 0.0f, 20.0f);
    // Each light reaches 5 units. At z = -20 the reach ends at -15, behind the view; at z = -4 it
    // ends at 1, past the near plane. The spot light at z = -3 reaches z = 2 when it faces
    // forward, but turned round its cone runs back to -8 although its sphere still meets the view.
    // In the render mode, taking out bit 2 drops the point light, and a mode without bit 4 drops
    // the probe.
    const Case cases[] = {
        {"point light ahead", PointType, ahead, 1.0f, 15, 1, None, true, true},
        {"lights left out of the render mode", PointType, ahead, 1.0f, 15 & ~2, 1, None, false, false},
        {"probes alone in the render mode", PointType, ahead, 1.0f, 4, 1, None, false, false},
        {"probe with probes in the render mode", ProbeType, ahead, 1.0f, 4, 1, None, true, true},
        {"probe left out of the render mode", ProbeType, ahead, 1.0f, 2, 1, None, false, false},
        {"another render layer", PointType, ahead, 1.0f, 15, 2, None, false, false},
        {"bound to this camera", PointType, ahead, 1.0f, 15, 1, ThisCamera, true, true},
        {"bound to another camera", PointType, ahead, 1.0f, 15, 1, OtherCamera, true, false},
        {"point light whose reach stays behind the camera", PointType, Vec3(0, 0, -20), 1.0f, 15, 1, None, true,
         false},
        {"point light whose reach touches the view", PointType, Vec3(0, 0, -4), 1.0f, 15, 1, None, true, true},
        {"spot light reaching into the view", SpotType, Vec3(0, 0, -3), 1.0f, 15, 1, None, true, true},
        {"spot light whose sphere meets the view but whose cone looks away", SpotType, Vec3(0, 0, -3), -1.0f, 15, 1,
         None, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LitScene scene;
        // Lives as long as the case, so a light bound to another camera names one that still
        // exists.
        TestCamera other;
        PlacedLight light(c.type, c.position, 5.0f, c.facing);
        (*light).SetRenderLayers(c.layers);
        if (c.bound != None)
            (*light).SetBoundCamera(c.bound == ThisCamera ? scene.camera.culled : other.culled);
        // The walk offers the light by its box around the view's near end, wherever its own reach goes.
        (*light).SetBounds(BoxAround(Vec3(0, 0, 6), 3.0f), 0);
        (*light).SetBounds(BoxAround(Vec3(0, 0, 6), 3.0f), 1);
        (*light).SetWorld(scene.world);
        scene.Hold({light.light.culled});
        // Set after the light is held but before Cull, which is where the mode takes effect.
        scene.camera.culled->SetRenderMode(c.rendermode);

        VisibilityList visibility;
        auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
        ASSERT_TRUE(list);
        EXPECT_EQ(Keeps(*list, *light), c.kept);
        EXPECT_EQ(Lists(*list, *light), c.listed);
        // The index is checked for listed lights alone; 9 is PlacedLight's default id. The other
        // cases make no claim about what the index holds.
        if (c.listed)
        {
            EXPECT_EQ((*light).descriptor.index, 9);
        }
    }
}

TEST(CullingLight, AShadowViewKeepsTheLightsItMeetsButListsNone)
{
    LitScene scene;
    // The lamp gets id 11 and the spot light id 12, so their handles cannot be mistaken for each
    // other.
    PlacedLight lamp(PointType, Vec3(0, 0, 8), 5.0f, 1.0f, 11);
    (*lamp).SetBounds(BoxAround(Vec3(0, 0, 8), 1.0f), 1);
    (*lamp).SetWorld(scene.world);
    scene.Hold({lamp.light.culled});

    // The spot light is not put in the root cell. It acts purely as the viewer, looking along +z
    // with a reach of 50, so the lamp at z = 8 lies well inside its cone.
    PlacedLight spot(SpotType, Vec3(), 50.0f, 1.0f, 12);
    (*spot).SetWorld(scene.world);
    VisibilityList visibility;
    // A light culls through the same call as a camera and returns the same kind of list, which
    // lets Keeps and Lists read both.
    auto shadowview = (*spot).Cull(scene.world, scene.buffer, visibility);
    ASSERT_TRUE(shadowview);
    EXPECT_TRUE(Keeps(*shadowview, *lamp));
    EXPECT_FALSE(Lists(*shadowview, *lamp));

    // The same light seen by the camera is listed.
    auto cameraview = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
    ASSERT_TRUE(cameraview);
    EXPECT_TRUE(Lists(*cameraview, *lamp));
}

TEST(CullingLight, DescriptorsJoinTheWorldsDirectionalListOnceAndOnlyTheOuterAngleMovesTheFrustum)
{
    LitScene scene;
    TestLight sun;
    sun.culled->SetWorld(scene.world);
    LightDescriptor record;
    record.type = DirectionalType;
    sun.culled->SetDescriptor(record);
    // The same record is set twice on purpose: joining has to check for an entry already there, or
    // the world would hold this light two times.
    sun.culled->SetDescriptor(record);
    ASSERT_EQ(scene.world->directionallights.size(), 1u);
    // The world's entry has to be locked to reach the light, so the list does not keep a light
    // alive.
    EXPECT_EQ(scene.world->directionallights[0].lock(), sun.culled);

    PlacedLight spot(SpotType, Vec3(), 40.0f);
    CullingLight& culled = *spot;
    // Clears the dirty mark first, so that the mark seen after the next SetDescriptor must come
    // from that call.
    culled.UpdateVolume();
    ASSERT_FALSE(culled.volumedirty);
    const float zoom = culled.zoom;
    // The zoom is one over the tangent of the outer angle, here 1 / tan(30 degrees), about 1.732.
    // The factor turns degrees into radians.
    EXPECT_NEAR(zoom, 1.0f / std::tan(30.0f * 0.017453292f), 1e-5f);
    // A copy, because the frustum's own vertices may be rewritten by the descriptor changes that
    // follow.
    std::vector<Vec3> corners = culled.frustum->vertices;

    // The inner angle marks the volume only.
    LightDescriptor inner = culled.descriptor;
    // Starting from the current descriptor leaves the outer angle at 30, so the inner angle, going
    // from 20 to 10, is the one difference.
    inner.coneangles = Vec2(30.0f, 10.0f);
    culled.SetDescriptor(inner);
    EXPECT_TRUE(culled.volumedirty);
    // Compared exactly, without a tolerance, since an inner angle change must leave the zoom as it
    // was.
    EXPECT_EQ(culled.zoom, zoom);
    for (size_t p = 0; p < corners.size(); ++p)
        EXPECT_EQ(culled.frustum->vertices[p], corners[p]) << p;

    // The outer angle takes the zoom and the frustum with it.
    LightDescriptor outer = culled.descriptor;
    outer.coneangles = Vec2(45.0f, 10.0f);
    culled.SetDescriptor(outer);
    // The tangent of 45 degrees is 1, so the zoom falls from about 1.732 to 1 and the cone widens.
    EXPECT_NEAR(culled.zoom, 1.0f, 1e-5f);
    EXPECT_NE(culled.frustum->vertices[6], corners[6]);
}

TEST(CullingLight, APointLightIsCulledOnlyWhenItsWholeReachLiesOutsideTheView)
{
    LitScene scene;
    // IsCulled is called directly here, without a Cull before it, so the camera's projection has
    // to be brought up to date by hand.
    scene.camera.culled->UpdateProjection(scene.buffer);
    struct Case
    {
        // Distance from the near plane back to the centre of the light's bounds; a negative value
        // puts the centre ahead of the camera.
        float outside;
        bool culled;
    };
    // The view's near plane lies at z = 0.1; the light reaches 5 units.
    for (const Case& c : {Case{10.0f, true}, Case{6.0f, true}, Case{4.0f, false}, Case{-20.0f, false}})
    {
        SCOPED_TRACE(c.outside);
        PlacedLight light(PointType, Vec3(), 5.0f);
        // The light's matrix stays at the origin, so the first two cases are culled only if the
        // reach is measured from the centre of bounds 1. For 6 the centre is at -5.9 and the reach
        // ends at -0.9, short of 0.1. For 4 it is at -3.9 and ends at 1.1, inside the view, though
        // the box of half size 0.5 lies wholly behind.
        const Vec3 centre(0.0f, 0.0f, 0.1f - c.outside);
        (*light).SetBounds(BoxAround(centre, 0.5f), 1);
        EXPECT_EQ((*light).IsCulled(*scene.camera.culled), c.culled);
    }
}

TEST(CullingLightPass, AViewListsTheDirectionalLightsMadeForItAndForgetsThoseThatAreGone)
{
    LitScene scene;
    TestCamera other;
    struct Sun
    {
        std::string name;
        int id;
        bool boundhere;
        bool boundelsewhere;
        bool hidden;
        uint32_t layers;
        bool twinalive;
        // Listed means the id appears in the view's directionallightids; kept means the world
        // still holds an entry for the light after the cull.
        bool listed;
        bool kept;
    };
    // The layer masks are compared by shared bits: mask 3 shares bit 1 with the view and is
    // listed, while mask 2 shares none. Losing the render twin is the one condition here that
    // removes a light from the world's list; the others merely leave it out of this view.
    const Sun suns[] = {
        {"bound to this camera", 31, true, false, false, 1, true, true, true},
        {"bound to another camera", 32, false, true, false, 1, true, false, true},
        {"bound to no camera", 33, false, false, false, 1, true, false, true},
        {"hidden", 34, true, false, true, 1, true, false, true},
        {"in another render layer", 35, true, false, false, 2, true, false, true},
        {"whose render twin is gone", 36, true, false, false, 1, false, false, false},
        {"a second one bound to this camera", 37, true, false, false, 3, true, true, true},
    };
    // Keeps the lights alive past the loop. The world's entries do not, so without this vector the
    // cull would find none of them.
    std::vector<std::unique_ptr<TestLight>> lights;
    for (const Sun& sun : suns)
    {
        auto light = std::make_unique<TestLight>();
        CullingLight& culled = *light->culled;
        culled.SetIDHandle(HandleAt(sun.id));
        culled.SetWorld(scene.world);
        LightDescriptor record;
        record.type = DirectionalType;
        culled.SetDescriptor(record);
        culled.SetRenderLayers(sun.layers);
        culled.SetHidden(sun.hidden);
        if (sun.boundhere || sun.boundelsewhere)
            culled.SetBoundCamera(sun.boundhere ? scene.camera.culled : other.culled);
        if (!sun.twinalive)
            light->rendertwin.reset();
        lights.push_back(std::move(light));
    }
    // A light whose culling twin went as well is forgotten too.
    {
        // Goes out of scope at the closing brace, taking both twins with it and leaving an expired
        // entry in the world's list.
        TestLight gone;
        gone.culled->SetWorld(scene.world);
        LightDescriptor record;
        record.type = DirectionalType;
        gone.culled->SetDescriptor(record);
        gone.culled->SetBoundCamera(scene.camera.culled);
    }
    // Dead entries are not removed when a light goes: all seven suns and the vanished light are
    // still counted, which makes 8. The cull below brings the number down to 6.
    ASSERT_EQ(scene.world->directionallights.size(), std::size(suns) + 1);

    VisibilityList visibility;
    auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
    ASSERT_TRUE(list);
    // Filled in the order the suns joined the world, so the comparison checks the order of the ids
    // as well, here 31 and then 37.
    std::vector<int32_t> expected;
    size_t kept = 0;
    for (size_t n = 0; n < std::size(suns); ++n)
    {
        SCOPED_TRACE(suns[n].name);
        if (suns[n].listed)
            expected.push_back(suns[n].id);
        // For directional lights the handle follows the listing: a sun left out of the view has no
        // handle in lighthandles either, unlike the point light bound to another camera.
        EXPECT_EQ(Keeps(*list, *lights[n]->culled), suns[n].listed);
        kept += suns[n].kept ? 1 : 0;
    }
    EXPECT_EQ(list->directionallightids, expected);
    EXPECT_EQ(scene.world->directionallights.size(), kept);
    // The grid's directional block: word 0 gives its offset, then the count and the ids.
    const std::vector<uint32_t>& grid = list->lightgrid;
    // Guards the three reads below, which go up to word grid[0] + 2.
    ASSERT_LT(size_t(grid[0]) + 2, grid.size());
    EXPECT_EQ(grid[grid[0]], 2u);
    EXPECT_EQ(grid[grid[0] + 1], 31u);
    EXPECT_EQ(grid[grid[0] + 2], 37u);
    // The grid's length comes out as a whole number of four-word groups.
    EXPECT_EQ(grid.size() % 4, 0u);
}

TEST(CullingLightPass, ALightInViewGetsAShadowViewUntilTheRenderThreadDrewOneForItsNewestRequest)
{
    struct Case
    {
        std::string name;
        int type;
        bool shadows;
        bool twinalive;
        bool view;
    };
    const Case cases[] = {
        {"spot light", SpotType, true, true, true},
        {"point light", PointType, true, true, true},
        {"light that casts no shadow", SpotType, false, true, false},
        {"light whose render twin is gone", SpotType, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LitScene scene;
        PlacedLight light(c.type, Vec3(0, 0, 10), 8.0f);
        (*light).SetBounds(BoxAround(Vec3(0, 0, 10), 1.0f), 1);
        (*light).SetShadows(c.shadows);
        (*light).SetWorld(scene.world);
        scene.Hold({light.light.culled});
        // Taken before the twin may be reset. From then on the pointer is just a key to compare
        // and look up, and it is not dereferenced.
        const Render::RenderLight* key = light.light.rendertwin.get();
        if (!c.twinalive)
            light.light.rendertwin.reset();

        // Culls once into a new VisibilityList, so any view found was made by this very call. It
        // also checks that the camera list's shadowlights and the VisibilityList agree on whether
        // there is one.
        auto shadowviews = [&] {
            VisibilityList visibility;
            auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
            // The light must be listed in every case, even without shadows or a render twin; those
            // take away its shadow view, not its place in the view.
            EXPECT_TRUE(list && Lists(*list, *light));
            const bool listed = list && list->shadowlights.size() == 1 && list->shadowlights[0].get() == key;
            EXPECT_EQ(listed, visibility.Find(key) != nullptr);
            return listed;
        };
        EXPECT_EQ(shadowviews(), c.view);
        EXPECT_EQ(shadowviews(), c.view) << "asked again until one is drawn";
        (*light).ShadowViewDrawn((*light).shadowrequest);
        // Once the newest request is reported as drawn, no further view is culled, whatever the
        // case.
        EXPECT_FALSE(shadowviews());
        (*light).InvalidateShadows();
        EXPECT_EQ(shadowviews(), c.view);
        (*light).ShadowViewDrawn((*light).shadowrequest - 1);
        // The invalidation above made a newer request, so one less than shadowrequest names an
        // earlier one. Accepting it would leave the light with an outdated shadow.
        EXPECT_EQ(shadowviews(), c.view) << "a view drawn for an older request does not answer the newest";
    }
}

TEST(CullingLight, ALightWithoutItsHullYetCullsItsShadowViewAsOneWhoseHullWasMade)
{
    constexpr int BoxType = 3;
    struct Case
    {
        std::string name;
        int type;
        // The light's reach around its place, as a box: the cube of its range, or its box.
        Vec3 low, high;
        // A box light's descriptor already places its hull; a point light's waits for its first projection.
        bool hullfromdescriptor;
    };
    // Away from the origin on each axis, so a hull that was not moved to the light's place would
    // pick the wrong boxes.
    const Vec3 at(40.0f, -10.0f, 25.0f);
    const float range = 6.0f;
    // The box light's half sizes 15 and 10 are half of PlacedLight's angles 30 and 20, and its
    // depth runs from the near range 0.1 to 6. The point light's cube reaches 6 units to each
    // side.
    const Case cases[] = {
        {"point light", PointType, Vec3(-range), Vec3(range), false},
        {"box light", BoxType, Vec3(-15.0f, -10.0f, 0.1f), Vec3(15.0f, 10.0f, range), true},
    };
    // Boxes of half size 0.5 well inside, well outside and across each side of the reach.
    const std::vector<Vec3> offsets{Vec3(0, 0, 3),    Vec3(0, 0, 0.3f), Vec3(5.8f, 0, 3), Vec3(7, 0, 3),
                                    Vec3(0, 9.8f, 3), Vec3(0, 12, 3),   Vec3(0, 0, -7),   Vec3(14.7f, 0, 3),
                                    Vec3(20, 0, 3),   Vec3(0, 0, 6.3f), Vec3(0, 0, 8),    Vec3(-5.8f, -5.8f, 5.8f)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LitScene scene;
        // Keeps the render nodes alive for the whole case, since the view lists are compared with
        // raw pointers to them.
        std::vector<std::shared_ptr<Render::RenderNode>> twins;
        std::vector<std::shared_ptr<CullingNode>> held;
        for (size_t n = 0; n < offsets.size(); ++n)
        {
            auto twin = std::make_shared<Render::RenderNode>(1);
            twin->LinkCullingTwin();
            // Ids from 20 upwards stay clear of the two lights' 11 and 12.
            twin->cullingnode->SetIDHandle(HandleAt(int(20 + n)));
            twin->cullingnode->SetBounds(BoxAround(at + offsets[n], 0.5f), 0);
            twin->cullingnode->SetBounds(BoxAround(at + offsets[n], 0.5f), 1);
            twin->cullingnode->SetShadows(true);
            twins.push_back(twin);
            held.push_back(twin->cullingnode);
        }
        scene.Hold(held);

        PlacedLight fresh(c.type, at, range, 1.0f, 11);
        // Gets its hull far away at x = -300 and is moved afterwards, so it agrees with the fresh
        // light only if SetMatrix carries the hull along.
        PlacedLight placed(c.type, Vec3(-300, 0, 0), range, 1.0f, 12);
        (*placed).UpdateProjection(scene.buffer);
        (*placed).SetMatrix(LightMatrix(at), true);
        ASSERT_TRUE((*placed).frustum);
        for (PlacedLight* light : {&fresh, &placed})
            for (int index : {0, 1})
                (**light).SetBounds(BoxAround(at, range), index);
        // Before its first projection a light holds no hull and no plane, so no plane test leaves anything out.
        EXPECT_EQ(bool((*fresh).frustum), c.hullfromdescriptor);
        if (!c.hullfromdescriptor)
        {
            EXPECT_EQ((*fresh).PlaneCount(), 0);
            EXPECT_TRUE((*fresh).SphereVisible(Vec3(1e6f), 0.0f));
            EXPECT_TRUE((*fresh).IntersectsBox(BoxAround(Vec3(-1e6f), 1.0f)));
            EXPECT_TRUE((*fresh).IntersectsBoxAcross(BoxAround(Vec3(-1e6f), 1.0f)));
        }

        for (PlacedLight* light : {&fresh, &placed})
            (**light).SetWorld(scene.world);
        VisibilityList visibility;
        auto freshview = (*fresh).Cull(scene.world, scene.buffer, visibility);
        auto placedview = (*placed).Cull(scene.world, scene.buffer, visibility);
        ASSERT_TRUE(freshview && placedview);
        // The cull itself made the hull that the fresh point light lacked.
        ASSERT_TRUE((*fresh).frustum);

        std::vector<Render::RenderNode*> expected;
        for (size_t n = 0; n < offsets.size(); ++n)
        {
            // Works out by plain box overlap what the hull test should find. The box at offset x =
            // 7 starts at 6.5, so it misses the point light's 6 but lies within the box light's
            // 15. The point light ends up with offsets 0, 1, 2, 9 and 11.
            const Vec3 low = offsets[n] - Vec3(0.5f), high = offsets[n] + Vec3(0.5f);
            if (low.x <= c.high.x && high.x >= c.low.x && low.y <= c.high.y && high.y >= c.low.y &&
                low.z <= c.high.z && high.z >= c.low.z)
                expected.push_back(twins[n].get());
        }
        // Compares the order too: the nodes must come out in the order in which the cell holds
        // them.
        EXPECT_EQ(freshview->nodes, expected);
        EXPECT_EQ(placedview->nodes, freshview->nodes);
    }
}

// A camera's light pass culls no view for a probe: the probe's capture view is culled in a step of its own after it,
// under the probe's render twin, as long as a capture is asked for; the light pass's shadow views are the other
// lights'. A probe's own capture captures no other probe.
TEST(CullingLightPass, AProbeGetsNoShadowViewButItsCaptureIsCulledInAStepOfItsOwn)
{
    LitScene scene;
    PlacedLight probe(ProbeType, Vec3(0, 0, 10), 8.0f, 1.0f, 9), other(ProbeType, Vec3(2, 0, 12), 8.0f, 1.0f, 10),
        spot(SpotType, Vec3(-2, 0, 10), 8.0f, 1.0f, 11);
    for (PlacedLight* light : {&probe, &other, &spot})
    {
        (**light).SetBounds(BoxAround((**light).position, 1.0f), 1);
        (**light).SetWorld(scene.world);
    }
    (*other).SetShadows(false);
    scene.Hold({probe.light.culled, other.light.culled, spot.light.culled});

    // The VisibilityList comes from the caller, because the capture is looked up there after the
    // cull and not in the camera's list.
    const auto cull = [&](VisibilityList& visibility) {
        auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
        EXPECT_TRUE(list && Lists(*list, *probe) && Lists(*list, *spot));
        return list;
    };
    {
        VisibilityList visibility;
        const auto list = cull(visibility);
        ASSERT_TRUE(list);
        // An exact comparison, so neither probe may appear among the shadow lights.
        EXPECT_EQ(list->shadowlights, (std::vector<std::shared_ptr<Render::RenderLight>>{spot.light.rendertwin}));
        const auto capture = visibility.Find(probe.light.rendertwin.get());
        ASSERT_TRUE(capture);
        // The capture carries the number of the request it answers, the same kind of number that
        // ShadowViewDrawn takes below.
        EXPECT_EQ(capture->shadowrequest, (*probe).shadowrequest);
        // The capture's own light pass culls the spot light's shadow view, and no view of the other probe.
        EXPECT_EQ(capture->shadowlights, (std::vector<std::shared_ptr<Render::RenderLight>>{spot.light.rendertwin}));
        EXPECT_EQ(visibility.Find(other.light.rendertwin.get()), nullptr) << "a probe without shadows captures nothing";
    }
    (*probe).ShadowViewDrawn((*probe).shadowrequest);
    (*spot).ShadowViewDrawn((*spot).shadowrequest);
    // A new VisibilityList, so the capture from the first cull cannot be found again by mistake.
    VisibilityList visibility;
    const auto list = cull(visibility);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->shadowlights.empty());
    EXPECT_EQ(visibility.Find(probe.light.rendertwin.get()), nullptr) << "no capture once one was drawn";
}
