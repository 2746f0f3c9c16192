/*
 * Checks the shapes built by the model factories: their vertex and primitive counts, face
 * directions, displacement, texture coordinates and bounds. A table of shapes runs through one
 * loop that makes each model, compares its level 0 meshes with the expected counts and, for closed
 * shapes, hands them to ExpectOutwardFaces. The other tests look at single vertices by index, so
 * they depend on the order in which a factory adds its faces and rings. Arguments that a factory
 * refuses give a null model.
 */
#include "MeshTestSupport.h"

#include "scene/Lod.h"
#include "scene/ModelPrimitives.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    using ModelPrimitivesTest = SceneTest;

    // One row of the shape table. The factories take different arguments, so make wraps the whole
    // call. The two count lists are read with the same index and must be equally long.
    struct ShapeCase
    {
        const char* name;
        std::function<std::shared_ptr<Model>(std::shared_ptr<World>)> make;
        std::vector<int> vertices;   // per mesh of level 0
        std::vector<int> primitives; // per mesh of level 0
        bool closed;
    };

    // Every face of a closed shape centred on the origin faces away from the centre.
    void ExpectOutwardFaces(Mesh& mesh, const char* name)
    {
        int inward = 0;
        for (uint32_t p = 0; p < mesh.CountPrimitives(); ++p)
        {
            Vec3 centroid;
            // The primitive type doubles as the number of corners, 3 for triangles and 4 for
            // quads.
            for (int corner = 0; corner < mesh.primitivetype; ++corner)
                centroid += mesh.GetVertexPosition(mesh.GetPrimitiveVertex(p, corner));
            centroid = centroid * (1.0f / float(mesh.primitivetype));
            const Vec3 normal = mesh.GetPrimitiveNormal(p);
            // A primitive without area has a zero normal and no direction to judge, so it is
            // passed over. Otherwise the centroid serves as the outward direction: on the +X face
            // of a unit box its x is 0.5, and the dot product with (1, 0, 0) is 0.5.
            if (normal != Vec3() && normal.Dot(centroid) <= 0.0f)
                ++inward;
        }
        EXPECT_EQ(inward, 0) << name;
    }

    // Round shapes repeat the first column at the seam, so 16 sides need 17 vertices per ring. The
    // default cone has a base ring of 17, one centre and two side rings, 17 + 1 + 34. A cylinder
    // with caps comes as two meshes: triangles for the caps, 2 * (17 + 1) = 36 vertices, and quads
    // for the side, 2 * 17 = 34.
    TEST_F(ModelPrimitivesTest, CountsOfEveryShapeAndOutwardFaces)
    {
        // A face of a by b segments has (a + 1) * (b + 1) vertices and a * b quads, or twice as
        // many triangles. The 4x2 plane gives 5 * 3 = 15 and 2 * 8 = 16. Box faces share no
        // vertices, so the 2x3x4 box sums its three face sizes, 20 + 15 + 12, and doubles them for
        // the opposite sides.
        const std::vector<ShapeCase> cases = {
            {"plane", [](auto w) { return CreatePlane(w); }, {4}, {2}, false},
            {"plane 4x2", [](auto w) { return CreatePlane(w, 2, 2, 4, 2); }, {15}, {16}, false},
            {"box", [](auto w) { return CreateBox(w); }, {24}, {12}, true},
            {"box of quads", [](auto w) { return CreateBox(w, 1, 1, 1, 2, 2, 2, MESH_QUADS); }, {54}, {24}, true},
            {"box 2x3x4", [](auto w) { return CreateBox(w, 1, 2, 3, 2, 3, 4); }, {2 * (20 + 15 + 12)}, {2 * 2 * (12 + 8 + 6)}, true},
            {"cone", [](auto w) { return CreateCone(w); }, {17 + 1 + 34}, {16 + 16}, true},
            {"cone, rings", [](auto w) { return CreateCone(w, 0.5f, 1, 8, 3, 2); }, {18 + 1 + 36}, {16 + 8 + 8 * 5}, true},
            {"cylinder", [](auto w) { return CreateCylinder(w); }, {36, 34}, {32, 16}, true},
            {"cylinder, no caps", [](auto w) { return CreateCylinder(w, 0.5f, 1, 16, 1, 0); }, {34}, {16}, false},
            {"sphere of 2", [](auto w) { return CreateSphere(w, 0.5f, 2); }, {16}, {8}, true},
            {"sphere", [](auto w) { return CreateSphere(w); }, {32 * (6 + 4 * 14)}, {32 * (2 + 2 * 14)}, true},
            {"cube sphere", [](auto w) { return CreateCubeSphere(w, 0.5f, 3); }, {6 * 16}, {6 * 18}, true},
        };
        for (const ShapeCase& c : cases)
        {
            auto model = c.make(world);
            ASSERT_TRUE(model) << c.name;
            // ASSERT, because the loop below indexes the meshes by the expected count.
            ASSERT_EQ(model->lods[0]->meshes.size(), c.vertices.size()) << c.name;
            for (size_t n = 0; n < c.vertices.size(); ++n)
            {
                Mesh& mesh = *model->lods[0]->meshes[n];
                EXPECT_EQ(mesh.CountVertices(), c.vertices[n]) << c.name << " mesh " << n;
                EXPECT_EQ(int(mesh.CountPrimitives()), c.primitives[n]) << c.name << " mesh " << n;
                EXPECT_TRUE(mesh.Validate()) << c.name;
                if (c.closed)
                    ExpectOutwardFaces(mesh, c.name);
            }
        }
    }

    TEST_F(ModelPrimitivesTest, PlaneCornersAndPinnedBorders)
    {
        auto plane = CreatePlane(world);
        // The two triangles, 2-3-0 and 0-3-1, share the diagonal from corner 0 to corner 3.
        EXPECT_THAT(plane->lods[0]->meshes[0]->indices, ElementsAre(2u, 3u, 0u, 0u, 3u, 1u));
        EXPECT_EQ(plane->GetPickMode(), PICK_MESH);
        auto quads = CreatePlane(world, 1, 1, 1, 1, MESH_QUADS);
        EXPECT_THAT(quads->lods[0]->meshes[0]->indices, ElementsAre(3u, 2u, 0u, 1u));

        auto grid = CreatePlane(world, 2, 2, 4, 2)->lods[0]->meshes[0];
        for (int i = 0; i <= 2; ++i)
            for (int j = 0; j <= 4; ++j)
            {
                // Four segments across make rows of five vertices, so row i, column j is vertex i
                // * 5 + j. Of the 15 vertices just 6, 7 and 8 lie inside and are displaced; the
                // border stays at 0.
                const bool border = i == 0 || i == 2 || j == 0 || j == 4;
                EXPECT_EQ(grid->GetVertexDisplacement(i * 5 + j), border ? 0.0f : 1.0f) << i << "," << j;
            }
        EXPECT_EQ(grid->GetVertexTexCoords(14), Vec2(1, 1));
        EXPECT_EQ(grid->GetVertexTexCoords(0), Vec2(0, 0));
    }

    TEST_F(ModelPrimitivesTest, BoxFacesAndRefusals)
    {
        auto box = CreateBox(world);
        auto mesh = box->lods[0]->meshes[0];
        for (int n = 0; n < mesh->CountVertices(); ++n)
            EXPECT_EQ(mesh->GetVertexDisplacement(n), 1.0f);
        EXPECT_EQ(mesh->GetBounds().min, Vec3(-0.5f));
        EXPECT_EQ(mesh->GetBounds().max, Vec3(0.5f));
        EXPECT_EQ(box->GetPickMode(), PICK_COLLIDER);
        // Zero segments in one direction are enough for a refusal, whether it is the last count
        // or, as below, the first.
        EXPECT_EQ(CreateBox(world, 1, 1, 1, 1, 1, 0), nullptr);
        EXPECT_EQ(CreateBox(world, 1, 1, 1, 0, 1, 1), nullptr);

        // The +Y face of a 2x3x4 box (after +X and -X with 5x4 vertices each): 3 columns by 5 rows, v from 1 to 0.
        auto tall = CreateBox(world, 1, 2, 3, 2, 3, 4)->lods[0]->meshes[0];
        // The two X faces take 2 * 20 = 40 vertices, so the +Y face covers 40 to 54, and first +
        // 14 is its last corner.
        const int first = 2 * 5 * 4;
        for (int n = first; n < first + 15; ++n)
            EXPECT_EQ(tall->GetVertexNormal(n), Vec3(0, 1, 0));
        EXPECT_EQ(tall->GetVertexTexCoords(first).y, 1.0f);
        EXPECT_EQ(tall->GetVertexTexCoords(first + 14).y, 0.0f);
    }

    TEST_F(ModelPrimitivesTest, ConesCylindersAndSpheres)
    {
        auto cone = CreateCone(world, 0.5f, 1, 16, 1, 1)->lods[0]->meshes[0];
        // The base takes vertices 0 to 17, a ring of 17 and the centre; from 18 on come the side
        // vertices, which must not be displaced.
        for (int n = 18; n < cone->CountVertices(); ++n)
            EXPECT_EQ(cone->GetVertexDisplacement(n), 0.0f) << n;
        EXPECT_EQ(CreateCone(world, 0, 0), nullptr);
        EXPECT_EQ(CreateCone(world, 0.5f, 1, 2), nullptr);

        // Caps come first when there are any, so mesh 0 is made of triangles with caps and of
        // quads without them.
        EXPECT_EQ(CreateCylinder(world, 0.5f, 1, 16, 1, 1)->lods[0]->meshes[0]->primitivetype, MESH_TRIANGLES);
        EXPECT_EQ(CreateCylinder(world, 0.5f, 1, 16, 1, 0)->lods[0]->meshes[0]->primitivetype, MESH_QUADS);

        EXPECT_EQ(CreateSphere(world, 0.5f, 1), nullptr);
        auto sphere = CreateSphere(world, 2.0f, 6);
        auto mesh = sphere->lods[0]->meshes[0];
        for (int n = 0; n < mesh->CountVertices(); ++n)
        {
            EXPECT_NEAR(mesh->GetVertexNormal(n).Length(), 1.0f, 1e-5f);
            // The sphere is centred on the origin, so a vertex's position also points outward; a
            // normal turned inside out would give a negative product.
            EXPECT_GT(mesh->GetVertexNormal(n).Dot(mesh->GetVertexPosition(n)), 0.0f);
        }
        // The comparison is exact, so on each axis some vertex has to reach the full radius in
        // both directions.
        EXPECT_EQ(mesh->GetBounds().min, Vec3(-2));
        EXPECT_EQ(mesh->GetBounds().max, Vec3(2));

        auto cube = CreateCubeSphere(world, 3.0f, 4)->lods[0]->meshes[0];
        // The points of the cube's faces must lie on the sphere, at distance 3 from the centre,
        // and not on the flat cube.
        for (int n = 0; n < cube->CountVertices(); ++n)
            EXPECT_NEAR(cube->GetVertexPosition(n).Length(), 3.0f, 1e-5f);
    }

    // Segment counts from scripts are not bounded; a shape whose vertices would overflow is refused up front.
    TEST_F(ModelPrimitivesTest, HugeSegmentCountsAreRefused)
    {
        // Each count fits an int by itself, but the product does not: 100001 * 100001 is about
        // 10^10 vertices, more than 32 bits can number.
        EXPECT_EQ(CreatePlane(world, 1, 1, 100000, 100000), nullptr);
        EXPECT_EQ(CreateBox(world, 1, 1, 1, 50000, 50000, 1), nullptr);
        EXPECT_EQ(CreateSphere(world, 1, 40000), nullptr);
        // Here one large count is enough: two caps of about 2 * 10^9 vertices make 4 * 10^9, past
        // the int limit of 2147483647.
        EXPECT_EQ(CreateCylinder(world, 1, 1, 2000000000, 1, 1), nullptr);
        EXPECT_EQ(CreateCone(world, 1, 1, 3, 2000000000, 0), nullptr);
        EXPECT_EQ(CreateCubeSphere(world, 1, 50000), nullptr);
    }
}
