/*
 * Checks what BuildEdges and ClearEdges do to the edge flags of primitives and the edge normals of
 * vertices. An untouched primitive has flags 15; after building, the lower bits mark hard edges
 * and 16 marks a flat face, and clearing puts back 15 and zero edge normals. FlagsOf and
 * NoEdgeNormals gather these results from the meshes of level 0. The bent quad and its neighbour
 * triangle are separate meshes with two positions in common, which shows how a hard edge carries
 * over a seam.
 */
#include "MeshTestSupport.h"

#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class ModelEdges : public SceneTest
    {
    protected:
        static std::vector<uint32_t> FlagsOf(const Mesh& mesh)
        {
            std::vector<uint32_t> flags;
            for (uint32_t p = 0; p < mesh.CountPrimitives(); ++p)
                flags.push_back(mesh.GetPrimitiveEdgeFlags(p));
            return flags;
        }

        // Flags come in mesh order and, within a mesh, in primitive order, so tests can compare
        // them with a plain list.
        static std::vector<uint32_t> FlagsOf(const Model& model)
        {
            std::vector<uint32_t> flags;
            for (const auto& mesh : model.lods[0]->meshes)
                for (uint32_t f : FlagsOf(*mesh))
                    flags.push_back(f);
            return flags;
        }

        static bool NoEdgeNormals(const Model& model)
        {
            for (const auto& mesh : model.lods[0]->meshes)
                for (const Vertex& v : mesh->vertices)
                    if (!(v.edgenormal == Vec3()))
                        return false;
            return true;
        }

        // A quad whose corner normals turn from up (c0, c3) to +x (c1) and +y (c2): every edge but c3-c0 is hard.
        static std::shared_ptr<Mesh> BentQuad()
        {
            auto quad = CreateMesh(MESH_QUADS);
            quad->AddVertex(Vec3(0, 0, 0), Vec3(0, 0, 1));
            quad->AddVertex(Vec3(1, 0, 0), Vec3(1, 0, 0));
            quad->AddVertex(Vec3(1, 1, 0), Vec3(0, 1, 0));
            quad->AddVertex(Vec3(0, 1, 0), Vec3(0, 0, 1));
            quad->AddPrimitive(0, 1, 2, 3);
            return quad;
        }

        // A flat triangle whose first edge lies on the quad's edge c1-c2.
        static std::shared_ptr<Mesh> NeighbourTriangle()
        {
            auto triangle = CreateMesh(MESH_TRIANGLES);
            triangle->AddVertex(Vec3(1, 0, 0), Vec3(0, 0, 1));
            triangle->AddVertex(Vec3(1, 1, 0), Vec3(0, 0, 1));
            // This corner touches no corner of the quad, so its edge normal should stay zero when
            // the other two take theirs.
            triangle->AddVertex(Vec3(2, 0.5f, 0), Vec3(0, 0, 1));
            triangle->AddPrimitive(0, 1, 2);
            return triangle;
        }
    };
}

TEST_F(ModelEdges, ABoxHasNoHardEdgeAndEveryFaceIsFlat)
{
    const auto box = CreateBox(nullptr);
    box->BuildEdges(0.01f, 0.5f);
    const auto flags = FlagsOf(*box);
    // An empty list would pass the comparison below, since the expected list is made with the same
    // size.
    ASSERT_FALSE(flags.empty());
    // 16 alone means a flat face with none of the four edge bits set.
    EXPECT_EQ(flags, std::vector<uint32_t>(flags.size(), 16u));
    EXPECT_TRUE(NoEdgeNormals(*box));
}

TEST_F(ModelEdges, ClearingPutsBackOrdinaryPrimitivesWithoutEdgeNormals)
{
    const auto cone = CreateCone(nullptr);
    // The cone must start with flags other than 15, or the clearing below would have nothing to
    // undo.
    bool special = false;
    for (uint32_t f : FlagsOf(*cone))
        special = special || f != 15;
    ASSERT_TRUE(special) << "the cone's caps and sides carry their own flags";
    cone->ClearEdges(false);
    const auto flags = FlagsOf(*cone);
    EXPECT_EQ(flags, std::vector<uint32_t>(flags.size(), 15u));
    EXPECT_TRUE(NoEdgeNormals(*cone));
}

