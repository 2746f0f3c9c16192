/*
 * Files surface batches by hand into the list of a camera or light, runs VisibilityList::Build and
 * checks the instance words, draw records, shader batches and counts that come out. A view's list
 * has to be registered in cameralists, under the view's serial and render twin, before Build can
 * reach it; opaque batches go in by pass and surface serial, blended ones through sortedobjects. A
 * block in instancedata is 16 header words followed by the instance ids, padded to a multiple of 8
 * words, and a draw record points at its block through firstinstance. The last two tests use a
 * CameraVisibilityList without Build, to pin down what clearing or dropping it lets go of.
 */
#include "CullingTestSupport.h"

#include <gtest/gtest.h>

#include "../support/DownwardArena.h"

#include <Imath/half.h>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    // A camera of a world, its list in the visibility list, ready to be filled.
    struct ListedView
    {
        // Keeps the world alive for the view. The camera's own link does not: the test of a world
        // that is gone resets this pointer and its local one, and the view then draws nothing.
        std::shared_ptr<CullingWorld> world;
        TestCamera camera;
        std::shared_ptr<CameraVisibilityList> list;

        // Registers the view in the visibility list at once, so a test only has to file batches
        // before it calls Build. Several views may share one world.
        ListedView(VisibilityList& visibility, std::shared_ptr<CullingWorld> owner) : world(std::move(owner))
        {
            // Uses the member, because owner has already been moved from.
            camera.culled->SetWorld(world);
            // With 1 the camera would draw its world's sky first. With 0 the first block belongs
            // to a mesh the test filed.
            camera.culled->clearmode = 0;
            list = std::make_shared<CameraVisibilityList>();
            list->camera = camera.culled;
            visibility.cameralists[CameraListKey{camera.culled->serial, camera.rendertwin}] = list;
        }

        // Instances are (id, distance) pairs. The map is keyed by the surface's serial, so filing
        // the same mesh again in the same pass replaces its batch instead of adding to it.
        void File(const DrawableMesh& mesh, const std::vector<std::pair<int, float>>& instances, int pass = 0)
        {
            list->batchmaps[size_t(pass)][mesh.surface->serial] = BatchOf(mesh, instances);
        }
    };

    // Copies count words starting at from. There is no range check here, so a test asserts the
    // size of the array first.
    std::vector<uint16_t> Words(const Culling::VisibilityList::InstanceWords& data, size_t from, size_t count)
    {
        return std::vector<uint16_t>(data.begin() + long(from), data.begin() + long(from + count));
    }
}

// Pins the block layout down word by word: 16 header words and 3 ids make 19, padded to 24.
TEST(VisibilityListBuild, OneMeshOfThreeInstancesGivesOneBlockNearestFirstAndOneDrawRecord)
{
    // Distances 3, 1 and 2 for ids 7, 9 and 12 must come out as 9, 12, 7, so neither the filing
    // order nor the id order would pass.
    VisibilityList visibility;
    ListedView view(visibility, std::make_shared<CullingWorld>());
    DrawableMaterial material(7);
    DrawableMesh mesh(material.material);
    mesh.surface->flags = 0x10003;
    view.File(mesh, {{7, 3.0f}, {9, 1.0f}, {12, 2.0f}});

    visibility.Build();

    ASSERT_EQ(visibility.instancedata.size(), 24u);
    // Word 0 is the material's id. Words 2 to 7 are the low and then the high corner of the bounds
    // as half floats, and words 8 and 9 hold 0x12345 split in two, low half first.
    const std::vector<uint16_t> header = {7,
                                          3,
                                          Imath::half(-1.0f).bits(),
                                          Imath::half(-2.0f).bits(),
                                          Imath::half(-0.5f).bits(),
                                          Imath::half(1.0f).bits(),
                                          Imath::half(2.0f).bits(),
                                          Imath::half(0.5f).bits(),
                                          0x2345,
                                          0x1,
                                          0, 0, 0, 0, 0, 0};
    // The size assertion above has to stop the test on a short array, since Words would otherwise
    // read past its end.
    EXPECT_EQ(Words(visibility.instancedata, 0, 16), header);
    EXPECT_EQ(Words(visibility.instancedata, 16, 8), (std::vector<uint16_t>{9, 12, 7, 0, 0, 0, 0, 0}));
    ASSERT_EQ(visibility.drawcommands.size(), 1u);
    const DrawCommand& record = visibility.drawcommands[0];
    EXPECT_EQ(record.indexcount, 36u);
    EXPECT_EQ(record.instancecount, 3u);
    EXPECT_EQ(record.firstindex, 100u);
    EXPECT_EQ(record.vertexoffset, 40);
    EXPECT_EQ(record.firstinstance, 0u);
    ASSERT_EQ(view.list->shaderbatches[0].size(), 1u);
    const ShaderBatch& batch = view.list->shaderbatches[0].begin()->second;
    EXPECT_EQ(batch.firstdraw, 0);
    EXPECT_EQ(batch.drawcount, 1);
    EXPECT_EQ(visibility.stats.instances, 3);
    // 36 indices are 12 triangles, and three instances make 36 polygons. The vertices are counted
    // per instance in the same way: 3 times 24 is 72.
    EXPECT_EQ(visibility.stats.polygons, 36);
    EXPECT_EQ(visibility.stats.vertices, 72);
    EXPECT_EQ(visibility.stats.pipelines, 1);
    EXPECT_EQ(visibility.stats.meshbatches, 1);
    EXPECT_EQ(visibility.cameras, 1);
}

