#pragma once

#include "core/Object.h"
#include "math/Vec3.h"

#include <memory>

class btTypedConstraint;
class btGeneric6DofSpring2Constraint;

namespace Vornek::Physics
{
    class Joint;
    class PhysicsNode;

    // The physics-thread twin of a joint: one Bullet constraint between a child body and its parent body (or the
    // world). Hinges and sliders are six-degree constraints with one free axis along the pin, which a servo motor
    // drives to the target offset; balls are point-to-point constraints. Angles are degrees here and radians in
    // Bullet. A joint removes its constraint before either body leaves the simulation.
    class PhysicsJoint : public Object
    {
    public:
        PhysicsJoint();
        ~PhysicsJoint() override;

        virtual void BuildHingeActuator();
        virtual void BuildSlider();
        virtual void BuildBallAndSocket();
        // Removes the constraint from the simulation and deletes it; harmless when there is none.
        virtual void FreeJoint();
        // Angle or distance limits; both 0 switch them off.
        virtual void SetLimits(float lo, float hi);
        // Hinge: the servo's torque (on when above 0); slider: its force.
        virtual void SetMaxTorque(float torque);
        virtual void SetMaxForce(float force);
        // Degrees per second (hinge) or units per second (slider).
        virtual void SetMotorSpeed(float speed);
        virtual void SetTargetOffset(float offset);
        // Angle in degrees (hinges) or position along the axis (sliders); 0 for other kinds and without a
        // constraint.
        virtual float GetOffset() const;
        bool IsBuilt() const { return constraint != nullptr; }

        // Filled on the main thread before the first command.
        std::weak_ptr<Joint> joint;
        std::weak_ptr<PhysicsNode> parent;
        std::weak_ptr<PhysicsNode> child;
        Vec3 position;
        Vec3 pin;

    private:
        void BuildAxisJoint(bool angular);
        void ApplyLimits();
        void ApplyMotor();
        void Wake();

        std::unique_ptr<btTypedConstraint> constraint;
        btGeneric6DofSpring2Constraint* axis = nullptr;
        bool hinge = false;
        bool slider = false;
        bool ball = false;
        float lo = 0.0f;
        float hi = 0.0f;
        float maxForce = 0.0f;
        float maxTorque = 0.0f;
        float motorSpeed = 1.0f;
        float targetOffset = 0.0f;
    };
}
