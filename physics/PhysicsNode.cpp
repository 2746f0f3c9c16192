/*
 * Keeps one Bullet rigid body in line with stored settings. Setters for lasting properties such as
 * mass, friction and damping record the value and touch the body only if there is one, so
 * CreateBody can build it later from the settings alone. A new body is handed to the world and
 * joins the simulation through EnterWorld; later changes of mass, shape or collision type pass
 * through Refile. Forces gather in the node, ApplyForces hands them to Bullet and EndStep clears
 * them. Transforms that Bullet computes come back through the motion state to TakeTransform.
 */
#include "physics/PhysicsNode.h"

#include "math/Transform.h"
#include "physics/BodyMarks.h"
#include "physics/BulletMath.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsShape.h"
#include "physics/PhysicsWorld.h"
#include "render/RenderNode.h"
#include "physics/TwinCallTrace.h"
#include "render/vulkan/TwinTrace.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <functional>

namespace Vornek::Physics
{
    using Render::ReportTwinCall;
    using Render::TwinArguments;
    using Render::TwinText;

    namespace
    {
        // Hands every transform the step gives the body to its node.
        class NodeMotion : public btMotionState
        {
        public:
            explicit NodeMotion(PhysicsNode& node) : node(node) {}
            // Bullet asks for this while the body is being constructed, so settings.matrix must
            // already hold the starting place.
            void getWorldTransform(btTransform& transform) const override { transform = ToBullet(node.GetMatrix()); }
            void setWorldTransform(const btTransform& transform) override { node.TakeTransform(FromBullet(transform)); }

        private:
            // The node owns this object through its motionstate, so the reference holds for as
            // long as the object lives.
            PhysicsNode& node;
        };

        // Inertia per unit of mass for shapes that yield none of their own: a mass of 5 gets 0.005
        // on each axis.
        constexpr float MinimumInertia = 0.001f;
    }

    PhysicsNode::PhysicsNode() = default;

    PhysicsNode::~PhysicsNode()
    {
        // Bullet constraints refer to their bodies by plain reference, so the joints go while the
        // body still exists.
        RemoveJoints();
        RemoveBody();
    }

    bool PhysicsNode::Simulating() const
    {
        return world && world->engine == 1 && world->GetDynamicsWorld();
    }

