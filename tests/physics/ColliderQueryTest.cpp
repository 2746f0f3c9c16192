/*
 * Checks the geometric questions a collider can answer: point tests, closest points, picks,
 * contacts, time of impact, and the meshes drawn for it. Expected values come from exact distance
 * formulas or from simple arithmetic on the shapes' sizes. Comparisons with solver results allow
 * small tolerances, because its margins round edges slightly. Colliders without a shape, and
 * models without triangles, are covered as inputs that must give misses or null.
 */
#include "PhysicsTestSupport.h"

#include "physics/Collider.h"
#include "physics/Collision.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/PickInfo.h"

#include <functional>
#include <random>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    Mat4 Turned(const Vec3& position, const Vec3& rotation)
    {
        Mat4 m;
        m.SetRotation(rotation);
        m.t = Vec4(position, 1.0f);
        return m;
    }

    // Shapes beside an exact signed distance (negative inside) to check points against.
    struct ShapeCase
    {
        const char* name;
        // A function rather than a finished collider, so each shape is built only when the test
        // reaches it.
        std::function<std::shared_ptr<Collider>()> make;
        std::function<float(const Vec3&)> distance;
    };

    // Signed distance to an upright cylinder centred at the origin. dr and dy tell how far the
    // point lies beyond the side and beyond the caps, negative when within them.
    float CylinderDistance(const Vec3& p, float radius, float halfheight)
    {
        const float dr = std::sqrt(p.x * p.x + p.z * p.z) - radius, dy = std::fabs(p.y) - halfheight;
        // Only positive excesses count here, so beyond a rim both combine: for radius 1 and half
        // height 1, the point (2, 2, 0) gives sqrt(1 + 1).
        const float outside = std::sqrt(std::max(dr, 0.0f) * std::max(dr, 0.0f) + std::max(dy, 0.0f) * std::max(dy, 0.0f));
        // Inside, both values are negative and the larger belongs to the nearer surface: (0.5, 0,
        // 0) has dr = -0.5 and dy = -1, giving -0.5. Outside, this term is zero.
        return outside + std::min(std::max(dr, dy), 0.0f);
    }

    // The same method on three axes, with half holding half the box's extents. For the box (2, 1,
    // 4) at (1, 0, 0), the point (3, 0, 0) gives q = (1, -0.5, -2) and so a distance of 1, and the
    // centre gives -0.5.
    float BoxDistance(const Vec3& p, const Vec3& centre, const Vec3& half)
    {
        const Vec3 q(std::fabs(p.x - centre.x) - half.x, std::fabs(p.y - centre.y) - half.y,
                     std::fabs(p.z - centre.z) - half.z);
        const Vec3 out(std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f));
        return out.Length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
    }

    std::vector<ShapeCase> Shapes()
    {
        return {
            {"box (2, 1, 4) at (1, 0, 0)", [] { return CreateBoxCollider(Vec3(2, 1, 4), Vec3(1, 0, 0)); },
             [](const Vec3& p) { return BoxDistance(p, Vec3(1, 0, 0), Vec3(1, 0.5f, 2)); }},
            {"sphere r 0.75", [] { return CreateSphereCollider(0.75f); }, [](const Vec3& p) { return p.Length() - 0.75f; }},
            {"cylinder r 1 h 2 along y", [] { return CreateCylinderCollider(1, 2); },
             [](const Vec3& p) { return CylinderDistance(p, 1, 1); }},
            {"capsule r 0.5 total height 3", [] { return CreateCapsuleCollider(0.5f, 3); },
             [](const Vec3& p) {
                 // The capsule is the set of points within 0.5 of a segment on the y axis. A total
                 // height of 3 less the two round ends leaves y from -1 to 1, and clamping finds
                 // the nearest point on it.
                 const float y = std::clamp(p.y, -1.0f, 1.0f);
                 return Vec3(p.x, p.y - y, p.z).Length() - 0.5f;
             }},
            // Radius 1 and height 0.6: a disc of radius 0.7 rounded by a rim of radius 0.3 (a capsule of the same
            // size would reach 1.3 up and down).
            {"chamfer cylinder r 1 h 0.6", [] { return CreateChamferCylinderCollider(1, 0.6f); },
             [](const Vec3& p) {
                 const float r = std::max(std::sqrt(p.x * p.x + p.z * p.z) - 0.7f, 0.0f);
                 return std::sqrt(r * r + p.y * p.y) - 0.3f;
             }},
            {"hull of a cube's corners and an inner point",
             [] {
                 std::vector<Vec3> points{{0, 0.5f, 0.2f}};
                 // The three bits of the number choose the signs of x, y and z, and z is then
                 // moved by 0.5. Corner 5 is (1, -1, 1.5), which fits the box centred at (0, 0,
                 // 0.5) used for the distance.
                 for (int corner = 0; corner < 8; ++corner)
                     points.push_back(Vec3(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, (corner & 4 ? 1 : -1) + 0.5f));
                 return CreateConvexHullCollider(points);
             },
             [](const Vec3& p) { return BoxDistance(p, Vec3(0, 0, 0.5f), Vec3(1, 1, 1)); }},
            {"compound of two spheres",
             [] {
                 return CreateCompoundCollider({CreateSphereCollider(0.5f, Vec3(-1, 0, 0)), CreateSphereCollider(0.5f, Vec3(1, 0, 0))});
             },
             [](const Vec3& p) {
                 return std::min((p - Vec3(-1, 0, 0)).Length(), (p - Vec3(1, 0, 0)).Length()) - 0.5f;
             }},
        };
    }
}

