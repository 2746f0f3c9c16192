/*
 * Checks what octree cells, models, surfaces, materials and terrain hand to a view, mostly by
 * culling a small scene once and reading the list it returns. A cell offers its nodes, and each
 * model files ids per surface: opaque surfaces into batchmaps under the surface's serial,
 * transparent ones into sortedobjects with distances to sort by. Terrain moves the view into its
 * own space, visits its children and adds patch records. Occlusion states are stored per view
 * under the camera's serial, and node counts are passed up from a cell to its ancestors.
 */
#include "CellScene.h"
#include "CullingTestSupport.h"

#include "render/RenderTerrain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    // The VisibilityList ends with the call, so this suits tests that read the viewer's own list
    // and not the shadow views culled beside it.
    std::shared_ptr<CameraVisibilityList> CullOnce(CellScene& scene, CullingCamera& viewer)
    {
        VisibilityList visibility;
        return viewer.Cull(scene.world, scene.buffer, visibility);
    }

    // Has no mesh, id or bounds, because the test reads nothing but its occlusion state for each
    // view.
    std::shared_ptr<CullingNode> OcclusionNode()
    {
        auto node = std::make_shared<CullingNode>();
        node->SetRenderableCount(1);
        node->SetOcclusionCulling(true);
        return node;
    }
}

// --- Octree cell ---

TEST(CullingOctreeCell, OcclusionStateResetsTheSubtreeOnlyWhenItChangesToAValueOtherThanUndecided)
{
    TestCamera camera;
    // Occlusion states are filed under the camera's serial, so this is the key to look them up by.
    const uint64_t view = camera.culled->serial;
    auto cell = std::make_shared<CullingOctreeNode>(), child = std::make_shared<CullingOctreeNode>();
    cell->SetBounds(BoxAround(Vec3(), 8.0f));
    // Fills the octant on the positive side of the parent, from 0 to 8 on each axis, to match the
    // place 1, 1, 1 it is given.
    child->SetBounds(BoxAround(Vec3(4, 4, 4), 4.0f));
    cell->SetChild(1, 1, 1, child);
    auto held = OcclusionNode(), below = OcclusionNode();
    CullingOctreeNode::Contents lists, belowlists;
    lists[4] = {held};
    belowlists[4] = {below};
    cell->SetContents({0, 0, 0, 0, 1}, lists);
    child->SetContents({0, 0, 0, 0, 1}, belowlists);
    // Sets the states below the cell to 1 before each step, so a reset shows as 0 and an untouched
    // state as 1. The cell's own state is left alone, since the steps build on it.
    const auto occlude = [&] {
        held->OcclusionState(view) = 1;
        below->OcclusionState(view) = 1;
        child->occlusionstates[view] = 1;
    };
    struct Step
    {
        int32_t state;
        bool resets;
    };
    // A new entry starts at 0, so 0 is the current value; then -1 is stored alone; then 1 resets; 1 again does not.
    for (const Step& step : {Step{0, false}, Step{-1, false}, Step{1, true}, Step{1, false}, Step{0, true}})
    {
        SCOPED_TRACE(step.state);
        occlude();
        cell->SetOcclusionState(*camera.culled, step.state);
        // The new state is stored whether or not it resets anything, including -1.
        EXPECT_EQ(cell->occlusionstates.at(view), step.state);
        // The last step goes from 1 to 0: the value changes and is not -1, so it resets even
        // though 0 is also what a new entry starts with.
        const int32_t expected = step.resets ? 0 : 1;
        EXPECT_EQ(held->occlusionstates.at(view), expected);
        EXPECT_EQ(child->occlusionstates.at(view), expected);
        // The child passes the reset on to what it holds.
        EXPECT_EQ(below->occlusionstates.at(view), expected);
    }
}