TEST(VisibilityListBuild, SecondCameraStartsWhereTheFirstEnded)
{
    VisibilityList visibility;
    auto world = std::make_shared<CullingWorld>();
    // Declarators are initialised from left to right, so first's camera is made, and its list
    // registered, before second's.
    ListedView first(visibility, world), second(visibility, world);
    DrawableMaterial material;
    DrawableMesh a(material.material), b(material.material);
    first.File(a, {{3, 1.0f}});
    first.File(b, {{4, 1.0f}, {5, 2.0f}});
    // Mesh a is filed in both views and still gets a record and a block for each of them, because
    // a block holds the ids seen by one camera.
    second.File(a, {{6, 1.0f}});

    visibility.Build();

    // First camera: two blocks of 24 words (16 + 1 padded, 16 + 2 padded); the second camera's block follows.
    ASSERT_EQ(visibility.drawcommands.size(), 3u);
    const ShaderBatch& batch = second.list->shaderbatches[0].begin()->second;
    // The first camera's two meshes took records 0 and 1.
    EXPECT_EQ(batch.firstdraw, 2);
    EXPECT_EQ(batch.drawcount, 1);
    // firstinstance counts words of instancedata, not instances: two blocks of 24 words come
    // before this one.
    EXPECT_EQ(visibility.drawcommands[2].firstinstance, 48u);
    EXPECT_EQ(visibility.instancedata.size(), 72u);
    EXPECT_EQ(visibility.instancedata[48 + 16], 6);
}

// A shader batch's key is the material's settings with the batch's own order, sorting, culling, skinning, sort
// distance, tessellation and primitive: meshes of one material share one shader batch whatever their vertex colours,
// and a skinned mesh, drawn by the family's skinned shaders, keys one of its own.
TEST(VisibilityListBuild, MeshesOfOneMaterialShareAShaderBatchUnlessSkinned)
{
    VisibilityList visibility;
    ListedView view(visibility, std::make_shared<CullingWorld>());
    DrawableMaterial material;
    DrawableMesh first(material.material), second(material.material), skinned(material.material),
        third(material.material);
    // The skinned mesh is filed between the others, so that the third mesh has to rejoin the first
    // two across a different key.
    skinned.surface->SetSkinned(true);
    view.File(first, {{3, 1.0f}});
    view.File(second, {{4, 1.0f}});
    view.File(skinned, {{5, 1.0f}});
    view.File(third, {{6, 1.0f}});

    visibility.Build();

    struct Expected
    {
        uint32_t omitted;
        uint8_t subindex;
        std::vector<uint16_t> nodes;
    };
    std::vector<Expected> batches;
    for (const auto& [key, batch] : view.list->shaderbatches[0])
    {
        std::vector<uint16_t> nodes;
        // Word 16 of a block is its first id. With one instance a mesh, that id tells which mesh
        // the block belongs to.
        for (const auto& surface : batch.surfacebatches)
            nodes.push_back(visibility.instancedata[size_t(surface->offset) + 16]);
        batches.push_back({key.omitted, key.familysubindex, nodes});
    }
    ASSERT_EQ(batches.size(), 2u);
    // Sorted by id so that the checks below do not depend on the order in which the map keeps the
    // two keys.
    std::sort(batches.begin(), batches.end(), [](const Expected& a, const Expected& b) { return a.nodes < b.nodes; });
    // Both batches must carry the material's own omitted bits unchanged; the skinned one differs
    // by its family subindex alone.
    const uint32_t materialbits = material.material->pipelinesettings.omitted;
    EXPECT_EQ(batches[0].omitted, materialbits);
    EXPECT_EQ(batches[0].subindex, 0);
    EXPECT_EQ(batches[0].nodes, (std::vector<uint16_t>{3, 4, 6}));
    EXPECT_EQ(batches[1].omitted, materialbits);
    EXPECT_EQ(batches[1].subindex, 1);
    EXPECT_EQ(batches[1].nodes, (std::vector<uint16_t>{5}));
    EXPECT_EQ(visibility.stats.pipelines, 2);
}

