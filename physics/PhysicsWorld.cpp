#include "physics/PhysicsWorld.h"

#include "core/SystemServices.h"
#include "physics/BodyMarks.h"
#include "physics/BulletMath.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsPlayer.h"
#include "physics/SpreadOrder.h"
#include "physics/TwinCallTrace.h"
#include "render/vulkan/TwinTrace.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Vornek::Physics
{
    using Render::ReportTwinCall;
    using Render::TwinArguments;

    namespace
    {
        constexpr int Trigger = 4;
        // The player controllers' tick, in seconds.
        constexpr float PlayerTick = 1.0f / 120.0f;
        // Contact manifolds and pair algorithms Bullet keeps ready in pools made with the world; more come from the
        // heap as pairs need them. Bullet's own default of 4096 each writes 4.4 MB when the world starts (some 5 ms,
        // the better part of a small world's first step).
        constexpr int PooledPairs = 256;

        PhysicsNode* NodeOf(const btCollisionObject* object)
        {
            return object ? static_cast<PhysicsNode*>(object->getUserPointer()) : nullptr;
        }

        PhysicsNode* NodeOf(const btBroadphaseProxy* proxy)
        {
            return NodeOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        }

        // Read from the body itself where its node keeps it there, so that pair tests leave the nodes alone.
        int CollisionTypeOf(const btCollisionObject& object, const PhysicsNode& node)
        {
            return object.getUserIndex() >= 0 ? object.getUserIndex2() : node.GetCollisionType();
        }

        int CollisionTypeOf(const btBroadphaseProxy* proxy, const PhysicsNode& node)
        {
            return CollisionTypeOf(*static_cast<const btCollisionObject*>(proxy->m_clientObject), node);
        }

        // Bullet's step updates the bounds of every body it holds as active, and the engine's static bodies are
        // active (they are woken whenever they are placed or given a mass): each update takes a static body out of
        // the broadphase's fixed set and files it back, every step. Here a static body's bounds are updated only in
        // the step after it was placed, or every step while its shape changes in place; the other bodies' as in
        // Bullet. Activation states, and so the pairs the narrowphase visits, stay as they were.
        class SteppingWorld : public btDiscreteDynamicsWorld
        {
        public:
            using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

            void updateAabbs() override
            {
                for (int n = 0; n < m_collisionObjects.size(); ++n)
                {
                    btCollisionObject* object = m_collisionObjects[n];
                    // Kinematic bodies (player controllers) carry Bullet's static flag too, and move every tick.
                    if (object->isStaticObject() && !object->isKinematicObject())
                    {
                        if (!BodyMarks::Has(*object, BodyMarks::Placed | BodyMarks::Reshaping))
                            continue;
                        BodyMarks::Set(*object, BodyMarks::Placed, false);
                    }
                    if (m_forceUpdateAllAabbs || object->isActive())
                        updateSingleAabb(object);
                }
            }
        };

        // A pair of bodies meets when the response of their collision types is not 0.
        class ResponseFilter : public btOverlapFilterCallback
        {
        public:
            explicit ResponseFilter(const PhysicsWorld& world) : world(world) {}

            bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override
            {
                if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
                    !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
                    return false;
                const PhysicsNode* first = NodeOf(a);
                const PhysicsNode* second = NodeOf(b);
                if (!first || !second)
                    return true;
                return world.GetCollisionResponse(CollisionTypeOf(a, *first), CollisionTypeOf(b, *second)) != 0;
            }

        private:
            const PhysicsWorld& world;
        };

        // Trigger pairs overlap without contacts: they are found in the pair cache after the step.
        class ResponseDispatcher : public btCollisionDispatcher
        {
        public:
            ResponseDispatcher(btCollisionConfiguration* configuration, const PhysicsWorld& world)
                : btCollisionDispatcher(configuration), world(world)
            {
            }

            bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override
            {
                // Asked for every pair at every substep: without trigger responses the bodies are not visited.
                if (!world.HasTriggers())
                    return btCollisionDispatcher::needsCollision(a, b);
                const PhysicsNode* first = NodeOf(a);
                const PhysicsNode* second = NodeOf(b);
                if (first && second &&
                    world.GetCollisionResponse(CollisionTypeOf(*a, *first), CollisionTypeOf(*b, *second)) == Trigger)
                    return false;
                return btCollisionDispatcher::needsCollision(a, b);
            }

        private:
            const PhysicsWorld& world;
        };

        // Contacts take the smaller friction and elasticity of the two bodies.
        btScalar SmallerFriction(const btCollisionObject* a, const btCollisionObject* b)
        {
            return std::min(a->getFriction(), b->getFriction());
        }

        btScalar SmallerRestitution(const btCollisionObject* a, const btCollisionObject* b)
        {
            return std::min(a->getRestitution(), b->getRestitution());
        }

        void InstallCombiners()
        {
            static std::once_flag once;
            std::call_once(once, [] {
                gCalculateCombinedFrictionCallback = SmallerFriction;
                gCalculateCombinedRestitutionCallback = SmallerRestitution;
            });
        }

        Vec3 PointVelocity(const Vec3& velocity, const Vec3& omega, const Vec3& centre, const Vec3& point)
        {
            return velocity + omega.Cross(point - centre);
        }
    }

    PhysicsWorld::PhysicsWorld() = default;

    PhysicsWorld::~PhysicsWorld()
    {
        Release();
    }

    void PhysicsWorld::Release()
    {
        if (!dynamics)
            return;
        // Constraints before bodies: a body must not go while a constraint still points at it.
        while (dynamics->getNumConstraints() > 0)
            dynamics->removeConstraint(dynamics->getConstraint(dynamics->getNumConstraints() - 1));
        auto& objects = dynamics->getCollisionObjectArray();
        while (objects.size() > 0)
            dynamics->removeCollisionObject(objects[objects.size() - 1]);
        // The nodes stay, but no step will end their pushes or report their moves.
        for (PhysicsNode* node : pushed)
            node->markedpushed = false;
        pushed.clear();
        for (PhysicsNode* node : moved)
            node->markedmoved = false;
        moved.clear();
        for (PhysicsNode* node : entering)
            if (node)
                node->enteringslot = -1;
        entering.clear();
        dynamics.reset();
        solver.reset();
        broadphase.reset();
        dispatcher.reset();
        configuration.reset();
        filter.reset();
    }

    void PhysicsWorld::Start()
    {
        ReportTwinCall(this, "PhysicsWorld::Start");
        if (dynamics)
            return;
        InstallCombiners();
        btDefaultCollisionConstructionInfo pools;
        pools.m_defaultMaxPersistentManifoldPoolSize = PooledPairs;
        pools.m_defaultMaxCollisionAlgorithmPoolSize = PooledPairs;
        configuration = std::make_unique<btDefaultCollisionConfiguration>(pools);
        dispatcher = std::make_unique<ResponseDispatcher>(configuration.get(), *this);
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        dynamics = std::make_unique<SteppingWorld>(dispatcher.get(), broadphase.get(), solver.get(), configuration.get());
        filter = std::make_unique<ResponseFilter>(*this);
        dynamics->getPairCache()->setOverlapFilterCallback(filter.get());
        dynamics->setGravity(ToBullet(gravity));
        dynamics->setInternalTickCallback(&PhysicsWorld::PreTick, this, true);
        dynamics->setInternalTickCallback(&PhysicsWorld::PostTick, this, false);
    }

    void PhysicsWorld::SetGravity(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsWorld::SetGravity", [&] { return TwinArguments(x, y, z); });
        gravity = Vec3(x, y, z);
        if (dynamics)
            dynamics->setGravity(ToBullet(gravity));
    }

    void PhysicsWorld::SetCollisionResponse(int a, int b, int response)
    {
        ReportTwinCall(this, "PhysicsWorld::SetCollisionResponse", [&] { return TwinArguments(a, b, response); });
        responses[{std::min(a, b), std::max(a, b)}] = response;
        RefreshResponseCache();
    }

    void PhysicsWorld::RefreshResponseCache()
    {
        triggers = false;
        for (int a = 0; a < CachedTypes; ++a)
            for (int b = 0; b < CachedTypes; ++b)
                smallresponses[a][b] = 0;
        for (const auto& [pair, response] : responses)
        {
            triggers = triggers || response == Trigger;
            const auto [a, b] = pair;
            if (a >= 0 && b >= 0 && a < CachedTypes && b < CachedTypes)
                smallresponses[a][b] = smallresponses[b][a] = response;
        }
    }

    int PhysicsWorld::GetCollisionResponse(int a, int b) const
    {
        if (unsigned(a) < unsigned(CachedTypes) && unsigned(b) < unsigned(CachedTypes))
            return smallresponses[a][b];
        const auto found = responses.find({std::min(a, b), std::max(a, b)});
        return found == responses.end() ? 0 : found->second;
    }

    void PhysicsWorld::ClearCollisionResponses()
    {
        ReportTwinCall(this, "PhysicsWorld::ClearCollisionResponses");
        responses.clear();
        RefreshResponseCache();
    }

    void PhysicsWorld::RecordStats(bool record)
    {
        ReportTwinCall(this, "PhysicsWorld::RecordStats", [&] { return Render::TwinText(record); });
        recordStats = record;
    }

    void PhysicsWorld::AddPlayer(const std::shared_ptr<PhysicsPlayer>& player)
    {
        players.push_back(player);
    }

    void PhysicsWorld::MarkMoved(PhysicsNode* node)
    {
        if (node->markedmoved)
            return;
        node->markedmoved = true;
        moved.push_back(node);
    }

    void PhysicsWorld::MarkPushed(PhysicsNode* node)
    {
        if (node->markedpushed)
            return;
        node->markedpushed = true;
        pushed.push_back(node);
    }

    void PhysicsWorld::Enter(PhysicsNode* node)
    {
        if (node->enteringslot >= 0)
            return;
        node->enteringslot = int(entering.size());
        entering.push_back(node);
    }

    void PhysicsWorld::EnterBodies()
    {
        if (entering.empty())
            return;
        auto waiting = std::exchange(entering, {});
        std::erase(waiting, nullptr);
        for (PhysicsNode* node : waiting)
            node->enteringslot = -1;
        // Numbered and kept in the order they were made, so pairs and walks see them as if each had entered at its
        // making (the first entity of a pair's collision records is the one made first).
        EnterInSpreadOrder(*dynamics, waiting.size(), [&waiting](size_t n) { waiting[n]->EnterWorld(); });
    }

    // A body leaving the simulation leaves the step's lists too.
    void PhysicsWorld::ForgetBody(PhysicsNode* node)
    {
        if (node->enteringslot >= 0)
        {
            entering[size_t(node->enteringslot)] = nullptr;
            node->enteringslot = -1;
        }
        if (node->markedmoved)
        {
            std::erase(moved, node);
            node->markedmoved = false;
        }
        if (node->markedpushed)
        {
            std::erase(pushed, node);
            node->markedpushed = false;
        }
    }

    void PhysicsWorld::TakeMovedBodies(std::vector<PhysicsNode*>& out)
    {
        out.swap(moved);
        moved.clear();
        for (PhysicsNode* node : out)
            node->markedmoved = false;
    }

    std::vector<CollisionRecord> PhysicsWorld::TakeCollisions()
    {
        return std::exchange(collisions, {});
    }

    void PhysicsWorld::AddCollision(const PhysicsNode& a, const PhysicsNode& b, const Vec3& position,
                                    const Vec3& normal, float speed, int limb)
    {
        collisions.push_back({a.entity, b.entity, position, normal, speed, limb});
    }

    void PhysicsWorld::Step(int iterations, int substeps, int, int frequency)
    {
        stats.Clear();
        if (!dynamics)
            return;
        EnterBodies();
        if (frequency < 1)
            return;
        const uint64_t start = recordStats ? Millisecs() : 0;
        RunPlayers(1.0f / float(frequency));
        const int parts = std::max(substeps, 1);
        dynamics->getSolverInfo().m_numIterations = std::max(iterations, 1);
        const float dt = 1.0f / float(frequency) / float(parts);
        for (int n = 0; n < parts; ++n)
            dynamics->stepSimulation(dt, 0, dt);
        GatherTriggers();
        for (PhysicsNode* node : pushed)
            node->EndStep();
        pushed.clear();
        if (!recordStats)
            return;
        stats.physicstime = int(Millisecs() - start);
        stats.substeps = parts;
        stats.iterations = dynamics->getSolverInfo().m_numIterations;
        stats.threads = 1;
        stats.activebodies = int(moved.size());
        stats.collisions = int(collisions.size());
    }

    // Controllers run in ticks of a fixed length, as many as the elapsed time holds (the remainder waits for the
    // next step), so a controller's path does not depend on the step rate.
    void PhysicsWorld::RunPlayers(float seconds)
    {
        std::erase_if(players, [](const std::weak_ptr<PhysicsPlayer>& player) { return player.expired(); });
        if (players.empty())
        {
            playertime = 0.0f;
            return;
        }
        playertime += seconds;
        const auto current = players;
        // A little slack, so a step that is a whole number of ticks runs all of them despite rounding.
        while (playertime > PlayerTick * 0.999f)
        {
            playertime -= PlayerTick;
            for (const auto& reference : current)
                if (auto player = reference.lock())
                    player->Update(PlayerTick * 60.0f);
        }
    }

    void PhysicsWorld::PreTick(btDynamicsWorld* world, float dt)
    {
        auto& moving = static_cast<btDiscreteDynamicsWorld*>(world)->getNonStaticRigidBodies();
        for (int n = 0; n < moving.size(); ++n)
            if (BodyMarks::Has(*moving[n], BodyMarks::Reporting | BodyMarks::Pushed))
                if (PhysicsNode* node = NodeOf(moving[n]))
                    node->ApplyForces();
        auto* self = static_cast<PhysicsWorld*>(world->getWorldUserInfo());
        if (!self->controllers.empty())
            self->DriveControllers(dt);
    }

    void PhysicsWorld::AddController(const std::shared_ptr<PhysicsJoint>& joint)
    {
        controllers.push_back(joint);
    }

    // After the bodies took their forces, so a controller sees what the substep will add.
    void PhysicsWorld::DriveControllers(float dt)
    {
        std::erase_if(controllers, [](const std::weak_ptr<PhysicsJoint>& joint) { return joint.expired(); });
        for (const auto& reference : controllers)
            if (const auto joint = reference.lock())
                joint->Drive(dt);
    }

    void PhysicsWorld::PostTick(btDynamicsWorld* world, float)
    {
        static_cast<PhysicsWorld*>(world->getWorldUserInfo())->GatherContacts();
    }

    // Contacts of the substep, as records, for pairs of which one body reports collisions. The speed is that of
    // the bodies along the normal before the substep's solver took it away.
    void PhysicsWorld::GatherContacts()
    {
        // Only reporting bodies and player controllers take contacts: without them the manifolds are not read.
        if (reportingbodies == 0 && players.empty())
            return;
        const int count = dispatcher->getNumManifolds();
        for (int m = 0; m < count; ++m)
        {
            const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
            // Most pairs neither report nor hold a controller: their nodes are not visited.
            constexpr int watched = BodyMarks::Reporting | BodyMarks::Controller;
            if (!BodyMarks::Has(*manifold->getBody0(), watched) && !BodyMarks::Has(*manifold->getBody1(), watched))
                continue;
            PhysicsNode* a = NodeOf(manifold->getBody0());
            PhysicsNode* b = NodeOf(manifold->getBody1());
            if (!a || !b || manifold->getNumContacts() == 0)
                continue;
            if (a->controller)
                a->Unsettle();
            if (b->controller)
                b->Unsettle();
            if (!a->GetCollisionReporting() && !b->GetCollisionReporting())
                continue;
            for (int p = 0; p < manifold->getNumContacts(); ++p)
            {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                if (point.getDistance() > manifold->getContactProcessingThreshold())
                    continue;
                const Vec3 position = FromBullet(point.getPositionWorldOnB());
                const Vec3 normal = FromBullet(point.m_normalWorldOnB);
                const Vec3 va = PointVelocity(a->GetStepVelocity(), a->GetStepOmega(),
                                              a->GetMatrix().GetTranslation(), position);
                const Vec3 vb = PointVelocity(b->GetStepVelocity(), b->GetStepOmega(),
                                              b->GetMatrix().GetTranslation(), position);
                AddCollision(*a, *b, position, normal, std::fabs((va - vb).Dot(normal)), 0);
            }
        }
    }

    // Trigger pairs report every step their boxes overlap, with zero position, normal and speed.
    void PhysicsWorld::GatherTriggers()
    {
        if (!triggers)
            return;
        auto& pairs = dynamics->getPairCache()->getOverlappingPairArray();
        for (int n = 0; n < pairs.size(); ++n)
        {
            const PhysicsNode* a = NodeOf(pairs[n].m_pProxy0);
            const PhysicsNode* b = NodeOf(pairs[n].m_pProxy1);
            if (a && b &&
                GetCollisionResponse(CollisionTypeOf(pairs[n].m_pProxy0, *a), CollisionTypeOf(pairs[n].m_pProxy1, *b)) ==
                    Trigger)
                AddCollision(*a, *b, Vec3(), Vec3(), 0.0f, 0);
        }
    }
}