// A walk that tests a child against the view brings the child's bounds up to date first.
TEST(CullingOctreeCell, AWalkBringsTheBoundsOfAChangedChildUpToDate)
{
    CellScene scene;
    auto child = std::make_shared<CullingOctreeNode>();
    // Spans 0 to 1024 on each axis, which takes in the model at (20, 20, 300).
    child->SetBounds(BoxAround(Vec3(512, 512, 512), 512.0f));
    scene.root->SetChild(1, 1, 1, child);
    TestModel model(3, Vec3(20, 20, 300), scene.mesh);
    CullingOctreeNode::Contents lists;
    lists[4] = {model.culled};
    child->SetContents({0, 0, 0, 0, 1}, lists);
    // A model behind the camera keeps the root's nodes from lying wholly in the view, so its children are tested.
    TestModel behind(4, Vec3(0, 0, -300), scene.mesh);
    CullingOctreeNode::Contents rootlists;
    rootlists[4] = {behind.culled};
    // The count is one more than the root's own list holds; the other node is the model in the
    // child cell.
    scene.root->SetContents({0, 0, 0, 0, 2}, rootlists);
    // Makes sure the child starts out dirty, or the check after the walk would prove nothing.
    ASSERT_TRUE(child->boundsdirty);
    EXPECT_EQ(scene.Seen(), (std::vector<uint16_t>{3}));
    EXPECT_FALSE(child->boundsdirty);
    // The child's subtree bounds shrink to the model's own box; they do not stay at the size of
    // the cell.
    EXPECT_EQ(child->subtreebounds.min, model.culled->bounds[1].min);
    EXPECT_EQ(child->subtreebounds.max, model.culled->bounds[1].max);
}

TEST(CullingOctreeCell, CountsAddUpThroughTheAncestors)
{
    auto top = std::make_shared<CullingOctreeNode>(), middle = std::make_shared<CullingOctreeNode>(),
         leaf = std::make_shared<CullingOctreeNode>();
    top->SetChild(0, 1, 0, middle);
    middle->SetChild(1, 0, 0, leaf);
    // The addresses serve as keys and the values are not used. Two keys show that the counts are
    // kept apart.
    int key = 0, other = 0;
    leaf->AddCount(&key, 3);
    middle->AddCount(&other, 2);
    // A negative number takes away again, here and in each ancestor: 3 - 1 leaves 2 in leaf,
    // middle and top.
    leaf->AddCount(&key, -1);
    EXPECT_EQ(leaf->counts.at(&key), 2);
    EXPECT_EQ(middle->counts.at(&key), 2);
    EXPECT_EQ(top->counts.at(&key), 2);
    EXPECT_EQ(top->counts.at(&other), 2);
    // Counts travel upwards only, so what was added in the middle cell never reaches the leaf.
    EXPECT_EQ(leaf->counts.count(&other), 0u);

    // Keyed by a share, counted under the object it names, and the share is not kept.
    auto shared = std::make_shared<Object>();
    leaf->AddCount(shared, 4);
    // Taking 1 away in the middle leaves the leaf at 4 and brings the middle and the top to 4 - 1
    // = 3. An ancestor's count is therefore not simply the sum of its children's.
    middle->AddCount(shared, -1);
    EXPECT_EQ(leaf->counts.at(shared.get()), 4);
    EXPECT_EQ(middle->counts.at(shared.get()), 3);
    EXPECT_EQ(top->counts.at(shared.get()), 3);
    // A count that held a share would keep the object alive for as long as the cell.
    EXPECT_EQ(shared.use_count(), 1);
}

