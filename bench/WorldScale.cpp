// A world as it grows: boxes made with CreateBox and placed on a grid, as a script makes them, then the first
// World::Update pair (the one that submits the step holding the boxes' creation and the one that waits for it and
// applies it), a steady update in which nothing moves, and an update in which a tenth of the boxes are moved by the
// main thread. Beside them, raw Bullet adds the same boxes at their places (a box shape each, as every CreateBox
// has a collider of its own) and steps once: the work the engine's first update asks of its physics thread.
//
// The second argument of the first row picks raw Bullet's order of entry (see below).
// Counters: make_ms (CreateBox and SetPosition of every box), update_ms (the wall time of the first update pair,
// which holds the world clock's pacing of the second update to 1/60 s after the first), bullet_ms (raw Bullet's add
// and step in the same repetition), update_main_cpu_ms and update_cpu_ms (the processor time of the main thread and
// of the whole process, physics thread included, during the first update pair), bullet_cpu_ms, and ratio
// (update_cpu_ms / bullet_cpu_ms: the engine's work against Bullet's, without the pacing).

#include "SceneBenchSupport.h"

#include "bench/CpuClock.h"
#include "physics/SpreadOrder.h"
#include "scene/Model.h"
#include "core/SystemServices.h"
#include "scene/ModelPrimitives.h"
#include "scene/Pivot.h"
#include "scene/PointLight.h"
#include "scene/Sprite.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <cmath>
#include <memory>
#include <vector>

using namespace Vornek;
using namespace Vornek::Benchmarks;

namespace
{
    constexpr int Frequency = 60;

    // Box n of count: a square grid of unit boxes, 1.5 apart.
    Vec3 Place(int n, int count)
    {
        const int side = int(std::ceil(std::sqrt(double(count))));
        return Vec3(float(n % side) * 1.5f, 0.0f, float(n / side) * 1.5f);
    }

    double Now()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    class EngineBoxes
    {
    public:
        explicit EngineBoxes(int count)
        {
            boxes.reserve(size_t(count));
            for (int n = 0; n < count; ++n)
            {
                auto box = CreateBox(world);
                box->SetPosition(Place(n, count), true);
                boxes.push_back(std::move(box));
            }
        }

        // Until the step that holds the boxes' creation has been applied.
        void FirstUpdate()
        {
            world->Update(Frequency, 0, 1, 1);
            world->Update(Frequency, 0, 1, 1);
        }

        void Update() { world->Update(Frequency, 0, 1, 1); }

        // A tenth of the boxes, a different tenth each frame, rise and fall by a little.
        void MoveTenth()
        {
            const size_t count = boxes.size();
            const size_t tenth = std::max<size_t>(count / 10, 1);
            for (size_t n = 0; n < tenth; ++n)
            {
                const size_t index = (next + n * 10) % count;
                boxes[index]->Translate(0.0f, (frame & 1) ? -0.25f : 0.25f, 0.0f, true);
            }
            next = (next + 1) % 10;
            frame += next == 0 ? 1 : 0;
            world->Update(Frequency, 0, 1, 1);
        }

    private:
        std::shared_ptr<World> world = CreateWorld();
        std::vector<std::shared_ptr<Model>> boxes;
        size_t next = 0;
        int frame = 0;
    };

    class BulletBoxes
    {
    public:
        // In spread order the boxes enter as the engine puts a batch of new bodies into its simulation.
        BulletBoxes(int count, bool spread) : count(count), spread(spread) {}

        ~BulletBoxes()
        {
            for (auto& body : bodies)
                world.removeRigidBody(body.get());
        }