TEST(VisibilityListBuild, TransparentObjectsAreDrawnFarToNear)
{
    VisibilityList visibility;
    ListedView view(visibility, std::make_shared<CullingWorld>());
    DrawableMaterial glass(2, true);
    DrawableMesh pane(glass.material);
    // One pane is filed three times, which works through sortedobjects only: a batch map has room
    // for one batch per surface serial.
    for (const auto& [id, distance] : std::vector<std::pair<int, float>>{{20, 4.0f}, {21, 9.0f}, {22, std::nanf("")}})
    {
        SortedObject object;
        object.batch = BatchOf(pane, {{id, distance}});
        // The order of drawing comes from the batch's sortdistance, which is set here by hand
        // beside the distance of its instance.
        object.batch->sortdistance = distance;
        view.list->sortedobjects.push_back(object);
    }

    visibility.Build();

    // Far (9) before near (4); a NaN distance sorts last instead of breaking the order.
    std::vector<uint16_t> order;
    // The sort distance is part of the key, so the three panes land in three shader batches
    // although they share a mesh and a material. Looking at the first surface of each is enough.
    for (const auto& [key, batch] : view.list->shaderbatches[0])
        order.push_back(visibility.instancedata[size_t(batch.surfacebatches[0]->offset) + 16]);
    EXPECT_EQ(order, (std::vector<uint16_t>{21, 20, 22}));
}

TEST(VisibilityListBuild, PointLightViewBuildsBothPassesCountsSixFacesAndKeepsItsGridOut)
{
    struct Case
    {
        int type;
        bool gridappended;
        int facefactor;
    };
    // Types 4 and 0 are counted for six faces and type 1 for one. Type 4 is the case whose grid
    // must not reach the shared array.
    for (const Case& c : {Case{4, false, 6}, Case{0, true, 6}, Case{1, false, 1}})
    {
        SCOPED_TRACE(c.type);
        VisibilityList visibility;
        auto world = std::make_shared<CullingWorld>();
        TestLight light;
        light.culled->descriptor.type = c.type;
        light.culled->SetWorld(world);
        auto list = std::make_shared<CameraVisibilityList>();
        list->camera = light.culled;
        // Eight entries, so an appended grid shows up as exactly 8 in the visibility list's own
        // lightgrid.
        list->lightgrid.assign(8, 7u);
        visibility.cameralists[CameraListKey{light.culled->serial, light.rendertwin}] = list;
        DrawableMaterial material;
        DrawableMesh dynamicmesh(material.material), staticmesh(material.material);
        // One instance in pass 0 and two in pass 1: Build has to handle both maps to reach the
        // total of three instances.
        list->batchmaps[0][dynamicmesh.surface->serial] = BatchOf(dynamicmesh, {{3, 1.0f}});
        list->batchmaps[1][staticmesh.surface->serial] = BatchOf(staticmesh, {{4, 1.0f}, {5, 1.0f}});

        visibility.Build();

        EXPECT_EQ(list->shaderbatches[0].size(), 1u);
        EXPECT_EQ(list->shaderbatches[1].size(), 1u);
        // Three instances of 12 triangles give 36 polygons for one face and 216 for six. The light
        // is the only view here, so the shadow count equals the whole count.
        EXPECT_EQ(visibility.stats.polygons, 3 * 12 * c.facefactor);
        EXPECT_EQ(visibility.stats.shadowpolygons, 3 * 12 * c.facefactor);
        EXPECT_EQ(visibility.lightgrid.size(), c.gridappended ? 8u : 0u);
        // A light's view is built like a camera's but is not counted as a camera.
        EXPECT_EQ(visibility.cameras, 0);
    }
}