    void PhysicsNode::CreateBody()
    {
        ReportTwinCall(this, "PhysicsNode::CreateBody");
        // A second call, or a call before the world is ready, changes nothing.
        if (body || !Simulating())
            return;
        // A body needs some shape, so a node without one gets an empty shape. The scale is passed
        // along because the stored matrix carries none.
        collision = shape ? shape->Build(settings.scale) : std::make_shared<btEmptyShape>();
        motionstate = std::make_unique<NodeMotion>(*this);
        // Mass 0 makes the body static for now; ApplyMass below gives it the real mass and
        // inertia.
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, motionstate.get(), collision.get());
        body = std::make_unique<btRigidBody>(info);
        body->setUserPointer(this);
        body->setUserIndex((settings.reporting ? BodyMarks::Reporting : 0) | (controller ? BodyMarks::Controller : 0));
        body->setUserIndex2(settings.collisiontype);
        MarkReshaping();
        body->setWorldTransform(ToBullet(settings.matrix));
        body->setInterpolationWorldTransform(body->getWorldTransform());
        body->setFriction(settings.kineticfriction);
        body->setRestitution(settings.elasticity);
        body->setDamping(settings.damping.x, settings.damping.y);
        world->Enter(this);
        // While the body still waits to enter, the Refile inside this only makes the change, with
        // no removing and adding.
        ApplyMass();
        ApplySwept();
        CountReporting();
    }

    bool PhysicsNode::InWorld() const
    {
        // Bullet gives a body its broadphase handle when it is added and clears it on removal, so
        // the handle tells membership.
        return body && body->getBroadphaseHandle();
    }

    void PhysicsNode::EnterWorld()
    {
        if (!body || InWorld() || !world || !world->GetDynamicsWorld())
            return;
        world->GetDynamicsWorld()->addRigidBody(body.get());
        // addRigidBody gives a moving body the world's gravity unless its flag forbids that, so
        // the node's own mode is applied again afterwards.
        ApplyGravityMode();
        body->activate(true);
    }

    void PhysicsNode::Refile(const std::function<void()>& change)
    {
        // Membership is read before the change, so a body that was outside stays outside. Needs a
        // world, which callers have because CreateBody makes no body without one.
        const bool inworld = InWorld();
        auto* dynamics = world->GetDynamicsWorld();
        if (inworld)
            dynamics->removeRigidBody(body.get());
        if (change)
            change();
        // Adding the body again lets Bullet pick its broadphase group from what the body is now,
        // static or moving.
        if (inworld)
            dynamics->addRigidBody(body.get());
    }

    void PhysicsNode::RemoveBody()
    {
        if (!body)
            return;
        if (world && world->GetDynamicsWorld())
        {
            if (InWorld())
                world->GetDynamicsWorld()->removeRigidBody(body.get());
            world->ForgetBody(this);
        }
        // The body holds a plain pointer to the motion state, so it is destroyed first.
        body.reset();
        motionstate.reset();
        // With the body gone the condition is false, so a node that was counted is taken off the
        // world's count.
        CountReporting();
    }

    // Counted while the node has a body that reports, so a world whose bodies all keep quiet skips the contacts.
    void PhysicsNode::CountReporting()
    {
        const bool counts = body && settings.reporting && world;
        // Only a change is sent on: turning reporting on with a body sends 1, a repeated call
        // sends nothing, and losing the body sends -1.
        if (counts == countedreporting)
            return;
        countedreporting = counts;
        world->CountReportingBody(counts ? 1 : -1);
    }

    void PhysicsNode::DestroyBody()
    {
        ReportTwinCall(this, "PhysicsNode::DestroyBody");
        RemoveJoints();
        RemoveBody();
    }

    void PhysicsNode::RemoveJoints()
    {
        // The list is taken out of the member first, because a joint that goes removes itself
        // through DetachJoint, which would otherwise change the vector under this loop.
        const auto attached = std::move(joints);
        joints.clear();
        for (const auto& reference : attached)
            if (auto joint = reference.lock())
                joint->FreeJoint();
    }

    void PhysicsNode::AttachJoint(const std::shared_ptr<PhysicsJoint>& joint)
    {
        joints.push_back(joint);
    }

    void PhysicsNode::DetachJoint(const PhysicsJoint* joint)
    {
        // A joint that is already being destroyed can no longer be locked, so it is dropped by the
        // null test, along with any other expired entry, rather than by the pointer match.
        std::erase_if(joints, [joint](const std::weak_ptr<PhysicsJoint>& reference) {
            const auto held = reference.lock();
            return !held || held.get() == joint;
        });
    }

    void PhysicsNode::SetMatrix(const Mat4& m)
    {
        ReportTwinCall(this, "PhysicsNode::SetMatrix", [&] { return Render::TwinMatrixText(m); });
        settings.matrix = m.Normalize();
        // The scale is read from the matrix as given and goes to the shape, since the stored
        // matrix has lost it.
        const Vec3 scale = m.GetScale();
        if (body)
        {
            body->setWorldTransform(ToBullet(settings.matrix));
            // Bullet works out what it tells a motion state from the interpolation transform, so
            // leaving the old one would report the old place.
            body->setInterpolationWorldTransform(body->getWorldTransform());
            // A body still waiting to enter takes its bounds from its matrix as it enters. Its first update would
            // also file it anew among the bodies moved by the step, in making order rather than spread order, so
            // the broadphase tree it settles into two steps later would grow as deep as a row of bodies.
            if (body->isStaticObject() && InWorld())
                BodyMarks::Set(*body, BodyMarks::Placed, true);
        }
        if (scale != settings.scale)
        {
            // Stored before the rebuild, which builds the shape from settings.scale.
            settings.scale = scale;
            RebuildCollision();
        }
        Wake();
    }

    // A new shape (or scale) changes only the collision: the body keeps its place, velocity and mass.
    void PhysicsNode::RebuildCollision()
    {
        if (!body)
            return;
        auto rebuilt = shape ? shape->Build(settings.scale) : std::make_shared<btEmptyShape>();
        // The old collision lives until the body has left the broadphase.
        Refile([&] {
            // This may destroy the old collision while the body still points at it; the body is
            // out of the simulation, and the next line replaces the pointer.
            collision = std::move(rebuilt);
            body->setCollisionShape(collision.get());
        });
        MarkReshaping();
        // Inertia follows from the shape and the swept radius from its bounding sphere, so both
        // are worked out again.
        ApplyMass();
        ApplySwept();
    }

    // Terrain edits widen a height field's bounds in place, without telling the bodies built of it.
    void PhysicsNode::MarkReshaping()
    {
        BodyMarks::Set(*body, BodyMarks::Reshaping, shape && shape->heightField);
    }

    void PhysicsNode::SetShape(std::shared_ptr<PhysicsShape> newshape)
    {
        ReportTwinCall(this, "PhysicsNode::SetShape");
        if (world && world->engine != 1)
            return;
        shape = std::move(newshape);
        // Without a body the new shape is the cue to try making one; if the world is not ready,
        // the shape simply waits in the node.
        if (!body)
            CreateBody();
        else
            RebuildCollision();
    }

    void PhysicsNode::SetMass(float value)
    {
        ReportTwinCall(this, "PhysicsNode::SetMass", [&] { return TwinText(value); });
        // Kept as given, negative values included; ApplyMass hands Bullet no less than 0.
        settings.mass = value;
        if (body)
            ApplyMass();
    }

    void PhysicsNode::MakeStatic(float unused)
    {
        ReportTwinCall(this, "PhysicsNode::MakeStatic", [&] { return TwinText(unused); });
        if (world && world->engine == 1)
            SetMass(0.0f);
    }

    // Bullet files static and moving bodies in different broadphase groups: a body changing between them leaves
    // the simulation and comes back.
    void PhysicsNode::ApplyMass()
    {
        // Bodies of triangle meshes and height fields (the extra mode) stay static whatever their mass: Bullet does
        // not move such shapes correctly.
        const float mass = settings.extramode ? 0.0f : std::max(settings.mass, 0.0f);
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
        {
            // Bullet computes no usable inertia for concave or empty shapes, so they skip the call
            // and take the fallback below.
            if (!collision->isConcave() && collision->getShapeType() != EMPTY_SHAPE_PROXYTYPE)
                collision->calculateLocalInertia(mass, inertia);
            // Bullet reads an inertia of 0 as a body that cannot be turned, and a value that is
            // not finite would spread into its velocities.
            if (inertia.isZero() || !std::isfinite(inertia.length2()))
                inertia = btVector3(1, 1, 1) * (mass * MinimumInertia);
        }
        Refile([&] {
            body->setMassProps(mass, inertia);
            // Bullet caches the inverse inertia in world space, so it has to be refreshed after
            // the mass changes.
            body->updateInertiaTensor();
            if (mass == 0.0f)
            {
                // Otherwise GetVelocity and GetPointVelocity would go on reporting motion for a
                // body that now stands still.
                body->setLinearVelocity(btVector3(0, 0, 0));
                body->setAngularVelocity(btVector3(0, 0, 0));
            }
        });
        // Bullet stores gravity as a force made from the mass, and filing the body anew may have
        // set it too, so this comes last.
        ApplyGravityMode();
        body->activate(true);
    }

    void PhysicsNode::ApplyGravityMode()
    {
        // The flag keeps Bullet from overwriting this body's gravity when the body is added or the
        // world's gravity changes. The other flags are left as they are.
        int flags = body->getFlags();
        if (settings.gravitymode)
        {
            body->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(ToBullet(world->GetGravity()));
        }
        else
        {
            body->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
    }

    void PhysicsNode::ApplySwept()
    {
        if (!settings.swept)
        {
            // Bullet takes a threshold of 0 as continuous collision switched off, so the radius
            // left from before does not matter.
            body->setCcdMotionThreshold(0.0f);
            return;
        }
        btVector3 centre;
        btScalar radius = 0;
        collision->getBoundingSphere(centre, radius);
        // With a bounding radius of 0.5 the body is swept once it moves more than 0.25 in a
        // substep. The floor of 0.001 keeps a tiny shape from reaching 0, which would switch
        // sweeping off.
        body->setCcdMotionThreshold(std::max(radius * 0.5f, 0.001f));
        body->setCcdSweptSphereRadius(std::max(radius * 0.5f, 0.001f));
    }

    void PhysicsNode::SetCollisionReporting(bool report)
    {
        ReportTwinCall(this, "PhysicsNode::SetCollisionReporting", [&] { return TwinText(report); });
        settings.reporting = report;
        if (body)
            BodyMarks::Set(*body, BodyMarks::Reporting, report);
        CountReporting();
    }

    void PhysicsNode::SetFriction(float kinetic, float stationary)
    {
        ReportTwinCall(this, "PhysicsNode::SetFriction", [&] { return TwinArguments(kinetic, stationary); });
        settings.kineticfriction = kinetic;
        settings.staticfriction = stationary;
        // Bullet's setFriction takes one coefficient, the kinetic one; the stationary value stays
        // in the settings.
        if (body)
            body->setFriction(kinetic);
    }

    void PhysicsNode::SetElasticity(float elasticity)
    {
        ReportTwinCall(this, "PhysicsNode::SetElasticity", [&] { return TwinText(elasticity); });
        settings.elasticity = elasticity;
        if (body)
            body->setRestitution(elasticity);
    }

    void PhysicsNode::SetDamping(float linear, float angular)
    {
        ReportTwinCall(this, "PhysicsNode::SetDamping", [&] { return TwinArguments(linear, angular); });
        settings.damping = Vec2(linear, angular);
        if (body)
            body->setDamping(linear, angular);
    }

    void PhysicsNode::SetGravityMode(bool mode)
    {
        ReportTwinCall(this, "PhysicsNode::SetGravityMode", [&] { return TwinText(mode); });
        settings.gravitymode = mode;
        if (body)
        {
            ApplyGravityMode();
            Wake();
        }
    }

    void PhysicsNode::SetSweptCollision(bool swept)
    {
        ReportTwinCall(this, "PhysicsNode::SetSweptCollision", [&] { return TwinText(swept); });
        settings.swept = swept;
        if (body)
            ApplySwept();
    }

    void PhysicsNode::SetCollisionType(int type)
    {
        ReportTwinCall(this, "PhysicsNode::SetCollisionType", [&] { return TwinText(type); });
        settings.collisiontype = type;
        // Bullet starts the user index at -1. PhysicsPlayer::CreateBody does not set it, and a
        // body left like that keeps its second index untouched.
        if (body && body->getUserIndex() >= 0)
            body->setUserIndex2(type);
        // Pairs already found keep their old response until they part; refiling the body drops them.
        if (body)
        {
            Refile();
            ApplyGravityMode();
            Wake();
        }
    }

    void PhysicsNode::SetVelocity(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::SetVelocity", [&] { return TwinArguments(x, y, z); });
        // No setting holds a velocity, so without a body the request is dropped.
        if (!body)
            return;
        body->setLinearVelocity(btVector3(x, y, z));
        Wake();
    }

    void PhysicsNode::SetAngularVelocity(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::SetAngularVelocity", [&] { return TwinArguments(x, y, z); });
        if (!body)
            return;
        body->setAngularVelocity(btVector3(x, y, z));
        Wake();
    }

    void PhysicsNode::AddForce(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::AddForce", [&] { return TwinArguments(x, y, z); });
        if (!body)
            return;
        Wake();
        force += Vec3(x, y, z);
        MarkPushed();
    }

    void PhysicsNode::AddTorque(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::AddTorque", [&] { return TwinArguments(x, y, z); });
        if (!body)
            return;
        Wake();
        torque += Vec3(x, y, z);
        MarkPushed();
    }

    void PhysicsNode::AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global)
    {
        ReportTwinCall(this, "PhysicsNode::AddPointForce", [&] { return TwinArguments(fx, fy, fz, px, py, pz, global); });
        if (!body)
            return;
        Vec3 f(fx, fy, fz);
        Vec3 p(px, py, pz);
        if (!global)
        {
            // A direction takes only the turn of the matrix while a point takes its translation
            // too; the identity matrix as target means world space.
            f = TransformVector(f, settings.matrix, Mat4());
            p = TransformPoint(p, settings.matrix, Mat4());
        }
        // The lever arm runs from the body's origin. A force of (0, 0, 10) at an arm of (2, 0, 0)
        // adds a torque of (0, -20, 0).
        const Vec3 arm = p - settings.matrix.GetTranslation();
        Wake();
        force += f;
        torque += arm.Cross(f);
        MarkPushed();
    }

    void PhysicsNode::MarkPushed()
    {
        BodyMarks::Set(*body, BodyMarks::Pushed, true);
        if (world)
            world->MarkPushed(this);
    }

    void PhysicsNode::Wake()
    {
        if (body && settings.mass > 0.0f)
            body->activate(true);
    }

    Vec3 PhysicsNode::GetVelocity() const
    {
        return body ? FromBullet(body->getLinearVelocity()) : Vec3();
    }

    Vec3 PhysicsNode::GetOmega() const
    {
        return body ? FromBullet(body->getAngularVelocity()) : Vec3();
    }

    Vec3 PhysicsNode::GetPointVelocity(const Vec3& point) const
    {
        if (!body)
            return Vec3();
        // Bullet wants the offset from the centre of mass in world axes. At 2 radians per second
        // about y, a point 3 along x gains (0, 0, -6) on top of the linear velocity.
        return FromBullet(body->getVelocityInLocalPoint(ToBullet(point) - body->getCenterOfMassPosition()));
    }

    void PhysicsNode::ApplyForces()
    {
        if (!body)
            return;
        if (settings.reporting)
        {
            // Taken before the substep's contacts change them, so contact speeds can be worked out
            // from the approach, not the rebound.
            stepvelocity = FromBullet(body->getLinearVelocity());
            stepomega = FromBullet(body->getAngularVelocity());
        }
        // The sums are read but not cleared, so each substep gets the same force; EndStep clears
        // them once the whole step is over.
        if (force != Vec3())
            body->applyCentralForce(ToBullet(force));
        if (torque != Vec3())
            body->applyTorque(ToBullet(torque));
    }

    void PhysicsNode::EndStep()
    {
        markedpushed = false;
        force = Vec3();
        torque = Vec3();
        if (body)
            BodyMarks::Set(*body, BodyMarks::Pushed, false);
    }

    void PhysicsNode::TakeTransform(const Mat4& m)
    {
        // Stored without touching the body, which already has this transform. It carries no scale,
        // so settings.scale still holds.
        settings.matrix = m;
        if (world)
            world->MarkMoved(this);
    }
}
