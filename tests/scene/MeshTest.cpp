/*
 * Tests the mesh class on small hand-made shapes: creation, adding and replacing vertices and
 * indices, validation, geometry queries, copying, and what reaches the render side. Each mesh has
 * a twin, the render mesh, which records the calls it receives as text lines. Settings are posted
 * to the twin one by one, while vertex and index edits wait until Mesh::UploadModified gathers
 * them and the render commands are run. Rejected input is seen either as a printed line, as an
 * error message returned by ErrorOf, or as a null mesh.
 */
#include "MeshTestSupport.h"

#include "assets/GameEngine.h"
#include "image/Material.h"
#include "scene/PickInfo.h"

#include <gmock/gmock.h>

#include <type_traits>
#include <utility>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    // A mesh's vertices and indices read as its arrays and cannot be written, replaced or copied out of it.
    using VerticesMember = decltype((std::declval<Mesh&>().vertices));
    using IndicesMember = decltype((std::declval<Mesh&>().indices));
    // The doubled parentheses in the aliases above make decltype yield the type of the expression,
    // a reference to the member as a caller gets it through a non-const mesh.
    static_assert(std::is_convertible_v<VerticesMember, const std::vector<Vertex>&>);
    static_assert(std::is_convertible_v<IndicesMember, const std::vector<uint32_t>&>);
    static_assert(!std::is_assignable_v<VerticesMember, const std::vector<Vertex>&>);
    static_assert(!std::is_assignable_v<IndicesMember, const std::vector<uint32_t>&>);
    static_assert(!std::is_convertible_v<VerticesMember, std::vector<Vertex>&>);
    static_assert(!std::is_convertible_v<IndicesMember, std::vector<uint32_t>&>);
    // The reference has to be removed first, because a reference type can be copied whatever it
    // refers to. With this rule, auto v = mesh->vertices does not compile, and callers must bind a
    // reference or ask for a vector by name.
    static_assert(!std::is_copy_constructible_v<std::remove_cvref_t<VerticesMember>>);

    class MeshTest : public SceneTest
    {
    protected:
        // A right triangle in the plane z = 0, counterclockwise seen from +z. Its bounds reach
        // from (0, 0, 0) to (1, 1, 0), which later tests rely on.
        std::shared_ptr<Mesh> Triangle()
        {
            return MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {0, 1, 2});
        }
    };

    // One call of CreateMesh and its outcome. The primitive count is compared only if a mesh was
    // made, so it is 0 in the refused cases.
    struct CreateCase
    {
        MeshPrimitives type;
        int vertices;
        std::vector<uint32_t> indices;
        bool made;
        uint32_t primitives;
    };

    // Leftover indices are refused, but leftover vertices are not: four indices make no whole
    // number of triangles and give null, while seven vertices without indices give one quad and
    // three unused vertices. An index equal to the vertex count, 3 of 3, is already out of range.
    TEST_F(MeshTest, CreateMeshRefusesBadKindsCountsAndIndices)
    {
        const std::vector<CreateCase> cases = {
            {MESH_TRIANGLES, 3, {0, 1, 2}, true, 1},
            {MESH_TRIANGLES, 3, {0, 1, 3}, false, 0},
            {MESH_TRIANGLES, 3, {0, 1, 2, 0}, false, 0},
            {MESH_TRIANGLES, 6, {}, true, 2},
            {MESH_QUADS, 7, {}, true, 1},
            {MESH_LINES, 2, {0, 1, 1, 0}, true, 2},
            {MeshPrimitives(0), 3, {}, false, 0},
            {MeshPrimitives(5), 5, {}, false, 0},
        };
        for (const CreateCase& c : cases)
        {
            auto mesh = MeshOf(c.type, std::vector<Vec3>(c.vertices), c.indices);
            // Stops the test on a mismatch, and the check below then skips the cases where null is
            // the right answer.
            ASSERT_EQ(mesh != nullptr, c.made) << c.type << " " << c.indices.size();
            if (mesh)
            {
                EXPECT_EQ(mesh->CountPrimitives(), c.primitives);
            }
        }
    }

    TEST_F(MeshTest, AddingVerticesAndPrimitives)
    {
        auto points = CreateMesh(MESH_POINTS);
        points->AddVertex(1, 2, 3);
        points->AddVertex(-1, 0, 5);
        // On a point mesh AddVertex also adds the index of the new vertex, so each vertex is a
        // primitive without a further call.
        EXPECT_THAT(points->indices, ElementsAre(0u, 1u));
        EXPECT_EQ(points->CountPrimitives(), 2u);
        // The bounds cover just the two points. If they had started from the origin, the smallest
        // z would be 0 and not 3.
        EXPECT_EQ(points->GetBounds().min, Vec3(-1, 0, 3));
        EXPECT_EQ(points->GetBounds().max, Vec3(1, 2, 5));

        auto mesh = MeshOf(MESH_TRIANGLES, std::vector<Vec3>(4));
        PrintedLines printed;
        // A repeated corner is reported by a printed line and the return value 0xFFFFFFFF, and no
        // index is added. A wrong number of corners, tested further down, raises an error instead.
        EXPECT_EQ(mesh->AddPrimitive(0, 0, 1), 0xFFFFFFFFu);
        EXPECT_THAT(printed.lines, ElementsAre("Error: Primtive uses same vertex multiple times"));
        EXPECT_TRUE(mesh->indices.empty());
        EXPECT_EQ(ErrorOf([&] { mesh->AddPrimitive(0, 1); }), "Wrong number of primtive indices.");

        // Records stay empty until a primitive gets other edge flags; then every primitive has one.
        EXPECT_EQ(mesh->AddPrimitive(0, 1, 2), 0u);
        EXPECT_TRUE(mesh->primitiveinfo.empty());
        // Flags 5 differ from the default 15, so records appear for both primitives, and the
        // earlier one is filled in with 15. Asking for primitive 7, which does not exist, gives 15
        // as well.
        EXPECT_EQ(mesh->AddPrimitive(1, 2, 3, EdgeFlags{5}), 1u);
        ASSERT_EQ(mesh->primitiveinfo.size(), 2u);
        EXPECT_EQ(mesh->GetPrimitiveEdgeFlags(0), 15u);
        EXPECT_EQ(mesh->GetPrimitiveEdgeFlags(1), 5u);
        EXPECT_EQ(mesh->GetPrimitiveEdgeFlags(7), 15u);
    }

    TEST_F(MeshTest, ReplacingArraysKeepsTheCounts)
    {
        auto mesh = MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)},
                           {0, 1, 2, 2, 1, 3});
        Vertex moved;
        moved.position = Vec3(5, 5, 5);
        // A shorter array replaces only the front: vertex 0 moves and vertices 1 to 3 keep their
        // positions. The bounds follow at once.
        mesh->SetVertices({moved});
        EXPECT_EQ(mesh->CountVertices(), 4);
        EXPECT_EQ(mesh->GetVertexPosition(0), Vec3(5, 5, 5));
        EXPECT_EQ(mesh->GetVertexPosition(3), Vec3(1, 1, 0));
        EXPECT_EQ(mesh->GetBounds().max, Vec3(5, 5, 5));
        mesh->SetIndices({3, 2, 1});
        // Unlike vertices, the indices beyond the new ones do not survive: the old tail 2, 1, 3
        // becomes 0, 0, 0.
        EXPECT_THAT(mesh->indices, ElementsAre(3u, 2u, 1u, 0u, 0u, 0u));
        // One element over the existing count, 5 against 4 and 7 against 6, is enough for an
        // error, as these calls cannot grow a mesh.
        EXPECT_EQ(ErrorOf([&] { mesh->SetVertices(std::vector<Vertex>(5)); }), "Vertex array too big");
        EXPECT_EQ(ErrorOf([&] { mesh->SetIndices(std::vector<uint32_t>(7)); }), "Indice array too big");
        EXPECT_EQ(ErrorOf([&] { mesh->GetVertexPosition(4); }), "Assert failed.");
        // The last argument selects the texture coordinate set. Sets 0 and 1 exist, so 2 is the
        // first invalid one.
        EXPECT_EQ(ErrorOf([&] { mesh->SetVertexTexCoords(0, 1, 1, 2); }), "Index out of range");
        mesh->SetVertexNormal(1, Vec3(0.1f, -0.2f, 0.3f));
        // The normal has a length of about 0.37 and must come back as given, not scaled to length
        // 1.
        EXPECT_EQ(mesh->GetVertexNormal(1), Vec3(0.1f, -0.2f, 0.3f));
        mesh->SetVertexTexCoords(1, Vec2(0.5f, 0.25f), 1);
        EXPECT_EQ(mesh->GetVertexTexCoords(1, 1), Vec2(0.5f, 0.25f));
        EXPECT_EQ(mesh->GetVertexTexCoords(1, 0), Vec2(0, 0));
    }

    TEST_F(MeshTest, EdgesOfAQuadMeshWrapWithinTheirPrimitive)
    {
        auto mesh = MeshOf(MESH_QUADS, std::vector<Vec3>(8), {0, 1, 2, 3, 4, 5, 6, 7});
        EXPECT_EQ(mesh->CountEdges(), 8u);
        // Edge 3 closes the first quad, so its second end returns to vertex 0 and does not run on
        // to 4. Edge 4 opens the second quad and goes from 4 to 5.
        EXPECT_EQ(mesh->GetEdgeVertex(3, 1), 0u);
        EXPECT_EQ(mesh->GetEdgeVertex(4, 1), 5u);
        EXPECT_EQ(mesh->GetEdgeVertex(7, 0), 7u);
        EXPECT_EQ(ErrorOf([&] { mesh->GetEdgeVertex(8, 0); }), "Index out of range.");
        EXPECT_EQ(ErrorOf([&] { mesh->GetEdgeVertex(0, 2); }), "Index out of range.");
        // Lines have no edges in this count, even though each one joins two vertices.
        EXPECT_EQ(MeshOf(MESH_LINES, std::vector<Vec3>(2), {0, 1})->CountEdges(), 0u);
    }

    // A null message marks a mesh that must pass validation without printing.
    struct ValidateCase
    {
        MeshPrimitives type;
        std::vector<uint32_t> indices;
        const char* message;
    };

    TEST_F(MeshTest, ValidateNamesTheFirstFault)
    {
        const std::vector<ValidateCase> cases = {
            {MESH_TRIANGLES, {0, 1, 2}, nullptr},
            {MESH_TRIANGLES, {0, 1, 2, 0}, "Error: Invalid mesh indices array size."},
            {MESH_TRIANGLES, {0, 1, 99}, "Error: Indice out of range."},
            {MESH_TRIANGLES, {0, 1, 1}, "Error: Polygon uses vertex more than once."},
            {MESH_LINES, {2, 2}, "Error: Polygon uses vertex more than once."},
        };
        for (const ValidateCase& c : cases)
        {
            // The indices are added one at a time because CreateMesh returns null for a bad index
            // list, and there would be nothing to validate.
            auto mesh = MeshOf(c.type, std::vector<Vec3>(3));
            for (uint32_t index : c.indices)
                mesh->AddIndex(index);
            // Created after the mesh is built, so it holds only what Validate prints. ElementsAre
            // then demands exactly one line for a faulty mesh.
            PrintedLines printed;
            EXPECT_EQ(mesh->Validate(), c.message == nullptr);
            if (c.message)
            {
                EXPECT_THAT(printed.lines, ElementsAre(c.message));
            }
        }
        // A mesh without vertices or indices counts as valid.
        EXPECT_TRUE(CreateMesh()->Validate());
    }

    // Indices reach a mesh unchecked (from loaders and scripts); every reader skips the primitives whose corners
    // lie outside the vertex array instead of reading past it.
    TEST_F(MeshTest, PrimitivesNamingMissingVerticesAreSkippedByEveryReader)
    {
        auto mesh = MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)});
        // With these coordinates u grows along x and v along y, so the tangent expected below is
        // (1, 0, 0).
        mesh->SetVertexTexCoords(1, 1, 0);
        mesh->SetVertexTexCoords(2, 0, 1);
        mesh->AddPrimitive(0, 1, 2);
        mesh->AddPrimitive(0, 1, 99);
        // As a signed 32-bit number this index is negative, so a signed comparison with the vertex
        // count would let it through.
        mesh->AddPrimitive(4000000000u, 1, 2);
        mesh->AddIndex(0); // a trailing partial primitive

        mesh->UpdateNormals();
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(mesh->GetVertexNormal(n), Vec3(0, 0, 1));
        EXPECT_TRUE(mesh->UpdateTangents());
        EXPECT_EQ(mesh->GetVertexTangent(0), Vec3(1, 0, 0));
        mesh->UpdateDisplacement();
        // Primitive 1 names vertex 99: its normal is a default vector, and it does not count as
        // flat.
        EXPECT_EQ(mesh->GetPrimitiveNormal(1), Vec3());
        EXPECT_FALSE(mesh->IsPrimitiveFlat(1, 0.1f));
        EXPECT_GT(mesh->AverageLongestEdge(), 0.0f);
        mesh->FlipNormals();

        PickInfo pick;
        // The ray runs straight down through (0.2, 0.2), inside the intact triangle because 0.2 +
        // 0.2 is less than 1. That triangle is face 0.
        EXPECT_TRUE(mesh->Pick(Vec3(0.2f, 0.2f, 1), Vec3(0.2f, 0.2f, -1), pick, 0, true));
        EXPECT_EQ(pick.face, 0);

        auto upload = UploadOf(mesh, render);
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->vertices.size(), 3u);
        // Ten indices are stored, but only the three of the intact triangle are uploaded, here in
        // the order 2, 1, 0.
        EXPECT_THAT(upload->indices, ElementsAre(2u, 1u, 0u));

        auto quads = Mesh::ConvertPrimitives(mesh, MESH_QUADS);
        ASSERT_TRUE(quads);
        // A single triangle cannot form a quad. The result is a mesh with no primitives, not null.
        EXPECT_EQ(quads->CountPrimitives(), 0u);
        auto destination = CreateMesh();
        mesh->AppendTo(destination, Mat4());
        EXPECT_EQ(destination->CountVertices(), 3);
    }

    TEST_F(MeshTest, SettingsPostToTheTwinOnlyWhenChanged)
    {
        auto mesh = Triangle();
        // A raw pointer, since it only identifies the twin's recorded lines after the mesh is gone
        // and must not keep the twin alive.
        auto twin = mesh->GetRenderMesh().get();
        auto material = CreateMaterial();
        // The first value set for layers, skinning, surface factor and material is the default, so
        // it posts nothing. Setting the same material twice posts once.
        mesh->SetRenderLayers(0xFFFFFFFFu);
        mesh->SetRenderLayers(2);
        mesh->SetSkinned(false);
        mesh->SetSkinned(true);
        mesh->SetSurfaceFactor(1.0f);
        // NaN compares unequal to everything, so a plain test for change would send it. It must
        // leave no line.
        mesh->SetSurfaceFactor(NAN);
        mesh->SetSurfaceFactor(0.5f);
        mesh->SetMaterial(nullptr);
        mesh->SetMaterial(material);
        mesh->SetMaterial(material);
        mesh.reset();
        EXPECT_THAT(RenderLinesOf(twin),
                    ElementsAre("RenderMesh::Initialize 3", "RenderMesh::SetRenderLayers 2",
                                "RenderMesh::SetSkinned true", "RenderMesh::SetSurfaceValue 0.5",
                                "RenderMesh::SetMaterial " +
                                    Render::TwinText(static_cast<const void*>(material->rendermaterial.get())),
                                "RenderMesh::Release"));
    }

    // Vertices, indices, skinning and edge flags carry over, while render layers and surface
    // factor return to their defaults. The new twin is therefore told only about skinning.
    TEST_F(MeshTest, CopyHasItsOwnTwinAndTheInitialSettings)
    {
        auto mesh = Triangle();
        mesh->SetRenderLayers(2);
        mesh->SetSkinned(true);
        mesh->SetSurfaceFactor(3);
        mesh->SetPrimitiveEdgeFlags(0, 7);
        auto copy = mesh->Copy();
        EXPECT_NE(copy->GetRenderMesh(), mesh->GetRenderMesh());
        EXPECT_EQ(copy->GetRenderLayers(), 0xFFFFFFFFu);
        EXPECT_EQ(copy->GetSurfaceFactor(), 1.0f);
        EXPECT_TRUE(copy->GetSkinned());
        EXPECT_EQ(copy->GetPrimitiveEdgeFlags(0), 7u);
        EXPECT_THAT(copy->indices, ElementsAre(0u, 1u, 2u));
        EXPECT_EQ(copy->GetBounds().max, Vec3(1, 1, 0));
        EXPECT_THAT(RenderLinesOf(copy->GetRenderMesh().get()),
                    ElementsAre("RenderMesh::Initialize 3", "RenderMesh::SetSkinned true"));
    }

    // An edited mesh waits in the engine's pending list until the next upload. Two edits of one
    // mesh give a single QueueData line, and a mesh destroyed in between is passed over, its twin
    // seeing only Initialize and Release.
    TEST_F(MeshTest, EditsOfAFrameUploadOnceAndDeadMeshesAreSkipped)
    {
        auto kept = Triangle();
        auto dropped = Triangle();
        auto droppedtwin = dropped->GetRenderMesh().get();
        kept->SetVertexPosition(0, -1, 0, 0);
        kept->SetVertexColor(0, 1, 0, 0, 1);
        dropped->SetVertexColor(0, 1, 0, 0, 1);
        dropped.reset();
        Mesh::UploadModified();
        render.Run();
        EXPECT_TRUE(Core::GetGameEngine()->pendingmeshes.empty());
        const auto lines = twins.LinesOf(kept->GetRenderMesh().get());
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "RenderMesh::QueueData 3 3 0"), 1);
        EXPECT_THAT(twins.LinesOf(droppedtwin), ElementsAre("RenderMesh::Initialize 3", "RenderMesh::Release"));
        EXPECT_TRUE(kept->IsUploaded());
        EXPECT_EQ(kept->GetRenderMesh()->boundsmin, Vec3(-1, 0, 0));

        // Nothing edited: nothing sent.
        twins.Clear();
        Mesh::UploadModified();
        render.Run();
        EXPECT_TRUE(twins.Lines().empty());
    }
}