TEST(VisibilityListBuild, QuadMeshWithoutTessellationDrawsItsTriangleRangeAsTriangles)
{
    VisibilityList visibility;
    ListedView view(visibility, std::make_shared<CullingWorld>());
    DrawableMaterial material;
    // The material asks for tessellation, yet the key must come out without it while the view's
    // own tessellation is left unset. Both have to agree.
    material.material->pipelinesettings.tessellation = true;
    // 40 indices with 4 to a primitive are 10 quads. Drawn as triangles these are 20, which gives
    // the 60 indices expected below, read from a range of their own that starts at 900.
    DrawableMesh quads(material.material, 40, 4);
    view.File(quads, {{3, 1.0f}});

    visibility.Build();

    ASSERT_EQ(view.list->shaderbatches[0].size(), 1u);
    EXPECT_EQ(view.list->shaderbatches[0].begin()->first.primitive, 3);
    EXPECT_FALSE(view.list->shaderbatches[0].begin()->first.tessellation);
    EXPECT_EQ(visibility.drawcommands[0].indexcount, 60u);
    EXPECT_EQ(visibility.drawcommands[0].firstindex, 900u);

    // With tessellation on, the quads are drawn as four-point patches over the allocated range.
    VisibilityList tessellated;
    ListedView patches(tessellated, std::make_shared<CullingWorld>());
    // This setting on the view is the only change from the first half, and it switches the same
    // surface from the triangle range to its 40 quad indices.
    patches.camera.culled->tessellation = 8.0f;
    patches.File(quads, {{3, 1.0f}});
    tessellated.Build();
    EXPECT_EQ(patches.list->shaderbatches[0].begin()->first.primitive, 4);
    EXPECT_EQ(tessellated.drawcommands[0].indexcount, 40u);
    EXPECT_TRUE(patches.list->shaderbatches[0].begin()->second.tessellate);
}

TEST(VisibilityListBuild, SkyIsDrawnFirstOnlyForCamerasThatClearWithColour)
{
    for (int clearmode : {0, 1})
    {
        SCOPED_TRACE(clearmode);
        VisibilityList visibility;
        auto world = std::make_shared<CullingWorld>();
        DrawableMaterial skymaterial(9), material(5);
        DrawableMesh sky(skymaterial.material), box(material.material);
        // The sky hangs on the world, not on the view, so no batch is filed for it. It must
        // appear, or not, through the camera's clearmode alone.
        world->SetSkyMesh(sky.surface, sky.mesh);
        world->SetEnvironmentMap(skymaterial.material);
        ListedView view(visibility, world);
        // Overrides the 0 that ListedView sets. It has to happen before Build.
        view.camera.culled->clearmode = clearmode;
        view.File(box, {{3, 1.0f}});

        visibility.Build();

        ASSERT_EQ(visibility.drawcommands.size(), clearmode ? 2u : 1u);
        // Word 0 of the first block is the material of what is drawn first.
        EXPECT_EQ(visibility.instancedata[0], clearmode ? 9 : 5);
    }
}

TEST(VisibilityListBuild, SurfacesThatCannotBeDrawnAddNoWordsRecordsOrCounts)
{
    VisibilityList visibility;
    ListedView view(visibility, std::make_shared<CullingWorld>());
    DrawableMaterial material;
    // Three surfaces that give no draw for different reasons (data not there, zero indices, a draw
    // filter this view does not match), and one ordinary surface as the control.
    DrawableMesh nodata(material.material), noindices(material.material, 0), patchonly(material.material),
        drawn(material.material);
    nodata.surface->hasdata = false;
    patchonly.surface->SetDrawFilter(4);
    for (const DrawableMesh* mesh : {&nodata, &noindices, &patchonly, &drawn})
        view.File(*mesh, {{3, 1.0f}});
    // A material without a shader family has no pipeline: its surface is not filed at all.
    Culling::CullingMaterial orphan;
    // The material is a default one, so its pipeline settings name no shader family.
    DrawableMesh nofamily(std::make_shared<Culling::CullingMaterial>(orphan));
    view.File(nofamily, {{4, 1.0f}});

    visibility.Build();

    EXPECT_EQ(visibility.drawcommands.size(), 1u);
    // 24 words are one block of 16 + 1, padded. The undrawn surfaces must not even leave a gap, or
    // later offsets would no longer match their records.
    EXPECT_EQ(visibility.instancedata.size(), 24u);
    EXPECT_EQ(visibility.stats.meshbatches, 1);
    EXPECT_EQ(view.list->shaderbatches[0].begin()->second.drawcount, 1);
}

