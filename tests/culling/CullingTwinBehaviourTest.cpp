/*
 * The tests set the state of culling objects by hand, run a query, a build or a pass, and compare
 * the result with numbers worked out beforehand. Nodes and lights come with render twins, because
 * the list a camera's Cull returns names twins, not culling nodes. For a walk, nodes are placed,
 * given parents and handed to a CellScene with Hold; Cull then returns the camera's own list and
 * puts shadow views into the VisibilityList passed in. Occlusion states are kept per camera under
 * its serial, so two tests ask a second camera to show that it is unaffected.
 */
#include "CellScene.h"
#include "CullingTestSupport.h"

#include "culling/CullingCanvas.h"
#include "culling/CullingContext.h"
#include "render/RenderTerrain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    // A node with a render twin and a box (recursive and own) around a place.
    struct PlainNode
    {
        std::shared_ptr<Render::RenderNode> rendertwin = std::make_shared<Render::RenderNode>(1);
        // Initialised from rendertwin, so it has to stay declared after it.
        std::shared_ptr<CullingNode> culled = rendertwin->cullingnode;

        PlainNode(int id, const Vec3& position, float half = 0.5f)
        {
            // The walk records a node through this link. It is a weak one, so the fixture has to
            // hold the twin for as long as a list is compared.
            culled->rendernode = rendertwin;
            culled->SetIDHandle(HandleAt(id));
            // A node with a count of 0 is not offered to a walk.
            culled->SetRenderableCount(1);
            Place(position, half);
        }

        // Both boxes get the same cube, so it makes no difference to a test which of them a query
        // reads. half is half the edge: at z 100 with half 5 the cube runs from z 95 to 105.
        void Place(const Vec3& position, float half)
        {
            culled->SetMatrix(At(position), true);
            culled->SetBounds(BoxAround(position, half), 0);
            culled->SetBounds(BoxAround(position, half), 1);
        }
    };

    // Compares addresses, so the twin passed in must be the very object the node links to.
    bool Records(const CameraVisibilityList& list, const Render::RenderNode* twin)
    {
        return std::find(list.nodes.begin(), list.nodes.end(), twin) != list.nodes.end();
    }

    // Runs one pass with a fresh VisibilityList. That list ends with the call, along with any
    // shadow views put into it; the camera's own list outlives it through the returned pointer.
    std::shared_ptr<CameraVisibilityList> CullOnce(CellScene& scene, CullingCamera& viewer)
    {
        VisibilityList visibility;
        return viewer.Cull(scene.world, scene.buffer, visibility);
    }
}

// --- Visibility list ---

TEST(VisibilityListContents, IdsAreTheUnionOfEveryViewsSkeletonIds)
{
    VisibilityList visibility;
    TestCamera first, second;
    auto a = std::make_shared<CameraVisibilityList>(), b = std::make_shared<CameraVisibilityList>();
    // The 9 is in both views and must come out once; 40000 checks an id too large for a signed 16
    // bit number.
    a->visibleids = {3, 9};
    b->visibleids = {9, 12, 40000};
    visibility.cameralists[CameraListKey{first.culled->serial, first.rendertwin}] = a;
    visibility.cameralists[CameraListKey{second.culled->serial, second.rendertwin}] = b;
    visibility.Build();
    ASSERT_TRUE(visibility.ids);
    EXPECT_EQ(*visibility.ids, (std::set<uint16_t>{3, 9, 12, 40000}));
    // Every build makes a new set.
    const auto before = visibility.ids;
    // The second build has to drop 3, 9, 12 and 40000. If it added to the old set, they would
    // still be there beside the 5.
    a->visibleids = {5};
    b->visibleids.clear();
    visibility.Build();
    // This compares pointers, not contents. before still holds the first set, so a new set cannot
    // turn up at the same address.
    EXPECT_NE(visibility.ids, before);
    EXPECT_EQ(*visibility.ids, (std::set<uint16_t>{5}));
}