// The surface's two operations with nothing to do, and the light's empty hook, change nothing and keep nothing.
TEST(CullingTwinHooks, UpdateRefreshAndTheEmptyHookChangeNothing)
{
    DrawableMaterial material;
    DrawableMesh mesh(material.material);
    CullingSurface& surface = *mesh.surface;
    // Flags and layers are given values other than their defaults, so a call that reset them would
    // be noticed.
    surface.SetSurfaceFlags(9);
    surface.SetRenderLayers(6);
    auto a = std::make_shared<Object>(), b = std::make_shared<Object>(), c = std::make_shared<Object>();
    surface.Update(a, b, c);
    surface.Refresh();
    // Still one owner each, so Update stored none of its three arguments.
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);
    EXPECT_EQ(c.use_count(), 1);
    EXPECT_EQ(surface.flags, 9u);
    EXPECT_EQ(surface.renderlayers, 6u);
    EXPECT_EQ(surface.material, material.material);
    EXPECT_TRUE(surface.hasdata);

    TestLight light;
    LightDescriptor record;
    record.type = 1;
    record.range = Vec2(0.5f, 12.0f);
    light.culled->SetDescriptor(record);
    // Read after SetDescriptor, which may change both, so that any difference comes from the empty
    // hook.
    const bool dirty = light.culled->volumedirty;
    const uint64_t requests = light.culled->shadowrequest;
    light.culled->EmptyHook();
    EXPECT_EQ(light.culled->descriptor.type, 1);
    EXPECT_EQ(light.culled->range, Vec2(0.5f, 12.0f));
    EXPECT_EQ(light.culled->volumedirty, dirty);
    EXPECT_EQ(light.culled->shadowrequest, requests);
}

// --- Model ---

TEST(CullingModelFiling, SkeletonIdsAreListedPerViewAndPerSurface)
{
    CellScene scene;
    DrawableMesh second(scene.material.material);
    TestModel skinned(3, Vec3(0, 0, 10), scene.mesh), plain(4, Vec3(0, 0, 12), scene.mesh);
    // Gives the skinned model two surfaces, to show that the skeleton is filed under each of them
    // and yet appears once in visibleids.
    skinned.culled->AddMesh(second.surface, 0);
    // Chosen above 65535 because the lists hold 16-bit ids: 70000 - 65536 = 4464 is what gets
    // stored.
    skinned.culled->SetSkeleton(70000);
    scene.Hold({skinned.culled, plain.culled});
    const auto list = CullOnce(scene, *scene.camera.culled);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->visibleids, (std::set<uint16_t>{uint16_t(70000 & 0xFFFF)}));
    // The skinned model adds its skeleton once to the batch of each surface; the plain one adds nothing.
    EXPECT_EQ(list->batchmaps[0][scene.mesh.surface->serial]->values, (std::vector<uint16_t>{4464}));
    EXPECT_EQ(list->batchmaps[0][second.surface->serial]->values, (std::vector<uint16_t>{4464}));
}

TEST(CullingModelFiling, SurfacesWhoseMeshIsGoneOrWhoseLayersMissTheViewAreSkipped)
{
    CellScene scene;
    DrawableMesh gone(scene.material.material), elsewhere(scene.material.material);
    // Shares no bit with the view's layers 1 | 2 set below, though the model carrying the surface
    // is itself in view.
    elsewhere.surface->SetRenderLayers(4);
    TestModel model(3, Vec3(0, 0, 10), scene.mesh);
    model.culled->AddMesh(gone.surface, 0);
    model.culled->AddMesh(elsewhere.surface, 0);
    // Drops the mesh but not the surface, which the model still holds. The surface has to notice
    // for itself that its mesh is gone.
    gone.mesh.reset();
    scene.camera.culled->SetRenderLayers(1 | 2);
    scene.Hold({model.culled});
    const auto list = CullOnce(scene, *scene.camera.culled);
    ASSERT_TRUE(list);
    // One batch is left, that of the scene's own mesh.
    EXPECT_EQ(list->batchmaps[0].size(), 1u);
    EXPECT_EQ(list->batchmaps[0][scene.mesh.surface->serial]->ids, (std::vector<uint16_t>{3}));
    // A view that shares layer 4 files it too.
    scene.camera.culled->SetRenderLayers(4);
    // The model needs layer 4 as well, because its own mask is tested against the view apart from
    // the masks of its surfaces.
    model.culled->SetRenderLayers(4 | 1);
    const auto other = CullOnce(scene, *scene.camera.culled);
    // The scene's mesh and the one in layer 4 are filed. The scene's surface passes because a new
    // surface is in every layer, and the one without a mesh is still left out.
    EXPECT_EQ(other->batchmaps[0].size(), 2u);
    EXPECT_EQ(other->batchmaps[0][elsewhere.surface->serial]->ids, (std::vector<uint16_t>{3}));
}

