#include "physics/PhysicsJoint.h"

#include "physics/BulletMath.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"
#include "physics/TwinCallTrace.h"
#include "render/vulkan/TwinTrace.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vornek::Physics
{
    using Render::ReportTwinCall;
    using Render::TwinArguments;
    using Render::TwinText;

    namespace
    {
        constexpr float Radians = float(std::numbers::pi / 180.0);
        // Constraint axis indices: linear x (0) and angular x, y, z (3, 4, 5).
        constexpr int LinearX = 0;
        constexpr int AngularX = 3;
        // Bullet's cone-twist swing is at most 120 degrees here; a span no angle reaches leaves a motion free.
        constexpr float MaxCone = 120.0f;
        constexpr float Unlimited = float(2.0 * std::numbers::pi);

        enum AxisKind
        {
            HingeAxis,
            SliderAxis,
            PlaneAxis
        };

        // The speed that closes the distance within one substep, or that the deceleration can still stop at the
        // target, whichever is lower.
        btScalar ApproachSpeed(btScalar distance, btScalar deceleration, btScalar dt)
        {
            return std::min(distance / dt, std::sqrt(2 * deceleration * distance));
        }

        void CappedImpulse(btRigidBody* body, btVector3 impulse, btScalar cap, bool angular)
        {
            if (impulse.length() > cap)
                impulse *= cap / impulse.length();
            if (angular)
                body->applyTorqueImpulse(impulse);
            else
                body->applyCentralImpulse(impulse);
        }

        btDiscreteDynamicsWorld* DynamicsOf(const PhysicsNode& node)
        {
            return node.world ? node.world->GetDynamicsWorld() : nullptr;
        }
    }

    PhysicsJoint::PhysicsJoint() = default;

    PhysicsJoint::~PhysicsJoint()
    {
        FreeJoint();
    }

    void PhysicsJoint::FreeJoint()
    {
        ReportTwinCall(this, "PhysicsJoint::FreeJoint");
        if (!constraint && !controlling)
            return;
        const auto body = child.lock();
        if (constraint && body && DynamicsOf(*body))
            DynamicsOf(*body)->removeConstraint(constraint.get());
        if (body)
            body->DetachJoint(this);
        if (const auto other = parent.lock())
            other->DetachJoint(this);
        constraint.reset();
        axis = nullptr;
        controlling = false;
    }

    // The frame whose x axis is the direction, at the origin, in the child's and in the parent's (or the world's)
    // space. False without a child body in a simulation.
    bool PhysicsJoint::MakeFrames(const Vec3& direction, const Vec3& origin)
    {
        const auto body = child.lock();
        if (!body || !body->GetBody() || !DynamicsOf(*body))
            return false;
        Mat4 frame;
        frame.FromDirection(direction, 0);
        frame.t = Vec4(origin, 1.0f);
        const btTransform global = ToBullet(frame.Normalize());
        childframe = FromBullet(body->GetBody()->getWorldTransform().inverse() * global);
        const auto other = parent.lock();
        parentframe = other && other->GetBody() ? FromBullet(other->GetBody()->getWorldTransform().inverse() * global)
                                                : FromBullet(global);
        return true;
    }

    // Adds the constraint to the child's simulation (bodies joined by it do not collide with each other).
    void PhysicsJoint::Install(std::unique_ptr<btTypedConstraint> made)
    {
        constraint = std::move(made);
        DynamicsOf(*child.lock())->addConstraint(constraint.get(), true);
    }

    void PhysicsJoint::Register()
    {
        const auto self = std::static_pointer_cast<PhysicsJoint>(SharedFromThis());
        if (const auto body = child.lock())
            body->AttachJoint(self);
        if (const auto other = parent.lock())
            other->AttachJoint(self);
    }

    void PhysicsJoint::BuildAxisJoint(int kind)
    {
        if (constraint || !MakeFrames(pin, kind == PlaneAxis ? child.lock()->GetMatrix().GetTranslation() : position))
            return;
        btRigidBody* a = child.lock()->GetBody();
        const auto other = parent.lock();
        std::unique_ptr<btGeneric6DofSpring2Constraint> made;
        if (other && other->GetBody())
            made = std::make_unique<btGeneric6DofSpring2Constraint>(*a, *other->GetBody(), ToBullet(childframe),
                                                                     ToBullet(parentframe));
        else
            made = std::make_unique<btGeneric6DofSpring2Constraint>(*a, ToBullet(childframe));
        // A lower limit above the upper one frees the motion; equal limits lock it.
        const float slides = kind == SliderAxis ? 1.0f : 0.0f;
        const float glides = kind == PlaneAxis ? 1.0f : 0.0f;
        const float turns = kind == SliderAxis ? 0.0f : 1.0f;
        made->setLinearLowerLimit(btVector3(slides, glides, glides));
        made->setLinearUpperLimit(btVector3(0, 0, 0));
        made->setAngularLowerLimit(btVector3(turns, 0, 0));
        made->setAngularUpperLimit(btVector3(0, 0, 0));
        axis = made.get();
        Install(std::move(made));
        Register();
        ApplyLimits();
        ApplyMotor();
        ApplySpring();
    }

    void PhysicsJoint::BuildHingeActuator()
    {
        ReportTwinCall(this, "PhysicsJoint::BuildHingeActuator");
        hinge = true;
        BuildAxisJoint(HingeAxis);
    }

    void PhysicsJoint::BuildSlider()
    {
        ReportTwinCall(this, "PhysicsJoint::BuildSlider");
        slider = true;
        BuildAxisJoint(SliderAxis);
    }

    // The body's origin stays in the plane normal to the pin through it, and the body turns only about the pin.
    void PhysicsJoint::BuildPlane()
    {
        ReportTwinCall(this, "PhysicsJoint::BuildPlane");
        plane = true;
        BuildAxisJoint(PlaneAxis);
    }

    void PhysicsJoint::BuildBallAndSocket()
    {
        ReportTwinCall(this, "PhysicsJoint::BuildBallAndSocket");
        ball = true;
        const auto body = child.lock();
        if (constraint || !body)
            return;
        Vec3 direction = body->GetMatrix().GetTranslation() - position;
        if (direction.Length() < 1e-6f)
            direction = Vec3(1, 0, 0);
        if (!MakeFrames(direction.Normalize(), position))
            return;
        lo = 0.0f;
        hi = 360.0f;
        MakeBallConstraint();
        Register();
    }

    bool PhysicsJoint::BallLimited() const
    {
        return lo != 0.0f || hi < 360.0f;
    }

    // A point-to-point constraint while unlimited, a cone-twist constraint about the frame's x axis otherwise;
    // made again when the limits switch between the two.
    void PhysicsJoint::MakeBallConstraint()
    {
        const auto body = child.lock();
        if (!body || !body->GetBody() || !DynamicsOf(*body))
            return;
        const bool limited = BallLimited();
        auto* cone = dynamic_cast<btConeTwistConstraint*>(constraint.get());
        if (constraint && limited == (cone != nullptr))
        {
            if (cone)
            {
                const float swing = lo != 0.0f ? std::min(std::fabs(lo), MaxCone) * Radians : Unlimited;
                const float twist = hi < 360.0f ? std::fabs(hi) * Radians : Unlimited;
                cone->setLimit(swing, swing, twist);
            }
            return;
        }
        if (constraint)
            DynamicsOf(*body)->removeConstraint(constraint.get());
        btRigidBody* a = body->GetBody();
        const auto other = parent.lock();
        btRigidBody* b = other ? other->GetBody() : nullptr;
        if (limited)
            constraint = b ? std::make_unique<btConeTwistConstraint>(*a, *b, ToBullet(childframe), ToBullet(parentframe))
                           : std::make_unique<btConeTwistConstraint>(*a, ToBullet(childframe));
        else
            constraint = b ? std::make_unique<btPoint2PointConstraint>(*a, *b, ToBullet(childframe.GetTranslation()),
                                                                      ToBullet(parentframe.GetTranslation()))
                           : std::make_unique<btPoint2PointConstraint>(*a, ToBullet(childframe.GetTranslation()));
        DynamicsOf(*body)->addConstraint(constraint.get(), true);
        if (limited)
            MakeBallConstraint();
    }

    // The controller holds the body where it is until it is given a target.
    void PhysicsJoint::BuildKinematicController()
    {
        ReportTwinCall(this, "PhysicsJoint::BuildKinematicController");
        kinematic = true;
        const auto body = child.lock();
        if (controlling || !body || !body->GetBody() || !body->world)
            return;
        targetPosition = body->GetMatrix().GetTranslation();
        targetRotation = body->GetMatrix().GetQuaternion();
        controlling = true;
        const auto self = std::static_pointer_cast<PhysicsJoint>(SharedFromThis());
        body->world->AddController(self);
        Register();
    }

    void PhysicsJoint::SetLimits(float low, float high)
    {
        ReportTwinCall(this, "PhysicsJoint::SetLimits", [&] { return TwinArguments(low, high); });
        if (low == lo && high == hi)
            return;
        lo = low;
        hi = high;
        if (ball)
            MakeBallConstraint();
        ApplyLimits();
        Wake();
    }

    // The free axis is limited while limits are set; a slider's limits act only while its motor has no force.
    void PhysicsJoint::ApplyLimits()
    {
        if (!axis)
            return;
        const bool limited = lo != 0.0f || hi != 0.0f;
        if (hinge)
        {
            axis->setAngularLowerLimit(btVector3(limited ? lo * Radians : 1.0f, 0, 0));
            axis->setAngularUpperLimit(btVector3(limited ? hi * Radians : 0.0f, 0, 0));
        }
        else if (slider)
        {
            const bool rows = limited && maxForce == 0.0f;
            axis->setLinearLowerLimit(btVector3(rows ? lo : 1.0f, 0, 0));
            axis->setLinearUpperLimit(btVector3(rows ? hi : 0.0f, 0, 0));
        }
    }

    void PhysicsJoint::SetMaxTorque(float torque)
    {
        ReportTwinCall(this, "PhysicsJoint::SetMaxTorque", [&] { return TwinText(torque); });
        maxTorque = torque;
        if (kinematic)
            angularFriction = std::fabs(torque);
        ApplyMotor();
    }

    void PhysicsJoint::SetMaxForce(float force)
    {
        ReportTwinCall(this, "PhysicsJoint::SetMaxForce", [&] { return TwinText(force); });
        maxForce = force;
        if (kinematic)
            linearFriction = std::fabs(force);
        ApplyLimits();
        ApplyMotor();
    }

    void PhysicsJoint::SetMotorSpeed(float speed)
    {
        ReportTwinCall(this, "PhysicsJoint::SetMotorSpeed", [&] { return TwinText(speed); });
        motorSpeed = hinge ? speed * Radians : speed;
        ApplyMotor();
    }

    void PhysicsJoint::SetTargetOffset(float offset)
    {
        ReportTwinCall(this, "PhysicsJoint::SetTargetOffset", [&] { return TwinText(offset); });
        if (!hinge && !slider)
            return;
        if (lo != 0.0f || hi != 0.0f)
            offset = std::clamp(offset, std::min(lo, hi), std::max(lo, hi));
        if (offset == targetOffset || std::isnan(offset))
            return;
        targetOffset = offset;
        ApplyMotor();
        Wake();
    }

    void PhysicsJoint::SetFriction(float value)
    {
        ReportTwinCall(this, "PhysicsJoint::SetFriction", [&] { return TwinText(value); });
        friction = std::fabs(value);
        ApplyMotor();
        Wake();
    }

    void PhysicsJoint::SetSpring(float r, float s, float d)
    {
        ReportTwinCall(this, "PhysicsJoint::SetSpring", [&] { return TwinArguments(r, s, d); });
        relaxation = r;
        stiffness = s;
        damper = d;
        ApplySpring();
        Wake();
    }

    int PhysicsJoint::AxisIndex() const
    {
        return hinge ? AngularX : LinearX;
    }

    // A servo towards the target offset at the motor speed with the torque or force as its limit; without one,
    // friction is a motor that holds the axis still up to the friction's torque or force.
    void PhysicsJoint::ApplyMotor()
    {
        if (!axis || plane)
            return;
        const int index = AxisIndex();
        const bool servo = hinge ? maxTorque > 0.0f : maxForce != 0.0f;
        const bool on = servo || friction > 0.0f;
        axis->enableMotor(index, on);
        axis->setServo(index, servo);
        axis->setServoTarget(index, hinge ? targetOffset * Radians : targetOffset);
        axis->setTargetVelocity(index, servo ? std::fabs(motorSpeed) : 0.0f);
        axis->setMaxMotorForce(index, servo ? std::fabs(hinge ? maxTorque : maxForce) : friction);
    }

    void PhysicsJoint::ApplySpring()
    {
        if (!axis || plane)
            return;
        const int index = AxisIndex();
        const bool on = stiffness > 0.0f;
        axis->enableSpring(index, on);
        if (!on)
            return;
        axis->setStiffness(index, stiffness);
        axis->setDamping(index, std::max(damper, 0.0f));
        axis->setEquilibriumPoint(index, 0.0f);
    }

    void PhysicsJoint::SetTargetPosition(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsJoint::SetTargetPosition", [&] { return TwinArguments(x, y, z); });
        Wake();
        targetPosition = Vec3(x, y, z);
    }

    void PhysicsJoint::SetTargetRotation(const Quat& rotation)
    {
        ReportTwinCall(this, "PhysicsJoint::SetTargetRotation",
                       [&] { return TwinText(Vec4(rotation.x, rotation.y, rotation.z, rotation.w)); });
        targetRotation = rotation;
    }

    void PhysicsJoint::Drive(float dt)
    {
        const auto body = child.lock();
        btRigidBody* rigid = body ? body->GetBody() : nullptr;
        if (!controlling || !rigid || rigid->getInvMass() == 0 || dt <= 0)
            return;
        rigid->activate(true);
        // Linear: the impulse towards the target within the substep, after what the substep's forces (gravity
        // included) add, no faster than the friction can still stop the body at the target.
        const btVector3 coming = rigid->getLinearVelocity() + rigid->getTotalForce() * rigid->getInvMass() * dt;
        const btVector3 error = ToBullet(targetPosition) - rigid->getCenterOfMassPosition();
        const btScalar braking = std::max(linearFriction * rigid->getInvMass() - rigid->getTotalForce().length() *
                                                                                     rigid->getInvMass(),
                                          btScalar(0));
        const btVector3 wanted = error * (ApproachSpeed(error.length(), braking, dt) / std::max(error.length(), btScalar(1e-9)));
        CappedImpulse(rigid, (wanted - coming) / rigid->getInvMass(), linearFriction * dt, false);
        // Angular: the same for the shortest turn to the target rotation.
        const btQuaternion target = ToBullet(Mat4(Vec3(), targetRotation, Vec3(1, 1, 1))).getRotation();
        btQuaternion turn = target * rigid->getOrientation().inverse();
        if (turn.getW() < 0)
            turn = -turn;
        const btScalar angle = turn.getAngle();
        const btMatrix3x3& inverseInertia = rigid->getInvInertiaTensorWorld();
        if (std::fabs(inverseInertia.determinant()) < 1e-12f)
            return;
        const btVector3& local = rigid->getInvInertiaDiagLocal();
        const btScalar turning = angularFriction * std::min({local.x(), local.y(), local.z()});
        const btVector3 spin = angle > 1e-6f ? turn.getAxis() * ApproachSpeed(angle, turning, dt) : btVector3(0, 0, 0);
        const btVector3 comingSpin = rigid->getAngularVelocity() + inverseInertia * rigid->getTotalTorque() * dt;
        CappedImpulse(rigid, inverseInertia.inverse() * (spin - comingSpin), angularFriction * dt, true);
    }

    void PhysicsJoint::Wake()
    {
        if (const auto body = child.lock())
            body->Wake();
        if (const auto body = parent.lock())
            body->Wake();
    }

    float PhysicsJoint::GetOffset() const
    {
        if (!axis || plane)
            return 0.0f;
        axis->calculateTransforms();
        if (hinge)
            return float(axis->getAngle(0)) / Radians;
        if (slider)
            return float(axis->getRelativePivotPosition(0));
        return 0.0f;
    }
}