// One instance is built twice, with the material's render twin alive and then gone, to show that
// the build copes with the missing twin and still writes the instance.
TEST(VisibilityListContents, MaterialWordIsZeroOnceTheMaterialsRenderTwinIsGone)
{
    for (bool gone : {false, true})
    {
        SCOPED_TRACE(gone);
        VisibilityList visibility;
        auto world = std::make_shared<CullingWorld>();
        TestCamera camera;
        camera.culled->SetWorld(world);
        camera.culled->clearmode = 0;
        auto list = std::make_shared<CameraVisibilityList>();
        list->camera = camera.culled;
        visibility.cameralists[CameraListKey{camera.culled->serial, camera.rendertwin}] = list;
        DrawableMaterial material(9);
        DrawableMesh mesh(material.material);
        list->batchmaps[0][mesh.surface->serial] = BatchOf(mesh, {{4, 1.0f}});
        // Only the render twin goes; the culling material stays alive in the fixture and in the
        // mesh's surface.
        if (gone)
            material.rendertwin.reset();
        visibility.Build();
        // A single instance takes 24 words. Word 0 carries the material's number, 9 or 0, and word
        // 16 the id 4 given to BatchOf, which must not depend on the material.
        ASSERT_EQ(visibility.instancedata.size(), 24u);
        EXPECT_EQ(visibility.instancedata[0], gone ? 0u : 9u);
        EXPECT_EQ(visibility.instancedata[16], 4u);
    }
}

TEST(VisibilityListContents, ClearEmptiesTheArraysAndEveryViewButKeepsTheFrameRate)
{
    VisibilityList visibility;
    TestCamera camera;
    // The test keeps its own pointer, so it can still look into the list after Clear has dropped
    // it from the map.
    auto list = std::make_shared<CameraVisibilityList>();
    list->visibleids = {4};
    list->lightgrid = {1, 2, 3, 4};
    list->directionallightids = {7};
    visibility.cameralists[CameraListKey{camera.culled->serial, camera.rendertwin}] = list;
    visibility.instancedata.assign(8, 1);
    visibility.lightgrid = {5, 6};
    visibility.drawcommands.resize(2);
    visibility.stats.polygons = 50;
    visibility.stats.framerate = 60;

    visibility.Clear();

    EXPECT_TRUE(visibility.instancedata.empty());
    EXPECT_TRUE(visibility.lightgrid.empty());
    EXPECT_TRUE(visibility.drawcommands.empty());
    EXPECT_TRUE(visibility.cameralists.empty());
    EXPECT_EQ(visibility.stats.polygons, 0);
    EXPECT_EQ(visibility.stats.framerate, 60);
    // The view lists it held were cleared on the way out.
    EXPECT_TRUE(list->visibleids.empty());
    EXPECT_TRUE(list->directionallightids.empty());
}

// --- Culling buffer and canvas ---

TEST(CullingBufferSize, TheLaterOfTwoSizeCommandsInOneBatchWins)
{
    InlineCullingThread thread;
    auto buffer = std::make_shared<CullingBuffer>();
    EXPECT_EQ(buffer->size, iVec2(0, 0));
    EXPECT_FALSE(buffer->HasPixels());
    // The command holds the buffer by shared pointer until the pass runs it.
    thread.manager->AddCommand([buffer] { buffer->SetSize(640, 480); });
    thread.manager->AddCommand([buffer] { buffer->SetSize(1024, 768); });
    // Queued commands have not run yet; the size changes in Pass, which takes them in the order
    // they were added.
    EXPECT_EQ(buffer->size, iVec2(0, 0));
    thread.Pass();
    EXPECT_EQ(buffer->size, iVec2(1024, 768));
    // A render context's culling twin is a culling buffer like any other.
    auto context = std::make_shared<CullingContext>();
    // The size is set through the base pointer and read back through the context, which shows that
    // both see the same field.
    std::shared_ptr<CullingBuffer> asbuffer = context;
    thread.manager->AddCommand([asbuffer] { asbuffer->SetSize(300, 200); });
    thread.manager->AddCommand([asbuffer] { asbuffer->SetSize(320, 240); });
    thread.Pass();
    EXPECT_EQ(context->size, iVec2(320, 240));
}