TEST(VisibilityListBuild, SurfaceWithoutMaterialDrawsWithTheEngineDefaultMaterial)
{
    InlineCullingThread thread;
    DrawableMaterial fallback(11);
    // The defaults have to be in place before Build, which looks for them when a surface has no
    // material. Id 11 then turns up in word 0 of the block.
    thread.manager->SetDefaults(fallback.material, fallback.family);
    VisibilityList visibility;
    ListedView view(visibility, std::make_shared<CullingWorld>());
    DrawableMesh bare(nullptr);
    view.File(bare, {{3, 1.0f}});

    visibility.Build();

    ASSERT_EQ(visibility.drawcommands.size(), 1u);
    EXPECT_EQ(visibility.instancedata[0], 11);
}

TEST(VisibilityListBuild, PolygonCountsSaturateInsteadOfWrapping)
{
    VisibilityList visibility;
    ListedView view(visibility, std::make_shared<CullingWorld>());
    DrawableMaterial material;
    // 3,000,000,000 indices are 1,000,000,000 triangles. A hundred instances make 100,000,000,000,
    // far above the 2,147,483,647 an int32_t can hold, and the index count alone is already above
    // it.
    DrawableMesh huge(material.material, 3000000000u);
    std::vector<std::pair<int, float>> instances;
    for (int id = 0; id < 100; ++id)
        instances.emplace_back(id, float(id));
    view.File(huge, instances);

    visibility.Build();

    EXPECT_EQ(visibility.stats.polygons, std::numeric_limits<int32_t>::max());
}

TEST(VisibilityListBuild, ListWithoutViewsIsEmpty)
{
    VisibilityList visibility;
    visibility.Build();
    // Even an empty build has to leave a set of ids behind. This is an assertion because the next
    // line dereferences the pointer.
    ASSERT_TRUE(visibility.ids);
    EXPECT_TRUE(visibility.ids->empty());
    EXPECT_TRUE(visibility.instancedata.empty());
    EXPECT_TRUE(visibility.drawcommands.empty());
}

TEST(VisibilityListBuild, ViewOfAWorldThatIsGoneContributesNothing)
{
    VisibilityList visibility;
    auto world = std::make_shared<CullingWorld>();
    ListedView view(visibility, world);
    DrawableMaterial material;
    DrawableMesh mesh(material.material);
    view.File(mesh, {{3, 1.0f}});
    // Both owning pointers must go, this one and the local one, or the world would live on. The
    // list stays registered, so Build still comes across the view and has to pass over it.
    view.world.reset();
    world.reset();

    visibility.Build();

    EXPECT_TRUE(visibility.drawcommands.empty());
}

