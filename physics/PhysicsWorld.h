#pragma once

#include "core/Object.h"
#include "math/Vec3.h"
#include "physics/PhysicsThreadResult.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btConstraintSolver;
class btDynamicsWorld;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;

namespace Vornek::Physics
{
    class PhysicsNode;
    class PhysicsPlayer;
    class PhysicsJoint;

    // The physics-thread twin of a world: one Bullet dynamics world with its gravity, the collision-response table
    // and the records one step produces. Every operation runs on the world's physics thread; Bullet is used without
    // solver threads, so nothing of it is shared with another world.
    class PhysicsWorld : public Object
    {
    public:
        PhysicsWorld();
        ~PhysicsWorld() override;

        virtual void SetGravity(float x, float y, float z);
        // Removes every body and joint from the simulation and drops it.
        virtual void Release();
        // Makes the simulation once; bodies are made only after it.
        virtual void Start();
        // One step of 1/frequency seconds, in substeps equal parts.
        virtual void Step(int iterations, int substeps, int threads, int frequency);
        virtual void AddCollision(const PhysicsNode& a, const PhysicsNode& b, const Vec3& position, const Vec3& normal,
                                  float speed, int limb);
        // Keyed by the ordered pair (lower type, higher type).
        virtual void SetCollisionResponse(int a, int b, int response);
        virtual int GetCollisionResponse(int a, int b) const;
        virtual void ClearCollisionResponses();
        virtual void RecordStats(bool record);

        Vec3 GetGravity() const { return gravity; }
        bool IsRecordingStats() const { return recordStats; }
        // Whether any pair of collision types has the trigger response.
        bool HasTriggers() const { return triggers; }
        // Empty until Start.
        btDiscreteDynamicsWorld* GetDynamicsWorld() const { return dynamics.get(); }

        // The step's records, taken by the physics thread manager after the step.
        void TakeMovedBodies(std::vector<PhysicsNode*>& out);
        std::vector<CollisionRecord> TakeCollisions();
        PhysicsStats stats;

        // A body leaving the simulation leaves the step's lists (and the bodies waiting to enter).
        void ForgetBody(PhysicsNode* node);
        // A new body waits outside the simulation until the next step begins, so that the commands that place and
        // shape it after its creation have run: it then enters the broadphase once, where its entity is.
        void Enter(PhysicsNode* node);
        // Puts every waiting body into the simulation, in the order they were made.
        void EnterBodies();
        // Player controllers run before every step while they live.
        void AddPlayer(const std::shared_ptr<PhysicsPlayer>& player);
        // Kinematic controllers drive their bodies before every substep while they live.
        void AddController(const std::shared_ptr<PhysicsJoint>& joint);
        // Called by a body whose transform the step changed (once per step, however often it moved).
        void MarkMoved(PhysicsNode* node);
        // Called by a body given a force or torque for the next step; the step ends its push.
        void MarkPushed(PhysicsNode* node);
        // Called by a body that starts (1) or stops (-1) reporting its collisions while it has a Bullet body.
        void CountReportingBody(int change) { reportingbodies += change; }

        // The engine selector: 1 simulates, 0 does not. Copied from the world's physics option before the twin
        // is shared.
        int engine = 1;

    protected:
        void RunPlayers(float timescale);
        void DriveControllers(float dt);
        void BeforeSubstep(float dt);
        void AfterSubstep();
        void GatherContacts();
        void GatherTriggers();
        static void PreTick(btDynamicsWorld* world, float dt);
        static void PostTick(btDynamicsWorld* world, float dt);

        void RefreshResponseCache();

        Vec3 gravity{0.0f, -9.81f, 0.0f};
        std::map<std::pair<int, int>, int> responses;
        // The table for the small types, read for every pair the broadphase finds; and whether any pair triggers.
        static constexpr int CachedTypes = 8;
        int smallresponses[CachedTypes][CachedTypes] = {};
        bool triggers = false;
        bool recordStats = false;
        bool started = false;

        std::unique_ptr<btCollisionConfiguration> configuration;
        std::unique_ptr<btCollisionDispatcher> dispatcher;
        std::unique_ptr<btBroadphaseInterface> broadphase;
        std::unique_ptr<btConstraintSolver> solver;
        std::unique_ptr<btOverlapFilterCallback> filter;
        std::unique_ptr<btDiscreteDynamicsWorld> dynamics;

        std::vector<std::weak_ptr<PhysicsPlayer>> players;
        // Seconds of steps the controllers have not run yet; they run in fixed ticks, whatever the step rate.
        float playertime = 0.0f;
        std::vector<std::weak_ptr<PhysicsJoint>> controllers;
        std::vector<PhysicsNode*> moved;
        std::vector<PhysicsNode*> pushed;
        // Bodies made since the last step; a body that goes before it leaves an empty slot.
        std::vector<PhysicsNode*> entering;
        int reportingbodies = 0;
        std::vector<CollisionRecord> collisions;
    };
}