// A transparent surface's keys: in perspective the distance to its box centre and, as sort distance, to its origin;
// orthographic the depth of each in the view's space (the origin's less the near range). Its draw order is the
// low 32 bits of the model's user value.
TEST(CullingModelFiling, TransparentSurfacesAreKeyedByDistanceOrDepthAndDrawnInTheirOrder)
{
    // Mode 2 is the perspective projection and mode 1 the orthographic one.
    for (int mode : {2, 1})
    {
        SCOPED_TRACE(mode);
        CellScene scene;
        DrawableMaterial glass(3, true);
        DrawableMesh pane(glass.material);
        auto& camera = *scene.camera.culled;
        camera.SetProjectionMode(mode);
        // A near range of 2 is large enough to show in the orthographic sort distance, from which
        // it is subtracted.
        camera.SetRange(2.0f, 500.0f);
        camera.SetMatrix(TurnedPose(0.0f, 0.0f, Vec3(3, 0, -10)), true);
        TestModel window(5, Vec3(3, 4, 30), pane);
        // The box centre lies off the origin.
        window.culled->SetBounds(BoxAround(Vec3(3, 4, 40), 2.0f), 1);
        // The upper half holds 7 so that the check on the order, 9, fails if more than the low 32
        // bits are used.
        window.culled->SetUserValue((int64_t(7) << 32) | 9);
        scene.Hold({window.culled});
        const auto list = CullOnce(scene, camera);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->sortedobjects.size(), 1u);
        const SortedObject& object = list->sortedobjects[0];
        EXPECT_EQ(object.index, 0);
        // The sorted object's own distance stays 0 here; the distances worked out for the surface
        // are found in its batch.
        EXPECT_EQ(object.distance, 0.0f);
        // Its batch is sorted when the list is built.
        SurfaceBatch& batch = *object.batch;
        batch.Sort();
        EXPECT_EQ(batch.order, 9);
        EXPECT_EQ(batch.count, 1);
        EXPECT_EQ(batch.ids, (std::vector<uint16_t>{5}));
        if (mode == 2)
        {
            // From the camera at (3, 0, -10) the box centre lies 4 up and 50 ahead, which gives
            // about 50.16. The model's origin is 4 up and 40 ahead, about 40.20.
            EXPECT_NEAR(batch.nearest, std::sqrt(16.0f + 2500.0f), 1e-3f);
            EXPECT_NEAR(batch.sortdistance, std::sqrt(16.0f + 1600.0f), 1e-3f);
        }
        else
        {
            // In orthographic mode the height of 4 plays no part: the depths are 50 for the box
            // centre and 40 - 2 = 38 for the origin.
            EXPECT_NEAR(batch.nearest, 50.0f, 1e-4f);
            EXPECT_NEAR(batch.sortdistance, 40.0f - 2.0f, 1e-4f);
        }
        // A transparent surface is filed in one place only, or it would be drawn twice.
        EXPECT_TRUE(list->batchmaps[0].empty());
    }
}