// A list reused for the next pass keeps its arrays: the words a block leaves between its ids and the next block, and
// those after the header's primitive start, are still zero where the array held other words before.
TEST(VisibilityListBuild, PaddingWordsAreZeroWhereTheArrayHeldOtherWords)
{
    VisibilityList visibility;
    ListedView view(visibility, std::make_shared<CullingWorld>());
    DrawableMaterial material;
    DrawableMesh big(material.material);
    std::vector<std::pair<int, float>> many;
    // 61 ids of 0xFFFF after the header fill words 16 to 76, so almost the whole array is non-zero
    // before it is used again. 16 + 61 is 77, padded to 80.
    for (int n = 0; n < 61; ++n)
        many.emplace_back(0xFFFF, float(n));
    view.File(big, many);
    visibility.Build();
    ASSERT_EQ(visibility.instancedata.size(), 80u);

    for (auto& map : view.list->batchmaps)
        map.clear();
    // Shader batches hold plain pointers to surface batches. Clearing the batch maps has just
    // released those batches, so these entries must go as well before the next Build.
    for (auto& map : view.list->shaderbatches)
        map.clear();
    view.list->filed.clear();
    std::vector<std::unique_ptr<DrawableMesh>> small;
    for (int n = 0; n < 3; ++n)
    {
        // One instance each gives three blocks of 24 words. The 72 words fit within the 80 of the
        // first build, so every block lands where old words were.
        small.push_back(std::make_unique<DrawableMesh>(material.material));
        view.File(*small.back(), {{10 + n, 1.0f}});
    }
    visibility.Build();

    ASSERT_EQ(visibility.instancedata.size(), 72u);
    for (size_t block = 0; block < 3; ++block)
    {
        SCOPED_TRACE(block);
        const size_t start = block * 24;
        // Words 10 to 15 close the header. For the second and third blocks these places held ids
        // of 0xFFFF before.
        EXPECT_EQ(Words(visibility.instancedata, start + 10, 6), std::vector<uint16_t>(6, 0));
        EXPECT_EQ(visibility.instancedata[start + 16], 10 + block);
        // One id is followed by seven padding words, up to the next block at 24.
        EXPECT_EQ(Words(visibility.instancedata, start + 17, 7), std::vector<uint16_t>(7, 0));
    }
}

