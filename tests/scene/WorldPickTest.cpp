/*
 * Checks what a segment through the world hits, mostly against answers worked out a second way.
 * The first fixture fills a world with random shapes and tests them one by one with plain segment
 * maths; the nearest fraction found must agree with the pick. Later tests use small hand-placed
 * scenes for the walk over kids, filters that change the scene while it is being picked, the hooks
 * that run before a pick, and the texture coordinates at the hit. The Lua tests pass script
 * functions as filters and area visitors and check how their answers, errors and extra values are
 * handled.
 */
#include "MeshTestSupport.h"
#include "SceneLuaSupport.h"
#include "TracingWorld.h"

#include "math/dVec3.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/LuaEntityVisitor.h"
#include "scene/Pivot.h"
#include "scene/SolPickWrapper.h"
#include "scene/WorldFilterInfo.h"
#include "scripting/sol/sol.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Infinity is larger than any fraction along a segment, so std::min and the "nearer than"
    // tests treat a miss correctly without a special case.
    constexpr float miss = std::numeric_limits<float>::infinity();

    // Where the segment first meets the triangle, as a fraction of p0..p1 (both facings); miss when it does not.
    float SegmentMeetsTriangle(const Vec3& p0, const Vec3& p1, const Vec3& a, const Vec3& b, const Vec3& c)
    {
        // Solves p0 + t * d = a + u * e1 + v * e2. As d keeps its full length, t is a fraction of
        // the segment. For the triangle (0,0,0), (1,0,0), (0,1,0) and the segment from
        // (0.25,0.25,1) to (0.25,0.25,-1), det is 2, u and v are 0.25 and t is 0.5.
        const dVec3 d(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), e1(b.x - a.x, b.y - a.y, b.z - a.z),
            e2(c.x - a.x, c.y - a.y, c.z - a.z), s(p0.x - a.x, p0.y - a.y, p0.z - a.z);
        const dVec3 p = d.Cross(e2);
        const double det = e1.Dot(p);
        // The determinant vanishes when the segment runs parallel to the triangle or the triangle
        // has no area. Dividing 0 by 0 would give NaN, which passes all the range tests below and
        // would be returned as a hit. Taking the absolute value keeps both facings.
        if (std::fabs(det) < 1e-12)
            return miss;
        const double u = s.Dot(p) / det;
        const dVec3 q = s.Cross(e1);
        const double v = d.Dot(q) / det, t = e2.Dot(q) / det;
        // u and v are the weights of b and c, and a gets the rest, so the point is inside when
        // none is negative. Points exactly on an edge or at an end of the segment count as hits.
        if (u < 0 || v < 0 || u + v > 1 || t < 0 || t > 1)
            return miss;
        return float(t);
    }

    // Where the segment enters the box, as a fraction (0 when it starts inside); miss when it does not.
    float SegmentMeetsBox(const Vec3& p0, const Vec3& p1, const Aabb& box)
    {
        // The span from enter to leave is the part of the segment still inside every slab looked
        // at so far. It starts as the whole segment, which is why a start inside the box gives 0.
        // Going from x = -4 to 4 through a box from -1 to 1 narrows it to 0.375..0.625, and 0.375
        // is returned.
        double enter = 0, leave = 1;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double d = double(p1[axis]) - p0[axis];
            // A segment that does not move along this axis would divide by zero. It lies between
            // the two planes for its whole length or not at all, so checking the start is enough
            // and the span stays as it is.
            if (d == 0)
            {
                if (p0[axis] < box.min[axis] || p0[axis] > box.max[axis])
                    return miss;
                continue;
            }
            double a = (box.min[axis] - p0[axis]) / d, b = (box.max[axis] - p0[axis]) / d;
            // A segment running towards smaller values meets the max plane first, so the two
            // fractions are put in order before they narrow the span.
            if (a > b)
                std::swap(a, b);
            enter = std::max(enter, a);
            leave = std::min(leave, b);
            if (enter > leave)
                return miss;
        }
        return float(enter);
    }

    // A few random triangles around the origin as one mesh.
    std::shared_ptr<Mesh> RandomTriangles(std::mt19937& random, int count)
    {
        std::uniform_real_distribution<float> spread(-2, 2);
        std::vector<Vec3> corners;
        std::vector<uint32_t> indices;
        // The triangles share no corners, so the indices simply count up: three triangles use 0 to
        // 8.
        for (int n = 0; n < count * 3; ++n)
        {
            corners.emplace_back(spread(random), spread(random), spread(random));
            indices.push_back(uint32_t(n));
        }
        return MeshOf(MESH_TRIANGLES, corners, indices);
    }

    class WorldPickTest : public SceneTest
    {
    protected:
        // Every entity the oracle knows: its own shape's first hit along a global segment.
        struct Known
        {
            std::shared_ptr<Entity> entity;
            std::shared_ptr<Mesh> mesh;  // a mesh-picked model
            Aabb box;                    // else a collider box in the entity's space
        };

        void PlaceRandomly(const std::shared_ptr<Entity>& entity, std::mt19937& random)
        {
            // Heights are cut to a quarter of the range, -10 to 10, which packs the scene flatter
            // so that more segments hit something. The scale differs per axis but stays at 0.5 or
            // more, so the matrix can be inverted in OwnHit.
            std::uniform_real_distribution<float> place(-40, 40), angle(-180, 180), size(0.5f, 2.0f);
            entity->SetPosition(place(random), place(random) * 0.25f, place(random));
            entity->SetRotation(angle(random), angle(random), angle(random));
            entity->SetScale(size(random), size(random), size(random));
        }

        // A scene of 300 models and collider boxes, a third of them kids of earlier ones.
        void BuildScene(std::mt19937& random)
        {
            for (int n = 0; n < 300; ++n)
            {
                std::shared_ptr<Entity> made;
                // Even numbers become models picked by their triangles, odd ones boxes picked by
                // their collider, so both kinds are mixed in the same tree and in the same
                // queries.
                if (n % 2 == 0)
                {
                    auto model = CreateModel(world);
                    auto mesh = RandomTriangles(random, 3);
                    model->AddMesh(mesh);
                    model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
                    known.push_back({model, mesh, {}});
                    made = model;
                }
                else
                {
                    std::uniform_real_distribution<float> half(0.2f, 1.5f);
                    const Vec3 h(half(random), half(random), half(random));
                    auto box = BoxEntity::Create(world, Aabb(h * -1.0f, h));
                    box->SetPickMode(PICK_COLLIDER);
                    known.push_back({box, nullptr, Aabb(h * -1.0f, h)});
                    made = box;
                }
                made->name = WString::FromUtf8Lossy(std::to_string(n));
                // The new entity is already the last element of known, so the upper bound size() -
                // 2 keeps it from becoming its own parent. For n = 2 the choice is between 0 and
                // 1. Parents are older than their kids, so no cycle can arise.
                if (n % 3 == 2)
                    made->SetParent(known[std::uniform_int_distribution<size_t>(0, known.size() - 2)(random)].entity);
                // Comes after SetParent and sets position, rotation and scale anew, so nothing
                // depends on what parenting does to the transform.
                PlaceRandomly(made, random);
            }
        }

        static float OwnHit(const Known& k, const Vec3& p0, const Vec3& p1)
        {
            // Two routes lead to comparable numbers. For a box the segment is brought into the
            // entity's space, for a mesh the corners are brought into global space. A matrix of
            // this kind keeps fractions along a line, so both results are fractions of the same
            // global segment.
            const Mat4 m = k.entity->GetMatrix(true);
            if (!k.mesh)
            {
                const Mat4 inverse = m.Inverse();
                return SegmentMeetsBox(inverse * p0, inverse * p1, k.box);
            }
            float best = miss;
            for (uint32_t f = 0; f < k.mesh->CountPrimitives(); ++f)
                best = std::min(best, SegmentMeetsTriangle(p0, p1, m * k.mesh->GetVertexPosition(k.mesh->GetPrimitiveVertex(f, 0)),
                                                           m * k.mesh->GetVertexPosition(k.mesh->GetPrimitiveVertex(f, 1)),
                                                           m * k.mesh->GetVertexPosition(k.mesh->GetPrimitiveVertex(f, 2))));
            return best;
        }

        // Whether the entity or one of its ancestors is rejected.
        static bool Rejected(const std::shared_ptr<Entity>& entity, const std::set<Entity*>& rejected)
        {
            // The walk begins with the entity itself and climbs to the root, because a pick that
            // rejects an entity skips its whole subtree.
            for (auto e = entity; e; e = e->GetParent())
                if (rejected.count(e.get()))
                    return true;
            return false;
        }

        // Holds shared pointers, which keep the scene alive for the length of the test, in order
        // of creation.
        std::vector<Known> known;
    };

    TEST_F(WorldPickTest, ClosestPicksMatchABruteForceScanOfEveryShape)
    {
        // The fixed seed gives the same scene and queries on each run with the same standard
        // library, so the query number in a failure message can be looked up again.
        std::mt19937 random(4021);
        BuildScene(random);
        std::set<Entity*> rejected;
        // A step of seven is odd, so the rejected entities include models and boxes alike. Their
        // descendants drop out too, through Rejected.
        for (size_t n = 0; n < known.size(); n += 7)
            rejected.insert(known[n].entity.get());
        const PickFilter filter = [&rejected](const std::shared_ptr<Entity>& e, const std::shared_ptr<Object>&) {
            return rejected.count(e.get()) == 0;
        };

        std::uniform_real_distribution<float> place(-45, 45);
        int hits = 0;
        for (int query = 0; query < 400; ++query)
        {
            const Vec3 p0(place(random), place(random) * 0.25f, place(random));
            const Vec3 p1(place(random), place(random) * 0.25f, place(random));
            // Odd queries run with the filter and even ones without, over the same scene.
            const bool filtered = query % 2 == 1;
            float nearest = miss;
            std::shared_ptr<Entity> expected;
            std::set<Entity*> hittable;
            for (const Known& k : known)
            {
                if (filtered && Rejected(k.entity, rejected))
                    continue;
                const float t = OwnHit(k, p0, p1);
                if (t == miss)
                    continue;
                hittable.insert(k.entity.get());
                // The strict comparison keeps the first of several equally near shapes. The pick
                // may settle on another one, which the tie check further down allows for.
                if (t < nearest)
                {
                    nearest = t;
                    expected = k.entity;
                }
            }
            PickInfo info;
            const bool hit = world->Pick(p0, p1, info, 0, true, filtered ? filter : nullptr, nullptr);
            ASSERT_EQ(hit, expected != nullptr) << "query " << query;
            EXPECT_EQ(info.success, hit);
            if (!hit)
                continue;
            ++hits;
            const float length = (p1 - p0).Length();
            // nearest is a fraction, so it is multiplied by the segment's length to compare it
            // with a distance in world units.
            EXPECT_NEAR(p0.DistanceToPoint(info.position), nearest * length, 1e-3f) << "query " << query;
            if (info.entity != expected)
            {
                // A tie: the entity found lies as near as the one expected.
                const auto found = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.entity == info.entity; });
                ASSERT_NE(found, known.end());
                EXPECT_NEAR(OwnHit(*found, p0, p1), nearest, 1e-4f) << "query " << query;
            }

            // Without closest, any hit found is a real one.
            PickInfo first;
            // With the closest switch off, the entity returned depends on the order of the walk.
            // The test therefore asks just that it belongs to the shapes the scan found to be hit,
            // filter included.
            ASSERT_TRUE(world->Pick(p0, p1, first, 0, false, filtered ? filter : nullptr, nullptr));
            EXPECT_EQ(hittable.count(first.entity.get()), 1u) << "query " << query;
        }
        // Guards against a scene so sparse that nearly all the 400 queries miss and the checks on
        // hits hardly run.
        EXPECT_GT(hits, 40);
    }

    TEST_F(WorldPickTest, ColliderHitsLieOnTheGlobalSegmentOfAScaledTurnedEntity)
    {
        auto box = BoxEntity::Create(world, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
        box->SetPickMode(PICK_COLLIDER);
        box->SetPosition(10, 0, 0);
        box->SetRotation(0, 45, 0);
        box->SetScale(2, 1, 3);
        PickInfo info;
        const Vec3 p0(10, 0, -20), p1(10, 0, 20);
        ASSERT_TRUE(world->Pick(p0, p1, info, 0, true));
        EXPECT_EQ(info.entity, box);
        // The box's corner along the segment: turned 45 degrees, half sizes 2 and 3 give the face at z = -x0 ... the
        // oracle is the local slab test mapped back.
        const Mat4 inverse = box->GetMatrix(true).Inverse();
        // The segment passes through the centre at 45 degrees to the box's own axes and leaves the
        // half size 2 first, 2 * sqrt(2) = 2.83 from the centre. So t is about (20 - 2.83) / 40 =
        // 0.43.
        const float t = SegmentMeetsBox(inverse * p0, inverse * p1, Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1)));
        EXPECT_TRUE(Near(info.position, p0 + (p1 - p0) * t, 1e-4f));
        // The distance in the record is the fraction along the segment, not a length in world
        // units.
        EXPECT_NEAR(info.distance, t, 1e-6f);
        // A collider has no triangles to name, so the mesh stays null and the face keeps -1.
        EXPECT_EQ(info.mesh, nullptr);
        EXPECT_EQ(info.face, -1);
    }

    TEST_F(WorldPickTest, KidWalkFollowsFiltersHiddenKidsAndTheClosestSwitch)
    {
        auto root = CreatePivot(world);
        std::vector<std::shared_ptr<BoxEntity>> kids;
        // The order in the list differs from the order along the segment, so the first kid in the
        // list, the nearest one at 4 and the next nearest at 6 are three different entities and
        // the checks can tell them apart.
        for (float x : {8.0f, 4.0f, 6.0f})
        {
            auto kid = BoxEntity::Create(world, Aabb(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)));
            kid->SetPickMode(PICK_COLLIDER);
            kid->SetParent(root);
            kid->SetPosition(x, 0, 0);
            kids.push_back(kid);
        }
        const Vec3 p0(0, 0, 0), p1(20, 0, 0);
        PickInfo info;
        ASSERT_TRUE(root->Pick(p0, p1, info, 0, false, true, nullptr, nullptr));
        EXPECT_EQ(info.entity, kids[0]) << "without closest the first kid in list order ends the walk";
        ASSERT_TRUE(root->Pick(p0, p1, info, 0, true, true, nullptr, nullptr));
        EXPECT_EQ(info.entity, kids[1]);
        // The kid at x = 4 has a half size of 0.5, so its near face lies at 3.5.
        EXPECT_TRUE(Near(info.position, Vec3(3.5f, 0, 0)));

        kids[1]->SetHidden(true);
        ASSERT_TRUE(world->Pick(p0, p1, info, 0, true));
        EXPECT_EQ(info.entity, kids[2]) << "a hidden kid is never picked";

        // The filter would accept the kids themselves. They are lost because their parent is
        // rejected, and the reused record must have its earlier success switched back off.
        const PickFilter rejectRoot = [&root](const std::shared_ptr<Entity>& e, const std::shared_ptr<Object>&) { return e != root; };
        EXPECT_FALSE(world->Pick(p0, p1, info, 0, true, rejectRoot, nullptr));
        EXPECT_FALSE(info.success);
    }

    // Filters run in the middle of the kid walk and of the octree walk; what they change must not break either.
    TEST_F(WorldPickTest, FiltersMayReparentDestroyAndMoveWhatIsBeingPicked)
    {
        auto root = CreatePivot(world);
        std::vector<std::shared_ptr<BoxEntity>> kids;
        for (int n = 0; n < 6; ++n)
        {
            auto kid = BoxEntity::Create(world, Aabb(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f)));
            kid->SetPickMode(PICK_COLLIDER);
            kid->SetParent(root);
            kid->SetPosition(float(n + 2), 0, 0);
            kids.push_back(kid);
        }
        int calls = 0;
        const PickFilter meddle = [&](const std::shared_ptr<Entity>& e, const std::shared_ptr<Object>&) {
            ++calls;
            // Rejecting the kid at x = 2 is the moment of the change: the one at 3 leaves the
            // root, those at 4 and 5 are destroyed, and the last one, at 7, moves to 100. Erasing
            // from the third element on leaves kids[0] in place for later calls of the filter.
            if (e == kids[0])
            {
                kids[1]->SetParent(nullptr);
                kids.erase(kids.begin() + 2, kids.begin() + 4);  // destroyed: no one else holds them
                kids.back()->SetPosition(100, 0, 0);
            }
            return e != kids[0];
        };
        PickInfo info;
        // The kids at x = 3 and 6 still lie on the segment, so there must be a hit, but which of
        // them it is depends on the walk and is not fixed here.
        EXPECT_TRUE(world->Pick(Vec3(0, 0, 0), Vec3(20, 0, 0), info, 0, true, meddle, nullptr));
        EXPECT_GT(calls, 1);
        EXPECT_TRUE(info.entity != nullptr);
        // The moved kid is found at its new place by the next pick, which files it again first.
        EXPECT_TRUE(world->Pick(Vec3(100, 0, -5), Vec3(100, 0, 5), info, 0, true));
        EXPECT_EQ(info.entity, kids.back());
    }

    TEST_F(WorldPickTest, AMovedEntityIsPickedAtItsNewPlace)
    {
        auto box = CreateBox(world, 1);
        // Files the box at the origin first, so the move has to take it out of a place it already
        // holds. The second pick below shows that nothing was left behind there.
        world->FlushOctree();
        box->SetPosition(50, 0, 0);
        PickInfo info;
        EXPECT_TRUE(world->Pick(50, -5, 0, 50, 5, 0, info));
        EXPECT_EQ(info.entity, box);
        EXPECT_FALSE(world->Pick(0, -5, 0, 0, 5, 0, info));
    }

    // A pick first gives the world its terrain-edit hook, then files the queued entities; the hooks themselves
    // change nothing a pick or a query can see.
    TEST(WorldHookTest, APickRunsTheTerrainEditHookBeforeTheOctreeFlush)
    {
        RecordingRenderThread render;
        auto world = TracingWorld::Create();
        ASSERT_TRUE(world);
        auto box = CreateBox(world, 1);
        world->NotifyEntities();
        // Naming the base class bypasses virtual dispatch, so this call does not enter
        // TracingWorld's record. The check for an empty list that follows confirms that the pick
        // starts from a clean trace.
        world->World::DiscardTerrainEdits();
        EXPECT_TRUE(world->calls.empty());
        PickInfo info;
        EXPECT_TRUE(world->Pick(0, -5, 0, 0, 5, 0, info)) << "the box was filed by the pick's flush";
        EXPECT_EQ(info.entity, box);
        EXPECT_EQ(world->calls, (std::vector<std::string>{"DiscardTerrainEdits", "FlushOctree"}));
        // The box and the world go before the last Run, so render work posted while they are
        // destroyed is carried out while the recording thread still exists.
        box.reset();
        world.reset();
        render.Run();
    }

    // Texture coordinates of a hit against barycentric interpolation of the corners' coordinates.
    struct TexCoordCase
    {
        const char* name;
        std::array<Vec3, 3> corners;
        std::array<Vec2, 3> uvs;
        // The three weights add up to 1 and are positive in all the cases below, so the point lies
        // inside the triangle and away from its edges.
        Vec3 weights;  // of the hit point
    };

    class PickTexCoordTest : public SceneTest, public testing::WithParamInterface<TexCoordCase>
    {
    };

    TEST_P(PickTexCoordTest, MatchBarycentricInterpolation)
    {
        const TexCoordCase& c = GetParam();
        std::vector<Vertex> vertices(3);
        for (int n = 0; n < 3; ++n)
        {
            vertices[n].position = c.corners[n];
            // The second pair of coordinates is made from the first, swapped and scaled to (3v,
            // -2u). A pick that filled both pairs from the same source, or mixed up the
            // components, would give other numbers.
            vertices[n].texcoords = Vec4(c.uvs[n].x, c.uvs[n].y, c.uvs[n].y * 3, c.uvs[n].x * -2);
        }
        auto mesh = CreateMesh(MESH_TRIANGLES, vertices, {0, 1, 2});
        auto model = CreateModel(world);
        model->AddMesh(mesh);
        model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        model->SetPosition(3, -2, 7);
        // The turn and the uneven scale must not alter the result: weights inside a triangle
        // survive such a transform.
        model->SetRotation(30, 60, -20);
        model->SetScale(2, 0.5f, 1.5f);
        const Vec3 local = c.corners[0] * c.weights.x + c.corners[1] * c.weights.y + c.corners[2] * c.weights.z;
        const Vec3 normal = (c.corners[1] - c.corners[0]).Cross(c.corners[2] - c.corners[0]).Normalize();
        const Mat4 m = model->GetMatrix(true);
        PickInfo info;
        // The segment runs from one unit in front of the face to one unit behind it, in local
        // space, and is then mapped to global space. The uneven scale may tilt it against the
        // face, but it still crosses at the chosen point. In the "unit" case that point is (0.3,
        // 0.2, 0), giving (0.3, 0.2) and (0.6, -0.6).
        ASSERT_TRUE(world->Pick(m * (local + normal), m * (local - normal), info, 0, true));
        ASSERT_EQ(info.mesh, mesh);
        const Vec2 expected = c.uvs[0] * c.weights.x + c.uvs[1] * c.weights.y + c.uvs[2] * c.weights.z;
        EXPECT_NEAR(info.texcoords[0].x, expected.x, 1e-5f);
        EXPECT_NEAR(info.texcoords[0].y, expected.y, 1e-5f);
        EXPECT_NEAR(info.texcoords[1].x, expected.y * 3, 1e-5f);
        EXPECT_NEAR(info.texcoords[1].y, expected.x * -2, 1e-5f);
    }

    // Sine and cosine of 45 degrees, used to turn the coordinates in the "rotated" case.
    const float s = std::sqrt(0.5f);
    INSTANTIATE_TEST_SUITE_P(
        Mappings, PickTexCoordTest,
        testing::Values(
            TexCoordCase{"unit", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}, Vec3(0.5f, 0.3f, 0.2f)},
            TexCoordCase{"scaled", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {Vec2(0, 0), Vec2(2, 0), Vec2(0, 1)}, Vec3(0.2f, 0.5f, 0.3f)},
            TexCoordCase{"sheared", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {Vec2(0.1f, 0.2f), Vec2(1.1f, 0.7f), Vec2(0.4f, 1.2f)}, Vec3(0.25f, 0.25f, 0.5f)},
            TexCoordCase{"rotated", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {Vec2(0, 0), Vec2(s, s), Vec2(-s, s)}, Vec3(0.6f, 0.1f, 0.3f)},
            TexCoordCase{"mirrored", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {Vec2(1, 1), Vec2(0, 1), Vec2(1, 0)}, Vec3(0.3f, 0.3f, 0.4f)},
            TexCoordCase{"skewed face", {Vec3(-1, 0.5f, 2), Vec3(3, 0, 1), Vec3(0.5f, 2, -1)}, {Vec2(0.3f, 0.9f), Vec2(0.8f, 0.1f), Vec2(0.05f, 0.4f)}, Vec3(0.1f, 0.7f, 0.2f)},
            TexCoordCase{"flat mapping", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f)}, Vec3(0.2f, 0.2f, 0.6f)}),
        [](const testing::TestParamInfo<TexCoordCase>& info) {
            std::string name = info.param.name;
            // GoogleTest takes letters, digits and underscores in the name of a parameterised
            // test, so "skewed face" becomes "skewed_face".
            std::replace(name.begin(), name.end(), ' ', '_');
            return name;
        });

    TEST_F(SceneTest, QuadHitsUseTheHalfOfTheQuadThatWasHit)
    {
        // A quad whose mapping is not affine over the whole quad: each half interpolates its own three corners.
        std::vector<Vertex> vertices(4);
        const Vec3 corners[4] = {Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 2, 0), Vec3(0, 2, 0)};
        const Vec2 uvs[4] = {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0.2f, 0.6f)};
        for (int n = 0; n < 4; ++n)
        {
            vertices[n].position = corners[n];
            vertices[n].texcoords = Vec4(uvs[n].x, uvs[n].y, 0, 0);
        }
        auto mesh = CreateMesh(MESH_QUADS, vertices, {0, 1, 2, 3});
        auto model = CreateModel(world);
        model->AddMesh(mesh);
        model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        struct Probe
        {
            Vec3 at;
            Vec3 weights;  // over the corners a, b, c of the half
            int a, b, c;
        };
        // The second probe shows the difference between the halves. The corners 0, 2 and 3 give
        // (0.35, 0.55) at (0.5, 1.5), while carrying on the mapping of the first half would give
        // (0.25, 0.75). The first probe expects (0.75, 0.25).
        for (const Probe& probe : {Probe{Vec3(1.5f, 0.5f, 0), Vec3(0.25f, 0.5f, 0.25f), 0, 1, 2},
                                   Probe{Vec3(0.5f, 1.5f, 0), Vec3(0.25f, 0.25f, 0.5f), 0, 2, 3}})
        {
            PickInfo info;
            ASSERT_TRUE(world->Pick(probe.at + Vec3(0, 0, 1), probe.at - Vec3(0, 0, 1), info, 0, true));
            // A quad counts as one face, whichever half was hit.
            EXPECT_EQ(info.face, 0);
            const Vec2 expected = uvs[probe.a] * probe.weights.x + uvs[probe.b] * probe.weights.y + uvs[probe.c] * probe.weights.z;
            EXPECT_NEAR(info.texcoords[0].x, expected.x, 1e-5f);
            EXPECT_NEAR(info.texcoords[0].y, expected.y, 1e-5f);
        }
    }

    TEST(PickInfoTest, UpdateTexCoordsLeavesTheRecordAloneWithoutAFace)
    {
        PickInfo fresh;
        EXPECT_FALSE(fresh.success);
        EXPECT_EQ(fresh.distance, -1.0f);
        EXPECT_EQ(fresh.face, -1);
        EXPECT_EQ(fresh.matrix, Mat4());
        // A marker value that no calculation here would produce, so an unwanted write is noticed.
        // It must survive a record without a mesh as well as the case below.
        fresh.texcoords[0] = Vec2(7, 8);
        fresh.UpdateTexCoords();
        EXPECT_EQ(fresh.texcoords[0], Vec2(7, 8));
        fresh.mesh = MeshOf(MESH_TRIANGLES, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {0, 1, 2});
        // The mesh has a single triangle, face 0, so 1 is just past the end.
        fresh.face = 1;
        fresh.UpdateTexCoords();
        EXPECT_EQ(fresh.texcoords[0], Vec2(7, 8));
    }

    class PickFilterLuaTest : public SceneLuaTest
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in the base SetUp leaves just that function. The wrapper ends this
            // one too, before it uses a world or a Lua state that was not made.
            ASSERT_NO_FATAL_FAILURE(SceneLuaTest::SetUp());
            auto box = CreateBox(world, 1);
            box->SetPosition(0, 0, 5);
            lua->set("target", std::shared_ptr<Entity>(box));
        }
    };

    // What each kind of answer from a Lua filter means: world picks accept anything but false, screen picks accept
    // only true.
    TEST_F(PickFilterLuaTest, AnswersOfLuaFiltersInWorldAndScreenPicks)
    {
        struct Case
        {
            const char* body;
            bool world;
            bool screen;
        };
        PrintedLines printed;
        for (const Case& c : {Case{"return true", true, true}, Case{"return false", false, false},
                              Case{"return nil", true, false}, Case{"return 1", true, false}, Case{"", true, false},
                              Case{"error('no')", true, false}})
        {
            // Redefines the global function in each round, so both kinds of pick below run the
            // same body.
            lua->script(std::string("function filter(e, extra) ") + c.body + " end");
            const bool world = lua->script("return world:Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, true, filter).success").get<bool>();
            EXPECT_EQ(world, c.world) << c.body;
            // The screen side is called directly, without a camera: its filter gets the Lua
            // function wrapped in an object, in the place of the extra value.
            auto wrapper = std::make_shared<PickInfo::SolPickWrapper>();
            wrapper->function = (*lua)["filter"].get<sol::protected_function>();
            EXPECT_EQ(PickInfo::SolPickWrapper::Filter(lua->script("return target").get<std::shared_ptr<Entity>>(), wrapper),
                      c.screen)
                << c.body;
        }
        // The error raised by the last case ends up as a printed line and does not reach the
        // caller of the pick.
        EXPECT_FALSE(printed.lines.empty());
        EXPECT_EQ(printed.lines.front().rfind("Error: ", 0), 0u);
        // Another kind of extra object accepts.
        EXPECT_TRUE(LuaPickFilter(nullptr, std::make_shared<Object>()));
    }

    TEST_F(PickFilterLuaTest, TheExtraValueReachesTheFilterOnlyWhenGiven)
    {
        // The filter notes "none" when no extra value came. The first pick fills the start of the
        // list and the second its end. The third has no filter and adds nothing, so the last entry
        // is still "x" however often a pick asks.
        lua->script(R"(
            seen = {}
            function filter(e, extra) seen[#seen + 1] = extra == nil and "none" or extra return true end
            a = world:Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, true, filter)
            b = world:Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, true, filter, "x")
            c = world:Pick(Vec3(0, 0, 0), Vec3(0, 0, 10))
        )");
        EXPECT_EQ(lua->script("return seen[1] .. seen[#seen]").get<std::string>(), "nonex");
        EXPECT_TRUE(lua->script("return a.success and a.entity == target and c.entity == target").get<bool>());
        // The box has edge length 1 and stands at z = 5, so its near face is at 4.5.
        EXPECT_TRUE(lua->script("return math.abs(c.position.z - 4.5) < 1e-5").get<bool>());
    }
}