// Random points well away from the surface (the solver rounds edges by its small margins) are inside exactly when
// the exact distance says so; outside points are carried onto the surface.
TEST(ColliderQueryTest, PointsAgreeWithExactDistancesForEveryKind)
{
    // A fixed seed makes repeated runs draw the same points.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-3, 3);
    for (const auto& shape : Shapes())
    {
        SCOPED_TRACE(shape.name);
        auto collider = shape.make();
        ASSERT_NE(collider, nullptr);
        int inside = 0, outside = 0;
        for (int n = 0; n < 400; ++n)
        {
            // Halving y keeps the points between -1.5 and 1.5, nearer to these rather flat shapes.
            const Vec3 p(coordinate(random), coordinate(random) * 0.5f, coordinate(random));
            const float d = shape.distance(p);
            // Too near the surface to say which side the solver will choose. The band is slightly
            // wider than the 0.05 allowed below.
            if (std::fabs(d) < 0.06f)
                continue;
            ASSERT_EQ(collider->IntersectsPoint(p), d < 0) << p.x << " " << p.y << " " << p.z << " at " << d;
            const Vec3 q = collider->ClosestPoint(p);
            if (d < 0)
            {
                // A point inside is its own closest point and must come back unchanged, hence the
                // exact comparison.
                EXPECT_EQ(q, p);
                ++inside;
            }
            else
            {
                EXPECT_NEAR(shape.distance(q), 0.0f, 0.05f);
                // Lying on the surface is not enough: the point must also be as far from p as the
                // exact distance says, or it would be the wrong surface point.
                EXPECT_NEAR(q.DistanceToPoint(p), d, 0.05f);
                ++outside;
            }
        }
        // Guards against a shape for which one of the two branches was never reached.
        EXPECT_GT(inside, 0);
        EXPECT_GT(outside, 0);
    }
}

TEST(ColliderQueryTest, ABoxOfTwoAnswersItsCornerCases)
{
    auto box = CreateBoxCollider(2, 2, 2);
    EXPECT_TRUE(box->IntersectsPoint(0, 0, 0));
    // The size is the full width, so the faces are at 1 and x = 2 is outside.
    EXPECT_FALSE(box->IntersectsPoint(2, 0, 0));
    EXPECT_TRUE(Near(box->ClosestPoint(3, 0, 0), Vec3(1, 0, 0), 1e-3f));
    EXPECT_EQ(box->ClosestPoint(0.5f, 0, 0), Vec3(0.5f, 0, 0));
    for (int n = 0; n < 20; ++n)
        EXPECT_TRUE(box->IntersectsPoint(box->GetRandomPoint()));
}