// A model drawn through instance records (an emitter, a particle system) files the records' ids wherever it is
// filed: transparent surfaces sorted by distance and static surfaces gathered into an octree cell.
TEST(CullingModelFiling, InstancedModelsFileTheirInstanceIdsWhenTransparentOrGatheredIntoACell)
{
    CellScene scene;
    DrawableMaterial glass(3, true);
    DrawableMesh pane(glass.material);
    TestModel emitter(5, Vec3(0, 0, 30), pane);
    // The records' ids follow the model's own: with id 5 and three records they are 6, 7 and 8,
    // and 5 itself is not filed.
    emitter.culled->instancerecords = 3;
    scene.Hold({emitter.culled});
    const auto list = CullOnce(scene, *scene.camera.culled);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->sortedobjects.size(), 1u);
    SurfaceBatch& batch = *list->sortedobjects[0].batch;
    batch.Sort();
    EXPECT_EQ(batch.count, 3);
    EXPECT_EQ(batch.ids, (std::vector<uint16_t>{6, 7, 8}));

    // No records and no instancing are different cases: 0 files nothing at all, while -1 files the
    // model under its own id 5.
    const std::vector<std::pair<int32_t, std::vector<uint16_t>>> cases = {{2, {6, 7}}, {0, {}}, {-1, {5}}};
    for (const auto& [records, expected] : cases)
    {
        SCOPED_TRACE(records);
        auto cell = std::make_shared<CullingOctreeNode>();
        auto surface = std::make_shared<CullingSurface>();
        auto model = std::make_shared<CullingModel>();
        model->AddMesh(surface, 0);
        model->SetIDHandle(HandleAt(5));
        model->shadows = true;
        model->SetStatic(true);
        // Must be set before SetContents below, because the ids are gathered into the cell's
        // batches at that point and no walk follows.
        model->instancerecords = records;
        CullingOctreeNode::Contents lists;
        lists[2] = {model};
        cell->SetContents({0, 0, 4}, lists);
        // The cell's batches are keyed by the surface itself, unlike a view's batchmaps, which use
        // its serial.
        EXPECT_EQ(cell->batches[1][surface].ids, expected);
    }
}

TEST(CullingModelFiling, ScreenSizeIsTheProjectedHeightOfTheThirdSphere)
{
    for (int mode : {2, 1})
    {
        SCOPED_TRACE(mode);
        TestCamera camera;
        auto& viewer = *camera.culled;
        viewer.SetProjectionMode(mode);
        viewer.SetZoom(2.0f);
        viewer.SetRange(0.5f, 200.0f);
        viewer.SetMatrix(At(Vec3(0, 0, -5)), true);
        VisibilityList visibility;
        CameraVisibilityList list;
        const auto buffer = std::make_shared<CullingBuffer>(800, 600);
        // No full Cull runs here, so the camera's light pass is called directly before the model's
        // size is asked for.
        viewer.CullLights(visibility, list, buffer);

        CullingModel model;
        Mat4 m = At(Vec3(0, 0, 15));
        // The three rows are doubled in length while the position stays, which keeps the model 20
        // units from the camera at z = -5.
        m.i = m.i * 2.0f;
        m.j = m.j * 2.0f;
        m.k = m.k * 2.0f;
        model.SetMatrix(m, true);
        // Index 2 is the third set of bounds. A box of half size 1 has a sphere of radius sqrt(3)
        // around it.
        model.SetBounds(BoxAround(Vec3(), 1.0f), 2);
        // The sphere's radius times the length of the scale's row lengths, seen from 20 units away.
        const float height = std::sqrt(3.0f) * std::sqrt(12.0f);
        // The height is sqrt(3) * sqrt(12) = 6. In perspective that gives 300 * 2 * 6 / 20 = 180,
        // where 300 is half the buffer's height and 2 the zoom. Orthographic, neither distance nor
        // buffer counts and the result is 6 * 2 = 12.
        const float expected = mode == 2 ? 300.0f * 2.0f * height / 20.0f : height * 2.0f;
        EXPECT_NEAR(model.GetScreenSize(viewer, *buffer), expected, 1e-2f);
    }
}

// --- Surface and material ---

