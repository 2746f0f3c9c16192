// Stepping a world of boxes falling onto a floor and piling up: through the engine's physics thread step (commands,
// Bullet, moved-body collection and the result with one description per moved body) and with raw Bullet stepping
// the same scene with the same shapes, solver iterations and step length. Every run starts from a fresh scene and
// takes the same 300 steps, so both sides simulate exactly the same motion (the "height" counter, the boxes' mean
// height after the last run, is equal on both sides). The raw Bullet program makes one box shape for all boxes;
// the engine's rows give the boxes one collider (second argument 0) or every box a collider of its own, all of
// them equal (1), as entities made one by one from a script have.

#include "bench/CpuClock.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsShape.h"
#include "physics/PhysicsThreadManager.h"
#include "physics/PhysicsThreadResult.h"
#include "physics/PhysicsWorld.h"
#include "physics/SpreadOrder.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Vornek;

namespace
{
    constexpr int Steps = 300;
    constexpr float Frequency = 60.0f;

    // Box n of the scene: a column-major grid of unit boxes above a floor, slightly apart.
    Vec3 Place(int n, int count)
    {
        const int side = int(std::ceil(std::sqrt(float(count) / 10.0f)));
        const int layer = n / (side * side);
        const int row = (n / side) % side;
        const int column = n % side;
        return Vec3(float(column) * 1.5f - float(side) * 0.75f, 1.0f + float(layer) * 1.2f,
                    float(row) * 1.5f - float(side) * 0.75f);
    }

    class EngineScene
    {
    public:
        EngineScene(int count, bool colliderPerBox)
        {
            manager->SetInline(true);
            manager->world = world;
            world->Start();
            world->SetCollisionResponse(1, 1, 1);
            auto floor = std::make_shared<Physics::PhysicsShape>();
            floor->box = true;
            floor->size = Vec3(1000, 1, 1000);
            Add(floor, 0.0f, Vec3(0, -0.5f, 0));
            std::shared_ptr<Physics::PhysicsShape> box;
            for (int n = 0; n < count; ++n)
            {
                if (!box || colliderPerBox)
                {
                    box = std::make_shared<Physics::PhysicsShape>();
                    box->box = true;
                    box->size = Vec3(1, 1, 1);
                }
                Add(box, 1.0f, Place(n, count));
            }
        }

        [[gnu::noinline]] size_t Step()
        {
            manager->AddCommand([this] { manager->SetStepSettings({int(Frequency), 0, 1, 0, 10}); });
            manager->Submit();
            const auto result = std::static_pointer_cast<Physics::PhysicsThreadResult>(manager->WaitResult());
            return result->descriptions.size();
        }

        // The boxes' mean height: equal on both sides when they simulate the same motion.
        double MeanHeight() const
        {
            double sum = 0;
            for (size_t n = 1; n < nodes.size(); ++n)
                sum += nodes[n]->GetMatrix().t.y;
            return sum / double(nodes.size() - 1);
        }

    private:
        void Add(const std::shared_ptr<Physics::PhysicsShape>& shape, float mass, const Vec3& at)
        {
            auto node = std::make_shared<Physics::PhysicsNode>();
            node->world = world;
            node->settings.matrix.t = Vec4(at, 1.0f);
            node->settings.mass = mass;
            node->settings.damping = Vec2(0, 0);
            node->CreateBody();
            node->SetShape(shape);
            node->SetMass(mass);
            nodes.push_back(std::move(node));
        }

        std::shared_ptr<Physics::PhysicsThreadManager> manager = std::make_shared<Physics::PhysicsThreadManager>();
        std::shared_ptr<Physics::PhysicsWorld> world = std::make_shared<Physics::PhysicsWorld>();
        std::vector<std::shared_ptr<Physics::PhysicsNode>> nodes;
    };

    btScalar Smaller(const btCollisionObject* a, const btCollisionObject* b)
    {
        return std::min(a->getFriction(), b->getFriction());
    }

    btScalar SmallerRestitution(const btCollisionObject* a, const btCollisionObject* b)
    {
        return std::min(a->getRestitution(), b->getRestitution());
    }

    class BulletScene
    {
    public:
        BulletScene(int count, bool)
        {
            // The engine's contact laws: the smaller friction and elasticity of the two bodies.
            gCalculateCombinedFrictionCallback = Smaller;
            gCalculateCombinedRestitutionCallback = SmallerRestitution;
            world.setGravity(btVector3(0, -9.81f, 0));
            world.getSolverInfo().m_numIterations = 10;
            Add(&floor, 0.0f, btVector3(0, -0.5f, 0));
            for (int n = 0; n < count; ++n)
            {
                const Vec3 at = Place(n, count);
                Add(&box, 1.0f, btVector3(at.x, at.y, at.z));
            }
            Enter();
        }

