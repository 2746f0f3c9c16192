#pragma once

#include "core/Object.h"
#include "math/Quat.h"
#include "math/Vec2.h"
#include "math/Vec3.h"

#include <functional>
#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Entity;

    namespace Core
    {
        class ThreadManager;
    }

    namespace Physics
    {
        class PhysicsJoint;
    }

    // The main-thread handle of a constraint between a child entity (a body with mass) and a parent entity, or
    // the world. It keeps what scripts set and posts every change to its physics twin on the physics thread of the
    // child's world; the step results bring back the joint's angle or distance as its offset. Every operation is
    // accepted on every kind; the twin ignores what does not apply to its own.
    class Joint : public Object
    {
    public:
        Joint();
        ~Joint() override;
        Joint(const Joint&) = delete;
        Joint& operator=(const Joint&) = delete;

        // Frees the twin's constraint on the physics thread and lets go of both entities.
        virtual void Break();
        // Kinematic controller target; other kinds only wake their bodies.
        virtual void SetPose(const Vec3& position, const Quat& rotation);
        // Euler angles in degrees.
        virtual void SetPose(const Vec3& position, const Vec3& rotation);
        // Target angle in degrees (hinge) or position (slider), clamped into the limits while they are set.
        virtual void SetPose(float offset);
        virtual Vec2 GetLimits() const { return limits; }
        virtual float GetOffset() const { return offset; }
        virtual void SetMotorSpeed(float speed);
        virtual void SetMaxForce(float force);
        virtual void SetMaxTorque(float torque);
        virtual void SetLimits(float lo, float hi);
        virtual float GetMaxForce() const { return maxforce; }
        virtual float GetMaxTorque() const { return maxtorque; }
        virtual void SetFriction(float friction);
        virtual void SetSpring(float relaxation, float spring, float damper);

        // The offset the last applied step reported.
        void SetCurrentOffset(float value) { offset = value; }
        const std::shared_ptr<Physics::PhysicsJoint>& GetPhysicsJoint() const { return physicsjoint; }

        // Publishes the usertype "Joint" and the joint factories.
        static void BindClass(sol::state* lua);

        const std::shared_ptr<Entity>& parent;
        const std::shared_ptr<Entity>& child;

    private:
        friend std::shared_ptr<Joint> MakeJoint(const Vec3&, const Vec3&, const std::shared_ptr<Entity>&,
                                                const std::shared_ptr<Entity>&, void (Physics::PhysicsJoint::*)());
        void Post(std::function<void(Physics::PhysicsJoint&)> command);

        std::shared_ptr<Physics::PhysicsJoint> physicsjoint;
        float offset = 0.0f;
        float maxforce = 1.0f;
        float maxtorque = 1.0f;
        float spring = 0.0f;
        Vec2 limits;
        std::shared_ptr<Entity> parententity;
        std::shared_ptr<Entity> childentity;
        // The physics thread the twin was built on, for a break after the child left its world.
        std::weak_ptr<Core::ThreadManager> threads;
    };

    // Each returns the new joint, or an empty pointer for an empty child or a child without mass. Positions and
    // pins are global; without a parent the child is held to the world.
    std::shared_ptr<Joint> CreateBallAndSocketJoint(const Vec3& position, const std::shared_ptr<Entity>& parent,
                                                    const std::shared_ptr<Entity>& child);
    std::shared_ptr<Joint> CreateHingeJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& parent,
                                            const std::shared_ptr<Entity>& child);
    std::shared_ptr<Joint> CreateSliderJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& parent,
                                             const std::shared_ptr<Entity>& child);
    // The plane through the child's origin, normal to the pin.
    std::shared_ptr<Joint> CreatePlaneJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& parent,
                                            const std::shared_ptr<Entity>& child);
    // Drives the child towards the pose given by SetPose, held where it is until then.
    std::shared_ptr<Joint> CreateKinematicJoint(const Vec3& position, const std::shared_ptr<Entity>& child);
}
