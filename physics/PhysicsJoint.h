#pragma once

#include "core/Object.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <memory>

class btTypedConstraint;
class btGeneric6DofSpring2Constraint;

namespace Vornek
{
    class Joint;
}

namespace Vornek::Physics
{
    class PhysicsNode;

    // The physics-thread twin of a joint: one Bullet constraint between a child body and its parent body (or the
    // world). Hinges, sliders and planes are six-degree constraints: hinges and sliders have one free axis along
    // the pin, which a servo drives to the target offset (or friction holds while no servo runs); planes keep the
    // body's origin in the plane through it normal to the pin and let it turn only about the pin. Balls are
    // point-to-point constraints, or cone-twist constraints while a cone or twist limit is set. The kinematic
    // controller has no Bullet constraint: before every substep it gives the body the impulses that reach the
    // target pose, capped by its linear and angular friction. Angles are degrees here and radians in Bullet. A
    // joint removes its constraint before either body leaves the simulation; every operation reports itself
    // through the twin trace.
    class PhysicsJoint : public Object
    {
    public:
        PhysicsJoint();
        ~PhysicsJoint() override;

        virtual void BuildHingeActuator();
        // A hinge without a servo: it turns freely (its limits stored as -180..180 but off) unless its motor runs
        // it at the motor speed.
        virtual void BuildHinge();
        // A joint of no kind: sets its kind and builds nothing.
        virtual void BuildEmpty();
        virtual void BuildSlider();
        virtual void BuildBallAndSocket();
        virtual void BuildPlane();
        virtual void BuildKinematicController();
        // Removes the constraint from the simulation and deletes it; harmless when there is none.
        virtual void FreeJoint();
        // Hinges and sliders: angle or distance limits, both 0 switch them off. Balls: lo is the cone angle
        // (limited when not 0, at most 120 degrees), hi the twist, -hi..hi (limited below 360).
        virtual void SetLimits(float lo, float hi);
        // Switches the hinge's or slider's limits on or off without changing them; the hinge actuator and the
        // slider switch them from SetLimits (on unless both are 0). A change wakes the bodies.
        virtual void EnableLimits(bool state);
        // The hinge actuator's servo (switched from SetMaxTorque: on above 0), which a change applies at once and
        // wakes the bodies; the plain hinge's motor, which takes the switch with the next SetMotorSpeed.
        virtual void EnableMotor(bool state);
        // Hinge: the servo's torque (on when above 0); slider: its force; kinematic controller: the angular and
        // linear friction.
        virtual void SetMaxTorque(float torque);
        virtual void SetMaxForce(float force);
        // Degrees per second (hinge) or units per second (slider).
        virtual void SetMotorSpeed(float speed);
        virtual void SetTargetOffset(float offset);
        // The torque (hinge) or force (slider) that resists motion along the free axis while no servo drives it.
        virtual void SetFriction(float friction);
        // A spring towards offset 0 of the stiffness, with the damper; off when the stiffness is not above 0.
        // Bullet's springs have no relaxation, which is kept only.
        virtual void SetSpring(float relaxation, float stiffness, float damper);
        // Kinematic controller target.
        virtual void SetTargetPosition(float x, float y, float z);
        virtual void SetTargetRotation(const Quat& rotation);
        // Euler angles in degrees; applied to the controller like the quaternion form.
        virtual void SetTargetRotation(float pitch, float yaw, float roll);
        // Stores the rotation (0, 0, roll) without applying it: the controller keeps its last target until the
        // next target position or rotation.
        virtual void SetTargetRotation(float roll);
        // How firmly the constraint holds, clamped to 0..1: 1 (the default) corrects a drift at Bullet's usual
        // rate, 0 not at all.
        virtual void SetStiffness(float stiffness);
        virtual void Wake();
        // Angle in degrees (hinges) or position along the axis (sliders); 0 for other kinds and without a
        // constraint.
        virtual float GetOffset() const;
        // Whether the step reports the offset to the main thread (not for planes, whose offset is the last
        // target given).
        bool Reports() const { return !plane; }
        bool IsBuilt() const { return constraint != nullptr || controlling; }
        bool LimitsEnabled() const { return limitsEnabled; }
        bool MotorEnabled() const { return motorEnabled; }
        float GetStiffness() const { return jointStiffness; }
        const Vec3& GetTargetAngles() const { return targetAngles; }
        const Quat& GetTargetRotation() const { return targetRotation; }

        // Kinematic controller, before every substep of dt seconds.
        void Drive(float dt);

        // Filled on the main thread before the first command.
        std::weak_ptr<Joint> joint;
        std::weak_ptr<PhysicsNode> parent;
        std::weak_ptr<PhysicsNode> child;
        Vec3 position;
        Vec3 pin;

    private:
        bool MakeFrames(const Vec3& direction, const Vec3& origin);
        void BuildAxisJoint(int kind);
        void Install(std::unique_ptr<btTypedConstraint> made);
        void Register();
        void MakeBallConstraint();
        bool BallLimited() const;
        void ApplyLimits();
        void ApplyMotor();
        void ApplySpring();
        void ApplyTarget();
        void ApplyStiffness();
        // EnableLimits and EnableMotor without the trace line: what SetLimits and SetMaxTorque switch.
        void SwitchLimits(bool state);
        void SwitchMotor(bool state);
        bool HingeKind() const { return hinge || plainHinge; }
        int AxisIndex() const;

        std::unique_ptr<btTypedConstraint> constraint;
        btGeneric6DofSpring2Constraint* axis = nullptr;
        bool plainHinge = false;
        bool empty = false;
        bool hinge = false;
        bool slider = false;
        bool ball = false;
        bool plane = false;
        bool kinematic = false;
        bool controlling = false;
        // The joint's frame in the child's and the parent's (or the world's) space, from the build.
        Mat4 childframe;
        Mat4 parentframe;
        float lo = 0.0f;
        float hi = 0.0f;
        bool motorEnabled = false;
        bool limitsEnabled = false;
        float jointStiffness = 1.0f;
        float maxForce = 0.0f;
        float maxTorque = 0.0f;
        float motorSpeed = 1.0f;
        float targetOffset = 0.0f;
        float friction = 0.0f;
        float relaxation = 0.0f;
        float stiffness = 0.0f;
        float damper = 0.0f;
        float linearFriction = 1000.0f;
        float angularFriction = 1000.0f;
        Vec3 targetPosition;
        Quat targetRotation;
        Vec3 targetAngles;
        // The target the controller drives to: the last one applied.
        Vec3 drivePosition;
        Quat driveRotation;
    };
}
