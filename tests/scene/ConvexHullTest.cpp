/*
 * Checks convex hulls against a numeric oracle on random input and against cases worked out by
 * hand. The random tests take each shape from one table, give only its vertices to HullOracle, and
 * compare the hull's point, segment and box answers with the oracle's, leaving out near-ties that
 * rounding could decide. The other tests fix the numbering of box corners and faces, index errors,
 * hulls without faces, picking, copying and display meshes. Random engines have fixed seeds and
 * each test builds its own hulls, so no test depends on another.
 */
#include "HullOracle.h"
#include "SceneTestSupport.h"

#include "image/Material.h"
#include "math/dAabb.h"
#include "math/dVec3.h"
#include "scene/ConvexHull.h"
#include "scene/Edge.h"
#include "scene/Face.h"
#include "scene/Mesh.h"

#include <gmock/gmock.h>

#include <functional>
#include <random>

using namespace Vornek;
using namespace Vornek::Core;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    // One row of the shape table. The name labels failures through SCOPED_TRACE, and make builds a
    // new hull at each call.
    struct Shape
    {
        const char* name;
        std::function<std::shared_ptr<ConvexHull>()> make;
    };

    const std::vector<Shape>& Shapes()
    {
        static const std::vector<Shape> shapes = {
            {"box", [] { return CreateBoxConvexHull(2, 4, 6); }},
            {"cone", [] { return CreateConeConvexHull(2, 3, 1.5f, 8); }},
            {"cylinder", [] { return CreateCylinderConvexHull(3, 2, 2, 12); }},
            {"sphere", [] { return CreateSphereConvexHull(2, 3, 4, 10); }},
            {"wedge", [] { return CreateWedgeConvexHull(2, 2, 3); }},
        };
        return shapes;
    }

    // Points fill a cube from -reach to reach on each axis, not a ball. Every call advances the
    // caller's engine, so adding or dropping one shifts all later samples of that test.
    Vec3 RandomPoint(std::mt19937& random, float reach)
    {
        std::uniform_real_distribution<float> coordinate(-reach, reach);
        return Vec3(coordinate(random), coordinate(random), coordinate(random));
    }

    // Points within this much of the surface (after the radius) are not judged: float planes and double planes
    // may disagree there.
    constexpr double Margin = 1e-4;

    TEST(ConvexHull, EveryFactoryAgreesWithTheSupportingPlanesOfItsVertices)
    {
        std::mt19937 random(7);
        for (const Shape& shape : Shapes())
        {
            SCOPED_TRACE(shape.name);
            auto hull = shape.make();
            ASSERT_NE(hull, nullptr);
            HullOracle oracle(hull->vertices);
            // Every face of the factory is a supporting plane, outward.
            for (const auto& face : hull->faces)
                for (const Vec3& v : hull->vertices)
                    ASSERT_LE(face->plane.DistanceToPoint(v), 1e-4f);
            int judged = 0;
            for (int n = 0; n < 4000; ++n)
            {
                const Vec3 p = RandomPoint(random, 3.5f);
                for (float radius : {0.0f, 0.05f, -0.05f})
                {
                    // Positive depth means outside. Subtracting the radius grows the hull when it
                    // is positive and shrinks it when negative: a point 0.03 outside with radius
                    // 0.05 gives -0.02 and must hit, while one 0.03 inside with radius -0.05 gives
                    // 0.02 and must miss.
                    const double depth = oracle.Depth(p) - radius;
                    if (std::fabs(depth) < Margin)
                        continue;
                    ++judged;
                    ASSERT_EQ(hull->IntersectsPoint(p, radius), depth <= 0)
                        << "point " << p.x << " " << p.y << " " << p.z << " radius " << radius;
                }
            }
            // 4000 points at 3 radii make 12000 comparisons, so fewer than 1000 may fall inside
            // the margin. Without this floor the test could pass having compared almost nothing.
            EXPECT_GT(judged, 11000);
        }
    }

    // Each segment meets the oracle's exact hull numerically: a minute and more under the sanitizers.
    TEST(ConvexHullSlow, SegmentsAgreeWithTheOracle)
    {
        std::mt19937 random(11);
        for (const Shape& shape : Shapes())
        {
            SCOPED_TRACE(shape.name);
            auto hull = shape.make();
            HullOracle oracle(hull->vertices);
            int hits = 0, misses = 0;
            for (int n = 0; n < 600; ++n)
            {
                const Vec3 a = RandomPoint(random, 4), b = RandomPoint(random, 4);
                double gap = 0;
                const bool touches = oracle.SegmentGap(a, b, gap);
                // Near-grazing segments are dropped, since a small numeric error in the gap could
                // turn a hit into a miss.
                if (std::fabs(gap) < 0.01)
                    continue;
                (touches ? hits : misses)++;
                ASSERT_EQ(hull->IntersectsLine(a, b, 0.0f), touches)
                    << a.x << " " << a.y << " " << a.z << " -> " << b.x << " " << b.y << " " << b.z;
            }
            EXPECT_GT(hits, 50);
            EXPECT_GT(misses, 50);
        }
    }

    TEST(ConvexHull, BoxTestsAgreeWithSeparatingAxes)
    {
        std::mt19937 random(13);
        std::uniform_real_distribution<float> extent(0.05f, 1.5f);
        for (const Shape& shape : Shapes())
        {
            SCOPED_TRACE(shape.name);
            auto hull = shape.make();
            HullOracle oracle(hull->vertices);
            int overlapping = 0, apart = 0;
            for (int n = 0; n < 1500; ++n)
            {
                const Vec3 centre = RandomPoint(random, 3.5f);
                const Vec3 half(extent(random), extent(random), extent(random));
                const Aabb box(centre - half, centre + half);
                const double separation = oracle.BoxSeparation(box.min, box.max);
                if (std::fabs(separation) < 0.01)
                    continue;
                (separation < 0 ? overlapping : apart)++;
                ASSERT_EQ(hull->IntersectsAabb(box), separation < 0)
                    << "box " << box.min.x << " " << box.min.y << " " << box.min.z << " .. " << box.max.x << " "
                    << box.max.y << " " << box.max.z;
                // Containment: every corner behind every supporting plane.
                bool inside = true, judged = true;
                for (int c = 0; c < 8; ++c)
                {
                    // Bits 0, 1 and 2 of c choose max over min on x, y and z, so 0 to 7 covers all
                    // corners: c = 5 (binary 101) gives max x, min y, max z.
                    const Vec3 corner((c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                                      (c & 4) ? box.max.z : box.min.z);
                    const double depth = oracle.Depth(corner);
                    // A single corner too near the surface spoils the whole box, because that
                    // corner alone could flip the answer. Boxes that are apart or only overlap are
                    // still judged, with inside expected false.
                    judged = judged && std::fabs(depth) > Margin;
                    inside = inside && depth <= 0;
                }
                if (judged)
                {
                    ASSERT_EQ(hull->ContainsAabb(box), inside);
                }
            }
            EXPECT_GT(overlapping, 100);
            EXPECT_GT(apart, 100);
        }
    }

    TEST(ConvexHull, TheBoxFactoryNumbersItsCornersAndFacesAsLightVolumesExpect)
    {
        auto hull = CreateBoxConvexHull(2, 4, 6);
        EXPECT_EQ(hull->vertices.size(), 8u);
        ASSERT_EQ(hull->CountFaces(), 6);
        EXPECT_EQ(hull->edges.size(), 12u);
        for (const auto& edge : hull->edges)
            EXPECT_TRUE(edge->faces[0] && edge->faces[1]);
        EXPECT_TRUE(Near(hull->bounds.min, Vec3(-1, -2, -3)));
        EXPECT_TRUE(Near(hull->bounds.max, Vec3(1, 2, 3)));
        // Each row lists one face's corners in order, matched by position with the normals below.
        // Corner 0 is in rows 0, 2 and 4, whose normals are -y, -x and -z, so it sits at (-1, -2,
        // -3); corner 6 is in rows 1, 3 and 5 and sits at (1, 2, 3). The comparison is exact: the
        // same loop started from another corner fails.
        const std::vector<std::vector<int>> corners = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                                       {5, 6, 2, 1}, {4, 5, 1, 0}, {6, 7, 3, 2}};
        const std::vector<Vec3> normals = {Vec3(0, -1, 0), Vec3(0, 1, 0), Vec3(-1, 0, 0),
                                           Vec3(1, 0, 0),  Vec3(0, 0, -1), Vec3(0, 0, 1)};
        for (int f = 0; f < 6; ++f)
        {
            EXPECT_EQ(hull->faces[size_t(f)]->indices, std::vector<int32_t>(corners[size_t(f)].begin(), corners[size_t(f)].end()))
                << "face " << f;
            EXPECT_TRUE(Near(hull->faces[size_t(f)]->plane.GetNormal(), normals[size_t(f)])) << "face " << f;
        }
    }

    TEST(ConvexHull, PointsOnAndNearTheSurfaceFollowTheRadius)
    {
        auto hull = CreateBoxConvexHull(2, 4, 6);
        // The face lies at x = 1, and a point on it counts as inside. At 1.005 the distance is
        // 0.005, within a radius of 0.01 but not of 0. A negative radius asks for depth: 0.995 is
        // only 0.005 inside, short of 0.01.
        EXPECT_TRUE(hull->IntersectsPoint(Vec3(1, 0, 0)));
        EXPECT_TRUE(hull->IntersectsPoint(Vec3(1.005f, 0, 0), 0.01f));
        EXPECT_FALSE(hull->IntersectsPoint(Vec3(1.005f, 0, 0), 0.0f));
        EXPECT_FALSE(hull->IntersectsPoint(Vec3(0.995f, 0, 0), -0.01f));
        EXPECT_TRUE(hull->IntersectsPoint(dVec3(1.005, 0, 0), 0.01));
    }

    TEST(ConvexHull, FaceIndicesAreChecked)
    {
        auto hull = CreateBoxConvexHull(2, 4, 6);
        EXPECT_EQ(ErrorOf([&] { hull->GetFace(-1); }), "Face index out of range.");
        EXPECT_EQ(ErrorOf([&] { hull->GetFace(6); }), "Face index out of range.");
        EXPECT_EQ(hull->GetFace(5), hull->faces.back());
    }

    TEST(ConvexHull, VertexIndicesAreChecked)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        for (int index : {-1, 8, 1 << 30})
        {
            EXPECT_EQ(ErrorOf([&] { hull->GetVertexPosition(index); }), "Index out of range.") << index;
            EXPECT_EQ(ErrorOf([&] { hull->SetVertexPosition(index, Vec3(), true); }), "Index out of range.") << index;
        }
        hull->SetVertexPosition(7, Vec3(9, 9, 9), false);
        EXPECT_EQ(hull->GetVertexPosition(7), Vec3(9, 9, 9));
    }

    TEST(ConvexHull, ABoxPokingOutAtAnyOneCornerIsNotContained)
    {
        // A cube of half size 0.5 sits well inside the unit ball; moved 0.08 along one diagonal, only the corner on
        // that diagonal leaves it.
        auto ball = CreateSphereConvexHull(2, 2, 2, 16);
        HullOracle oracle(ball->vertices);
        for (int corner = 0; corner < 8; ++corner)
        {
            Vec3 shift;
            // The bits of corner pick the sign of the shift on each axis, so the box moves toward
            // that corner, which lands 0.58 out on every axis: length 0.58 * 1.732 = 1.005, just
            // past the unit ball. The next farthest, such as (0.58, 0.58, 0.42), reach only 0.92.
            for (int axis = 0; axis < 3; ++axis)
                shift[axis] = (corner & (1 << axis)) ? 0.08f : -0.08f;
            const Aabb box(Vec3(-0.5f) + shift, Vec3(0.5f) + shift);
            int outside = 0;
            for (int c = 0; c < 8; ++c)
                outside += oracle.Depth(Vec3((c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                                             (c & 4) ? box.max.z : box.min.z)) > 0;
            ASSERT_EQ(outside, 1) << corner;
            EXPECT_FALSE(ball->ContainsAabb(box)) << corner;
        }
        EXPECT_TRUE(ball->ContainsAabb(Aabb(Vec3(-0.5f), Vec3(0.5f))));
        EXPECT_TRUE(ball->ContainsAabb(dAabb(dVec3(-0.5, -0.5, -0.5), dVec3(0.5, 0.5, 0.5))));
        EXPECT_FALSE(ball->ContainsAabb(dAabb(dVec3(-0.5, -0.5, -0.5), dVec3(0.6, 0.6, 0.6))));
    }

    TEST(ConvexHull, AHullWithoutFacesContainsEveryPointAndStillCutsPlanes)
    {
        auto hull = CreateConvexHull();
        EXPECT_FALSE(hull->IntersectsPlane(Plane(0, 1, 0, 0), 0.001f));
        hull->AddVertex(0, -1, 0);
        hull->AddVertex(0, 1, 0);
        hull->Update();
        EXPECT_TRUE(hull->IntersectsPoint(Vec3(100, 100, 100)));
        EXPECT_TRUE(hull->IntersectsPlane(Plane(0, 1, 0, 0), 0.001f));
        // This plane passes through one of the two vertices and has the other 2 units to one side.
        // Touching is not cutting; the plane y = 0 above counts because it has a vertex on either
        // side.
        EXPECT_FALSE(hull->IntersectsPlane(Plane(0, 1, 0, -1), 0.001f));
    }

    TEST(ConvexHull, AnEmptyHullHasTheZeroBox)
    {
        auto hull = CreateConvexHull();
        // Stale bounds are planted first, so the test fails if Update leaves them in place when
        // there are no vertices.
        hull->bounds = Aabb(Vec3(1, 1, 1), Vec3(2, 2, 2));
        hull->Update();
        EXPECT_EQ(hull->bounds.min, Vec3());
        EXPECT_EQ(hull->bounds.max, Vec3());
    }

    TEST(ConvexHull, HullsTouchingWithinEpsilonIntersectOnlyThroughTheirFaces)
    {
        struct Case
        {
            float apart;
            bool expected;
        };
        for (const Case& c : {Case{1.0f, true}, Case{1.1f, false}, Case{0.5f, true}})
        {
            // Both cubes have side 1 and start at the origin, so the gap is apart - 1: 0 when the
            // faces at x = 0.5 coincide, which counts as a hit, 0.1 when clear, and -0.5 when
            // overlapping.
            auto a = CreateBoxConvexHull(1, 1, 1), b = CreateBoxConvexHull(1, 1, 1);
            b->Translate(c.apart, 0, 0);
            b->Update();
            EXPECT_EQ(a->IntersectsHull(b, 0.0f), c.expected) << c.apart;
        }
    }

    TEST(ConvexHull, ASegmentWithARadiusStaysBetweenItsEnds)
    {
        // The wedge's slope is the plane x + y = 0 (with z free); the segment lies above it, pointing at it.
        auto wedge = CreateWedgeConvexHull(2, 2, 2);
        // Extended, this segment would cross the slope at the origin, but it stops at (0.4, 0.4),
        // 0.8 / 1.414 = 0.57 away and far beyond the radius. Testing the infinite line would
        // report a false hit. The second segment keeps the direction and runs past the origin, so
        // it must hit.
        const Vec3 a(0.5f, 0.5f, 0), b(0.4f, 0.4f, 0);
        EXPECT_FALSE(wedge->IntersectsLine(a, b, 0.01f));
        EXPECT_TRUE(wedge->IntersectsLine(a, Vec3(-0.1f, -0.1f, 0), 0.01f));
        // Two hulls apart, one edge of each aimed at the other: no false hit.
        auto other = CreateBoxConvexHull(0.2f, 0.2f, 0.2f);
        other->Translate(0.6f, 0.6f, 0);
        other->Update();
        EXPECT_FALSE(wedge->IntersectsHull(other, 0.01f));
    }

    TEST(ConvexHull, PickReportsTheFaceTheSegmentEntersThrough)
    {
        auto hull = CreateBoxConvexHull(2, 2, 2);
        struct Case
        {
            Vec3 from, to, position, normal;
            int face;
        };
        // The first two cases run along one line in opposite directions and must report faces 2
        // and 3, so the hit is where the segment goes in, not where it leaves. The third ends
        // inside the hull and has no exit.
        for (const Case& c : {Case{Vec3(-5, 0.25f, 0), Vec3(5, 0.25f, 0), Vec3(-1, 0.25f, 0), Vec3(-1, 0, 0), 2},
                              Case{Vec3(5, 0.25f, 0), Vec3(-5, 0.25f, 0), Vec3(1, 0.25f, 0), Vec3(1, 0, 0), 3},
                              Case{Vec3(0, 5, 0.5f), Vec3(0, 0, 0.5f), Vec3(0, 1, 0.5f), Vec3(0, 1, 0), 1}})
        {
            PickInfo info;
            ASSERT_TRUE(hull->Pick(c.from, c.to, info, 0, true, false));
            EXPECT_TRUE(Near(info.position, c.position));
            EXPECT_TRUE(Near(info.normal, c.normal));
            EXPECT_EQ(info.hullface.lock(), hull->faces[size_t(c.face)]);
        }
        PickInfo untouched;
        untouched.position = Vec3(7, 7, 7);
        EXPECT_FALSE(hull->Pick(Vec3(-5, 3, 0), Vec3(5, 3, 0), untouched, 0, true, false));
        EXPECT_EQ(untouched.position, Vec3(7, 7, 7));
    }

    TEST(ConvexHull, PickSkipsFacesWhoseMaterialRefuses)
    {
        auto hull = CreateBoxConvexHull(2, 2, 2);
        auto unpickable = CreateMaterial();
        unpickable->SetPickable(false);
        auto shadowless = CreateMaterial();
        shadowless->SetShadow(false);
        PickInfo info;
        hull->faces[2]->SetMaterial(unpickable);
        // The segment stops at the centre of the box, so face 2 is the only one it crosses and no
        // other face can supply a hit in its place.
        EXPECT_FALSE(hull->Pick(Vec3(-5, 0, 0), Vec3(0, 0, 0), info, 0, true, false));
        hull->faces[2]->SetMaterial(shadowless);
        EXPECT_TRUE(hull->Pick(Vec3(-5, 0, 0), Vec3(0, 0, 0), info, 0, true, false));
        // The last argument turns on the shadow check: a face whose material has shadows off is
        // skipped only when it is true.
        EXPECT_FALSE(hull->Pick(Vec3(-5, 0, 0), Vec3(0, 0, 0), info, 0, true, true));
    }

    TEST(ConvexHull, SegmentCountsBelowTheMinimumMakeNoHull)
    {
        EXPECT_EQ(CreateConeConvexHull(1, 1, 1, 2), nullptr);
        EXPECT_EQ(CreateCylinderConvexHull(1, 1, 1, 2), nullptr);
        EXPECT_EQ(CreateSphereConvexHull(1, 1, 1, 3), nullptr);
        auto cone = CreateConeConvexHull(1, 1, 1, 8);
        EXPECT_EQ(cone->vertices.size(), 9u);
        EXPECT_EQ(cone->CountFaces(), 9);
        EXPECT_TRUE(Near(cone->vertices[8], Vec3(0, 0.5f, 0)));
        EXPECT_EQ(cone->faces[1]->GetSmoothingGroups(), 1);
    }

    TEST(ConvexHull, EdgesAreFoundInEitherDirection)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        // Face 0 runs this edge from 1 to 2 and face 3 from 2 to 1, so the lookup must ignore
        // direction. Corners 0 and 6 are opposite ends of the box and share no edge.
        auto edge = hull->FindEdge(2, 1);
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge, hull->FindEdge(1, 2));
        EXPECT_EQ(hull->FindEdge(0, 6), nullptr);
    }

    TEST(ConvexHull, ACopyOwnsItsFacesEdgesAndVertices)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        hull->BuildMeshes();
        auto copy = hull->Copy();
        ASSERT_EQ(copy->edges.size(), hull->edges.size());
        for (size_t e = 0; e < copy->edges.size(); ++e)
            for (int side = 0; side < 2; ++side)
            {
                // A copied edge must point at the copy's own faces. The index is compared with the
                // source's, since the pointers themselves have to differ.
                const auto& made = copy->edges[e]->faces[size_t(side)];
                EXPECT_EQ(made->hull.lock(), copy);
                EXPECT_EQ(made->GetIndex(), hull->edges[e]->faces[size_t(side)]->GetIndex());
            }
        copy->SetVertexPosition(0, Vec3(-3, -3, -3), true);
        EXPECT_TRUE(Near(hull->vertices[0], Vec3(-0.5f, -0.5f, -0.5f)));
        EXPECT_TRUE(Near(hull->pointmesh->GetVertexPosition(0), Vec3(-0.5f, -0.5f, -0.5f)));
        EXPECT_TRUE(Near(hull->faces[0]->mesh->GetVertexPosition(0), Vec3(-0.5f, -0.5f, -0.5f)));
        EXPECT_TRUE(Near(copy->pointmesh->GetVertexPosition(0), Vec3(-3, -3, -3)));
    }

    TEST(ConvexHull, DisplayMeshesFollowVertexEdits)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        hull->faces[5]->SetHidden(true);
        hull->BuildMeshes();
        hull->BuildMaterialMeshes();
        // Face 5 is hidden, so five faces remain: 5 * 4 = 20 vertices and 5 * 2 = 10 triangles.
        // The hidden face has no place in the mesh, marked by offset -1.
        EXPECT_EQ(hull->facemesh->CountVertices(), 20);
        EXPECT_EQ(hull->facemesh->CountPrimitives(), 10u);
        ASSERT_EQ(hull->materialmeshes.size(), 1u);
        EXPECT_EQ(hull->FindMaterialMesh(nullptr), 0);
        EXPECT_EQ(hull->faces[5]->facemeshoffset, -1);
        // Vertex 1 is corner 1 of the bottom face (0, 1, 2, 3): every copy of it moves.
        hull->SetVertexPosition(1, Vec3(2, -0.5f, -0.5f), true);
        const auto& bottom = *hull->faces[0];
        EXPECT_EQ(hull->facemesh->GetVertexPosition(uint32_t(bottom.facemeshoffset + 1)), Vec3(2, -0.5f, -0.5f));
        EXPECT_EQ(hull->materialmeshes[0]->GetVertexPosition(uint32_t(bottom.materialmeshoffset + 1)), Vec3(2, -0.5f, -0.5f));
        EXPECT_EQ(bottom.mesh->GetVertexPosition(1), Vec3(2, -0.5f, -0.5f));
        EXPECT_EQ(hull->pointmesh->GetVertexPosition(1), Vec3(2, -0.5f, -0.5f));
        // A face's new material drops the material meshes.
        hull->faces[1]->SetMaterial(CreateMaterial());
        EXPECT_TRUE(hull->materialmeshes.empty());
        EXPECT_EQ(bottom.materialmeshindex, -1);
    }

    TEST(ConvexHull, ScaleAndTranslateMoveAboutTheBounds)
    {
        auto hull = CreateBoxConvexHull(2, 2, 2);
        hull->Translate(1, 0, 0);
        EXPECT_TRUE(Near(hull->bounds.center, Vec3(1, 0, 0)));
        // After the move the box spans 0 to 2 on x. Doubling about its centre at 1 gives -1 to 3;
        // doubling about the origin would give 0 to 4.
        hull->Scale(2, 1, 1);
        EXPECT_TRUE(Near(hull->bounds.min, Vec3(-1, -1, -1)));
        EXPECT_TRUE(Near(hull->bounds.max, Vec3(3, 1, 1)));
    }
}