TEST(CullingSurfaceDefaults, ANewSurfaceIsInEveryLayerAndANewMaterialCastsShadows)
{
    CullingSurface surface;
    EXPECT_EQ(surface.renderlayers, 0xFFFFFFFFu);
    EXPECT_FALSE(surface.material);
    EXPECT_FALSE(surface.hasdata);
    EXPECT_EQ(surface.flags, 0u);
    CullingMaterial material;
    EXPECT_TRUE(material.shadow);
    EXPECT_FALSE(material.transparent);

    auto set = std::make_shared<CullingMaterial>();
    surface.SetMaterial(set);
    EXPECT_EQ(surface.material, set);
    // Setting null is allowed and clears the material.
    surface.SetMaterial(nullptr);
    EXPECT_FALSE(surface.material);
    // The value needs more than 16 bits, so flags cut down to a shorter type would fail here.
    surface.SetSurfaceFlags(0x10005u);
    EXPECT_EQ(surface.flags, 0x10005u);
}

TEST(CullingSurfaceDefaults, PipelineSettingsAreReplacedWhole)
{
    CullingMaterial material;
    auto family = std::make_shared<Render::RenderShaderFamily>();
    Render::RenderPipelineSettings first;
    first.blend = true;
    first.sortorder = 4;
    first.SetShaderFamily(family);
    material.SetPipelineSettings(first);
    EXPECT_TRUE(material.pipelinesettings.blend);
    EXPECT_EQ(material.pipelinesettings.shaderfamily.lock(), family);

    // Leaves blend and the shader family at their defaults. If settings were merged instead of
    // replaced, the values from the first would show through.
    Render::RenderPipelineSettings second;
    second.sortorder = 2;
    material.SetPipelineSettings(second);
    EXPECT_EQ(material.pipelinesettings.sortorder, 2);
    EXPECT_FALSE(material.pipelinesettings.blend);
    // The local share still keeps the family alive, so an empty lock means that the reference was
    // replaced and has not merely expired.
    EXPECT_FALSE(material.pipelinesettings.shaderfamily.lock());
}

// --- Terrain ---

TEST(CullingTerrainCull, AViewBringsItsVolumeIntoTheTerrainsSpaceAndVisitsThePatches)
{
    CellScene scene;
    auto twin = std::make_shared<Render::RenderTerrain>();
    auto terrain = std::static_pointer_cast<CullingTerrain>(twin->cullingnode);
    // Links the culling twin back to its render twin by hand; twin stays in scope for as long as
    // the terrain is culled.
    terrain->rendernode = twin;
    terrain->SetIDHandle(HandleAt(40));
    terrain->SetRenderableCount(1);
    // In no layer of the view: it is offered for its kids, and its handle is kept all the same.
    terrain->SetRenderLayers(0);
    terrain->SetMatrix(At(Vec3(100, 0, 0)), true);
    // The bounds are given in world space, straight ahead of the camera, although the terrain's
    // own origin is at x = 100.
    terrain->SetBounds(BoxAround(Vec3(0, 0, 50), 40.0f), 0);
    terrain->SetBounds(BoxAround(Vec3(0, 0, 50), 40.0f), 1);
    TestModel patch(41, Vec3(0, 0, 50), scene.mesh);
    // The cell holds the terrain alone, so the patch can reach the view's list only as the
    // terrain's child.
    patch.culled->SetParent(terrain);
    scene.Hold({terrain});
    scene.camera.culled->SetMatrix(At(Vec3(10, 0, -5)), true);

    const auto list = CullOnce(scene, *scene.camera.culled);
    ASSERT_TRUE(list);
    ASSERT_TRUE(terrain->hull);
    ASSERT_TRUE(terrain->cullingset);
    std::vector<int32_t> handles;
    // Despite its name the list also carries handles of nodes that are not lights, such as this
    // terrain.
    for (const auto& handle : list->lighthandles)
        handles.push_back(handle->GetID());
    EXPECT_NE(std::find(handles.begin(), handles.end(), 40), handles.end());
    EXPECT_EQ(list->batchmaps[0][scene.mesh.surface->serial]->ids, (std::vector<uint16_t>{41}));
    // The hull is the view's volume moved into the terrain's space; the scratch keeps only the view position.
    const auto& frustum = scene.camera.culled->frustum->vertices;
    ASSERT_EQ(terrain->hull->vertices.size(), frustum.size());
    for (size_t p = 0; p < frustum.size(); ++p)
    {
        // The terrain is moved but not turned or scaled, so going into its space just takes 100
        // from x and leaves z as it is.
        EXPECT_NEAR(terrain->hull->vertices[p].x, frustum[p].x - 100.0f, 1e-3f);
        EXPECT_NEAR(terrain->hull->vertices[p].z, frustum[p].z, 1e-3f);
    }
    // The camera's x of 10 becomes 10 - 100 = -90 in the terrain's space.
    EXPECT_EQ(terrain->cullingset->viewposition, Vec3(-90, 0, -5));
    // The pointers of the finished cull are cleared, so the scratch, which lives on with the
    // terrain, does not hold on to the viewer or its list.
    EXPECT_FALSE(terrain->cullingset->viewer);
    EXPECT_FALSE(terrain->cullingset->list);
    EXPECT_FALSE(terrain->cullingset->terrain);
    EXPECT_FALSE(terrain->cullingset->buffer);

    // The shares held here keep the old objects alive, so equal pointers after the second cull
    // mean real reuse and not a new object at the same address.
    const auto hull = terrain->hull;
    const auto set = terrain->cullingset;
    CullOnce(scene, *scene.camera.culled);
    EXPECT_EQ(terrain->hull, hull);
    EXPECT_EQ(terrain->cullingset, set);
}

