#include "physics/PhysicsJoint.h"

#include "physics/BulletMath.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vornek::Physics
{
    namespace
    {
        constexpr float Radians = float(std::numbers::pi / 180.0);
        // The constraint axis index of the free motion: linear x (0) or angular x (3).
        constexpr int LinearX = 0;
        constexpr int AngularX = 3;
    }

    PhysicsJoint::PhysicsJoint() = default;

    PhysicsJoint::~PhysicsJoint()
    {
        FreeJoint();
    }

    void PhysicsJoint::FreeJoint()
    {
        if (!constraint)
            return;
        const auto body = child.lock();
        if (body && body->world && body->world->GetDynamicsWorld())
            body->world->GetDynamicsWorld()->removeConstraint(constraint.get());
        if (body)
            body->DetachJoint(this);
        if (const auto other = parent.lock())
            other->DetachJoint(this);
        constraint.reset();
        axis = nullptr;
    }

    // A frame whose x axis is the pin, at the joint's position, in the space of each body.
    void PhysicsJoint::BuildAxisJoint(bool angular)
    {
        const auto body = child.lock();
        if (!body || !body->GetBody() || !body->world || !body->world->GetDynamicsWorld())
            return;
        Mat4 frame;
        frame.FromDirection(pin, 0);
        frame.t = Vec4(position, 1.0f);
        const btTransform global = ToBullet(frame.Normalize());
        btRigidBody* a = body->GetBody();
        const btTransform ina = a->getWorldTransform().inverse() * global;
        const auto other = parent.lock();
        std::unique_ptr<btGeneric6DofSpring2Constraint> made;
        if (other && other->GetBody())
            made = std::make_unique<btGeneric6DofSpring2Constraint>(
                *a, *other->GetBody(), ina, other->GetBody()->getWorldTransform().inverse() * global);
        else
            made = std::make_unique<btGeneric6DofSpring2Constraint>(*a, ina);
        made->setLinearLowerLimit(btVector3(angular ? 0 : 1, 0, 0));
        made->setLinearUpperLimit(btVector3(0, 0, 0));
        made->setAngularLowerLimit(btVector3(angular ? 1 : 0, 0, 0));
        made->setAngularUpperLimit(btVector3(0, 0, 0));
        axis = made.get();
        constraint = std::move(made);
        body->world->GetDynamicsWorld()->addConstraint(constraint.get(), true);
        body->AttachJoint(std::static_pointer_cast<PhysicsJoint>(SharedFromThis()));
        if (other)
            other->AttachJoint(std::static_pointer_cast<PhysicsJoint>(SharedFromThis()));
        ApplyLimits();
        ApplyMotor();
    }

    void PhysicsJoint::BuildHingeActuator()
    {
        hinge = true;
        BuildAxisJoint(true);
    }

    void PhysicsJoint::BuildSlider()
    {
        slider = true;
        BuildAxisJoint(false);
    }

    void PhysicsJoint::BuildBallAndSocket()
    {
        ball = true;
        const auto body = child.lock();
        if (!body || !body->GetBody() || !body->world || !body->world->GetDynamicsWorld())
            return;
        btRigidBody* a = body->GetBody();
        const btVector3 pivot = ToBullet(position);
        const btVector3 ina = a->getWorldTransform().inverse() * pivot;
        const auto other = parent.lock();
        if (other && other->GetBody())
            constraint = std::make_unique<btPoint2PointConstraint>(
                *a, *other->GetBody(), ina, other->GetBody()->getWorldTransform().inverse() * pivot);
        else
            constraint = std::make_unique<btPoint2PointConstraint>(*a, ina);
        body->world->GetDynamicsWorld()->addConstraint(constraint.get(), true);
        body->AttachJoint(std::static_pointer_cast<PhysicsJoint>(SharedFromThis()));
        if (other)
            other->AttachJoint(std::static_pointer_cast<PhysicsJoint>(SharedFromThis()));
    }

    void PhysicsJoint::SetLimits(float low, float high)
    {
        if (low == lo && high == hi)
            return;
        lo = low;
        hi = high;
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
        maxTorque = torque;
        ApplyMotor();
    }

    void PhysicsJoint::SetMaxForce(float force)
    {
        maxForce = force;
        ApplyLimits();
        ApplyMotor();
    }

    void PhysicsJoint::SetMotorSpeed(float speed)
    {
        motorSpeed = hinge ? speed * Radians : speed;
        ApplyMotor();
    }

    void PhysicsJoint::SetTargetOffset(float offset)
    {
        if ((lo != 0.0f || hi != 0.0f))
            offset = std::clamp(offset, std::min(lo, hi), std::max(lo, hi));
        if (offset == targetOffset || std::isnan(offset))
            return;
        targetOffset = offset;
        ApplyMotor();
        Wake();
    }

    // A servo towards the target offset at the motor speed, with the torque or force as its limit.
    void PhysicsJoint::ApplyMotor()
    {
        if (!axis)
            return;
        const int index = hinge ? AngularX : LinearX;
        const float strength = std::fabs(hinge ? maxTorque : maxForce);
        const bool on = hinge ? maxTorque > 0.0f : maxForce != 0.0f;
        axis->enableMotor(index, on);
        axis->setServo(index, on);
        axis->setServoTarget(index, hinge ? targetOffset * Radians : targetOffset);
        axis->setTargetVelocity(index, std::fabs(motorSpeed));
        axis->setMaxMotorForce(index, strength);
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
        if (!axis)
            return 0.0f;
        axis->calculateTransforms();
        if (hinge)
            return float(axis->getAngle(0)) / Radians;
        if (slider)
            return float(axis->getRelativePivotPosition(0));
        return 0.0f;
    }
}
