/*
 * Checks the geometry operations of a mesh on shapes small enough to work out by hand: normals,
 * tangents, displacement masks, vertex reuse, transforms, appending, conversion between triangles
 * and quads, and picking. Each test builds its meshes from explicit positions and indices, runs
 * one operation and compares vertices, indices, bounds or facings with exact or nearly exact
 * values. Corner order matters throughout, because triangles and quads derive their facing from it
 * in different ways. Some results depend on state the mesh keeps, such as its bounds, its place in
 * the engine's set of pending uploads and its cached collider.
 */
#include "MeshTestSupport.h"

#include "math/dMat4.h"
#include "scene/PickInfo.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    using MeshGeometryTest = SceneTest;

    // Counter-clockwise seen from +z, so it faces (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
    std::shared_ptr<Mesh> UnitTriangle()
    {
        return MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {0, 1, 2});
    }

    // The facing of every triangle of a triangle mesh (unit normals), in primitive order.
    std::vector<Vec3> Facings(Mesh& mesh)
    {
        std::vector<Vec3> facings;
        for (uint32_t n = 0; n < mesh.CountPrimitives(); ++n)
            facings.push_back(mesh.GetPrimitiveNormal(n));
        return facings;
    }

    TEST_F(MeshGeometryTest, NormalsAreRecomputedFromTheFacesAlone)
    {
        auto mesh = UnitTriangle();
        mesh->UpdateNormals();
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(mesh->GetVertexNormal(n), Vec3(0, 0, 1));
        mesh->UpdateNormals();
        EXPECT_EQ(mesh->GetVertexNormal(2), Vec3(0, 0, 1));

        // A stale normal from earlier geometry does not bias the result.
        mesh->SetVertexNormal(0, 0, 1, 0);
        // If the old (0, 1, 0) were added in, vertex 0 would end up tilted halfway between y and
        // z.
        mesh->UpdateNormals();
        EXPECT_EQ(mesh->GetVertexNormal(0), Vec3(0, 0, 1));

        // A quad gives the normal of its first triangle (p0, p3, p1) to all four corners, even when bent.
        auto quad = MeshOf(MESH_QUADS, {Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 1), Vec3(1, 0, 0)}, {0, 1, 2, 3});
        quad->UpdateNormals();
        for (int n = 0; n < 4; ++n)
            EXPECT_TRUE(Near(quad->GetVertexNormal(n), Vec3(0, 0, 1))) << n;
        // The quad is cut along p1 to p3, so its other half is p1, p3, p2: (1, -1, 0) x (1, 0, 1)
        // = (-1, -1, 1). A quad has no third triangle, and asking for one gives a zero vector.
        EXPECT_TRUE(Near(quad->GetPrimitiveNormal(0, 1), Vec3(-1, -1, 1).Normalize()));
        EXPECT_EQ(quad->GetPrimitiveNormal(0, 2), Vec3());
    }

    // Texture coordinates for the three corners of UnitTriangle and the tangent expected at each
    // of them; the name labels a failure.
    struct TangentCase
    {
        const char* name;
        Vec2 uv[3];
        Vec3 tangent;
    };

    TEST_F(MeshGeometryTest, TangentsFollowIncreasingU)
    {
        const std::vector<TangentCase> cases = {
            {"plain", {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}, Vec3(1, 0, 0)},
            {"mirrored u", {Vec2(1, 0), Vec2(0, 0), Vec2(1, 1)}, Vec3(-1, 0, 0)},
            {"turned", {Vec2(0, 0), Vec2(0, 1), Vec2(-1, 0)}, Vec3(0, -1, 0)},
            {"all equal", {Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f)}, Vec3()},
        };
        // The tangent points where u grows. In the mirrored case u falls from 1 to 0 along x,
        // giving -x; in the turned case it falls from 0 to -1 along y, giving -y. Equal
        // coordinates have no direction, so the tangent is zero, yet the update still reports
        // success. It fails only for the line mesh, which has no faces.
        for (const TangentCase& c : cases)
        {
            auto mesh = UnitTriangle();
            for (int n = 0; n < 3; ++n)
                mesh->SetVertexTexCoords(n, c.uv[n]);
            EXPECT_TRUE(mesh->UpdateTangents());
            for (int n = 0; n < 3; ++n)
                EXPECT_TRUE(Near(mesh->GetVertexTangent(n), c.tangent)) << c.name << " " << n;
        }
        EXPECT_FALSE(MeshOf(MESH_LINES, {Vec3(), Vec3(1, 0, 0)}, {0, 1})->UpdateTangents());
    }

    TEST_F(MeshGeometryTest, DisplacementMaskFreesOnlySharedEdges)
    {
        auto mesh = MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)},
                           {0, 1, 2, 2, 1, 3});
        mesh->UpdateDisplacement();
        // The triangles share the edge 1-2. Its two ends get 1 although they also touch open
        // edges, while corners 0 and 3 lie on open edges alone and get 0.
        EXPECT_EQ(mesh->GetVertexDisplacement(0), 0.0f);
        EXPECT_EQ(mesh->GetVertexDisplacement(1), 1.0f);
        EXPECT_EQ(mesh->GetVertexDisplacement(2), 1.0f);
        EXPECT_EQ(mesh->GetVertexDisplacement(3), 0.0f);

        // Points and lines have no faces: the mask, flipping and the edge average leave them alone.
        auto lines = MeshOf(MESH_LINES, {Vec3(), Vec3(1, 0, 0)}, {0, 1});
        lines->SetVertexNormal(0, 0, 1, 0);
        lines->UpdateDisplacement();
        lines->FlipNormals();
        EXPECT_EQ(lines->GetVertexDisplacement(0), 1.0f);
        // The stored normal is negated even on a line mesh; what stays as it was is the index
        // order.
        EXPECT_EQ(lines->GetVertexNormal(0), Vec3(0, -1, 0));
        EXPECT_THAT(lines->indices, ElementsAre(0u, 1u));
        EXPECT_EQ(lines->AverageLongestEdge(), 0.0f);
    }

    TEST_F(MeshGeometryTest, UniqueVerticesAndFlatPrimitives)
    {
        auto mesh = CreateMesh();
        const uint32_t a = mesh->AddUniqueVertex(Vec3(1, 2, 3), Vec3(0, 0, 1), Vec2(0.5f, 0.5f));
        // Offsets of 0.005 in position, about 0.1 in the normal and 0.009 in v are within
        // tolerance, so the first vertex is reused. The next call differs only in its normal, by a
        // right angle, and that is enough for a new one.
        EXPECT_EQ(mesh->AddUniqueVertex(Vec3(1.005f, 2, 3), Vec3(0, 0.1f, 0.995f), Vec2(0.5f, 0.509f)), a);
        EXPECT_NE(mesh->AddUniqueVertex(Vec3(1, 2, 3), Vec3(0, 1, 0), Vec2(0.5f, 0.5f)), a);
        EXPECT_EQ(mesh->CountVertices(), 2);

        auto flat = UnitTriangle();
        flat->UpdateNormals();
        EXPECT_TRUE(flat->IsPrimitiveFlat(0, 0.01f));
        flat->SetVertexNormal(1, Vec3(0, 1, 1).Normalize());
        EXPECT_FALSE(flat->IsPrimitiveFlat(0, 0.01f));
        EXPECT_TRUE(flat->NormalsDiffer(0, 1, 0.01f));
        // Opposite normals count as equal in this comparison: (0, 0, 1) and (0, 0, -1) lie on one
        // line, whereas the 45 degree tilt above does differ.
        flat->SetVertexNormal(1, 0, 0, -1);
        EXPECT_FALSE(flat->NormalsDiffer(0, 1, 0.01f));
    }

    TEST_F(MeshGeometryTest, WholeMeshTransforms)
    {
        auto mesh = MeshOf(MESH_TRIANGLES, {Vec3(2, 0, 0), Vec3(4, 2, 0), Vec3(3, 0, 2)}, {0, 1, 2});
        mesh->SetVertexNormal(0, 0, 0, 1);
        mesh->Translate(1, 2, 3);
        EXPECT_EQ(mesh->GetBounds().min, Vec3(3, 2, 3));
        EXPECT_EQ(mesh->GetBounds().max, Vec3(5, 4, 5));
        EXPECT_EQ(mesh->GetBounds().center, Vec3(4, 3, 4));
        EXPECT_EQ(mesh->GetBounds().size, Vec3(2, 2, 2));
        EXPECT_EQ(mesh->GetVertexNormal(0), Vec3(0, 0, 1));

        mesh->Translate(-1, -2, -3);
        // Only x is centred: the mesh spans 2 to 4 there, so 3 is taken from each x while y and z
        // stay.
        mesh->Recenter(true, false, false);
        EXPECT_EQ(mesh->GetVertexPosition(0), Vec3(-1, 0, 0));
        EXPECT_EQ(mesh->GetVertexPosition(1), Vec3(1, 2, 0));

        mesh->Scale(2, 2, 2);
        EXPECT_EQ(mesh->GetVertexPosition(1), Vec3(2, 4, 0));
        // Scaling also stretches normals and does not bring them back to unit length, which is why
        // the check after the rotation normalizes first.
        EXPECT_EQ(mesh->GetVertexNormal(0), Vec3(0, 0, 2));
        EXPECT_EQ(mesh->GetBounds().max, Vec3(2, 4, 4));

        mesh->Rotate(0, 90, 0);
        // A zero cross product shows that the normal is parallel to the x axis, and accepts either
        // direction along it.
        EXPECT_TRUE(Near(mesh->GetVertexNormal(0).Normalize().Cross(Vec3(1, 0, 0)), Vec3())) << "yaw turns z onto x";
    }

    TEST_F(MeshGeometryTest, AppendingKeepsEveryPrimitiveAndMarksTheDestination)
    {
        // Without a matrix into an empty destination: the bounds include the origin.
        auto source = MeshOf(MESH_TRIANGLES, {Vec3(2, 2, 2), Vec3(3, 2, 2), Vec3(2, 3, 2)}, {0, 1, 2});
        auto destination = CreateMesh();
        source->AppendTo(destination);
        EXPECT_EQ(destination->GetBounds().min, Vec3(0, 0, 0));
        EXPECT_THAT(destination->indices, ElementsAre(0u, 1u, 2u));

        // Equal source and destination matrices: the new geometry still grows the box and is uploaded.
        auto target = MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {0, 1, 2});
        // Empties the set of pending meshes. Building the target could already have put it there,
        // and the count below must show that appending did.
        Mesh::UploadModified();
        Mat4 place;
        place.t = Vec4(5, 0, 0, 1);
        source->AppendTo(target, place, place);
        // Both meshes have the same placement, so the new vertices keep their coordinates and the
        // box grows from (1, 1, 0) to (3, 3, 2).
        EXPECT_EQ(target->GetBounds().max, Vec3(3, 3, 2));
        EXPECT_EQ(Core::GetGameEngine()->pendingmeshes.count(target), 1u);
        EXPECT_THAT(target->indices, ElementsAre(0u, 1u, 2u, 3u, 4u, 5u));

        // An unindexed destination gets explicit indices before indexed geometry joins it, and the other way round.
        auto plain = MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)});
        // Without writing 0, 1, 2 for its existing triangle first, the destination would lose that
        // triangle once it has an index list. The incoming indices are shifted by the 3 vertices
        // already there.
        source->AppendTo(plain, Mat4());
        EXPECT_THAT(plain->indices, ElementsAre(0u, 1u, 2u, 3u, 4u, 5u));
        auto unindexed = MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)});
        unindexed->AppendTo(target, dMat4());
        EXPECT_THAT(target->indices, ElementsAre(0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));
        EXPECT_EQ(target->CountPrimitives(), 3u);

        // Into itself: the geometry doubles.
        source->AppendTo(source);
        EXPECT_EQ(source->CountVertices(), 6);
        EXPECT_THAT(source->indices, ElementsAre(0u, 1u, 2u, 3u, 4u, 5u));

        EXPECT_EQ(ErrorOf([&] { source->AppendTo(CreateMesh(MESH_QUADS)); }), "Mesh polygon vertices do not match.");
    }

    TEST_F(MeshGeometryTest, AppendingWithTwoMatricesCarriesVerticesWhole)
    {
        auto source = MeshOf(MESH_TRIANGLES, {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}, {0, 1, 2});
        source->SetVertexColor(0, 1, 0, 0, 1);
        source->SetVertexNormal(0, 0, 0, 1);
        source->SetVertexTexCoords(0, 0.5f, 0.5f, 1);
        Mat4 from;
        from.t = Vec4(10, 0, 0, 1);
        Mat4 to;
        to.t = Vec4(0, 0, 5, 1);
        auto destination = CreateMesh();
        source->AppendTo(destination, from, to);
        // The vertex goes out through the first matrix and back through the inverse of the second:
        // (1, 0, 0) becomes (11, 0, 0) in the common space and (11, 0, -5) seen from the
        // destination. The normal has no position, so neither move touches it.
        EXPECT_EQ(destination->GetVertexPosition(0), Vec3(11, 0, -5));
        EXPECT_EQ(destination->GetVertexNormal(0), Vec3(0, 0, 1));
        EXPECT_EQ(destination->GetVertexTexCoords(0, 1), Vec2(0.5f, 0.5f));
        EXPECT_EQ(destination->GetVertexColor(0), Vec4(1, 0, 0, 1));
        // With matrices given, the empty destination's bounds hold only the new vertices; the
        // origin is not included here.
        EXPECT_EQ(destination->GetBounds().min, Vec3(10, 0, -5));

        dMat4 dfrom;
        dfrom.t = dVec4(10, 0, 0, 1);
        auto doubled = CreateMesh();
        source->AppendTo(doubled, dfrom);
        EXPECT_EQ(doubled->GetVertexPosition(2), Vec3(10, 0, 1));
        EXPECT_EQ(doubled->GetVertexColor(0), Vec4(1, 0, 0, 1));
    }

    // The triangles are six indices into the square defined in the test below.
    struct PairCase
    {
        const char* name;
        std::vector<uint32_t> triangles;
    };

    // Two triangles over the unit square, in every winding and numbering: the quad made from them faces the same
    // way, and splitting it again gives triangles facing that way too.
    TEST_F(MeshGeometryTest, TrianglesToQuadsAndBackKeepFacing)
    {
        // Numbered row by row, not around the edge; a walk around the square is 0, 1, 3, 2.
        const std::vector<Vec3> square = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)};
        const std::vector<PairCase> cases = {
            {"counter-clockwise", {0, 1, 2, 2, 1, 3}},
            {"clockwise", {0, 2, 1, 2, 3, 1}},
            {"counter-clockwise, other diagonal", {0, 1, 3, 0, 3, 2}},
            {"clockwise, other diagonal", {0, 3, 1, 0, 2, 3}},
            {"second triangle first", {2, 1, 3, 0, 1, 2}},
            {"clockwise, rotated corners", {1, 0, 2, 3, 2, 1}},
        };
        for (const PairCase& c : cases)
        {
            auto triangles = MeshOf(MESH_TRIANGLES, square, c.triangles);
            // In each case both triangles face the same way, so the first one's normal serves for
            // the quad's two halves and for the triangles split from it.
            const Vec3 facing = triangles->GetPrimitiveNormal(0);
            auto quads = Mesh::ConvertPrimitives(triangles, MESH_QUADS);
            ASSERT_EQ(quads->CountPrimitives(), 1u) << c.name;
            EXPECT_EQ(quads->CountVertices(), 4) << c.name;
            EXPECT_TRUE(Near(quads->GetPrimitiveNormal(0, 0), facing)) << c.name;
            EXPECT_TRUE(Near(quads->GetPrimitiveNormal(0, 1), facing)) << c.name;
            auto back = Mesh::ConvertPrimitives(quads, MESH_TRIANGLES);
            EXPECT_THAT(Facings(*back), ElementsAre(facing, facing)) << c.name;
            EXPECT_EQ(back->GetBounds().max, Vec3(1, 1, 0));
        }

        // The corners start at the lower-numbered unshared vertex.
        auto pair = MeshOf(MESH_TRIANGLES, square, {0, 1, 2, 2, 1, 3});
        auto quad = Mesh::ConvertPrimitives(pair, MESH_QUADS);
        // The shared edge is 1-2, so the walk starts at 0 and runs 0, 2, 3, 1. That is clockwise
        // from +z, yet the quad faces +z, because its normal is taken from p0, p3, p1.
        EXPECT_THAT(std::vector<Vec3>({quad->GetVertexPosition(0), quad->GetVertexPosition(1),
                                       quad->GetVertexPosition(2), quad->GetVertexPosition(3)}),
                    ElementsAre(square[0], square[2], square[3], square[1]));

        // A triangle without a partner is dropped, which leaves an empty quad mesh. Asking for the
        // type the mesh already has gives null instead, so callers must tell the two apart.
        EXPECT_EQ(Mesh::ConvertPrimitives(UnitTriangle(), MESH_QUADS)->CountPrimitives(), 0u);
        EXPECT_EQ(Mesh::ConvertPrimitives(UnitTriangle(), MESH_TRIANGLES), nullptr);
        auto split = Mesh::ConvertPrimitives(MeshOf(MESH_QUADS, square, {0, 1, 2, 3}), MESH_TRIANGLES);
        // The split runs a, c, b and c, a, d, along the diagonal p0 to p2. GetPrimitiveNormal cuts
        // along p1 to p3, so the two agree on flat quads but can differ on bent ones.
        EXPECT_THAT(split->indices, ElementsAre(0u, 2u, 1u, 2u, 0u, 3u));
    }

    TEST_F(MeshGeometryTest, PicksReportQuadsByTheirOwnNumber)
    {
        std::vector<Vec3> positions;
        std::vector<uint32_t> indices;
        // The quads are one unit wide and start at x = 0, 2, 4 and 6, which leaves gaps of one
        // unit between them.
        for (int n = 0; n < 4; ++n)
        {
            const float x = float(n) * 2.0f;
            const uint32_t first = uint32_t(positions.size());
            positions.insert(positions.end(), {Vec3(x, 0, 0), Vec3(x, 1, 0), Vec3(x + 1, 1, 0), Vec3(x + 1, 0, 0)});
            indices.insert(indices.end(), {first, first + 1, first + 2, first + 3});
        }
        auto mesh = MeshOf(MESH_QUADS, positions, indices);
        PickInfo pick;
        // Quad 3 spans x 6..7; (6.2, 0.1) lies in its second collider triangle (c, d, a).
        ASSERT_TRUE(mesh->Pick(Vec3(6.8f, 0.1f, 1), Vec3(6.8f, 0.1f, -1), pick, 0, true));
        // Counted in collider triangles the hit would be number 2 * 3 + 1 = 7; the pick must turn
        // that back into the quad's number.
        EXPECT_EQ(pick.face, 3);
        EXPECT_EQ(pick.mesh, mesh);
        EXPECT_TRUE(Near(pick.position, Vec3(6.8f, 0.1f, 0)));
        // x = 1.5 falls in the gap between the first two quads.
        EXPECT_FALSE(mesh->Pick(Vec3(1.5f, 0.5f, 1), Vec3(1.5f, 0.5f, -1), pick, 0, true));
        EXPECT_FALSE(MeshOf(MESH_LINES, {Vec3(), Vec3(1, 0, 0)}, {0, 1})->Pick(Vec3(), Vec3(1, 0, 0), pick, 0, true));

        // Moving a vertex drops the cached collider, so the next pick sees the new place.
        mesh->SetVertexPosition(12, 6, 0, 5);
        mesh->SetVertexPosition(13, 6, 1, 5);
        mesh->SetVertexPosition(14, 7, 1, 5);
        mesh->SetVertexPosition(15, 7, 0, 5);
        // The ray now starts above z = 5 and runs on past 0, so an outdated collider would also be
        // hit, but at z = 0. The position tells the two apart.
        ASSERT_TRUE(mesh->Pick(Vec3(6.8f, 0.1f, 10), Vec3(6.8f, 0.1f, -1), pick, 0, true));
        EXPECT_TRUE(Near(pick.position, Vec3(6.8f, 0.1f, 5)));
    }
}