        void AddAndStep()
        {
            shapes.reserve(size_t(count));
            bodies.reserve(size_t(count));
            for (int n = 0; n < count; ++n)
            {
                const Vec3 at = Place(n, count);
                shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
                states.push_back(std::make_unique<btDefaultMotionState>(
                    btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z))));
                btRigidBody::btRigidBodyConstructionInfo info(0.0f, states.back().get(), shapes.back().get());
                bodies.push_back(std::make_unique<btRigidBody>(info));
            }
            const auto enter = [this](size_t n) { world.addRigidBody(bodies[n].get()); };
            if (spread)
                Physics::EnterInSpreadOrder(world, bodies.size(), enter);
            else
                for (size_t n = 0; n < bodies.size(); ++n)
                    enter(n);
            world.stepSimulation(1.0f / Frequency, 0, 1.0f / Frequency);
        }

    private:
        int count;
        bool spread;
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher{&configuration};
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
        std::vector<std::unique_ptr<btBoxShape>> shapes;
        std::vector<std::unique_ptr<btDefaultMotionState>> states;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
    };

    // Each repetition makes a fresh world and a fresh Bullet world (both dropped with the clock stopped); the timed
    // part is the engine's first update followed by Bullet's add and step, so both sides see the same load.
    void MakeAndFirstUpdate(benchmark::State& state)
    {
        QuietRenderThread quiet;
        const int count = int(state.range(0));
        double make = 0, update = 0, bullet = 0, maincpu = 0, processcpu = 0, bulletcpu = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            const double made = Now();
            auto engine = std::make_unique<EngineBoxes>(count);
            make += Now() - made;
            auto raw = std::make_unique<BulletBoxes>(count, state.range(1) != 0);
            state.ResumeTiming();
            const double start = Now();
            const double mainstart = Bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
            const double processstart = Bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
            engine->FirstUpdate();
            maincpu += Bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - mainstart;
            processcpu += Bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processstart;
            const double middle = Now();
            const double bulletstart = Bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
            raw->AddAndStep();
            bulletcpu += Bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - bulletstart;
            const double end = Now();
            update += middle - start;
            bullet += end - middle;
            state.PauseTiming();
            engine.reset();
            raw.reset();
            state.ResumeTiming();
        }
        const double runs = double(state.iterations());
        state.counters["make_ms"] = make * 1e3 / runs;
        state.counters["update_ms"] = update * 1e3 / runs;
        state.counters["bullet_ms"] = bullet * 1e3 / runs;
        state.counters["bullet_cpu_ms"] = bulletcpu * 1e3 / runs;
        state.counters["ratio"] = processcpu / bulletcpu;
        state.counters["update_main_cpu_ms"] = maincpu * 1e3 / runs;
        state.counters["update_cpu_ms"] = processcpu * 1e3 / runs;
    }

    // The making alone (CreateBox and SetPosition of every box, the world dropped with the clock stopped): the row
    // to profile where a box's making goes.
    void MakeBoxes(benchmark::State& state)
    {
        QuietRenderThread quiet;
        const int count = int(state.range(0));
        for (auto _ : state)
        {
            auto engine = std::make_unique<EngineBoxes>(count);
            state.PauseTiming();
            engine.reset();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    // Frames of a world whose boxes have taken their first step. The world clock paces World::Update to its
    // frequency (60 a second), so the wall time of a frame is the pacing; cpu_ms is the processor time of the whole
    // process (main and physics threads) per frame.
    template <void (EngineBoxes::*Frame)()>
    void Frames(benchmark::State& state)
    {
        QuietRenderThread quiet;
        EngineBoxes engine(int(state.range(0)));
        engine.FirstUpdate();
        const double start = Bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (auto _ : state)
            (engine.*Frame)();
        state.counters["cpu_ms"] =
            (Bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - start) * 1e3 / double(state.iterations());
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }

    void SteadyUpdate(benchmark::State& state)
    {
        Frames<&EngineBoxes::Update>(state);
    }

    void TenthMoving(benchmark::State& state)
    {
        Frames<&EngineBoxes::MoveTenth>(state);
    }
}

// Second argument: raw Bullet adds the boxes in the order they were made (0) or in the engine's spread order (1).
namespace
{
    // The memory each entity of a kind adds to the process, over 10^4 of them made in a fresh world and taken
    // through the world's update pair: heap_bytes_per_entity from the allocator's count of bytes in use (every
    // arena, so the physics thread's allocations too), rss_bytes_per_entity from GetMemoryUsage with freed memory
    // given back first. A world of the same kind is made and dropped before, so one-time structures of the process
    // are not counted. Kinds: 0 box (CreateBox), 1 pivot, 2 sprite, 3 point light.
    std::shared_ptr<Entity> MakeEntity(int kind, const std::shared_ptr<World>& world)
    {
        switch (kind)
        {
        case 0:
            return CreateBox(world);
        case 1:
            return CreatePivot(world);
        case 2:
            return CreateSprite(world, 1.0f, 1.0f, false);
        default:
            return CreatePointLight(world);
        }
    }

    void MakeEntities(int kind, int count, const std::shared_ptr<World>& world,
                      std::vector<std::shared_ptr<Entity>>& entities)
    {
        for (int n = 0; n < count; ++n)
        {
            entities.push_back(MakeEntity(kind, world));
            entities.back()->SetPosition(Place(n, count), true);
        }
        world->Update(Frequency, 0, 1, 1);
        world->Update(Frequency, 0, 1, 1);
        malloc_trim(0);
    }

    double HeapBytes()
    {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks) + double(info.hblkhd);
    }

    void EntityMemory(benchmark::State& state)
    {
        QuietRenderThread quiet;
        const int kind = int(state.range(0));
        const int count = int(state.range(1));
        double heap = 0, rss = 0;
        for (auto _ : state)
        {
            {
                auto warm = CreateWorld();
                std::vector<std::shared_ptr<Entity>> entities;
                MakeEntities(kind, count, warm, entities);
            }
            malloc_trim(0);
            const double heapbefore = HeapBytes();
            const double rssbefore = double(GetMemoryUsage());
            auto world = CreateWorld();
            std::vector<std::shared_ptr<Entity>> entities;
            entities.reserve(size_t(count));
            MakeEntities(kind, count, world, entities);
            heap += (HeapBytes() - heapbefore) / double(count);
            rss += (double(GetMemoryUsage()) - rssbefore) / double(count);
        }
        state.counters["heap_bytes_per_entity"] = heap / double(state.iterations());
        state.counters["rss_bytes_per_entity"] = rss / double(state.iterations());
    }
}

BENCHMARK(MakeAndFirstUpdate)->Args({1000, 0})->Args({1000, 1})->Args({10000, 0})->Args({10000, 1})->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MakeAndFirstUpdate)->Args({100000, 0})->Args({100000, 1})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeBoxes)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeBoxes)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(SteadyUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TenthMoving)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(EntityMemory)->ArgsProduct({{0, 1, 2, 3}, {10000}})->Iterations(1)->Unit(benchmark::kMillisecond);
