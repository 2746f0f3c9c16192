/*
 * Checks how a model keeps its meshes in levels and how changes to it reach its render twin. The
 * cases build models from small hand-made meshes, change them through the model's own calls, then
 * compare two views: the scene side (levels, meshes, bounds, pick results) and, where sending
 * matters, the text lines the twin ran. Mesh identity runs through many of the cases, since the
 * same mesh may be held by several levels, instances or models, and pointer comparisons tell
 * sharing from copying. Lines are compared in the order they ran, so a call that sends too much
 * fails as surely as one that sends nothing.
 */
#include "MeshTestSupport.h"

#include "render/RenderModel.h"
#include "scene/Lod.h"
#include "scene/Model.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    class ModelTest : public SceneTest
    {
    protected:
        // A unit square facing +z at height z, as two triangles.
        static std::shared_ptr<Mesh> Square(float z = 0, float size = 1)
        {
            // The size is half the side, so the default square runs from -1 to 1 and vertex 3 is
            // the corner (1, 1, z), which later cases use to follow a transform. Both triangles
            // wind counter-clockwise seen from +z and share the edge between vertices 1 and 2.
            return MeshOf(MESH_TRIANGLES,
                          {Vec3(-size, -size, z), Vec3(size, -size, z), Vec3(-size, size, z), Vec3(size, size, z)},
                          {0, 1, 2, 2, 1, 3});
        }

        // Gives the twin's lines that begin with the prefix, in the order they ran. The bare
        // prefix "RenderModel::" shows everything the model's twin was told, while a full method
        // name narrows the list to that call.
        std::vector<std::string> TwinLines(const std::shared_ptr<Model>& model, const std::string& prefix)
        {
            std::vector<std::string> lines;
            // Searching backwards from position 0 can only match at the start of the line, so a
            // prefix that occurs further inside a line does not count.
            for (const std::string& line : RenderLinesOf(model->GetRenderModel().get()))
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
            return lines;
        }

        // Builds the line expected when a mesh is added to the twin at a level. The mesh is named
        // by its render mesh, not by its geometry, so a copy with equal vertices does not pass for
        // the mesh it was copied from.
        static std::string AddLine(const std::shared_ptr<Mesh>& mesh, int level)
        {
            return "RenderModel::AddMesh " + Render::TwinText(static_cast<const void*>(mesh->GetRenderMesh().get())) +
                   " " + std::to_string(level);
        }
    };

    TEST_F(ModelTest, ANewModelHasOneEmptyLevel)
    {
        auto model = CreateModel(world);
        ASSERT_EQ(model->lods.size(), 1u);
        EXPECT_EQ(model->lods[0]->factor, 512.0f);
        EXPECT_TRUE(model->lods[0]->meshes.empty());
        EXPECT_EQ(model->GetLodDistance(), 10.0f);
        EXPECT_EQ(model->GetPickMode(), PICK_MESH);
        EXPECT_TRUE(model->GetShadows());
        EXPECT_EQ(model->GetRenderableCount(), 1u);
        EXPECT_EQ(model->GetWorld(), world);

        // Without a world nothing is posted.
        const size_t pending = render.Pending();
        auto loose = CreateModel(nullptr);
        // The queue may still hold work from the first model, so the count is compared with the
        // one taken just before and not with zero.
        EXPECT_EQ(render.Pending(), pending);
        EXPECT_EQ(loose->GetWorld(), nullptr);
    }

    TEST_F(ModelTest, LevelsAreMadeAsMeshesNeedThem)
    {
        auto model = CreateModel(world);
        auto mesh = Square();
        // Only level 0 exists here, so asking for level 3 makes levels 1 to 3 as well. Each factor
        // is half the one before: 512, 256, 128, 64. The levels in between stay empty.
        model->AddMesh(mesh, 3);
        ASSERT_EQ(model->lods.size(), 4u);
        EXPECT_EQ(model->lods[1]->factor, 256.0f);
        EXPECT_EQ(model->lods[2]->factor, 128.0f);
        EXPECT_EQ(model->lods[3]->factor, 64.0f);
        EXPECT_THAT(model->lods[3]->meshes, ElementsAre(mesh));
        EXPECT_TRUE(model->lods[0]->meshes.empty());
        // A primitive kind of 5 and a level of -1 are each refused with a null result, and neither
        // leaves a mesh or a level behind.
        EXPECT_EQ(model->AddMesh(5, 0), nullptr);
        EXPECT_EQ(model->AddMesh(3, -1), nullptr);
        model->AddMesh(mesh, -1);
        EXPECT_EQ(model->lods.size(), 4u);
        // One line in all: the refused calls told the twin nothing, and making the levels in
        // between sent nothing of its own.
        EXPECT_THAT(TwinLines(model, "RenderModel::"), ElementsAre(AddLine(mesh, 3)));

        auto made = model->AddMesh(MESH_QUADS, 1);
        // The search goes by level and kind and returns the mesh already there. A level past the
        // end, such as 9, gives null.
        EXPECT_EQ(model->FindMesh(nullptr, 1, MESH_QUADS, false), made);
        EXPECT_EQ(model->FindMesh(nullptr, 1, MESH_TRIANGLES, false), nullptr);
        EXPECT_EQ(model->FindMesh(nullptr, 9, MESH_QUADS, false), nullptr);

        // Clearing goes back to the state of a new model, one empty level with factor 512, and not
        // to an empty list of levels.
        model->Clear();
        ASSERT_EQ(model->lods.size(), 1u);
        EXPECT_EQ(model->lods[0]->factor, 512.0f);
        EXPECT_THAT(TwinLines(model, "RenderModel::Clear"), ElementsAre("RenderModel::Clear"));
    }

    TEST_F(ModelTest, LevelsFromAnotherModelShareItsMeshes)
    {
        auto model = CreateModel(world);
        auto source = CreateModel(world);
        auto a = Square(), b = Square(1);
        source->AddMesh(a);
        source->AddMesh(b);
        // The result is the index of the level just made: 1, as level 0 was there already. The
        // source's meshes are taken over as the same objects and in the same order.
        EXPECT_EQ(model->AddLod(source), 1);
        EXPECT_THAT(model->lods[1]->meshes, ElementsAre(a, b));

        // Three kids against two make the hierarchies differ, so the next call is refused with -1
        // and one error line.
        for (int n = 0; n < 3; ++n)
            CreateModel(world)->SetParent(model);
        for (int n = 0; n < 2; ++n)
            CreateModel(world)->SetParent(source);
        PrintedLines printed;
        EXPECT_EQ(model->AddLod(source), -1);
        EXPECT_THAT(printed.lines, ElementsAre("Error: Lod model hierarchy does not match base level."));
    }

    TEST_F(ModelTest, TheLevelDistanceReachesTheTwinAndEveryChildModel)
    {
        auto model = CreateModel(world);
        auto kid = CreateModel(world);
        kid->SetParent(model);
        // 10 is already the distance of a new model, so nothing is sent. Only the change to 25
        // reaches the twin, and it reaches the kid as well.
        model->SetLodDistance(10.0f);
        EXPECT_TRUE(TwinLines(model, "RenderModel::SetLodDistance").empty());
        model->SetLodDistance(25.0f);
        EXPECT_THAT(TwinLines(model, "RenderModel::SetLodDistance"), ElementsAre("RenderModel::SetLodDistance 0 25"));
        EXPECT_EQ(kid->GetLodDistance(), 25.0f);
    }

    // The level drawn at a distance is the culling model's choice (CullingWalkTest).
    TEST_F(ModelTest, TheRenderSideListsOneEntryPerLevel)
    {
        auto model = CreateModel(world);
        for (int level = 0; level < 3; ++level)
            model->AddMesh(Square(), level);
        // The levels are counted on the render side, so the queued work has to run before the
        // count means anything.
        render.Run();
        EXPECT_EQ(model->GetRenderModel()->CountLevels(), 3u);
    }

    TEST_F(ModelTest, CopiesOwnTheirMeshesAndInstancesShareThem)
    {
        auto model = CreateModel(world);
        auto shared = Square();
        model->AddMesh(shared, 0);
        model->AddMesh(shared, 1);
        model->SetLodDistance(40);

        // The same mesh sits in levels 0 and 1. The copy must keep that link: it makes one new
        // mesh and puts it in both levels, and its twin gets one line per level for that mesh.
        auto copy = std::static_pointer_cast<Model>(model->Copy(world, true, true));
        ASSERT_EQ(copy->lods.size(), 2u);
        EXPECT_NE(copy->lods[0]->meshes[0], shared);
        EXPECT_EQ(copy->lods[0]->meshes[0], copy->lods[1]->meshes[0]) << "one copy per distinct mesh";
        EXPECT_EQ(copy->lods[0]->meshes[0]->vertices.size(), shared->vertices.size());
        EXPECT_EQ(copy->GetLodDistance(), 40.0f);
        EXPECT_THAT(TwinLines(copy, "RenderModel::AddMesh"),
                    ElementsAre(AddLine(copy->lods[0]->meshes[0], 0), AddLine(copy->lods[0]->meshes[0], 1)));

        // An instance, unlike a copy, holds the very same meshes and the same base, so its twin is
        // given the original's render meshes.
        auto instance = std::static_pointer_cast<Model>(model->Instantiate(world, true, true));
        EXPECT_EQ(instance->lods[0]->meshes[0], shared);
        EXPECT_EQ(instance->base, model->base);
        EXPECT_THAT(TwinLines(instance, "RenderModel::AddMesh"), ElementsAre(AddLine(shared, 0), AddLine(shared, 1)));
    }

    // Baking the scale, or moving the meshes, changes this model only: an instance and the original that share the
    // meshes keep their geometry, and a mesh used by two levels is changed once.
    TEST_F(ModelTest, GeometryEditsNeverReachMeshesSharedWithOthers)
    {
        auto original = CreateModel(world);
        original->AddMesh(Square(), 0);
        original->AddMesh(original->lods[0]->meshes[0], 1);
        // Raw pointers, here and for the scaled mesh below, add no owner, so the meshes are held
        // by the two models and not by the test.
        const Mesh* shared = original->lods[0]->meshes[0].get();
        // The instance's twin is expected to be cleared and given these shared meshes first, then
        // cleared again and given the instance's own copies once the scale is baked.
        const std::string sharedAdds[2] = {AddLine(original->lods[0]->meshes[0], 0),
                                           AddLine(original->lods[0]->meshes[0], 1)};
        auto instance = std::static_pointer_cast<Model>(original->Instantiate(world, false, false));
        instance->SetScale(2, 3, 4);
        // Baking moves the scale into the vertices and sets the scale back to 1. Vertex 3 goes
        // from (1, 1, 0) to (2, 3, 0). Were the mesh scaled once for each level that holds it, the
        // result would be (4, 9, 0).
        instance->ResetScale();
        EXPECT_EQ(instance->GetScale(), Vec3(1, 1, 1));
        const Mesh* scaled = instance->lods[0]->meshes[0].get();
        EXPECT_NE(scaled, shared);
        EXPECT_EQ(instance->lods[1]->meshes[0].get(), scaled);
        EXPECT_EQ(scaled->GetVertexPosition(3), Vec3(2, 3, 0));
        EXPECT_EQ(scaled->GetBounds().max, Vec3(2, 3, 0));
        EXPECT_EQ(shared->GetVertexPosition(3), Vec3(1, 1, 0));
        EXPECT_EQ(instance->GetBounds(BOUNDS_LOCAL).max, Vec3(2, 3, 0));

        // The twin draws the model's own copies.
        EXPECT_THAT(TwinLines(instance, "RenderModel::"),
                    ElementsAre("RenderModel::Clear", sharedAdds[0], sharedAdds[1], "RenderModel::Clear",
                                AddLine(instance->lods[0]->meshes[0], 0), AddLine(instance->lods[0]->meshes[0], 1)));

        // A mesh the model alone holds is changed in place.
        instance->TranslateMeshes(1, 0, 0);
        EXPECT_EQ(instance->lods[0]->meshes[0].get(), scaled);
        EXPECT_EQ(scaled->GetVertexPosition(3), Vec3(3, 3, 0));
        // The instance moved to its own copies above, which leaves the original as the only model
        // with these meshes. They are therefore scaled in place, from (1, 1, 0) to (2, 2, 0), and
        // keep their address.
        original->ScaleMeshes(2, 2, 2);
        EXPECT_EQ(original->lods[0]->meshes[0].get(), shared) << "the original is the last holder now";
        EXPECT_EQ(shared->GetVertexPosition(3), Vec3(2, 2, 0));
    }

    TEST_F(ModelTest, LocalBoundsComeFromLevelZeroOnly)
    {
        auto model = CreateModel(world);
        // With no meshes the bounds come out as zero, not as an inverted or unbounded box.
        model->UpdateBounds(BOUNDS_LOCAL);
        EXPECT_EQ(model->GetBounds(BOUNDS_LOCAL).max, Vec3());
        model->AddMesh(Square(0, 1), 0);
        model->AddMesh(Square(2, 1), 0);
        // This square would widen the box to 9 on x and y if level 1 counted. The two squares of
        // level 0 alone give (-1, -1, 0) to (1, 1, 2).
        model->AddMesh(Square(0, 9), 1);
        model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        EXPECT_EQ(model->GetBounds(BOUNDS_LOCAL).min, Vec3(-1, -1, 0));
        EXPECT_EQ(model->GetBounds(BOUNDS_LOCAL).max, Vec3(1, 1, 2));
    }

    TEST_F(ModelTest, PicksFindTheNearerMeshAndKeepTheFilterForKids)
    {
        auto model = CreateModel(world);
        model->AddMesh(Square(0));
        model->AddMesh(Square(2));
        model->SetPosition(10, 0, 0);
        model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);

        PickInfo closest;
        // The ray runs down z through the middle of both squares, exactly on the edge their
        // triangles share, and that must still count as a hit. In closest mode the square at z 2
        // wins although it was added second.
        ASSERT_TRUE(model->Pick(Vec3(10, 0, 5), Vec3(10, 0, -5), closest, 0, true, false, nullptr, nullptr));
        EXPECT_TRUE(Near(closest.position, Vec3(10, 0, 2)));
        EXPECT_EQ(closest.mesh, model->lods[0]->meshes[1]);
        EXPECT_EQ(closest.entity, model);
        EXPECT_TRUE(Near(closest.normal, Vec3(0, 0, 1)));

        PickInfo first;
        // Without closest mode the pick stops at the first mesh in list order that is hit, which
        // is the farther square at z 0.
        ASSERT_TRUE(model->Pick(Vec3(10, 0, 5), Vec3(10, 0, -5), first, 0, false, false, nullptr, nullptr));
        EXPECT_EQ(first.mesh, model->lods[0]->meshes[0]);

        // A kid in front of the hit is found in closest mode, unless the caller's filter rejects it.
        auto kid = CreateModel(world);
        kid->AddMesh(Square(4));
        kid->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
        // Passing false keeps the kid's own position of zero relative to its parent, so its square
        // lands at (10, 0, 4), on the ray and ahead of the hit at z 2.
        kid->SetParent(model, false);
        PickInfo found;
        ASSERT_TRUE(model->Pick(Vec3(10, 0, 5), Vec3(10, 0, -5), found, 0, true, true, nullptr, nullptr));
        EXPECT_EQ(found.entity, kid);
        PickInfo filtered;
        // Returning false rejects an entity. The model itself passes, so the pick falls back to
        // its own square once the filter, handed down to the kids, has turned the kid away.
        const PickFilter skipKid = [&](const std::shared_ptr<Entity>& entity, const std::shared_ptr<Object>&) {
            return entity != kid;
        };
        ASSERT_TRUE(model->Pick(Vec3(10, 0, 5), Vec3(10, 0, -5), filtered, 0, true, true, skipKid, nullptr));
        EXPECT_EQ(filtered.entity, model);
        EXPECT_TRUE(Near(filtered.position, Vec3(10, 0, 2)));

        // A zero scale gives no local radius instead of dividing by zero.
        model->SetScale(0, 1, 1);
        PickInfo flat;
        EXPECT_NO_THROW(model->Pick(Vec3(10, 0, 5), Vec3(10, 0, -5), flat, 0.5f, true, false, nullptr, nullptr));
    }

    TEST_F(ModelTest, ConvertingToTheCurrentKindKeepsTheModel)
    {
        auto model = CreateModel(world);
        auto triangles = Square();
        model->AddMesh(triangles, 0);
        model->AddMesh(MeshOf(MESH_LINES, {Vec3(), Vec3(1, 0, 0)}, {0, 1}), 0);
        model->AddMesh(Square(), 1);
        // A mesh already of the wanted kind stays the same object. Lines cannot become triangles,
        // so that mesh leaves the level.
        model->ConvertPrimitives(MESH_TRIANGLES);
        ASSERT_EQ(model->lods.size(), 2u);
        EXPECT_THAT(model->lods[0]->meshes, ElementsAre(triangles));
        EXPECT_EQ(model->lods[1]->meshes.size(), 1u);

        // The two triangles of each square join into a single quad, on every level.
        model->ConvertPrimitives(MESH_QUADS);
        ASSERT_EQ(model->lods[0]->meshes.size(), 1u);
        EXPECT_EQ(model->lods[0]->meshes[0]->primitivetype, MESH_QUADS);
        EXPECT_EQ(model->lods[0]->meshes[0]->CountPrimitives(), 1u);
        EXPECT_EQ(model->lods[1]->meshes[0]->primitivetype, MESH_QUADS);
    }

    TEST_F(ModelTest, FlippingTwiceRestoresAndSkipsLines)
    {
        auto model = CreateModel(world);
        auto square = Square();
        square->UpdateNormals();
        auto lines = MeshOf(MESH_LINES, {Vec3(), Vec3(1, 0, 0)}, {0, 1});
        model->AddMesh(square);
        model->AddMesh(lines);
        model->FlipNormals();
        // Each triangle swaps its first and third index: 0 1 2 becomes 2 1 0, and 2 1 3 becomes 3
        // 1 2. The mesh is changed in place, so the result shows through the test's own pointer,
        // and the normals turn round with the winding.
        EXPECT_THAT(square->indices, ElementsAre(2u, 1u, 0u, 3u, 1u, 2u));
        EXPECT_EQ(square->GetVertexNormal(0), Vec3(0, 0, -1));
        model->FlipNormals();
        EXPECT_THAT(square->indices, ElementsAre(0u, 1u, 2u, 2u, 1u, 3u));
        EXPECT_EQ(square->GetVertexNormal(0), Vec3(0, 0, 1));
        EXPECT_THAT(lines->indices, ElementsAre(0u, 1u));
    }

    TEST_F(ModelTest, CollapseMergesTheHierarchyByMaterialAndKind)
    {
        auto model = CreateModel(world);
        model->AddMesh(Square(0));
        model->AddMesh(Square(1));
        model->AddMesh(MeshOf(MESH_LINES, {Vec3(), Vec3(1, 0, 0)}, {0, 1}));
        auto kid = CreateModel(world);
        kid->AddMesh(Square(0));
        kid->SetParent(model);
        kid->SetPosition(5, 0, 0);
        // No material is set here, so the kind alone decides what merges. Three squares give 3 x 4
        // = 12 vertices and 6 triangles, while the lines stay a mesh of their own.
        model->Collapse();
        EXPECT_TRUE(model->kids.empty());
        ASSERT_EQ(model->lods[0]->meshes.size(), 2u);
        auto merged = model->lods[0]->meshes[0];
        EXPECT_EQ(merged->CountVertices(), 12);
        EXPECT_EQ(merged->CountPrimitives(), 6u);
        // The model's own squares fill vertices 0 to 7, so 8 is the kid's first: (-1, -1, 0) moved
        // by 5 along x.
        EXPECT_EQ(merged->GetVertexPosition(8), Vec3(4, -1, 0)) << "the kid's vertices moved by its transform";
        EXPECT_EQ(model->lods[0]->meshes[1]->primitivetype, MESH_LINES);
    }
}