TEST_F(ModelEdges, HardEdgesMarkTheirBitsAndASeamBesideThemTakesTheirNormals)
{
    const auto model = CreateModel(nullptr);
    const auto quad = BentQuad();
    const auto triangle = NeighbourTriangle();
    // The model works on these same mesh objects, so the results can be read through quad and
    // triangle afterwards.
    model->AddMesh(quad, 0);
    model->AddMesh(triangle, 0);

    model->BuildEdges(0.01f, 0.5f);

    // Quad edges c0-c1 and c2-c3 set 5, c1-c2 sets 10; the corners lean along their normals, so not flat.
    EXPECT_EQ(quad->GetPrimitiveEdgeFlags(0), 15u);
    // Even c0 and c3, whose common edge is soft, end a hard edge on their other side, so the four
    // corners take their own normals.
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(quad->vertices[v].edgenormal, quad->vertices[v].normal) << "corner " << v;
    // The triangle's first edge lies on the hard edge c1-c2: it takes the bit of a first edge (4) and the edge
    // normals of the quad's corners; its corners do not lean along its face, so it is flat as well (16).
    EXPECT_EQ(triangle->GetPrimitiveEdgeFlags(0), 4u + 16u);
    // Corner 0 sits on c1 and takes its +x; corner 1 sits on c2 and takes its +y.
    EXPECT_EQ(triangle->vertices[0].edgenormal, Vec3(1, 0, 0));
    EXPECT_EQ(triangle->vertices[1].edgenormal, Vec3(0, 1, 0));
    EXPECT_EQ(triangle->vertices[2].edgenormal, Vec3());

    model->ClearEdges(false);
    EXPECT_EQ(FlagsOf(*model), (std::vector<uint32_t>{15, 15}));
    EXPECT_TRUE(NoEdgeNormals(*model));
}

TEST_F(ModelEdges, NothingCoincidesWithoutAPositiveTolerance)
{
    // NaN has its own case because comparisons with it are false: a check written as tolerance <=
    // 0 would let it through.
    for (const float tolerance : {0.0f, -1.0f, std::nanf("")})
    {
        const auto model = CreateModel(nullptr);
        const auto triangle = NeighbourTriangle();
        model->AddMesh(BentQuad(), 0);
        model->AddMesh(triangle, 0);
        model->BuildEdges(tolerance, 0.5f);
        // The shared positions are exactly equal and still do not match: the triangle gets the
        // flat bit 16 but not the 4 that a tolerance of 0.01 adds.
        EXPECT_EQ(triangle->GetPrimitiveEdgeFlags(0), 16u) << tolerance;
        EXPECT_EQ(triangle->vertices[0].edgenormal, Vec3()) << tolerance;
    }
}

TEST_F(ModelEdges, KidsTakePartOnlyWhenAskedAndBrokenPrimitivesAreSkipped)
{
    const auto model = CreateModel(nullptr);
    auto broken = CreateMesh(MESH_TRIANGLES);
    broken->AddVertex(Vec3(0, 0, 0), Vec3(0, 0, 1));
    broken->AddVertex(Vec3(1, 0, 0), Vec3(0, 0, 1));
    broken->AddVertex(Vec3(0, 1, 0), Vec3(0, 0, 1));
    // Index 99 lies past the three vertices. BuildEdges has to step over this primitive and still
    // handle the sound one after it.
    broken->AddPrimitive(0, 1, 99);
    broken->AddPrimitive(0, 1, 2);
    model->AddMesh(broken, 0);
    auto lines = CreateMesh(MESH_LINES);
    lines->AddVertex(Vec3(0, 0, 0));
    lines->AddVertex(Vec3(1, 0, 0), Vec3(0, 1, 0));
    lines->AddPrimitive(0, 1);
    model->AddMesh(lines, 0);
    const auto kid = CreateBox(nullptr);
    kid->SetParent(model);

    // The third argument decides whether kids take part, so the box below the model keeps its 15
    // in this pass and turns to 16 in the next.
    model->BuildEdges(0.01f, 0.5f, false);
    EXPECT_EQ(FlagsOf(*broken), (std::vector<uint32_t>{15, 16})) << "the broken primitive is left alone";
    EXPECT_EQ(FlagsOf(*lines), (std::vector<uint32_t>{15})) << "lines take no part";
    EXPECT_EQ(FlagsOf(*kid).front(), 15u);

    model->BuildEdges(0.01f, 0.5f, true);
    EXPECT_EQ(FlagsOf(*kid).front(), 16u);
    model->ClearEdges(true);
    EXPECT_EQ(FlagsOf(*kid).front(), 15u);
}
