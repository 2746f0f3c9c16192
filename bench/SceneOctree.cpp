// The scene octree beside Bullet's dynamic AABB tree broadphase (btDbvtBroadphase), on the same boxes and the
// same queries in the same run: filing 10^5 boxes, moving 10 % of them, 10^3 area queries and 10^3 closest picks.
#include "SceneBenchSupport.h"

#include "scene/OctreeNode.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <random>
#include <vector>

using namespace Vornek;
using namespace Vornek::Benchmarks;

namespace
{
    constexpr int boxCount = 100000;
    constexpr int queryCount = 1000;

    // Input shared by both sides. The fixed seed makes the same numbers each time within a build,
    // so differences between rows come from the structures and not from the data.
    struct Scene
    {
        // Parallel arrays indexed by box number: the centre at filing, the half extents, and the
        // second centre that Move switches to.
        std::vector<Vec3> positions, halves, moves;
        std::vector<Aabb> areas;
        std::vector<std::pair<Vec3, Vec3>> segments;

        Scene()
        {
            std::mt19937 random(1217);
            // Centres span -480 to 480 in x and z. Heights are scaled by 0.25 to -120 to 120,
            // which gives a wide, flat scene.
            std::uniform_real_distribution<float> place(-480, 480), half(0.25f, 4.0f), reach(5, 30);
            for (int n = 0; n < boxCount; ++n)
            {
                positions.emplace_back(place(random), place(random) * 0.25f, place(random));
                halves.emplace_back(half(random), half(random), half(random));
                moves.emplace_back(place(random), place(random) * 0.25f, place(random));
            }
            for (int n = 0; n < queryCount; ++n)
            {
                const Vec3 c(place(random), place(random) * 0.25f, place(random));
                const float r = reach(random);
                // The area is a cube around c with edges of 2r, so between 10 and 60 units.
                areas.emplace_back(c - Vec3(r, r, r), c + Vec3(r, r, r));
                const Vec3 a(place(random), place(random) * 0.25f, place(random));
                const Vec3 b(place(random), place(random) * 0.25f, place(random));
                // b only gives the direction: the segment is 200 units long however far apart a
                // and b are.
                segments.emplace_back(a, a + (b - a).Normalize() * 200.0f);
            }
        }
    };

    const Scene& TheScene()
    {
        static const Scene scene;
        return scene;
    }

    // The octree side: the world and its boxes.
    struct OctreeSide
    {
        // First member, so it is installed before CreateWorld runs and removed after the boxes and
        // the world are released.
        QuietRenderThread quiet;
        std::shared_ptr<World> world = CreateWorld();
        std::vector<std::shared_ptr<BoxEntity>> boxes;

        // Lets go of the boxes from the pass before, then makes the full set again. From the
        // second iteration on, the time includes that clearing, as it does in BulletSide::File.
        void File()
        {
            const Scene& scene = TheScene();
            boxes.clear();
            for (int n = 0; n < boxCount; ++n)
            {
                // The local box is centred on the origin, so setting the position alone puts it
                // where the broadphase has its min and max corners.
                auto box = BoxEntity::Create(world, Aabb(scene.halves[n] * -1.0f, scene.halves[n]));
                box->SetPosition(scene.positions[n]);
                boxes.push_back(std::move(box));
            }
            // Flushed inside the pass, so filing that was put off until now is charged to this
            // pass and not to the next.
            world->FlushOctree();
        }

        // pass % 10 picks which tenth moves and pass / 10 picks where to. Pass 3 sends boxes 3,
        // 13, 23 and so on to their second place, pass 13 brings the same ones back, and after 20
        // passes every box is where it began.
        void Move(int pass)
        {
            const Scene& scene = TheScene();
            for (int n = pass % 10; n < boxCount; n += 10)
                boxes[n]->SetPosition((pass / 10) % 2 == 0 ? scene.moves[n] : scene.positions[n]);
            world->FlushOctree();
        }
    };

    // The broadphase side. The octree files boxes without looking for overlapping pairs, so the broadphase is told
    // to defer its pair finding (to calculateOverlappingPairs, which is never called) and keeps its tree balanced
    // as that call would.
    struct BulletSide
    {
        btDbvtBroadphase broadphase;
        std::vector<btBroadphaseProxy*> proxies;
        btDispatcher* dispatcher = nullptr;

        // Has to be set before the first proxy is created, since creating or moving a proxy would
        // otherwise search for its overlaps at once.
        BulletSide() { broadphase.m_deferedcollide = true; }