// Adding the same object twice gives two entries; the canvas does not look for duplicates.
TEST(CullingCanvasHolder, CollectsReferencesAndHoldsAFlag)
{
    CullingCanvas canvas;
    EXPECT_FALSE(canvas.flag);
    auto object = std::make_shared<CullingBuffer>();
    canvas.Add(object);
    canvas.Add(object);
    canvas.SetFlag(true);
    EXPECT_EQ(canvas.objects.size(), 2u);
    // One reference is the test's own and two are the canvas's entries, which makes 3.
    EXPECT_EQ(object.use_count(), 3);
    EXPECT_TRUE(canvas.flag);
}

// --- Culling node ---

TEST(CullingNodeQueries, IsCulledByItsOcclusionStateOrItsSphere)
{
    TestCamera camera;
    // No pass runs in this test, so the camera's projection is set up here for an 800 by 600
    // target before anything is asked of it.
    camera.culled->UpdateProjection(std::make_shared<CullingBuffer>(800, 600));
    // The camera is at the origin looking along positive z. The box of edge runs from z -3.2 to
    // 0.8: its centre is behind the camera, but part of it is in front.
    PlainNode front(3, Vec3(0, 0, 10)), behind(4, Vec3(0, 0, -10)), edge(5, Vec3(0, 0, -1.2f), 2.0f);
    EXPECT_FALSE(front.culled->IsCulled(*camera.culled));
    EXPECT_TRUE(behind.culled->IsCulled(*camera.culled));
    // The sphere of a box reaching over the camera plane meets the view.
    EXPECT_FALSE(edge.culled->IsCulled(*camera.culled));
    // Only the state 1 culls what the sphere keeps; -1 and 0 leave it to the sphere.
    for (int32_t state : {0, -1, 1})
    {
        front.culled->SetOcclusionState(*camera.culled, state);
        EXPECT_EQ(front.culled->IsCulled(*camera.culled), state == 1) << state;
    }
    TestCamera other;
    other.culled->UpdateProjection(std::make_shared<CullingBuffer>(800, 600));
    // The loop ended on state 1 for the first camera. The other camera has no state of its own for
    // this node, so the sphere decides and the node is kept.
    EXPECT_FALSE(front.culled->IsCulled(*other.culled));
}

TEST(CullingNodeQueries, BoundsMatrixScalesTheAxesByTheBoxAndMovesToItsCentre)
{
    CullingNode node;
    Aabb box(Vec3(1, 2, 3), Vec3(3, 6, 11));
    box.Update();
    node.SetBounds(box, 1);
    const Mat4 m = node.GetBoundsMatrix();
    // The sizes are 3 - 1 = 2, 6 - 2 = 4 and 11 - 3 = 8, and the centre is (2, 4, 7). The axes
    // carry full sizes, not halves, so the matrix fits a unit box centred on the origin.
    EXPECT_EQ(m.i, Vec4(2, 0, 0, 0));
    EXPECT_EQ(m.j, Vec4(0, 4, 0, 0));
    EXPECT_EQ(m.k, Vec4(0, 0, 8, 0));
    EXPECT_EQ(m.t, Vec4(2, 4, 7, 1));
}

// A kid whose occlusion state for the view is not 0 stays out of that view only; SetOcclusionState makes the
// entry.
TEST(CullingNodeQueries, OcclusionStateOfAKidKeepsItOutOfThatViewOnly)
{
    CellScene scene;
    PlainNode parent(3, Vec3(0, 0, 10), 2.0f), kid(4, Vec3(0, 0, 10));
    kid.culled->SetParent(parent.culled);
    // The kid is not held itself; the walk reaches it through its parent, which stays in view
    // throughout.
    scene.Hold({parent.culled});
    TestCamera other;
    other.culled->SetWorld(scene.world);
    // The closing 0 shows that a kid kept out by an earlier state comes back.
    for (int32_t state : {0, -1, 1, 0})
    {
        SCOPED_TRACE(state);
        kid.culled->SetOcclusionState(*scene.camera.culled, state);
        EXPECT_EQ(kid.culled->occlusionstates.at(scene.camera.culled->serial), state);
        // For a kid any state but 0 keeps it out, so -1 does too, whereas IsCulled leaves -1 to
        // the sphere.
        EXPECT_EQ(Records(*CullOnce(scene, *scene.camera.culled), kid.rendertwin.get()), state == 0);
        EXPECT_TRUE(Records(*CullOnce(scene, *other.culled), kid.rendertwin.get()));
    }
}