TEST(ColliderQueryTest, CollidersWithoutAShapeMissEverything)
{
    // One collider never given a shape, and a heightfield made from a null source.
    const std::shared_ptr<Collider> empties[] = {std::make_shared<Collider>(),
                                                 CreateHeightfieldCollider(nullptr, Vec3(4, 1, 4))};
    for (const auto& empty : empties)
    {
        PickInfo info;
        EXPECT_FALSE(empty->Pick(Vec3(0, 0, -5), Vec3(0, 0, 5), 0, info));
        EXPECT_FALSE(empty->IntersectsPoint(0, 0, 0));
        // With no surface to go to, the question point itself is returned.
        EXPECT_EQ(empty->ClosestPoint(1, 2, 3), Vec3(1, 2, 3));
        std::vector<Physics::Collision> contacts(4);
        // The other box is large and at the same place, so zero contacts can only come from the
        // missing shape.
        EXPECT_EQ(empty->Collide(CreateBoxCollider(9, 9, 9), Mat4(), Mat4(), contacts), 0);
        Vec3 a, b;
        EXPECT_FALSE(empty->ClosestPoints(CreateBoxCollider(1, 1, 1), Mat4(), At(Vec3(5, 0, 0)), a, b));
    }
}

TEST(ColliderQueryTest, PicksGiveTheFractionAndTheNormalWhereTheSegmentEnters)
{
    // The fraction runs from 0 at p0 to 1 at p1. The sphere is entered at z = -1 on a segment from
    // -5 to 5, which gives 4 / 10. The offset box is met at y = 1 on the way from 10 to -10, which
    // gives 9 / 20. The turned box shows an edge sqrt(2) away from its centre.
    const struct
    {
        const char* name;
        std::shared_ptr<Collider> collider;
        Vec3 p0, p1;
        float radius;
        bool hit;
        float fraction;
        Vec3 normal;
    } cases[] = {
        {"sphere r 1 along z", CreateSphereCollider(1), {0, 0, -5}, {0, 0, 5}, 0, true, 0.4f, {0, 0, -1}},
        {"sphere stopping short", CreateSphereCollider(1), {0, 0, -5}, {0, 0, -1.5f}, 0, false, 0, {}},
        {"offset box from above", CreateBoxCollider(Vec3(2, 2, 2), Vec3(5, 0, 0)), {5, 10, 0}, {5, -10, 0}, 0, true, 0.45f,
         {0, 1, 0}},
        {"box passed beside", CreateBoxCollider(2, 2, 2), {1.2f, 10, 0}, {1.2f, -10, 0}, 0, false, 0, {}},
        // The ball meets the top edge when its centre is sqrt(0.5^2 - 0.2^2) above it (the solver rounds the
        // box's edges by its margin, which turns the normal a little).
        {"box passed beside by a ball that grazes its edge", CreateBoxCollider(2, 2, 2), {1.2f, 10, 0}, {1.2f, -10, 0},
         0.5f, true, (9 - std::sqrt(0.21f)) / 20, Vec3(0.2f, std::sqrt(0.21f), 0) * 2.0f},
        {"turned box along x", CreateBoxCollider(Vec3(2, 2, 2), Vec3(), Vec3(0, 45, 0)), {-10, 0, 0}, {10, 0, 0}, 0, true,
         (10 - std::sqrt(2.0f)) / 20, {-std::sqrt(0.5f), 0, std::sqrt(0.5f)}},
        {"mesh quad from below", CreateMeshCollider({{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}}, false), {0.5f, -4, 0.5f},
         {0.5f, 4, 0.5f}, 0, true, 0.5f, {0, -1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.collider, nullptr);
        PickInfo info;
        ASSERT_EQ(c.collider->Pick(c.p0, c.p1, c.radius, info), c.hit);
        // After a miss there is no distance or normal to compare.
        if (!c.hit)
            continue;
        EXPECT_NEAR(info.distance, c.fraction, 2e-3f);
        // The normal of a turned box edge is either face's: only the flat cases check it exactly.
        const std::string name = c.name;
        if (name != "turned box along x")
        {
            // The tolerance depends on the word "edge" in the case name, so renaming a case can
            // change how strictly its normal is checked.
            EXPECT_TRUE(Near(info.normal, c.normal, name.find("edge") != std::string::npos ? 0.05f : 2e-3f));
        }
        EXPECT_EQ(info.face, 0);
    }
}

TEST(ColliderQueryTest, ContactsAreFoundBetweenPlacedCollidersEvenWhenTheirOwnBoxesAreApart)
{
    // Each box sits away from its origin; placed by the matrices they overlap by 0.2 along x.
    auto left = CreateBoxCollider(Vec3(2, 2, 2), Vec3(-5, 0, 0));
    auto right = CreateBoxCollider(Vec3(2, 2, 2), Vec3(5, 0, 0));
    std::vector<Physics::Collision> contacts(8);
    // The left box ends up centred at 0 and reaches x = 1. The right one is centred at 5 - 3.2 =
    // 1.8 and starts at 0.8, which leaves the overlap of 0.2.
    const int count = left->Collide(right, At(Vec3(5, 0, 0)), At(Vec3(-3.2f, 0, 0)), contacts);
    ASSERT_GE(count, 1);
    EXPECT_NEAR(contacts[0].penetration, 0.2f, 0.02f);
    // Only the axis of the normal is checked, not which of the two colliders it points away from.
    EXPECT_NEAR(std::fabs(contacts[0].normal.x), 1.0f, 1e-3f);
    // The overlap runs from 0.8 to 1, and the contact may lie anywhere in it with 0.05 to spare.
    EXPECT_GE(contacts[0].position.x, 0.75f);
    EXPECT_LE(contacts[0].position.x, 1.05f);
    EXPECT_EQ(contacts[0].attributea, 0);
    // Apart: nothing.
    EXPECT_EQ(left->Collide(right, At(Vec3(5, 0, 0)), At(Vec3(-2, 0, 0)), contacts), 0);
    // No records still asks for one contact and reports it without writing anything.
    std::vector<Physics::Collision> none;
    EXPECT_EQ(left->Collide(right, At(Vec3(5, 0, 0)), At(Vec3(-3.2f, 0, 0)), none), 1);
    EXPECT_TRUE(none.empty());
}

TEST(ColliderQueryTest, ClosestPointsOfSeparatedCollidersFaceEachOther)
{
    auto ball = CreateSphereCollider(1);
    auto box = CreateBoxCollider(2, 2, 2);
    Vec3 a, b;
    ASSERT_TRUE(ball->ClosestPoints(box, At(Vec3(0, 5, 0)), Turned(Vec3(0, 0, 0), Vec3(0, 30, 0)), a, b));
    EXPECT_TRUE(Near(a, Vec3(0, 4, 0), 2e-3f));
    // Comparing b.x and b.z with themselves leaves only the height tested: a turn about y keeps
    // the box's top at 1 but makes its sides irrelevant here.
    EXPECT_TRUE(Near(b, Vec3(b.x, 1, b.z), 2e-3f));
    // The ball's lowest point is at 0.5, below the box's top at 1, and overlapping colliders have
    // no pair of closest points to report.
    EXPECT_FALSE(ball->ClosestPoints(box, At(Vec3(0, 1.5f, 0)), Mat4(), a, b)) << "overlapping";
}

TEST(ColliderQueryTest, AMovingBallMeetsABoxAtTheTimeOfImpact)
{
    auto ball = CreateSphereCollider(0.5f);
    auto box = CreateBoxCollider(2, 2, 2);
    std::vector<Physics::Collision> contacts(2);
    // From x = -5 at 8 units per second: the surfaces meet after 3.5 units, 0.4375 s.
    ASSERT_EQ(ball->CollideContinuous(box, At(Vec3(-5, 0, 0)), Mat4(), Vec3(8, 0, 0), Vec3(), Vec3(), Vec3(), 1.0f,
                                      contacts),
              1);
    EXPECT_NEAR(contacts[0].timeofimpact, 0.4375f, 0.01f);
    EXPECT_NEAR(contacts[0].position.x, -1.0f, 0.02f);
    // One contact was reported, so the second record must still hold its initial zero.
    EXPECT_EQ(contacts[1].timeofimpact, 0.0f);
    // Too slow to get there within the step.
    EXPECT_EQ(ball->CollideContinuous(box, At(Vec3(-5, 0, 0)), Mat4(), Vec3(3, 0, 0), Vec3(), Vec3(), Vec3(), 1.0f,
                                      contacts),
              0);
}

TEST(ColliderQueryTest, ModelsGiveHullsAndMeshesOfAllTheirLevelZeroGeometry)
{
    auto model = CreateBox(nullptr, 2, 2, 2);
    auto kid = CreateBox(nullptr, 1, 1, 1);
    kid->SetParent(model);
    kid->SetPosition(3, 0, 0);
    auto hull = CreateConvexHullCollider(model);
    ASSERT_NE(hull, nullptr);
    EXPECT_TRUE(Near(hull->GetBounds().min, Vec3(-1, -1, -1), 1e-3f));
    // The child is 1 wide and sits at x = 3, so it carries the hull out to 3.5.
    EXPECT_TRUE(Near(hull->GetBounds().max, Vec3(3.5f, 1, 1), 1e-3f));
    EXPECT_EQ(model->kids.size(), 1u) << "the model itself is left as it is";
    auto mesh = CreateMeshCollider(model, false);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->faces.size(), 24u) << "two boxes of six quads made of two triangles";
    PickInfo info;
    // The segment runs through the child only, so a hit proves that its geometry was taken along
    // with its position. It enters at y = 0.5, after 4.5 of 10 units.
    EXPECT_TRUE(mesh->Pick(Vec3(3, 5, 0), Vec3(3, -5, 0), 0, info));
    EXPECT_NEAR(info.distance, 0.45f, 1e-3f);

    auto lines = CreateModel(nullptr);
    auto wire = lines->AddMesh(MESH_LINES, 0);
    wire->AddVertex(Vec3(0, 0, 0));
    wire->AddVertex(Vec3(1, 0, 0));
    wire->AddPrimitive(0, 1);
    // The only mesh consists of lines and gives no triangles to build faces from.
    EXPECT_EQ(CreateMeshCollider(lines, true), nullptr);
}