        // The number of steps grows with the tree: for 100,000 leaves an m_dupdates of 1 gives 1 +
        // 1000 = 1001, and 0 gives a single step. Set 0 is the one new and moved proxies are in.
        void Rebalance()
        {
            btDbvt& tree = broadphase.m_sets[0];
            tree.optimizeIncremental(1 + (tree.m_leaves * broadphase.m_dupdates) / 100);
        }

        static btVector3 V(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

        void File()
        {
            const Scene& scene = TheScene();
            // The proxies are raw pointers that the broadphase allocated, so they go back to it
            // before the list is cleared; clearing alone would leave the old boxes in the tree.
            for (btBroadphaseProxy* proxy : proxies)
                broadphase.destroyProxy(proxy, dispatcher);
            proxies.clear();
            for (int n = 0; n < boxCount; ++n)
                proxies.push_back(broadphase.createProxy(V(scene.positions[n] - scene.halves[n]),
                                                         V(scene.positions[n] + scene.halves[n]), 0, nullptr, 1, 1,
                                                         dispatcher));
            Rebalance();
        }

        // Uses the same choice of boxes and targets as OctreeSide::Move. The two must change
        // together, or the sides stop doing equal work.
        void Move(int pass)
        {
            const Scene& scene = TheScene();
            for (int n = pass % 10; n < boxCount; n += 10)
            {
                const Vec3 at = (pass / 10) % 2 == 0 ? scene.moves[n] : scene.positions[n];
                // A proxy stores corners and not a centre, so the half extents are applied again
                // at the new place.
                broadphase.setAabb(proxies[n], V(at - scene.halves[n]), V(at + scene.halves[n]), dispatcher);
            }
            Rebalance();
        }

        // Runs before the broadphase member is destroyed, so the proxies can still be handed back
        // to it.
        ~BulletSide()
        {
            for (btBroadphaseProxy* proxy : proxies)
                broadphase.destroyProxy(proxy, dispatcher);
        }
    };

    // Counts each box the tree reports, with no further test against the area.
    struct CountingAabbCallback : btBroadphaseAabbCallback
    {
        int found = 0;
        bool process(const btBroadphaseProxy*) override
        {
            ++found;
            return true;
        }
    };

    // The nearest box along the ray, shrinking the ray as hits come in, as the octree's closest pick does.
    struct ClosestRayCallback : btBroadphaseRayCallback
    {
        btVector3 from, to;
        // Hits are fractions from 0 to 1, so 2 means nothing has been hit, and best <= 1 is the
        // test for a hit.
        float best = 2;

        ClosestRayCallback(const btVector3& from, const btVector3& to) : from(from), to(to)
        {
            const btVector3 direction = (to - from);
            // The direction is not normalized, so distances are fractions of the segment: 0.25 on
            // a 200 unit segment is 50 units. A zero component gets a huge inverse in place of a
            // division by zero.
            m_rayDirectionInverse.setValue(direction.x() == 0 ? BT_LARGE_FLOAT : 1 / direction.x(),
                                           direction.y() == 0 ? BT_LARGE_FLOAT : 1 / direction.y(),
                                           direction.z() == 0 ? BT_LARGE_FLOAT : 1 / direction.z());
            // Tells the slab test which side of a box the ray meets first on each axis.
            m_signs[0] = m_rayDirectionInverse[0] < 0;
            m_signs[1] = m_rayDirectionInverse[1] < 0;
            m_signs[2] = m_rayDirectionInverse[2] < 0;
            // A full-length ray to start with; a segment of zero length gets 0 and is reduced to
            // its starting point.
            m_lambda_max = direction.dot(direction) > 0 ? 1 : 0;
        }