// A kid whose box lies wholly in the view passes its own subtree no box test: a grandchild is visited even where
// its own box lies outside. Where the kid's box straddles the view the grandchild is tested, and skipped.
TEST(CullingNodeQueries, AKidInsideTheViewSparesItsSubtreeTheBoxTest)
{
    for (bool straddling : {false, true})
    {
        SCOPED_TRACE(straddling);
        CellScene scene;
        // The far limit of 100 is what the straddling kid is placed across.
        scene.camera.culled->SetRange(0.1f, 100.0f);
        // The grandchild is 50 units behind the camera, so it can be recorded only if its box goes
        // untested.
        PlainNode parent(3, Vec3(0, 0, 20), 1.0f), kid(4, Vec3(0, 0, 20)), grandkid(5, Vec3(0, 0, -50));
        // The box now runs from z 95 to 105, across the far limit of 100. It meets the view
        // without lying wholly inside, so the test is passed on to the grandchild.
        if (straddling)
            kid.Place(Vec3(0, 0, 100), 5.0f);
        // The parent's own sphere is in the view; the walk tests only that.
        parent.culled->SetBounds(BoxAround(Vec3(0, 0, 20), 1.0f), 1);
        kid.culled->SetParent(parent.culled);
        grandkid.culled->SetParent(kid.culled);
        scene.Hold({parent.culled});
        const auto list = CullOnce(scene, *scene.camera.culled);
        ASSERT_TRUE(list);
        EXPECT_TRUE(Records(*list, kid.rendertwin.get()));
        EXPECT_EQ(Records(*list, grandkid.rendertwin.get()), !straddling);
    }
}

// --- Culling light ---

namespace
{
    // range is the near and the far limit. What angles means depends on the type: cone angles for
    // a spot (1), width and height for a box light (3).
    LightDescriptor Descriptor(int type, Vec2 range, Vec2 angles = Vec2(30.0f, 25.0f))
    {
        LightDescriptor record;
        record.type = type;
        record.range = range;
        record.coneangles = angles;
        return record;
    }

    // Looks through all vertices, so the tests need not know their order in the hull; the
    // tolerance takes up float rounding.
    bool HasPoint(const Core::ConvexHull& hull, const Vec3& point)
    {
        for (const Vec3& v : hull.vertices)
            if ((v - point).Length() < 1e-4f)
                return true;
        return false;
    }
}

TEST(CullingLightVolume, ProbeVolumeIsItsUnitBoxAndBoxVolumeItsWidthHeightAndRange)
{
    TestLight probe;
    // The range of 20 must leave no trace in the volume: a probe's box reaches half a unit each
    // way from its place, here x 4.5 to 5.5.
    probe.culled->SetDescriptor(Descriptor(0, Vec2(0.1f, 20.0f)));
    probe.culled->SetMatrix(At(Vec3(5, 0, 0)), true);
    probe.culled->UpdateVolume();
    ASSERT_TRUE(probe.culled->volume);
    EXPECT_FALSE(probe.culled->volumedirty);
    // The bits of corner pick the side on x, y and z. Corner 5, for example, has bits 0 and 2 set
    // and stands for (5.5, -0.5, 0.5).
    for (int corner = 0; corner < 8; ++corner)
        EXPECT_TRUE(HasPoint(*probe.culled->volume, Vec3(corner & 1 ? 5.5f : 4.5f, corner & 2 ? 0.5f : -0.5f,
                                                         corner & 4 ? 0.5f : -0.5f)))
            << corner;

    TestLight box;
    // Width 4 gives x from -2 to 2, height 2 gives y from 2 to 4 around the light's y of 3, and
    // the range gives z from 1 to 10.
    box.culled->SetDescriptor(Descriptor(3, Vec2(1.0f, 10.0f), Vec2(4.0f, 2.0f)));
    box.culled->SetMatrix(At(Vec3(0, 3, 0)), true);
    box.culled->UpdateVolume();
    ASSERT_TRUE(box.culled->volume);
    for (const Vec3& point : {Vec3(-2, 2, 1), Vec3(-2, 4, 1), Vec3(2, 4, 1), Vec3(2, 2, 1), Vec3(-2, 2, 10),
                              Vec3(-2, 4, 10), Vec3(2, 4, 10), Vec3(2, 2, 10)})
        EXPECT_TRUE(HasPoint(*box.culled->volume, point)) << point.x << " " << point.y << " " << point.z;
    // A moved light marks its volume for a rebuild.
    box.culled->SetMatrix(At(Vec3(0, 0, 0)), true);
    EXPECT_TRUE(box.culled->volumedirty);
}