namespace
{
    // A Lua function walks an area with the caller's extra object; a walk started inside another keeps each its
    // own function, and an error in one call is printed while the walk goes on.
    TEST_F(PickFilterLuaTest, LuaFunctionsWalkAreasEachWithItsOwnFunction)
    {
        PrintedLines printed;
        auto second = CreateBox(world, 1);
        second->SetPosition(0, 0, 7);
        CreateBox(world, 1)->SetPosition(100, 0, 0);
        auto extra = CreatePivot(nullptr);
        lua->set("extra", std::shared_ptr<Entity>(extra));
        // Called from inside visit, this starts a second walk while the first is still running.
        // Its area ends at z = 6 and so meets the target at 5 but not the second box at 7, and its
        // null extra must arrive as nil.
        lua->set_function("inner", [this] {
            world->ForEachEntityInArea(Aabb(-1, -1, 4, 1, 1, 6), (*lua)["innervisit"].get<sol::protected_function>(),
                                       nullptr);
        });
        lua->script(R"(
            seen = {}
            function innervisit(e, x) seen[#seen + 1] = (e == target and x == nil) and "inner" or "wrong inner" end
            function visit(e, x)
                inner()
                seen[#seen + 1] = (x == extra) and "outer" or "wrong outer"
            end
            function broken(e) error("bad visit") end
        )");
        const Aabb area(-2, -2, 3, 2, 2, 9);
        world->ForEachEntityInArea(area, (*lua)["visit"].get<sol::protected_function>(), extra);
        // The outer area meets both boxes, and for each of them the inner walk finishes before the
        // outer entry is written. Had the inner walk replaced the outer function or its extra, a
        // "wrong" entry would appear.
        EXPECT_EQ(lua->script("return table.concat(seen, ' ')").get<std::string>(), "inner outer inner outer");
        world->ForEachEntityInArea(area, (*lua)["broken"].get<sol::protected_function>(), nullptr);
        // One line per box: the error at the first one does not keep the second from being
        // visited.
        ASSERT_EQ(printed.lines.size(), 2u);
        for (const std::string& line : printed.lines)
            EXPECT_EQ(line.rfind("Error: ", 0), 0u) << line;
        EXPECT_NE(printed.lines[0].find("bad visit"), std::string::npos);
        // An extra object of another kind calls nothing.
        LuaEntityVisitor(second, std::make_shared<Object>());
        EXPECT_EQ(printed.lines.size(), 2u);
    }
}
