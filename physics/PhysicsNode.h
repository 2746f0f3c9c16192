#pragma once

#include "core/Object.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <functional>
#include <memory>
#include <vector>

class btCollisionShape;
class btRigidBody;
class btMotionState;

namespace Vornek
{
    class Entity;
}

namespace Vornek::Physics
{
    class PhysicsWorld;
    class PhysicsShape;
    class PhysicsJoint;

    // The physics-thread twin of an entity: one Bullet rigid body in its world's simulation, the body's settings
    // and the forces asked for since the last step. Its operations run on the physics thread (each also reports
    // itself through the twin trace); operations on a node without a body keep their values for the body made
    // later. Angular velocities and torques are in radians.
    class PhysicsNode : public Object
    {
    public:
        PhysicsNode();
        ~PhysicsNode() override;

        virtual void CreateBody();
        // Stores the matrix without scale; with a body, moves it and rebuilds its shape when the scale changed.
        virtual void SetMatrix(const Mat4& matrix);
        virtual void SetCollisionReporting(bool report);
        // 0 makes the body static.
        virtual void SetMass(float mass);
        // SetMass(0) while the node belongs to a simulating world; the argument is not used.
        virtual void MakeStatic(float unused);
        virtual void SetShape(std::shared_ptr<PhysicsShape> shape);
        virtual void SetFriction(float kinetic, float stationary);
        virtual void SetElasticity(float elasticity);
        virtual void SetDamping(float linear, float angular);
        virtual void SetGravityMode(bool mode);
        virtual void SetSweptCollision(bool swept);
        virtual void SetCollisionType(int type);
        virtual void SetVelocity(float x, float y, float z);
        virtual void SetAngularVelocity(float x, float y, float z);
        // World-space force and torque, added to what the next step applies (once, over the whole step).
        virtual void AddForce(float x, float y, float z);
        virtual void AddTorque(float x, float y, float z);
        // With global false the force (a direction) and the point (a position) are in the body's space.
        virtual void AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global);
        virtual void Wake();
        // Called when a step finds another body touching this one.
        virtual void Unsettle() {}
        // Runs on the physics thread as the twin's last command; the command that calls it holds the last
        // reference, so the twin is destroyed there. The joints on the body go with it.
        virtual void DestroyBody();

        virtual bool GetAirborne() const { return false; }
        virtual bool GetCrouched() const { return false; }
        virtual float GetMass() const { return settings.mass; }
        virtual Vec3 GetVelocity() const;
        virtual Vec3 GetOmega() const;
        virtual Vec3 GetPointVelocity(const Vec3& point) const;
        // The body's matrix without scale, as last set or simulated.
        const Mat4& GetMatrix() const { return settings.matrix; }
        int GetCollisionType() const { return settings.collisiontype; }
        bool GetCollisionReporting() const { return settings.reporting; }
        float GetElasticity() const { return settings.elasticity; }
        float GetKineticFriction() const { return settings.kineticfriction; }
        btRigidBody* GetBody() const { return body.get(); }
        const std::shared_ptr<PhysicsShape>& GetShape() const { return shape; }

        // Physics thread, inside a step: the accumulated forces go to the body before each substep, and are
        // cleared after the whole step; the body's velocities are kept for contact speeds.
        virtual void ApplyForces();
        virtual void EndStep();
        Vec3 GetStepVelocity() const { return stepvelocity; }
        Vec3 GetStepOmega() const { return stepomega; }
        // Called when the step moved the body.
        virtual void TakeTransform(const Mat4& matrix);

        // Joints on this body; a build adds itself, a joint that goes removes itself.
        void AttachJoint(const std::shared_ptr<PhysicsJoint>& joint);
        void DetachJoint(const PhysicsJoint* joint);
        const std::vector<std::weak_ptr<PhysicsJoint>>& GetJoints() const { return joints; }

        // Filled on the main thread before the twin is first shared with the physics thread; afterwards only
        // commands change it.
        struct Settings
        {
            Mat4 matrix;
            Vec3 scale{1.0f, 1.0f, 1.0f};
            Vec2 damping{0.1f, 0.1f};
            float mass = 0.0f;
            float staticfriction = 0.9f;
            float kineticfriction = 0.5f;
            float elasticity = 0.4f;
            int collisiontype = 1;
            bool gravitymode = true;
            bool reporting = false;
            bool swept = false;
            // Set for bodies of triangle-mesh and height-field colliders: the body stays static whatever its mass.
            bool extramode = false;
        };
        Settings settings;
        std::shared_ptr<PhysicsWorld> world;
        std::weak_ptr<Entity> entity;
        // Set while the step's moved list holds the node.
        bool markedmoved = false;
        // Set while the step's pushed list holds the node.
        bool markedpushed = false;
        // Set for player controllers, which contacts unsettle.
        bool controller = false;
        // The node's place in its world's list of bodies waiting to enter the simulation, -1 when not there.
        int enteringslot = -1;
        // Puts the waiting body into its world's simulation, at its current matrix, with its current shape and mass.
        void EnterWorld();

    protected:
        bool Simulating() const;
        // Whether the body is in the simulation (not only made and waiting for the next step).
        bool InWorld() const;
        // Takes the body out of the simulation around a change and puts it back, as Bullet needs when a body changes
        // group or shape; a body still waiting to enter only takes the change.
        void Refile(const std::function<void()>& change = {});
        void RebuildCollision();
        void MarkReshaping();
        void ApplyMass();
        void ApplyGravityMode();
        void ApplySwept();
        void RemoveJoints();
        void RemoveBody();
        // Force or torque waits for the step: the body's mark for the walks inside it, the world's list after it.
        void MarkPushed();
        // Keeps the world's count of reporting bodies in step with this node.
        void CountReporting();

        std::unique_ptr<btMotionState> motionstate;
        std::unique_ptr<btRigidBody> body;
        std::shared_ptr<PhysicsShape> shape;
        std::shared_ptr<btCollisionShape> collision;
        std::vector<std::weak_ptr<PhysicsJoint>> joints;
        Vec3 force;
        Vec3 torque;
        Vec3 stepvelocity;
        Vec3 stepomega;
        // Whether the world's count of reporting bodies holds this node.
        bool countedreporting = false;
    };
}
