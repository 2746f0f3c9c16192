/*
 * Cuts brushes with planes and compares the pieces with answers worked out another way. A
 * brute-force oracle intersects every three planes of a solid to find its corners, so the random
 * cuts are judged without relying on the slicing code. Other tests use boxes, where counts and
 * bounds can be worked out by hand. In each cut the first output receives the part behind the
 * plane and the second the part in front. The last tests cover building a face from unordered
 * points and the point, brush and model intersection queries.
 */
#include "SceneTestSupport.h"

#include "image/Material.h"
#include "math/Transform.h"
#include "scene/Brush.h"
#include "scene/ConvexHull.h"
#include "scene/Edge.h"
#include "scene/Face.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

#include <gmock/gmock.h>

#include <algorithm>

#include <array>
#include <random>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    using Point = std::array<double, 3>;

    // The corners of the intersection of half-spaces (each plane's back side), by intersecting every three planes
    // and keeping the points behind all of them; merged within the tolerance.
    std::vector<Point> HalfSpaceCorners(const std::vector<Plane>& planes, double tolerance = 1e-4)
    {
        // Takes each unordered triple of planes once, so n planes cost n(n-1)(n-2)/6 solves, each
        // checked against all n planes. That suits the small solids used here.
        std::vector<Point> corners;
        for (size_t a = 0; a < planes.size(); ++a)
            for (size_t b = a + 1; b < planes.size(); ++b)
                for (size_t c = b + 1; c < planes.size(); ++c)
                {
                    const Plane* p[3] = {&planes[a], &planes[b], &planes[c]};
                    // Each row holds one plane as a linear equation: normal · x = -d. Plane(0, 1,
                    // 0, -0.5) becomes 0x + 1y + 0z = 0.5.
                    double m[3][4];
                    for (int r = 0; r < 3; ++r)
                        m[r][0] = p[r]->x, m[r][1] = p[r]->y, m[r][2] = p[r]->z, m[r][3] = -double(p[r]->d);
                    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
                    // A determinant near zero means the three planes have no single common point,
                    // as when two of them are parallel. Skipping them here also protects the
                    // division below.
                    if (std::fabs(det) < 1e-9)
                        continue;
                    Point x;
                    for (int k = 0; k < 3; ++k)
                    {
                        // Cramer's rule: coordinate k is the determinant of the matrix with column
                        // k replaced by the right-hand side, over the full determinant.
                        double n[3][3];
                        for (int r = 0; r < 3; ++r)
                            for (int col = 0; col < 3; ++col)
                                n[r][col] = col == k ? m[r][3] : m[r][col];
                        x[size_t(k)] = (n[0][0] * (n[1][1] * n[2][2] - n[1][2] * n[2][1]) -
                                        n[0][1] * (n[1][0] * n[2][2] - n[1][2] * n[2][0]) +
                                        n[0][2] * (n[1][0] * n[2][1] - n[1][1] * n[2][0])) /
                                       det;
                    }
                    // The point also lies on its own three planes, where rounding may leave it
                    // slightly in front, so the test needs the tolerance to keep true corners.
                    bool inside = true;
                    for (const Plane& plane : planes)
                        inside = inside && plane.x * x[0] + plane.y * x[1] + plane.z * x[2] + plane.d <= tolerance;
                    // Where more than three planes meet, several triples give the same point.
                    // Duplicates are found by a fixed distance of 0.001 on each axis, whatever
                    // tolerance the caller passed.
                    bool known = false;
                    for (const Point& q : corners)
                        known = known || (std::fabs(q[0] - x[0]) < 1e-3 && std::fabs(q[1] - x[1]) < 1e-3 &&
                                          std::fabs(q[2] - x[2]) < 1e-3);
                    if (inside && !known)
                        corners.push_back(x);
                }
        return corners;
    }

    // Keeps the order of the faces and returns a copy, so a caller may append a cutting plane and
    // later replace it through back().
    std::vector<Plane> FacePlanes(const Brush& brush)
    {
        std::vector<Plane> planes;
        for (const auto& face : brush.faces)
            planes.push_back(face->plane);
        return planes;
    }

    // Whether every used vertex matches an oracle corner and every corner a vertex, within 0.001.
    bool SameCorners(const Brush& brush, const std::vector<Point>& corners)
    {
        // A vertex that no face refers to is left out, because it is not a corner of the solid and
        // the oracle could not produce it.
        std::vector<Vec3> used;
        for (int v = 0; v < brush.CountVertices(); ++v)
        {
            bool inface = false;
            for (const auto& face : brush.faces)
                inface = inface || face->FindVertex(v) != -1;
            if (inface)
                used.push_back(brush.GetVertexPosition(v));
        }
        auto near = [](const Vec3& v, const Point& p) {
            return std::fabs(v.x - p[0]) < 1e-3 && std::fabs(v.y - p[1]) < 1e-3 && std::fabs(v.z - p[2]) < 1e-3;
        };
        // Both directions are needed: this loop finds a vertex that should not exist, the next one
        // finds a corner the brush lacks.
        for (const Vec3& v : used)
            if (std::none_of(corners.begin(), corners.end(), [&](const Point& p) { return near(v, p); }))
                return false;
        for (const Point& p : corners)
            if (std::none_of(used.begin(), used.end(), [&](const Vec3& v) { return near(v, p); }))
                return false;
        return true;
    }

    // A closed brush: every edge has two faces and every face at least three corners.
    bool Closed(const Brush& brush)
    {
        for (const auto& face : brush.faces)
            if (face->CountIndices() < 3)
                return false;
        for (const auto& edge : brush.hull->edges)
            if (!edge->faces[0] || !edge->faces[1])
                return false;
        // A brush without faces would pass both loops, so it is ruled out here.
        return !brush.faces.empty();
    }

    // Copies a convex hull into a brush. The vertices go into an empty brush in the hull's own
    // order, so the hull's corner indices can be used unchanged; Build comes after all faces have
    // their corners.
    std::shared_ptr<Brush> Cylinder(const std::shared_ptr<World>& world, int segments)
    {
        auto brush = CreateBrush(world);
        auto shape = Core::CreateCylinderConvexHull(2, 2, 2, segments);
        for (const Vec3& v : shape->vertices)
            brush->AddVertex(v);
        for (const auto& polygon : shape->faces)
        {
            auto face = brush->AddFace(nullptr);
            for (int corner : polygon->indices)
                face->AddIndice(corner);
        }
        brush->Build();
        return brush;
    }

    class BrushSliceTest : public SceneTest
    {
    };

    TEST_F(BrushSliceTest, AUnitBoxCutAtItsMiddleGivesTwoClosedHalves)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        auto below = CreateBrush(world), above = CreateBrush(world);
        // The plane is y = 0 with its normal upwards, so the half with negative y lands in below
        // and the other in above.
        ASSERT_TRUE(box->Slice(Plane(0, 1, 0, 0), below, above, nullptr, 0.001f));
        for (const auto& half : {below, above})
        {
            // Each half keeps four box corners and gains four where the cut crosses the vertical
            // edges. Its six faces are four shortened sides, one original end and the new cap.
            EXPECT_EQ(half->CountVertices(), 8);
            EXPECT_EQ(half->CountFaces(), 6);
            EXPECT_TRUE(Closed(*half));
        }
        EXPECT_TRUE(Near(below->GetBounds(BOUNDS_LOCAL).min, Vec3(-0.5f, -0.5f, -0.5f)));
        EXPECT_TRUE(Near(below->GetBounds(BOUNDS_LOCAL).max, Vec3(0.5f, 0, 0.5f)));
        EXPECT_TRUE(Near(above->GetBounds(BOUNDS_LOCAL).min, Vec3(-0.5f, 0, -0.5f)));
        // The source is unchanged.
        EXPECT_EQ(box->CountVertices(), 8);
        EXPECT_EQ(box->CountFaces(), 6);
    }

    TEST_F(BrushSliceTest, RandomCutsOfACylinderAgreeWithTheHalfSpaceCorners)
    {
        auto cylinder = Cylinder(world, 16);
        // The fixed seed gives the same cuts on each run, so the cut number printed by a failure
        // can be found again.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1, 1);
        int cuts = 0;
        for (int n = 0; n < 60; ++n)
        {
            Vec3 normal(unit(random), unit(random), unit(random));
            // A very short vector is dropped, which also keeps a zero length away from Normalize.
            if (normal.Length() < 0.1f)
                continue;
            normal = normal.Normalize();
            // With a unit normal, the last value is the plane's signed offset, so each plane
            // passes within 0.8 of the origin.
            const Plane plane(normal.x, normal.y, normal.z, unit(random) * 0.8f);
            // A corner within the slice's epsilon of the plane is taken as on it, which moves the cut corners
            // beside it off the exact ones by up to the epsilon over the edge's slope: those cuts are not compared
            // with exact corners here (cuts through corners have their own test).
            if (std::any_of(cylinder->hull->vertices.begin(), cylinder->hull->vertices.end(),
                            [&](const Vec3& v) { return std::fabs(plane.DistanceToPoint(v)) < 0.01f; }))
                continue;
            auto back = CreateBrush(world), front = CreateBrush(world);
            if (!cylinder->Slice(plane, back, front, nullptr, 0.001f))
                continue;
            ++cuts;
            // The back part is the source's half-spaces plus that of the cutting plane, which is
            // why the plane is appended to the face planes.
            auto planes = FacePlanes(*cylinder);
            planes.push_back(plane);
            EXPECT_TRUE(SameCorners(*back, HalfSpaceCorners(planes))) << "cut " << n;
            // Turning the cutting plane round makes its back side the former front, so the same
            // oracle gives the corners of the other part.
            planes.back() = plane.Inverse();
            EXPECT_TRUE(SameCorners(*front, HalfSpaceCorners(planes))) << "cut " << n;
            EXPECT_TRUE(Closed(*back) && Closed(*front)) << "cut " << n;
        }
        // The loop may skip tries, and a loop that skipped them all would pass without comparing
        // anything. More than 40 of the 60 must have been checked.
        EXPECT_GT(cuts, 40);
    }

    TEST_F(BrushSliceTest, ACutThroughVerticesOnlyStillCapsBothParts)
    {
        // x + y + z = 0.5 passes through three corners of the unit box and crosses no edge.
        auto box = CreateBoxBrush(world, 1, 1, 1);
        // Scales (1, 1, 1) to unit length. The offset is scaled by the same factor, so the plane
        // is still x + y + z = 0.5.
        const float s = 1 / std::sqrt(3.0f);
        auto back = CreateBrush(world), front = CreateBrush(world);
        ASSERT_TRUE(box->Slice(Plane(s, s, s, -0.5f * s), back, front, nullptr, 0.001f));
        EXPECT_TRUE(Closed(*back));
        EXPECT_TRUE(Closed(*front));
        // The front part is the tetrahedron at the corner (0.5, 0.5, 0.5): three box faces reduced
        // to triangles, and the cap.
        EXPECT_EQ(front->CountFaces(), 4);
        // The first point sums to 1.2 and lies in front of the cut. The second sums to 0.3, so it
        // is inside the box but belongs to the back part.
        EXPECT_TRUE(front->IntersectsPoint(Vec3(0.4f, 0.4f, 0.4f), 0));
        EXPECT_FALSE(front->IntersectsPoint(Vec3(0.1f, 0.1f, 0.1f), 0));
    }

    TEST_F(BrushSliceTest, CutsThatDoNotSeparateOrHaveNoOutputChangeNothing)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        auto out = CreateBrush(world);
        // This plane coincides with the top of the box at y = 0.5, so nothing lies in front of it.
        // The call returns false and leaves the output empty although a back part was asked for.
        EXPECT_FALSE(box->Slice(Plane(0, 1, 0, -0.5f), out, nullptr, nullptr, 0.001f));
        // Here the plane would split the box, but there is no brush to receive either part.
        EXPECT_FALSE(box->Slice(Plane(0, 1, 0, 0), nullptr, nullptr, nullptr, 0.001f));
        EXPECT_EQ(out->CountVertices(), 0);
        // Slicing into itself, or into one brush twice, is refused.
        EXPECT_FALSE(box->Slice(Plane(0, 1, 0, 0), box, nullptr, nullptr, 0.001f));
        EXPECT_FALSE(box->Slice(Plane(0, 1, 0, 0), out, out, nullptr, 0.001f));
        EXPECT_EQ(box->CountVertices(), 8);
        EXPECT_EQ(out->CountVertices(), 0);
    }

    TEST_F(BrushSliceTest, OnlyTheFrontPartIsBuiltWhenOnlyTheSecondOutputIsGiven)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        box->SetPosition(0, 5, 0);
        auto front = CreateBrush(world);
        // The plane is given in world space: the box spans y from 4.5 to 5.5, and the cut at 5.25
        // is 0.25 above its centre. A plane read as local would miss the box.
        ASSERT_TRUE(box->Slice(Plane(0, 1, 0, -5.25f), nullptr, front, nullptr, 0.001f));
        EXPECT_TRUE(Closed(*front));
        EXPECT_TRUE(Near(front->GetBounds(BOUNDS_GLOBAL).min, Vec3(-0.5f, 5.25f, -0.5f)));
        // The new brush takes over the source's position, so its vertices stay relative to the
        // same origin.
        EXPECT_TRUE(Near(front->GetPosition(true), Vec3(0, 5, 0)));
    }

    TEST_F(BrushSliceTest, AlmostFlatEdgesNeverRaiseAndNearlyEqualVerticesWeld)
    {
        // A box whose top corners differ in height by 1e-6: with epsilon 0, a cut at the top crosses edges that
        // are nearly in the plane.
        auto brush = CreateBoxBrush(world, 1, 1, 1);
        brush->SetVertexPosition(0, Vec3(0.5f, 0.5f + 1e-6f, 0.5f));
        brush->Build();
        auto back = CreateBrush(world), front = CreateBrush(world);
        // Dividing by the tiny height difference of such an edge is the risk here. Only the
        // absence of an error is checked, not whether the cut succeeded.
        EXPECT_EQ(ErrorOf([&] { brush->Slice(Plane(0, 1, 0, -0.5f), back, front, nullptr, 0.0f); }), "");
        // Two source corners 0.0005 apart become one vertex of the output.
        auto pinched = CreateBoxBrush(world, 1, 1, 1);
        pinched->SetVertexPosition(1, Vec3(0.5f - 0.0005f, 0.5f, 0.5f));
        pinched->Build();
        auto lower = CreateBrush(world);
        ASSERT_TRUE(pinched->Slice(Plane(0, 1, 0, 0), lower, nullptr, nullptr, 0.001f));
        auto upper = CreateBrush(world);
        ASSERT_TRUE(pinched->Slice(Plane(0, 1, 0, 0), nullptr, upper, nullptr, 0.001f));
        // The upper half would have four top corners and four on the cut, eight in all. The two
        // top corners 0.0005 apart fall within the epsilon of 0.001 and become one, which leaves
        // seven.
        EXPECT_EQ(upper->CountVertices(), 7);
        // Welding removes the short edge between the pair, and the faces around it must still join
        // without a gap.
        EXPECT_TRUE(Closed(*upper));
    }

    TEST_F(BrushSliceTest, CapsTakeTheTemplateFacesMaterialAndMapping)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        auto material = CreateMaterial();
        auto source = box->GetFace(0);
        source->SetMaterial(material);
        // The two scales differ, so a cap that swapped the axes or used one value for both would
        // fail.
        source->SetTextureMappingScale(2, 3);
        auto back = CreateBrush(world);
        ASSERT_TRUE(box->Slice(Plane(0, 1, 0, 0), back, nullptr, source, 0.001f));
        // The cap is looked up as the last face, so this test depends on Slice adding it after the
        // faces cut from the source.
        auto cap = back->faces.back();
        EXPECT_EQ(cap->GetMaterial(), material);
        EXPECT_EQ(cap->GetTextureMappingScale(), Vec2(2, 3));
    }

    TEST_F(BrushSliceTest, FacesFromLoosePointsWindAroundTheirCentre)
    {
        auto brush = CreateBrush(world);
        // The points are listed across the diagonal, (1, 1) and then (-1, -1) in x and z. Joining
        // them in this order would give a crossed shape, so the face has to sort them.
        for (const Vec3& p : {Vec3(1, 0, 1), Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(-1, 0, 1)})
            brush->AddVertex(p);
        ASSERT_TRUE(brush->AddFaceFromPoints(Plane(0, 1, 0, 0), {0, 1, 2, 3}, brush, nullptr));
        auto face = brush->GetFace(0);
        ASSERT_EQ(face->CountIndices(), 4);
        // Neighbouring corners share one coordinate: no diagonal is an edge of the polygon.
        for (int k = 0; k < 4; ++k)
        {
            const Vec3 a = brush->GetVertexPosition(face->indices[size_t(k)]);
            // The remainder wraps the last corner back to the first, so the closing edge is
            // checked too.
            const Vec3 b = brush->GetVertexPosition(face->indices[size_t((k + 1) % 4)]);
            EXPECT_TRUE(a.x == b.x || a.z == b.z);
        }
        // Two points make no polygon, and no empty face is left behind.
        EXPECT_FALSE(brush->AddFaceFromPoints(Plane(0, 1, 0, 0), {0, 1}, brush, nullptr));
        // The repeated index adds no new point: there are still just two distinct corners.
        EXPECT_FALSE(brush->AddFaceFromPoints(Plane(0, 1, 0, 0), {0, 1, 0}, brush, nullptr));
        EXPECT_EQ(brush->CountFaces(), 1);
        EXPECT_EQ(brush->faces.size(), 1u);
    }

    TEST_F(BrushSliceTest, PointsAndBrushesMeetByTolerance)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        // A point exactly on the surface counts as inside even with tolerance 0. The point at 0.51
        // is 0.01 outside, so it needs the tolerance of 0.02.
        EXPECT_TRUE(box->IntersectsPoint(Vec3(0.5f, 0, 0), 0));
        EXPECT_FALSE(box->IntersectsPoint(Vec3(0.51f, 0, 0), 0));
        EXPECT_TRUE(box->IntersectsPoint(Vec3(0.51f, 0, 0), 0.02f));
        auto inner = CreateBoxBrush(world, 0.5f, 0.5f, 0.5f);
        EXPECT_TRUE(box->ContainsBrush(inner, 0));
        // The inner box now spans x from 0.15 to 0.65. It sticks out 0.15 past the side at 0.5,
        // far more than the tolerance, so it overlaps without being contained.
        inner->SetPosition(0.4f, 0, 0);
        EXPECT_FALSE(box->ContainsBrush(inner, 0.01f));
        EXPECT_TRUE(box->IntersectsBrush(inner, nullptr, 0));
        inner->SetPosition(3, 0, 0);
        EXPECT_FALSE(box->IntersectsBrush(inner, nullptr, 0));
        // One face of the other brush: the face turned towards this box, or away from it.
        inner->SetPosition(0.7f, 0, 0);
        EXPECT_TRUE(box->IntersectsBrush(inner, inner->GetFace(4), 0.01f));
        EXPECT_FALSE(box->IntersectsBrush(inner, inner->GetFace(5), 0.01f));
        // A face of some third brush names vertices of another list: refused.
        auto stranger = CreateBoxBrush(world, 1, 1, 1);
        EXPECT_FALSE(box->IntersectsBrush(inner, stranger->GetFace(0), 0.01f));
    }

    TEST_F(BrushSliceTest, ModelsMeetThroughTheirVerticesAndTriangles)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        auto model = CreateModel(world);
        auto mesh = model->AddMesh(MESH_TRIANGLES, 0);
        // A big triangle whose corners are all outside but which passes through the box.
        mesh->AddVertex(Vec3(-5, 0, -5));
        mesh->AddVertex(Vec3(5, 0, -5));
        mesh->AddVertex(Vec3(0, 0, 5));
        mesh->AddPrimitive(0, 1, 2);
        // No corner of the triangle is in the box, so a test of vertices alone would answer no.
        // The triangle itself has to be tested against the box.
        EXPECT_TRUE(box->IntersectsModel(model));
        // The mesh is unchanged and only the model moves, so the query must apply the model's
        // position. At y = 3 the triangle is well above the box's top at 0.5.
        model->SetPosition(0, 3, 0);
        EXPECT_FALSE(box->IntersectsModel(model));
    }
}
