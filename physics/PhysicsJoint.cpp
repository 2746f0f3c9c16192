/*
 * Builds joints between Bullet bodies and keeps their parameters in step with the stored settings.
 * A build records the kind, derives the joint's frame in both bodies' spaces, adds a constraint to
 * the child's world and attaches the joint to both nodes. The controller kind makes no constraint;
 * it joins the world's controllers and pushes its body in Drive. Setters store their values, and
 * the Apply methods that write to Bullet work from those values and do nothing until a constraint
 * exists. FreeJoint takes the constraint out again and must run before the same joint can be built
 * anew.
 */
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
        // The torque a plain hinge's motor may use while no friction bounds it.
        constexpr float UnboundedTorque = 1e6f;
        // Bullet's error reduction of a six-degree constraint's limit rows at full stiffness (its default).
        constexpr float LimitErp = 0.2f;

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
            // The second term is the speed from which the deceleration stops exactly at the
            // target. With distance 2, deceleration 9 and dt 0.01 the two limits are 200 and 6, so
            // 6 is returned; a deceleration of 0 gives 0.
            return std::min(distance / dt, std::sqrt(2 * deceleration * distance));
        }

        void CappedImpulse(btRigidBody* body, btVector3 impulse, btScalar cap, bool angular)
        {
            // Scaling keeps the direction: an impulse of length 40 with a cap of 10 is multiplied
            // by 0.25.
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
        // Makes a second call harmless, such as the destructor's after an explicit one, since both
        // conditions are cleared below.
        if (!constraint && !controlling)
            return;
        const auto body = child.lock();
        // The world holds a raw pointer to the constraint, so it must be removed there before
        // reset deletes it.
        if (constraint && body && DynamicsOf(*body))
            DynamicsOf(*body)->removeConstraint(constraint.get());
        // Passing this rather than a shared_ptr lets the destructor make the same call.
        if (body)
            body->DetachJoint(this);
        if (const auto other = parent.lock())
            other->DetachJoint(this);
        constraint.reset();
        // It points into the constraint just deleted; while it is null, the Apply methods and
        // GetOffset leave it alone.
        axis = nullptr;
        controlling = false;
    }

    // The frame whose x axis is the direction, at the origin, in the child's and in the parent's (or the world's)
    // space. False without a child body in a simulation.
    bool PhysicsJoint::MakeFrames(const Vec3& direction, const Vec3& origin)
    {
        const auto body = child.lock();
        // Install relies on these checks: it dereferences the child and its world without asking
        // again.
        if (!body || !body->GetBody() || !DynamicsOf(*body))
            return false;
        Mat4 frame;
        frame.FromDirection(direction, 0);
        frame.t = Vec4(origin, 1.0f);
        const btTransform global = ToBullet(frame.Normalize());
        // A body's transform times the local frame gives the global one, so the inverse recovers
        // the local frame. For an unrotated body at x 5 and an origin at x 7, the child frame sits
        // at x 2.
        childframe = FromBullet(body->GetBody()->getWorldTransform().inverse() * global);
        const auto other = parent.lock();
        parentframe = other && other->GetBody() ? FromBullet(other->GetBody()->getWorldTransform().inverse() * global)
                                                : FromBullet(global);
        return true;
    }

    // Adds the constraint to the child's simulation (bodies joined by it do not collide with each other).
    void PhysicsJoint::Install(std::unique_ptr<btTypedConstraint> made)
    {
        // The joint owns the constraint from here on, and ApplyStiffness works on the member, so
        // the move comes first. The world receives only a raw pointer.
        constraint = std::move(made);
        ApplyStiffness();
        DynamicsOf(*child.lock())->addConstraint(constraint.get(), true);
    }

    void PhysicsJoint::Register()
    {
        // Needs the joint to be owned by a shared_ptr already, so a build cannot run from the
        // constructor.
        const auto self = std::static_pointer_cast<PhysicsJoint>(SharedFromThis());
        if (const auto body = child.lock())
            body->AttachJoint(self);
        if (const auto other = parent.lock())
            other->AttachJoint(self);
    }

    void PhysicsJoint::BuildAxisJoint(int kind)
    {
        // An existing constraint blocks a second build. A plane's frame sits at the child's own
        // origin and ignores the joint's position.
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
        // A slider gets lower limits (1, 0, 0) and is free along x only; a plane gets (0, 1, 1)
        // and is free across the pin but locked along it; a hinge gets (0, 0, 0) and keeps its
        // point fixed. Hinges and planes then have a free turn about x.
        made->setLinearLowerLimit(btVector3(slides, glides, glides));
        made->setLinearUpperLimit(btVector3(0, 0, 0));
        made->setAngularLowerLimit(btVector3(turns, 0, 0));
        made->setAngularUpperLimit(btVector3(0, 0, 0));
        // Set before Install, whose ApplyStiffness takes the six-degree branch only when axis is
        // set, and before the move empties made.
        axis = made.get();
        Install(std::move(made));
        Register();
        // These write the stored settings over the free-axis values above. They choose their axis
        // by the kind flags, so each Build method sets its flag before calling here.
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

    void PhysicsJoint::BuildHinge()
    {
        ReportTwinCall(this, "PhysicsJoint::BuildHinge");
        plainHinge = true;
        BuildAxisJoint(HingeAxis);
        if (!constraint)
            return;
        // Stored, not switched on: the hinge turns freely until EnableLimits.
        lo = -180.0f;
        hi = 180.0f;
        // SwitchLimits returns at once if limits are already off, so ApplyLimits follows to write
        // the axis in that case too.
        SwitchLimits(false);
        ApplyLimits();
    }

    void PhysicsJoint::BuildEmpty()
    {
        ReportTwinCall(this, "PhysicsJoint::BuildEmpty");
        empty = true;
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
        // The frame's x axis runs from the joint to the child's origin, so a cone limit set later
        // is centred on the pose at build time. When the two points coincide there is no direction
        // to normalize, and world x stands in.
        Vec3 direction = body->GetMatrix().GetTranslation() - position;
        if (direction.Length() < 1e-6f)
            direction = Vec3(1, 0, 0);
        if (!MakeFrames(direction.Normalize(), position))
            return;
        // The unlimited values as BallLimited reads them; limits stored before the build are
        // replaced.
        lo = 0.0f;
        hi = 360.0f;
        MakeBallConstraint();
        Register();
    }

    bool PhysicsJoint::BallLimited() const
    {
        // Either limit is enough: lo 30 limits the cone, hi 90 the twist. Limits of 0 and 0 count
        // as a twist limit of 0, whereas for a hinge or slider they switch limits off.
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
        // A constraint of the right type is kept, and a cone only gets its new spans.
        if (constraint && limited == (cone != nullptr))
        {
            if (cone)
            {
                // The sign of lo is ignored and its size capped: -30 gives a swing of 30 degrees,
                // 150 gives 120. A part without a limit gets the unreachable span.
                const float swing = lo != 0.0f ? std::min(std::fabs(lo), MaxCone) * Radians : Unlimited;
                const float twist = hi < 360.0f ? std::fabs(hi) * Radians : Unlimited;
                cone->setLimit(swing, swing, twist);
            }
            return;
        }
        // The assignment below deletes the old constraint, so it has to leave the world first.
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
        // A new constraint starts with Bullet's own rates, so the stored stiffness is written
        // again.
        ApplyStiffness();
        DynamicsOf(*body)->addConstraint(constraint.get(), true);
        // The second pass sets the spans: it finds a cone that matches the limits, takes the
        // setLimit branch and returns, so the recursion goes one level deep.
        if (limited)
            MakeBallConstraint();
    }

    // The controller holds the body where it is until it is given a target.
    void PhysicsJoint::BuildKinematicController()
    {
        ReportTwinCall(this, "PhysicsJoint::BuildKinematicController");
        kinematic = true;
        const auto body = child.lock();
        // The controlling flag keeps the joint from being added to the world's controllers twice.
        if (controlling || !body || !body->GetBody() || !body->world)
            return;
        targetPosition = body->GetMatrix().GetTranslation();
        targetRotation = body->GetMatrix().GetQuaternion();
        targetAngles = targetRotation.ToEuler();
        drivePosition = targetPosition;
        driveRotation = targetRotation;
        controlling = true;
        const auto self = std::static_pointer_cast<PhysicsJoint>(SharedFromThis());
        body->world->AddController(self);
        Register();
    }

    void PhysicsJoint::SetLimits(float low, float high)
    {
        ReportTwinCall(this, "PhysicsJoint::SetLimits", [&] { return TwinArguments(low, high); });
        // A repeat wakes nothing and leaves the limits switched as EnableLimits last set them.
        if (low == lo && high == hi)
            return;
        lo = low;
        hi = high;
        if (ball)
            MakeBallConstraint();
        if (hinge || slider)
            SwitchLimits(lo != 0.0f || hi != 0.0f);
        // SwitchLimits writes the limits only when the switch flips, so new values on an axis that
        // is already limited need this call.
        ApplyLimits();
        Wake();
    }

    void PhysicsJoint::EnableLimits(bool state)
    {
        ReportTwinCall(this, "PhysicsJoint::EnableLimits", [&] { return TwinText(state); });
        SwitchLimits(state);
    }

    void PhysicsJoint::SwitchLimits(bool state)
    {
        if (state == limitsEnabled)
            return;
        limitsEnabled = state;
        ApplyLimits();
        Wake();
    }

    // The free axis is limited while limits are on; a slider's limits act only while its motor has no force.
    void PhysicsJoint::ApplyLimits()
    {
        if (!axis)
            return;
        const bool limited = limitsEnabled;
        if (HingeKind())
        {
            // Limits of -45 and 45 become about -0.785 and 0.785 radians; while off, 1 above 0
            // frees the turn.
            axis->setAngularLowerLimit(btVector3(limited ? lo * Radians : 1.0f, 0, 0));
            axis->setAngularUpperLimit(btVector3(limited ? hi * Radians : 0.0f, 0, 0));
        }
        else if (slider)
        {
            // While a force is set, the limits act only through the clamp in SetTargetOffset.
            const bool rows = limited && maxForce == 0.0f;
            axis->setLinearLowerLimit(btVector3(rows ? lo : 1.0f, 0, 0));
            axis->setLinearUpperLimit(btVector3(rows ? hi : 0.0f, 0, 0));
        }
    }

    void PhysicsJoint::SetMaxTorque(float torque)
    {
        ReportTwinCall(this, "PhysicsJoint::SetMaxTorque", [&] { return TwinText(torque); });
        maxTorque = torque;
        // Drive uses this as an impulse cap, which must not be negative.
        if (kinematic)
            angularFriction = std::fabs(torque);
        if (hinge)
            SwitchMotor(torque > 0.0f);
        // Going from torque 5 to 10 flips no switch, so the new strength has to be written here.
        ApplyMotor();
    }

    void PhysicsJoint::EnableMotor(bool state)
    {
        ReportTwinCall(this, "PhysicsJoint::EnableMotor", [&] { return TwinText(state); });
        SwitchMotor(state);
    }

    void PhysicsJoint::SwitchMotor(bool state)
    {
        if (state == motorEnabled)
            return;
        motorEnabled = state;
        // The plain hinge's motor takes the switch with its next speed.
        if (plainHinge)
            return;
        ApplyMotor();
        Wake();
    }

    void PhysicsJoint::SetMaxForce(float force)
    {
        ReportTwinCall(this, "PhysicsJoint::SetMaxForce", [&] { return TwinText(force); });
        maxForce = force;
        if (kinematic)
            linearFriction = std::fabs(force);
        // The force also decides whether a slider's limits act, so they are rewritten before the
        // motor.
        ApplyLimits();
        ApplyMotor();
    }

    void PhysicsJoint::SetMotorSpeed(float speed)
    {
        ReportTwinCall(this, "PhysicsJoint::SetMotorSpeed", [&] { return TwinText(speed); });
        // The conversion depends on the kind flag, so the build has to come first: for a hinge, 90
        // is then stored as about 1.571.
        motorSpeed = HingeKind() ? speed * Radians : speed;
        ApplyMotor();
    }

    void PhysicsJoint::SetTargetOffset(float offset)
    {
        ReportTwinCall(this, "PhysicsJoint::SetTargetOffset", [&] { return TwinText(offset); });
        if (!hinge && !slider)
            return;
        // std::clamp requires its bounds in order, hence min and max for limits given the wrong
        // way round. With limits -45 and 45, an offset of 60 becomes 45.
        if (limitsEnabled)
            offset = std::clamp(offset, std::min(lo, hi), std::max(lo, hi));
        // NaN equals nothing, itself included, so it needs its own test to stay out of the motor.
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
        // A plane would get LinearX too, which is why ApplyMotor and ApplySpring leave planes out
        // before asking.
        return HingeKind() ? AngularX : LinearX;
    }

    // A servo towards the target offset at the motor speed with the torque or force as its limit; without one,
    // friction is a motor that holds the axis still up to the friction's torque or force. A plain hinge's motor
    // turns it at the motor speed, its torque bounded by the friction when there is one.
    void PhysicsJoint::ApplyMotor()
    {
        if (!axis || plane)
            return;
        const int index = AxisIndex();
        if (plainHinge)
        {
            // With the motor on and no friction, the hinge turns at the motor speed with the large
            // torque; with friction 20 it does so with at most 20. With the motor off, friction 20
            // drives towards speed 0 and so brakes the hinge.
            axis->enableMotor(index, motorEnabled || friction > 0.0f);
            axis->setServo(index, false);
            axis->setTargetVelocity(index, motorEnabled ? motorSpeed : 0.0f);
            axis->setMaxMotorForce(index, motorEnabled && friction == 0.0f ? UnboundedTorque : friction);
            return;
        }
        // A slider's servo runs for a negative force as well, since only its size is used below.
        const bool servo = hinge ? motorEnabled : maxForce != 0.0f;
        const bool on = servo || friction > 0.0f;
        axis->enableMotor(index, on);
        axis->setServo(index, servo);
        axis->setServoTarget(index, hinge ? targetOffset * Radians : targetOffset);
        // In servo mode Bullet takes the direction from the target, so only the size of the speed
        // matters.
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
        // Negative damping would feed energy into the motion instead of removing it.
        axis->setDamping(index, std::max(damper, 0.0f));
        axis->setEquilibriumPoint(index, 0.0f);
    }

    void PhysicsJoint::SetTargetPosition(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsJoint::SetTargetPosition", [&] { return TwinArguments(x, y, z); });
        Wake();
        targetPosition = Vec3(x, y, z);
        ApplyTarget();
    }

    void PhysicsJoint::SetTargetRotation(const Quat& rotation)
    {
        ReportTwinCall(this, "PhysicsJoint::SetTargetRotation",
                       [&] { return TwinText(Vec4(rotation.x, rotation.y, rotation.z, rotation.w)); });
        targetRotation = rotation;
        targetAngles = rotation.ToEuler();
        ApplyTarget();
    }

    void PhysicsJoint::SetTargetRotation(float pitch, float yaw, float roll)
    {
        ReportTwinCall(this, "PhysicsJoint::SetTargetRotation", [&] { return TwinArguments(pitch, yaw, roll); });
        targetAngles = Vec3(pitch, yaw, roll);
        targetRotation = Quat(targetAngles);
        ApplyTarget();
    }

    void PhysicsJoint::SetTargetRotation(float roll)
    {
        ReportTwinCall(this, "PhysicsJoint::SetTargetRotation", [&] { return TwinText(roll); });
        targetAngles = Vec3(0.0f, 0.0f, roll);
        targetRotation = Quat(targetAngles);
    }

    void PhysicsJoint::ApplyTarget()
    {
        if (!kinematic)
            return;
        // Both halves are copied together, so a rotation that was stored without being applied
        // takes effect with the next target position.
        drivePosition = targetPosition;
        driveRotation = targetRotation;
    }

    void PhysicsJoint::SetStiffness(float value)
    {
        ReportTwinCall(this, "PhysicsJoint::SetStiffness", [&] { return TwinText(value); });
        // std::clamp would let NaN through, so the previous stiffness is kept for it.
        jointStiffness = std::isnan(value) ? jointStiffness : std::clamp(value, 0.0f, 1.0f);
        ApplyStiffness();
    }

    // Every row of the constraint corrects its error at the stiffness times Bullet's usual rate: the limit rows'
    // own rate for the six-degree constraints, the solver's for the others.
    void PhysicsJoint::ApplyStiffness()
    {
        if (!constraint)
            return;
        if (axis)
        {
            // A stiffness of 0.5 gives 0.1 on each of the three linear and three angular axes.
            for (int index = 0; index < 6; ++index)
                axis->setParam(BT_CONSTRAINT_STOP_ERP, LimitErp * jointStiffness, index);
            return;
        }
        const auto body = child.lock();
        const btDiscreteDynamicsWorld* dynamics = body ? DynamicsOf(*body) : nullptr;
        const btScalar erp = (dynamics ? dynamics->getSolverInfo().m_erp : LimitErp) * jointStiffness;
        // The cone-twist constraint is given the rate per axis index, the point-to-point
        // constraint once without an index.
        if (dynamic_cast<btConeTwistConstraint*>(constraint.get()))
        {
            for (int index = 0; index < 3; ++index)
                constraint->setParam(BT_CONSTRAINT_ERP, erp, index);
        }
        else
            constraint->setParam(BT_CONSTRAINT_ERP, erp);
    }

    void PhysicsJoint::Drive(float dt)
    {
        const auto body = child.lock();
        btRigidBody* rigid = body ? body->GetBody() : nullptr;
        // An inverse mass of 0 marks a body that impulses cannot move, and it is a divisor below,
        // as dt is in ApproachSpeed.
        if (!controlling || !rigid || rigid->getInvMass() == 0 || dt <= 0)
            return;
        rigid->activate(true);
        // Linear: the impulse towards the target within the substep, after what the substep's forces (gravity
        // included) add, no faster than the friction can still stop the body at the target.
        const btVector3 coming = rigid->getLinearVelocity() + rigid->getTotalForce() * rigid->getInvMass() * dt;
        const btVector3 error = ToBullet(drivePosition) - rigid->getCenterOfMassPosition();
        // What the friction can still brake with after holding against the substep's forces. For a
        // mass of 2, friction 100 and a force of 20 this is 50 - 10 = 40. If the forces are
        // stronger than the friction it is 0, and the wanted speed becomes 0 as well.
        const btScalar braking = std::max(linearFriction * rigid->getInvMass() - rigid->getTotalForce().length() *
                                                                                     rigid->getInvMass(),
                                          btScalar(0));
        // Scales the error to the length of the approach speed; the lower bound on the divisor
        // avoids 0 / 0 once the body is on target.
        const btVector3 wanted = error * (ApproachSpeed(error.length(), braking, dt) / std::max(error.length(), btScalar(1e-9)));
        // Dividing by the inverse mass turns the change of velocity into an impulse. The cap is
        // what a force of the friction's size gives over the substep.
        CappedImpulse(rigid, (wanted - coming) / rigid->getInvMass(), linearFriction * dt, false);
        // Angular: the same for the shortest turn to the target rotation.
        const btQuaternion target = ToBullet(Mat4(Vec3(), driveRotation, Vec3(1, 1, 1))).getRotation();
        btQuaternion turn = target * rigid->getOrientation().inverse();
        // A quaternion and its negative are the same rotation, but a negative w describes the long
        // way round: a turn of 300 degrees becomes one of 60 the other way.
        if (turn.getW() < 0)
            turn = -turn;
        const btScalar angle = turn.getAngle();
        const btMatrix3x3& inverseInertia = rigid->getInvInertiaTensorWorld();
        // The tensor is inverted below, which fails for a body that cannot turn about some axis.
        // The linear impulse has been given by then.
        if (std::fabs(inverseInertia.determinant()) < 1e-12f)
            return;
        const btVector3& local = rigid->getInvInertiaDiagLocal();
        // The smallest inverse inertia belongs to the axis hardest to turn, so the braking is not
        // overestimated for the other axes.
        const btScalar turning = angularFriction * std::min({local.x(), local.y(), local.z()});
        // A turn this small has no dependable axis, so the body is only brought to rest.
        const btVector3 spin = angle > 1e-6f ? turn.getAxis() * ApproachSpeed(angle, turning, dt) : btVector3(0, 0, 0);
        const btVector3 comingSpin = rigid->getAngularVelocity() + inverseInertia * rigid->getTotalTorque() * dt;
        // The inertia tensor times the change of spin is the angular impulse, capped like the
        // linear one.
        CappedImpulse(rigid, inverseInertia.inverse() * (spin - comingSpin), angularFriction * dt, true);
    }

    void PhysicsJoint::Wake()
    {
        // Either body may be unset or already gone, and lock then gives null.
        if (const auto body = child.lock())
            body->Wake();
        if (const auto body = parent.lock())
            body->Wake();
    }

    float PhysicsJoint::GetOffset() const
    {
        if (!axis || plane)
            return 0.0f;
        // Refreshes the angle and offset from the bodies' present poses, so the result does not
        // lag behind at the last solved step.
        axis->calculateTransforms();
        if (HingeKind())
            return float(axis->getAngle(0)) / Radians;
        if (slider)
            return float(axis->getRelativePivotPosition(0));
        return 0.0f;
    }
}