TEST(ColliderQueryTest, DisplayMeshesOutlineTheShapesPolygons)
{
    const struct
    {
        const char* name;
        std::shared_ptr<Collider> collider;
        // Lines are counted per polygon, so an edge shared by two faces counts twice: a
        // tetrahedron has 4 x 3 = 12, and the quad with the triangle has 4 + 3 = 7.
        uint32_t triangles, lines;
        int facecount;
    } cases[] = {
        // Six quads: two triangles and four lines each; primitives count no faces.
        {"box", CreateBoxCollider(1, 2, 3), 12, 24, 0},
        {"hull of a tetrahedron with a corner given twice",
         CreateConvexHullCollider(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}), 4, 12, 4},
        {"mesh of a quad and a triangle",
         CreateMeshCollider({{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}, false), 3, 7, 2},
        {"compound of two boxes", CreateCompoundCollider({CreateBoxCollider(1, 1, 1), CreateBoxCollider(Vec3(1, 1, 1), Vec3(3, 0, 0))}),
         24, 48, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.collider, nullptr);
        // The argument selects the kind of mesh by corners per primitive, 3 for triangles and 2
        // for lines. Another value, such as 4, gives null.
        auto solid = c.collider->GetMesh(3);
        auto wire = c.collider->GetMesh(2);
        ASSERT_NE(solid, nullptr);
        ASSERT_NE(wire, nullptr);
        EXPECT_EQ(solid->CountPrimitives(), c.triangles);
        EXPECT_EQ(wire->CountPrimitives(), c.lines);
        EXPECT_EQ(c.collider->CountFaces(), c.facecount);
        EXPECT_EQ(c.collider->GetMesh(4), nullptr);
        // Every corner lies on the collider's surface.
        for (const auto& vertex : solid->vertices)
            EXPECT_TRUE(Near(c.collider->ClosestPoint(vertex.position), vertex.position, 0.02f));
    }
    // The repeated corner is removed when the hull is built, which is why the tetrahedron above
    // has just four faces.
    auto hull = CreateConvexHullCollider(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
    EXPECT_EQ(hull->hullvertices.size(), 4u);
    EXPECT_EQ(std::make_shared<Collider>()->GetMesh(3), nullptr);
}
