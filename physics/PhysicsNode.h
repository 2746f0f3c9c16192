#pragma once

#include "core/Object.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

namespace Vornek::Physics
{
    class PhysicsWorld;

    // The physics-thread twin of an entity. Its operations run on the physics thread; until the simulation is built
    // each keeps its values and reports itself through the twin trace. It never refers to the physics world, so it
    // may outlive it. Angular velocities and torques are in radians.
    class PhysicsNode : public Object
    {
    public:
        PhysicsNode() = default;
        ~PhysicsNode() override = default;

        virtual void CreateBody();
        virtual void SetMatrix(const Mat4& matrix);
        virtual void SetCollisionReporting(bool report);
        virtual void SetMass(float mass);
        virtual void SetFriction(float kinetic, float stationary);
        virtual void SetElasticity(float elasticity);
        virtual void SetDamping(float linear, float angular);
        virtual void SetGravityMode(bool mode);
        virtual void SetSweptCollision(bool swept);
        virtual void SetCollisionType(int type);
        virtual void SetVelocity(float x, float y, float z);
        virtual void SetAngularVelocity(float x, float y, float z);
        // World-space force and torque, added to what the next step applies.
        virtual void AddForce(float x, float y, float z);
        virtual void AddTorque(float x, float y, float z);
        // With global false the force (a direction) and the point (a position) are in the body's space.
        virtual void AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global);
        // Runs on the physics thread as the twin's last command; the command that calls it holds the last
        // reference, so the twin is destroyed there.
        virtual void DestroyBody();

        // Filled on the main thread before the twin is first shared with the physics thread.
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
            // Set for bodies of colliders whose shape asks for the static compound form.
            bool extramode = false;
        };
        Settings settings;
        std::shared_ptr<PhysicsWorld> world;

    protected:
        Mat4 matrix;
        bool reporting = false;
        float mass = 0.0f;
    };
}