TEST(CullingLightVolume, SpotIsCulledWhenItsFrustumMissesTheView)
{
    TestCamera camera;
    camera.culled->SetRange(0.1f, 100.0f);
    camera.culled->UpdateProjection(std::make_shared<CullingBuffer>(800, 600));
    struct Case
    {
        const char* name;
        Vec3 at;
        bool culled;
    };
    // The spots reach 50 units. From z -300 the frustum ends at z -250, still behind the camera;
    // from x 5000 it stays far outside a view that is 100 units deep.
    for (const Case& c : {Case{"ahead, shining on into the view", Vec3(0, 0, 10), false},
                          Case{"behind, shining away from the view", Vec3(0, 0, -300), true},
                          Case{"far off to the side", Vec3(5000, 0, 10), true}})
    {
        SCOPED_TRACE(c.name);
        TestLight spot;
        spot.culled->SetDescriptor(Descriptor(1, Vec2(0.1f, 50.0f)));
        spot.culled->SetMatrix(At(c.at), true);
        spot.culled->SetBounds(BoxAround(c.at, 50.0f), 1);
        EXPECT_EQ(spot.culled->IsCulled(*camera.culled), c.culled);
    }
    // Point lights by their sphere of range far around the box centre: 10 units outside a plane with range 5 is
    // culled, 4 units outside is not.
    for (const auto& [out, culled] : {std::pair{10.0f, true}, std::pair{4.0f, false}})
    {
        TestLight point;
        point.culled->SetDescriptor(Descriptor(4, Vec2(0.1f, 5.0f)));
        // At 10 units behind the camera a range of 5 reaches only z -5. At 4 units it reaches z 1,
        // past the near limit of 0.1, although the box itself ends at z -3; so the range decides
        // and not the box.
        point.culled->SetBounds(BoxAround(Vec3(0, 0, -out), 1.0f), 1);
        EXPECT_EQ(point.culled->IsCulled(*camera.culled), culled) << out;
    }
}

TEST(CullingLightVolume, SetBoundsRefreshesTheFrustumForASquareTarget)
{
    TestLight spot;
    spot.culled->SetDescriptor(Descriptor(1, Vec2(0.1f, 50.0f), Vec2(45.0f, 40.0f)));
    // A wide target first: the far corners lie twice as far out across as up.
    spot.culled->UpdateProjection(std::make_shared<CullingBuffer>(800, 400));
    // Copied by value, because the frustum is refreshed further down.
    const Vec3 wide = spot.culled->frustum->vertices[6];
    EXPECT_NEAR(wide.x, 2.0f * wide.y, 1e-3f);
    spot.culled->SetMatrix(At(Vec3(0, 0, 5)), true);
    spot.culled->SetBounds(BoxAround(Vec3(0, 0, 5), 50.0f), 0);
    // 256 by 256: as far across as up, moved with the light; the box with index 0 is not the descriptor's.
    const Vec3 square = spot.culled->frustum->vertices[6];
    EXPECT_NEAR(square.x, square.y, 1e-3f);
    // The light is at z 5 and reaches 50, so the far corners are at z 55. An angle of 45 degrees
    // from the axis puts them 50 * tan(45) = 50 up.
    EXPECT_NEAR(square.z, 55.0f, 1e-3f);
    EXPECT_NEAR(square.y, 50.0f, 1e-3f);
    EXPECT_NE(spot.culled->descriptor.bounds.center, Vec3(0, 0, 5));
    spot.culled->SetBounds(BoxAround(Vec3(0, 0, 5), 50.0f), 1);
    EXPECT_EQ(spot.culled->descriptor.bounds.center, Vec3(0, 0, 5));
}

