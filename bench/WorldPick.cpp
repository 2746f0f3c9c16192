// World picks: 10^4 closest segment picks against 10^3 turned and scaled boxes picked by their colliders, beside
// Bullet's collision world answering the same rays against the same boxes (btCollisionWorld::rayTest).
#include "SceneBenchSupport.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

using namespace Vornek;
using namespace Vornek::Benchmarks;

namespace
{
    constexpr int boxCount = 1000;
    constexpr int pickCount = 10000;

    // The boxes and rays as plain data, so that both sides are built from and asked about exactly
    // the same numbers.
    struct Scene
    {
        std::vector<Vec3> positions, rotations, scales, halves;
        std::vector<std::pair<Vec3, Vec3>> segments;

        Scene()
        {
            // The fixed seed repeats the sequence from run to run. The draws share one generator,
            // so adding or reordering one changes all the values after it.
            std::mt19937 random(2203);
            std::uniform_real_distribution<float> place(-100, 100), angle(-180, 180), scale(0.5f, 2.0f), half(0.5f, 3.0f);
            for (int n = 0; n < boxCount; ++n)
            {
                // Heights are a quarter of the spread: x and z run from -100 to 100, y from -25 to
                // 25.
                positions.emplace_back(place(random), place(random) * 0.25f, place(random));
                rotations.emplace_back(angle(random), angle(random), angle(random));
                scales.emplace_back(scale(random), scale(random), scale(random));
                halves.emplace_back(half(random), half(random), half(random));
            }
            for (int n = 0; n < pickCount; ++n)
            {
                const Vec3 a(place(random), place(random) * 0.25f, place(random));
                const Vec3 b(place(random), place(random) * 0.25f, place(random));
                // The second point gives only the direction; every segment is 100 long. From (0,
                // 0, 0) towards (30, 0, 40) the direction is (0.6, 0, 0.8) and the end (60, 0,
                // 80).
                segments.emplace_back(a, a + (b - a).Normalize() * 100.0f);
            }
        }
    };

    const Scene& TheScene()
    {
        // Built on the first call, which comes from a side's constructor and so before the timed
        // loop, then shared by both sides.
        static const Scene scene;
        return scene;
    }

    struct WorldSide
    {
        // Declared first, so it is constructed before the world and the boxes and destroyed after
        // them.
        QuietRenderThread quiet;
        std::shared_ptr<World> world = CreateWorld();
        std::vector<std::shared_ptr<BoxEntity>> boxes;

        WorldSide()
        {
            const Scene& scene = TheScene();
            for (int n = 0; n < boxCount; ++n)
            {
                // The box is centred on its entity's origin, like Bullet's btBoxShape, which also
                // takes half extents.
                auto box = BoxEntity::Create(world, Aabb(scene.halves[n] * -1.0f, scene.halves[n]));
                box->SetPickMode(PICK_COLLIDER);
                box->SetPosition(scene.positions[n]);
                box->SetRotation(scene.rotations[n]);
                box->SetScale(scene.scales[n]);
                boxes.push_back(std::move(box));
            }
            world->FlushOctree();
        }

        int PickAll()
        {
            int hits = 0;
            PickInfo info;
            for (const auto& [p0, p1] : TheScene().segments)
                hits += world->Pick(p0, p1, info, 0, true);
            return hits;
        }
    };

    // The member order matters: the world keeps pointers to the configuration, dispatcher and
    // broadphase, so they are declared before it and outlive it.
    struct BulletSide
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher{&configuration};
        btDbvtBroadphase broadphase;
        btCollisionWorld world{&dispatcher, &broadphase, &configuration};
        std::vector<std::unique_ptr<btBoxShape>> shapes;
        std::vector<std::unique_ptr<btCollisionObject>> objects;

        static btVector3 V(const Vec3& v) { return btVector3(v.x, v.y, v.z); }

        BulletSide()
        {
            const Scene& scene = TheScene();
            for (int n = 0; n < boxCount; ++n)
            {
                // The same placement as the entity's: its global matrix without the scale, the scale on the shape.
                const Mat4 m = Mat4(scene.positions[n], scene.rotations[n], Vec3(1, 1, 1));
                auto shape = std::make_unique<btBoxShape>(V(scene.halves[n]));
                // A btTransform is meant to carry rotation and position only, so the scale
                // multiplies the shape's half extents: a half of 2 with a scale of 1.5 gives 3.
                shape->setLocalScaling(V(scene.scales[n]));
                btTransform transform;
                // btMatrix3x3 takes its elements row by row and keeps the turned axes in its
                // columns, while here they are the rows of `m`, so the indices are swapped:
                // m[0][0], m[0][1] and m[0][2] become the first column.
                transform.setBasis(btMatrix3x3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]));
                transform.setOrigin(V(scene.positions[n]));
                auto object = std::make_unique<btCollisionObject>();
                // Bullet stores raw pointers and owns neither shape nor object. Moving the
                // unique_ptrs into the vectors below leaves the addresses unchanged.
                object->setCollisionShape(shape.get());
                object->setWorldTransform(transform);
                world.addCollisionObject(object.get());
                shapes.push_back(std::move(shape));
                objects.push_back(std::move(object));
            }
            world.updateAabbs();
        }

        // The objects are destroyed before the world, being declared after it, so they are taken
        // out of it first; otherwise it would hold dangling pointers.
        ~BulletSide()
        {
            for (auto& object : objects)
                world.removeCollisionObject(object.get());
        }

        int PickAll()
        {
            int hits = 0;
            for (const auto& [p0, p1] : TheScene().segments)
            {
                // A new callback for each ray, because it keeps the closest hit fraction so far;
                // reused, it would reject hits farther along the next ray.
                btCollisionWorld::ClosestRayResultCallback callback(V(p0), V(p1));
                world.rayTest(V(p0), V(p1), callback);
                hits += callback.hasHit();
            }
            return hits;
        }
    };
}

// Side needs a default constructor that builds its world and a PickAll that returns the number of
// hits. Construction happens before the loop and is not timed.
template <class Side>
static void ClosestPicks(benchmark::State& state)
{
    Side side;
    int hits = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(hits = side.PickAll());
    // The count of the last pass, shown so the two benchmarks' results can be compared as well as
    // their times.
    state.counters["hits"] = hits;
    // One iteration is all 10,000 picks, so the reported rate is picks per second, not passes.
    state.SetItemsProcessed(state.iterations() * pickCount);
}

static void WorldPick(benchmark::State& state)
{
    ClosestPicks<WorldSide>(state);
}
BENCHMARK(WorldPick)->Unit(benchmark::kMillisecond);

static void BulletRayTest(benchmark::State& state)
{
    ClosestPicks<BulletSide>(state);
}
BENCHMARK(BulletRayTest)->Unit(benchmark::kMillisecond);
