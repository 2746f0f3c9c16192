// A camera files a model whose whole cull is one surface's instance from what its cell packed; whatever makes the
// model's cull more than that (a skeleton, instance records, more surfaces or levels, kids, a transparent surface)
// counts from the next pass on, as the model's own cull would file it.

#include "CellScene.h"
#include "CullingTestSupport.h"

#include "culling/CameraVisibilityList.h"
#include "culling/SurfaceBatch.h"
#include "culling/VisibilityList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

namespace
{
    std::vector<uint16_t> IdsOf(const CameraVisibilityList& list, const CullingSurface& surface)
    {
        const auto found = list.batchmaps[0].find(surface.serial);
        return found == list.batchmaps[0].end() ? std::vector<uint16_t>{} : found->second->ids;
    }

    std::vector<uint16_t> SortedIds(const CameraVisibilityList& list)
    {
        std::vector<uint16_t> ids;
        // Sorted objects are sorted when the list is built: their instances are still (key, id) pairs.
        for (const auto& object : list.sortedobjects)
            for (const auto& [key, id] : object.batch->instances)
                ids.push_back(uint16_t(id));
        return ids;
    }
}

TEST(SimpleModelCull, ACameraFilesWhatTheModelsOwnCullWouldAndFollowsChangesFromTheNextPass)
{
    // c (id 2, z 20) comes first, so the mesh's batch is there when a (id 3, z 5) and b (id 10, z 10) are filed.
    struct Scenes
    {
        CellScene cell;
        DrawableMesh other{cell.material.material};
        DrawableMaterial glass{6, true};
        TestModel c{2, Vec3(0, 0, 20), cell.mesh}, a{3, Vec3(0, 0, 5), cell.mesh}, b{10, Vec3(0, 0, 10), cell.mesh};
        TestModel kid{20, Vec3(0, 0, 7), cell.mesh};
    };
    struct Case
    {
        const char* name;
        std::function<void(Scenes&)> change;
        std::vector<uint16_t> mesh, other, sorted;
        std::set<uint16_t> skeletons;
        bool withkid = false;
    };
    const Case cases[] = {
        {"unchanged", [](Scenes&) {}, {3, 10, 2}, {}, {}, {}},
        {"a skeleton", [](Scenes& s) { s.a.culled->SetSkeleton(7); }, {3, 10, 2}, {}, {}, {7}},
        {"two instance records", [](Scenes& s) { s.a.culled->SetInstanceRecords(2); }, {4, 5, 10, 2}, {}, {}, {}},
        {"no instance records", [](Scenes& s) { s.a.culled->SetInstanceRecords(0); }, {10, 2}, {}, {}, {}},
        {"a second surface", [](Scenes& s) { s.a.culled->AddMesh(s.other.surface, 0); }, {3, 10, 2}, {3}, {}, {}},
        {"a second level drawn at its distance",
         [](Scenes& s) {
             s.a.culled->SetLodDistance(0, 1.0f);
             s.a.culled->AddMesh(s.other.surface, 1);
         },
         {10, 2},
         {3},
         {},
         {}},
        {"no surfaces", [](Scenes& s) { s.a.culled->Clear(); }, {10, 2}, {}, {}, {}},
        {"a kid", [](Scenes& s) { s.kid.culled->SetParent(s.a.culled); }, {3, 20, 10, 2}, {}, {}, {}, true},
        {"its surface turned transparent", [](Scenes& s) { s.cell.mesh.surface->SetMaterial(s.glass.material); },
         {},
         {},
         {2, 3, 10},
         {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Scenes s;
        s.cell.Hold({s.c.culled, s.a.culled, s.b.culled});
        {
            VisibilityList visibility;
            const auto first = s.cell.camera.culled->Cull(s.cell.world, s.cell.buffer, visibility);
            ASSERT_TRUE(first);
            EXPECT_EQ(IdsOf(*first, *s.cell.mesh.surface), (std::vector<uint16_t>{3, 10, 2}));
        }
        test.change(s);

        VisibilityList visibility;
        const auto list = s.cell.camera.culled->Cull(s.cell.world, s.cell.buffer, visibility);
        ASSERT_TRUE(list);
        EXPECT_EQ(IdsOf(*list, *s.cell.mesh.surface), test.mesh);
        EXPECT_EQ(IdsOf(*list, *s.other.surface), test.other);
        auto sorted = SortedIds(*list);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, test.sorted);
        EXPECT_EQ(list->visibleids, test.skeletons);
        std::vector<Render::RenderNode*> nodes{s.c.rendertwin.get(), s.a.rendertwin.get()};
        if (test.withkid)
            nodes.push_back(s.kid.rendertwin.get());
        nodes.push_back(s.b.rendertwin.get());
        EXPECT_EQ(list->nodes, nodes);
    }
}

// A model filed from its cell is keyed by the view's distance to the centre of its own box, to the last bit: the
// key orders the mesh's instances, and one model filed by its own cull beside it must compare alike.
TEST(SimpleModelCull, AFiledModelIsKeyedByTheViewsDistanceToItsOwnBoxCentre)
{
    CellScene scene;
    const Vec3 eye(0.3f, -0.7f, 0.1f);
    scene.camera.culled->SetMatrix(At(eye), true);
    TestModel model(5, Vec3(1, 1, 30), scene.mesh);
    scene.Hold({model.culled});
    // What the view measures, step by step in single precision (no shared code with the walk).
    const auto distance = [&eye](const Vec3& centre) {
        const float dx = centre.x - eye.x, dy = centre.y - eye.y, dz = centre.z - eye.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    uint32_t state = 12345u;
    const auto next = [&state](float span) {
        state = state * 1664525u + 1013904223u;
        return (float(state >> 8) / float(1u << 24) - 0.5f) * span;
    };
    for (int n = 0; n < 200; ++n)
    {
        SCOPED_TRACE(n);
        const float z = 30.0f + next(40.0f);
        const Vec3 at(next(0.5f) * z, next(0.4f) * z, z);
        model.culled->SetMatrix(At(at), true);
        // The own box apart from the recursive one: the key is measured to the own box's centre.
        model.culled->SetBounds(BoxAround(at, 0.5f), 0);
        model.culled->SetBounds(BoxAround(at + Vec3(0.25f, 0.0f, 0.0f), 1.0f), 1);
        VisibilityList visibility;
        const auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
        ASSERT_TRUE(list);
        const auto found = list->batchmaps[0].find(scene.mesh.surface->serial);
        ASSERT_NE(found, list->batchmaps[0].end());
        ASSERT_EQ(found->second->ids, std::vector<uint16_t>{5});
        EXPECT_EQ(found->second->nearest, distance(BoxAround(at, 0.5f).center));
    }
}

// Many models sharing one mesh, each with a collider mesh of its own shape (one shared collider mesh): a camera that
// draws meshes shows every model's collider, whichever way its model was filed (from its cell, by its own cull, as a
// kid of another), and a camera that does not draw meshes shows none.
TEST(SimpleModelCull, ACameraThatDrawsMeshesShowsTheColliderOfEveryModel)
{
    CellScene scene;
    DrawableMesh collider(scene.material.material);
    std::vector<std::unique_ptr<TestModel>> models;
    std::vector<std::shared_ptr<CullingNode>> held;
    std::vector<uint16_t> all;
    for (int n = 0; n < 40; ++n)
    {
        // Ids 2 to 41, nearer with every model: the mesh's batch is there for all but the first.
        models.push_back(std::make_unique<TestModel>(2 + n, Vec3(float(n % 5) - 2.0f, 0.0f, 60.0f - float(n)),
                                                     scene.mesh));
        models.back()->culled->SetMesh(collider.surface);
        all.push_back(uint16_t(2 + n));
        if (n != 7)
            held.push_back(models.back()->culled);
    }
    // One model is a kid of another (filed by its parent's cull), one a skinned model (its own cull).
    models[7]->culled->SetParent(models[8]->culled);
    models[12]->culled->SetSkeleton(3);
    scene.Hold(held);
    std::sort(all.begin(), all.end(), std::greater<uint16_t>());
    for (bool drawmeshes : {true, false})
    {
        SCOPED_TRACE(drawmeshes);
        scene.camera.culled->SetDrawMeshes(drawmeshes);
        VisibilityList visibility;
        const auto list = scene.camera.culled->Cull(scene.world, scene.buffer, visibility);
        ASSERT_TRUE(list);
        // Nearest first: the ids fall as the models come nearer.
        EXPECT_EQ(IdsOf(*list, *scene.mesh.surface), all);
        EXPECT_EQ(IdsOf(*list, *collider.surface), drawmeshes ? all : std::vector<uint16_t>{});
    }
}