TEST(CullingLightVolume, BoundsMatrixOfEachKind)
{
    TestLight spot, point, box;
    spot.culled->SetDescriptor(Descriptor(1, Vec2(0.1f, 10.0f), Vec2(45.0f, 40.0f)));
    spot.culled->SetMatrix(At(Vec3(1, 2, 3)), true);
    const Mat4 s = spot.culled->GetBoundsMatrix();
    // The far end is 2 * 10 * tan(45) = 20 across and up, and the depth is the range of 10. The
    // matrix sits at the light itself, not halfway along the cone.
    EXPECT_NEAR(s.i.x, 20.0f, 1e-4f);
    EXPECT_NEAR(s.j.y, 20.0f, 1e-4f);
    EXPECT_NEAR(s.k.z, 10.0f, 1e-4f);
    EXPECT_EQ(s.t, Vec4(1, 2, 3, 1));
    point.culled->SetDescriptor(Descriptor(4, Vec2(0.1f, 6.0f)));
    point.culled->SetMatrix(At(Vec3(-1, 0, 4)), true);
    const Mat4 p = point.culled->GetBoundsMatrix();
    // The axes are the diameter, twice the range of 6, around the light's place.
    EXPECT_EQ(p.i, Vec4(12, 0, 0, 0));
    EXPECT_EQ(p.k, Vec4(0, 0, 12, 0));
    EXPECT_EQ(p.t, Vec4(-1, 0, 4, 1));
    box.culled->SetDescriptor(Descriptor(3, Vec2(0.1f, 6.0f), Vec2(2.0f, 2.0f)));
    box.culled->SetMatrix(At(Vec3(7, 7, 7)), true);
    EXPECT_EQ(box.culled->GetBoundsMatrix().t, Vec4(7, 7, 7, 1));
}

// A directional light in view, with its shadow marked, is listed for its camera but never culled as a shadow view;
// a spot light beside it is.
TEST(CullingLightVolume, ADirectionalLightNeverGetsAShadowView)
{
    CellScene scene;
    TestLight sun, spot;
    // Both lights get the same place, boxes and count, so a difference in the result comes from
    // their descriptors and the sun's bound camera.
    for (TestLight* light : {&sun, &spot})
    {
        light->culled->SetWorld(scene.world);
        light->culled->rendernode = light->rendertwin;
        light->culled->SetRenderableCount(1);
        light->culled->SetBounds(BoxAround(Vec3(0, 0, 10), 1.0f), 0);
        light->culled->SetBounds(BoxAround(Vec3(0, 0, 10), 1.0f), 1);
        light->culled->SetMatrix(At(Vec3(0, 0, 10)), true);
    }
    sun.culled->SetIDHandle(HandleAt(30));
    spot.culled->SetIDHandle(HandleAt(31));
    LightDescriptor sunrecord = Descriptor(5, Vec2(0.1f, 100.0f));
    // The twin named here is the one the results are checked against, in shadowlights and in Find.
    sunrecord.renderlight = sun.rendertwin;
    sun.culled->SetDescriptor(sunrecord);
    // A directional light is tied to a camera, and this is the camera whose list is read below.
    sun.culled->SetBoundCamera(scene.camera.culled);
    LightDescriptor spotrecord = Descriptor(1, Vec2(0.1f, 100.0f));
    spotrecord.renderlight = spot.rendertwin;
    spot.culled->SetDescriptor(spotrecord);
    // Both lights are marked, so the sun's missing shadow view cannot be put down to a shadow that
    // needed no update.
    sun.culled->InvalidateShadows();
    spot.culled->InvalidateShadows();
    scene.Hold({sun.culled, spot.culled});

    VisibilityList visibility;
    auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->directionallightids, (std::vector<int32_t>{30}));
    ASSERT_EQ(list->shadowlights.size(), 1u);
    EXPECT_EQ(list->shadowlights[0], spot.rendertwin);
    // Find looks a view up by its render twin: the sun has none, while the spot's was added during
    // the camera's own Cull.
    EXPECT_FALSE(visibility.Find(sun.rendertwin.get()));
    EXPECT_TRUE(visibility.Find(spot.rendertwin.get()));
}