        // Each reported box is tested against the ray as shortened so far, so a box beyond the
        // best hit fails and the result does not depend on the order of reports.
        bool process(const btBroadphaseProxy* proxy) override
        {
            btScalar t = 1;
            btVector3 normal;
            // Goes in as the upper limit and comes out as the entry fraction, so it starts from 1
            // again for each box.
            btScalar lambda = 1;
            if (btRayAabb(from, from + (to - from) * m_lambda_max, proxy->m_aabbMin, proxy->m_aabbMax, lambda, normal))
            {
                // The fraction is relative to the shortened ray and is scaled back to the whole
                // segment: with m_lambda_max at 0.5, a lambda of 0.4 means t = 0.2.
                t = lambda * m_lambda_max;
                if (t < best)
                {
                    best = t;
                    m_lambda_max = t;
                }
            }
            else if (proxy->m_aabbMin.x() <= from.x() && from.x() <= proxy->m_aabbMax.x() &&
                     proxy->m_aabbMin.y() <= from.y() && from.y() <= proxy->m_aabbMax.y() &&
                     proxy->m_aabbMin.z() <= from.z() && from.z() <= proxy->m_aabbMax.z())
            {
                // A ray that starts inside a box hits it at distance 0, and nothing can be nearer.
                best = 0;
                m_lambda_max = 0;
            }
            return true;
        }
    };
}

// Filing every box, and moving a tenth of them, are the same work on either side.
template <class Side>
static void FileEveryBox(benchmark::State& state)
{
    // One side serves the whole run and is made before the clock starts.
    Side side;
    for (auto _ : state)
        side.File();
    state.SetItemsProcessed(state.iterations() * boxCount);
}

template <class Side>
static void MoveTenPercent(benchmark::State& state)
{
    Side side;
    // The first filing is not timed. Starting from a new side and pass 0 gives both structures the
    // same sequence of moves.
    side.File();
    int pass = 0;
    for (auto _ : state)
        side.Move(pass++);
    state.SetItemsProcessed(state.iterations() * boxCount / 10);
}

// These thin wrappers give the template instances plain names, which BENCHMARK uses as the row
// names.
static void OctreeFile(benchmark::State& state)
{
    FileEveryBox<OctreeSide>(state);
}

static void BroadphaseFile(benchmark::State& state)
{
    FileEveryBox<BulletSide>(state);
}

static void OctreeMoveTenPercent(benchmark::State& state)
{
    MoveTenPercent<OctreeSide>(state);
}

static void BroadphaseMoveTenPercent(benchmark::State& state)
{
    MoveTenPercent<BulletSide>(state);
}

static void OctreeAreaQueries(benchmark::State& state)
{
    OctreeSide side;
    side.File();
    // One move pass before the queries, so both sides are searched after a tenth of the boxes has
    // been refiled, not straight after building.
    side.Move(0);
    size_t found = 0;
    for (auto _ : state)
        for (const Aabb& area : TheScene().areas)
            found += side.world->GetEntitiesInArea(area.min, area.max).size();
    // Averaged per iteration, that is per 1,000 queries, so the two sides can be compared even
    // when they run different numbers of iterations.
    state.counters["found"] = double(found) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * queryCount);
}

static void BroadphaseAreaQueries(benchmark::State& state)
{
    BulletSide side;
    side.File();
    side.Move(0);
    size_t found = 0;
    for (auto _ : state)
        for (const Aabb& area : TheScene().areas)
        {
            // A new callback for each area, because its count starts at zero.
            CountingAabbCallback callback;
            side.broadphase.aabbTest(BulletSide::V(area.min), BulletSide::V(area.max), callback);
            found += callback.found;
        }
    state.counters["found"] = double(found) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * queryCount);
}

static void OctreePicks(benchmark::State& state)
{
    OctreeSide side;
    side.File();
    side.Move(0);
    int hits = 0;
    for (auto _ : state)
        for (const auto& [from, to] : TheScene().segments)
        {
            // Made anew for each segment, so no result carries over from the pick before.
            PickInfo pick;
            hits += side.world->Pick(from, to, pick, 0, true);
        }
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * queryCount);
}

static void BroadphasePicks(benchmark::State& state)
{
    BulletSide side;
    side.File();
    side.Move(0);
    int hits = 0;
    for (auto _ : state)
        for (const auto& [from, to] : TheScene().segments)
        {
            // The callback shortens its own ray as it goes, so it serves one segment only.
            ClosestRayCallback callback(BulletSide::V(from), BulletSide::V(to));
            side.broadphase.rayTest(callback.from, callback.to, callback);
            hits += callback.best <= 1;
        }
    state.counters["hits"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * queryCount);
}

// Registered in pairs, so each octree row is followed by the broadphase row for the same work.
BENCHMARK(OctreeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BroadphaseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(OctreeMoveTenPercent)->Unit(benchmark::kMillisecond);
BENCHMARK(BroadphaseMoveTenPercent)->Unit(benchmark::kMillisecond);
BENCHMARK(OctreeAreaQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BroadphaseAreaQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(OctreePicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BroadphasePicks)->Unit(benchmark::kMillisecond);