// Batches whose keys differ only in their shader family follow the families' creation order, not where the families
// happen to lie in memory: the families here are made each below the one before.
TEST(VisibilityListBuild, BatchesOfDifferentFamiliesFollowTheFamiliesCreationOrder)
{
    struct Case
    {
        const char* name;
        int families;
        bool blended;
        // Family (by creation) of each mesh, in filing order; the mesh's instance id is 10 + its family.
        std::vector<int> filed;
    };
    const Case cases[] = {
        {"two opaque families", 2, false, {1, 0}},
        {"four opaque families filed out of order", 4, false, {2, 0, 3, 1}},
        {"blended at one distance", 3, true, {2, 1, 0}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Declared before the materials so that it is destroyed after them: the families they hold
        // lie in its memory.
        DownwardArena arena;
        std::vector<std::unique_ptr<DrawableMaterial>> materials;
        for (int n = 0; n < test.families; ++n)
        {
            materials.push_back(std::make_unique<DrawableMaterial>(n + 1, test.blended));
            // Replaces the family the material was made with. The pipeline settings need the new
            // one too, since the key is taken from them.
            materials.back()->family = arena.Make<Render::RenderShaderFamily>();
            materials.back()->material->pipelinesettings.SetShaderFamily(materials.back()->family);
        }
        // Guards the premise of the test: the family made first must lie highest. Otherwise
        // sorting by address could give the expected order as well.
        ASSERT_GT(materials.front()->family.get(), materials.back()->family.get());

        VisibilityList visibility;
        ListedView view(visibility, std::make_shared<CullingWorld>());
        std::vector<std::unique_ptr<DrawableMesh>> meshes;
        for (int family : test.filed)
        {
            meshes.push_back(std::make_unique<DrawableMesh>(materials[size_t(family)]->material));
            if (!test.blended)
            {
                view.File(*meshes.back(), {{10 + family, 1.0f}});
                continue;
            }
            SortedObject object;
            object.batch = BatchOf(*meshes.back(), {{10 + family, 4.0f}});
            // The blended batches all share one distance, so it cannot decide between them and the
            // family is left to do so.
            object.batch->sortdistance = 4.0f;
            view.list->sortedobjects.push_back(object);
        }

        visibility.Build();

        std::vector<uint16_t> order;
        for (const auto& [key, batch] : view.list->shaderbatches[0])
            order.push_back(visibility.instancedata[size_t(batch.surfacebatches[0]->offset) + 16]);
        std::vector<uint16_t> expected;
        // Ids are 10 plus the family's number, so creation order reads 10, 11, 12 and so on,
        // whatever order the meshes were filed in.
        for (int family = 0; family < test.families; ++family)
            expected.push_back(uint16_t(10 + family));
        EXPECT_EQ(order, expected);
        // The draw records follow the batches.
        ASSERT_EQ(visibility.drawcommands.size(), size_t(test.families));
        // Blocks must lie in instancedata in the same order as their records, hence strictly
        // rising offsets.
        for (size_t n = 1; n < visibility.drawcommands.size(); ++n)
            EXPECT_LT(visibility.drawcommands[n - 1].firstinstance, visibility.drawcommands[n].firstinstance);
    }
}

// Batches reach the list in mesh order, whatever the order of their keys: keys in runs, in order, are written as they
// are filed, any other order is built key by key. Both give the same list, counts and shadow requests.
TEST(VisibilityListBuild, TheListIsTheSameWhicheverOrderTheKeysComeIn)
{
    // All that a build leaves behind, flattened into numbers so that two builds made from
    // different objects can be compared as a whole.
    struct Outcome
    {
        std::vector<uint16_t> words;
        std::vector<uint32_t> records;
        std::vector<int32_t> counts;
        uint64_t shadowrequests = 0;

        // Defaulted, so a member added later is compared too.
        bool operator==(const Outcome&) const = default;
    };
    // Each letter a mesh made in turn: its draw order (0 or 1), whether its mesh has arrived, its instance id.
    struct Mesh
    {
        int order;
        bool hasdata;
        int id;
    };
    const auto build = [](const std::vector<Mesh>& meshes, bool light) {
        VisibilityList visibility;
        auto world = std::make_shared<CullingWorld>();
        TestCamera camera;
        // Both views are made whichever is used, so the light's shadow requests can be read in the
        // camera case as well, where they must not rise.
        TestLight shadow;
        std::shared_ptr<CullingCamera> view = light ? shadow.culled : camera.culled;
        view->SetWorld(world);
        view->clearmode = 0;
        auto list = std::make_shared<CameraVisibilityList>();
        list->camera = view;
        visibility.cameralists[CameraListKey{view->serial, light ? shadow.rendertwin : camera.rendertwin}] = list;
        DrawableMaterial material;
        std::vector<std::unique_ptr<DrawableMesh>> made;
        // The meshes are made in the order given, and Build takes batches in mesh order. The order
        // of this vector is therefore the order in which the keys come.
        for (const Mesh& mesh : meshes)
        {
            // Index counts differ between neighbours (ids 1, 2, 3, 4 give 6, 9, 12, 3), so records
            // that swapped places would not compare equal.
            made.push_back(std::make_unique<DrawableMesh>(material.material, uint32_t(3 * (1 + mesh.id % 4))));
            made.back()->surface->hasdata = mesh.hasdata;
            auto batch = BatchOf(*made.back(), {{mesh.id, 1.0f}, {mesh.id + 100, 2.0f}});
            // The draw order is part of the shader batch's key, and with one material it is what
            // separates the two keys here.
            batch->order = mesh.order;
            // A shadow view draws the last mesh in its second pass.
            list->batchmaps[light && mesh.id == 6 ? 1 : 0][made.back()->surface->serial] = batch;
        }
        // Taken just before Build, so that only requests made by the build itself are counted.
        const uint64_t before = shadow.culled->shadowrequest;
        visibility.Build();
        Outcome outcome;
        outcome.words.assign(visibility.instancedata.begin(), visibility.instancedata.end());
        for (const DrawCommand& record : visibility.drawcommands)
            outcome.records.insert(outcome.records.end(), {record.indexcount, record.instancecount, record.firstindex,
                                                           uint32_t(record.vertexoffset), record.firstinstance});
        const Render::RenderStats& stats = visibility.stats;
        outcome.counts = {stats.meshbatches, stats.pipelines, stats.polygons,      stats.vertices,
                          stats.instances,   stats.shadowpolygons, list->instancebase};
        for (const auto& map : list->shaderbatches)
            for (const auto& [key, batch] : map)
            {
                outcome.counts.insert(outcome.counts.end(), {batch.firstdraw, batch.drawcount, int32_t(batch.meshes.size())});
                // The offsets tie each filed batch to its block, which the words and records alone
                // would not show.
                for (const SurfaceBatch* filed : batch.surfacebatches)
                    outcome.counts.push_back(filed->offset);
            }
        outcome.shadowrequests = shadow.culled->shadowrequest - before;
        return outcome;
    };
    // The ids say where each mesh's block goes: order 0 first, then order 1, each in mesh order.
    const Mesh a{0, true, 1}, b{0, false, 2}, c{0, true, 3}, d{1, true, 4}, e{1, false, 5}, f{1, true, 6};
    const std::vector<Mesh> inorder{a, b, c, d, e, f};
    // Each line keeps a, b, c in turn and d, e, f in turn; only the way the two groups interleave
    // changes. Grouping by key without reordering inside a group therefore gives the same list for
    // all of them.
    const std::vector<std::vector<Mesh>> others{
        {d, a, b, c, e, f},  // a new key before the first
        {a, b, d, c, e, f},  // an earlier key again after a later one
        {a, d, b, e, c, f},  // alternating
        {d, e, f, a, b, c},  // two runs, the later key first
    };
    for (bool light : {false, true})
    {
        SCOPED_TRACE(light ? "shadow view" : "camera");
        const Outcome expected = build(inorder, light);
        // Two empty outcomes would compare equal, so the reference has to hold something first.
        ASSERT_FALSE(expected.words.empty());
        EXPECT_EQ(expected.shadowrequests, light ? 2u : 0u);
        for (size_t n = 0; n < others.size(); ++n)
        {
            SCOPED_TRACE(n);
            EXPECT_TRUE(build(others[n], light) == expected);
        }
    }
}

// A view's list holds a share of each recorded model's id handle; dropping the list, or clearing it for the next
// fill, lets go of every share, so the ids it alone kept go back to the pool and the others stay taken.
TEST(CameraVisibilityListHandles, DroppingOrClearingAListReturnsExactlyTheIdsItAloneHeld)
{
    struct Case
    {
        int handles;
        bool clear;
    };
    // Counts around the release's look-ahead (16), by both ways a list lets go.
    const Case cases[] = {{0, false}, {1, false}, {3, true}, {16, false}, {17, true}, {40, false}, {40, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("handles " + std::to_string(c.handles) + (c.clear ? ", cleared" : ", dropped"));
        // A fresh pool for each case, so its counts reflect these handles alone.
        const auto pool = Core::CreateIDSystem();
        auto list = std::make_shared<CameraVisibilityList>();
        std::vector<std::shared_ptr<Core::IDHandle>> kept;
        for (int n = 0; n < c.handles; ++n)
        {
            list->lighthandles.push_back(pool->AllocateHandle(1));
            // Every third handle is also held by its node.
            if (n % 3 == 0)
                kept.push_back(list->lighthandles.back());
        }
        // Clear empties a list that lives on, while reset destroys it. Both have to release the
        // same shares.
        if (c.clear)
        {
            list->Clear();
            EXPECT_TRUE(list->lighthandles.empty());
        }
        else
            list.reset();
        int32_t freeids = 0;
        for (const auto& [start, length] : pool->GetFreeRuns())
            freeids += length;
        // Ids handed out less those in free runs are the ids still taken. With 17 handles, those
        // for n = 0, 3, 6, 9, 12 and 15 are kept, so 6 must remain.
        EXPECT_EQ(pool->GetNext() - freeids, int32_t(kept.size()));
        for (const auto& handle : kept)
        {
            // A count of 1 means the list's share is gone and the test holds the last one.
            EXPECT_EQ(handle.use_count(), 1);
            EXPECT_EQ(pool->GetFreeRuns().count(handle->GetID()), 0u);
        }
    }
}

// A list cleared for its next fill forgets the shader batches it had: a batch of the material it filed last goes into
// a new shader batch of the new fill.
TEST(VisibilityListBuild, ABatchFiledAfterAClearGoesIntoANewShaderBatch)
{
    TestCamera camera;
    DrawableMaterial material;
    DrawableMesh mesh(material.material);
    CameraVisibilityList list;
    // Held to the end of the test so that the second batch cannot be given the same address, which
    // would weaken the pointer comparison at the end.
    const auto before = BatchOf(mesh, {{3, 1.0f}});
    ASSERT_TRUE(list.AddBatch(0, before, *camera.culled, false));
    list.Clear();
    // The same mesh and material give the same key as before, the very case in which a shader
    // batch remembered from the last fill would be taken again.
    const auto after = BatchOf(mesh, {{4, 1.0f}});
    ASSERT_TRUE(list.AddBatch(0, after, *camera.culled, false));
    ASSERT_EQ(list.shaderbatches[0].size(), 1u);
    const ShaderBatch& shaderbatch = list.shaderbatches[0].begin()->second;
    // Exactly one entry: the earlier batch must not linger beside the new one.
    ASSERT_EQ(shaderbatch.surfacebatches.size(), 1u);
    EXPECT_EQ(shaderbatch.surfacebatches[0], after.get());
}