TEST(CullingTerrainCull, PatchRecordsAwayFromTheCorner)
{
    auto twin = std::make_shared<Render::RenderTerrain>();
    auto terrain = std::static_pointer_cast<CullingTerrain>(twin->cullingnode);
    terrain->rendernode = twin;
    terrain->SetMatrix(At(Vec3(100, 0, 0)), true);
    terrain->SetPatchLayout(1024, 64, 64);
    CameraVisibilityList list;
    // Level 1: s = 2, n = 512, half = 1.
    terrain->AddPatch(3, 2, 1, list, false);
    ASSERT_EQ(list.terrainpatches[0].size(), 1u);
    // Refers into the terrain's entry, so its fields are read before the second AddPatch adds to
    // that entry.
    const TerrainPatchRecord& record = list.terrainpatches[0].begin()->second[0];
    EXPECT_EQ(record.x, 3u);
    EXPECT_EQ(record.y, 2u);
    EXPECT_EQ(record.level, 1);
    EXPECT_EQ(record.patchsize, 64);
    EXPECT_EQ(record.patchsize2, 64);
    // The patch's own matrix first, then the terrain's.
    EXPECT_FLOAT_EQ(record.matrix.t.x, 3.0f * 512.0f - 512.0f + 100.0f);
    EXPECT_FLOAT_EQ(record.matrix.t.z, 2.0f * 512.0f - 512.0f);
    // The scale spreads a patch of 64 over its 512 units: 512 / 64 = 8. Heights are not scaled.
    EXPECT_FLOAT_EQ(record.matrix.i.x, 8.0f);
    EXPECT_FLOAT_EQ(record.matrix.j.y, 1.0f);
    EXPECT_FLOAT_EQ(record.matrix.k.z, 8.0f);
    // The patch's place divided by s gives the offset, 3 / 2 and 2 / 2, and 1 / s gives the scale.
    EXPECT_EQ(record.textureoffset, Vec2(1.5f, 1.0f));
    EXPECT_EQ(record.texturescale, Vec2(0.5f, 0.5f));
    EXPECT_FALSE(record.flag);
    // A second patch of the same terrain joins the same entry.
    terrain->AddPatch(0, 1, 0, list, true);
    EXPECT_EQ(list.terrainpatches[0].begin()->second.size(), 2u);
    // At level 0 s is 1, so the place (0, 1) is the offset as it stands.
    EXPECT_EQ(list.terrainpatches[0].begin()->second[1].textureoffset, Vec2(0.0f, 1.0f));
}