        ~BulletScene()
        {
            for (auto& body : bodies)
                world.removeRigidBody(body.get());
        }

        [[gnu::noinline]] size_t Step()
        {
            world.stepSimulation(1.0f / Frequency, 0, 1.0f / Frequency);
            return size_t(world.getNumCollisionObjects());
        }

        double MeanHeight() const
        {
            double sum = 0;
            for (size_t n = 1; n < bodies.size(); ++n)
                sum += bodies[n]->getWorldTransform().getOrigin().y();
            return sum / double(bodies.size() - 1);
        }

    private:
        // Made as the engine's twins make their bodies: shaped and weighed outside the world, then all entering
        // at the first step as the engine enters a batch of new bodies (the broadphase tree and the pairs keep
        // that history, and so does the motion: with it both sides simulate the same steps, as the height counter
        // shows).
        void Add(btCollisionShape* shape, float mass, const btVector3& at)
        {
            states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
            btVector3 inertia(0, 0, 0);
            if (mass > 0)
                shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
            info.m_friction = 0.5f;
            info.m_restitution = 0.4f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
        }

        void Enter()
        {
            Physics::EnterInSpreadOrder(world, bodies.size(), [this](size_t n) {
                world.addRigidBody(bodies[n].get());
                bodies[n]->activate(true);
            });
        }

        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher{&configuration};
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
        btBoxShape floor{btVector3(500, 0.5f, 500)};
        btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
        std::vector<std::unique_ptr<btDefaultMotionState>> states;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
    };

    // A repetition takes the 300 steps of a fresh scene again and again (made and dropped with the clock
    // stopped), so the small scene's rows average as many steps as the large one's and swing as little.
    template <typename Scene>
    void Stepping(benchmark::State& state)
    {
        const int count = int(state.range(0));
        std::unique_ptr<Scene> scene;
        int taken = Steps;
        for (auto _ : state)
        {
            if (taken == Steps)
            {
                state.PauseTiming();
                scene.reset();
                scene = std::make_unique<Scene>(count, state.range(1) != 0);
                taken = 0;
                state.ResumeTiming();
            }
            benchmark::DoNotOptimize(scene->Step());
            ++taken;
        }
        state.counters["height"] = scene->MeanHeight();
        state.SetItemsProcessed(state.iterations() * count);
    }

    void EngineStep(benchmark::State& state)
    {
        Stepping<EngineScene>(state);
    }

    // Both sides in one run, a step of each in turn on scenes made together, each step timed by the thread's
    // processor clock: a busy machine slows both sides alike, so the ratio holds where the rows of one side swing.
    void PairedStep(benchmark::State& state)
    {
        const int count = int(state.range(0));
        std::unique_ptr<EngineScene> engine;
        std::unique_ptr<BulletScene> bullet;
        double engineSeconds = 0;
        double bulletSeconds = 0;
        int taken = Steps;
        for (auto _ : state)
        {
            if (taken == Steps)
            {
                state.PauseTiming();
                engine.reset();
                bullet.reset();
                engine = std::make_unique<EngineScene>(count, state.range(1) != 0);
                bullet = std::make_unique<BulletScene>(count, false);
                taken = 0;
                state.ResumeTiming();
            }
            const double start = Bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
            benchmark::DoNotOptimize(engine->Step());
            const double middle = Bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
            benchmark::DoNotOptimize(bullet->Step());
            bulletSeconds += Bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - middle;
            engineSeconds += middle - start;
            ++taken;
        }
        const double steps = double(state.iterations());
        state.counters["engine_ms"] = engineSeconds * 1e3 / steps;
        state.counters["bullet_ms"] = bulletSeconds * 1e3 / steps;
        state.counters["ratio"] = engineSeconds / bulletSeconds;
        state.counters["height"] = engine->MeanHeight();
        state.counters["bullet_height"] = bullet->MeanHeight();
    }

    void BulletStep(benchmark::State& state)
    {
        Stepping<BulletScene>(state);
    }
}

// Ten scenes of 10^3 boxes to a repetition, one of 10^4: about the same time.
BENCHMARK(EngineStep)->Args({1000, 0})->Args({1000, 1})->Iterations(Steps * 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BulletStep)->Args({1000, 0})->Iterations(Steps * 10)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineStep)->Args({10000, 0})->Args({10000, 1})->Iterations(Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(BulletStep)->Args({10000, 0})->Iterations(Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(PairedStep)->Args({1000, 0})->Args({1000, 1})->Iterations(Steps * 4)->Unit(benchmark::kMillisecond);
BENCHMARK(PairedStep)->Args({10000, 0})->Args({10000, 1})->Iterations(Steps)->Unit(benchmark::kMillisecond);
