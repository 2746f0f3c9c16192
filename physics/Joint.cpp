/*
 * Lets the main thread steer constraints that are worked on by the physics thread. Each factory
 * goes through MakeJoint, which links a handle with its twin, fills the twin and posts the build
 * command; the setters then send their changes through Post. Several setters first compare with a
 * value kept in the handle and post nothing when it is unchanged. Break posts the release of the
 * twin and drops the entities, after which further commands go nowhere.
 */
#include "physics/Joint.h"

#include "physics/PhysicsJoint.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/Entity.h"
#include "scene/World.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    using Physics::PhysicsJoint;

    // The public references are bound to the private pointers, so outside code follows the current
    // entities but can't replace them. Binding needs only an address, so it does not matter that
    // both pointers are constructed later.
    Joint::Joint() : parent(parententity), child(childentity) {}

    Joint::~Joint()
    {
        // After an explicit Break the twin pointer is already empty, so nothing is posted twice.
        Break();
    }

    // Commands reach the twin through the physics thread of the child's world; without one nothing is posted.
    void Joint::Post(std::function<void(PhysicsJoint&)> command)
    {
        if (!physicsjoint || !childentity)
            return;
        const auto world = childentity->GetWorld();
        if (!world || !world->physicsthreads)
            return;
        threads = world->physicsthreads;
        // The command captures the twin itself, not the handle, so it can still run after the
        // joint is broken or destroyed.
        world->physicsthreads->AddCommand([twin = physicsjoint, command = std::move(command)] { command(*twin); });
    }

    // The posted command holds the twin's last reference, so it goes on the physics thread. A twin whose child
    // has left its world since still goes there.
    void Joint::Break()
    {
        if (physicsjoint)
        {
            const auto world = childentity ? childentity->GetWorld() : nullptr;
            std::shared_ptr<Core::ThreadManager> manager = world ? world->physicsthreads : threads.lock();
            if (manager)
                manager->AddCommand([twin = std::move(physicsjoint)] { twin->FreeJoint(); });
            // With no manager the pointer was not moved from, so the twin is let go here, on the
            // calling thread.
            physicsjoint.reset();
        }
        parententity.reset();
        childentity.reset();
    }

    void Joint::SetPose(const Vec3& position, const Quat& rotation)
    {
        Post([position](PhysicsJoint& twin) { twin.SetTargetPosition(position.x, position.y, position.z); });
        Post([rotation](PhysicsJoint& twin) { twin.SetTargetRotation(rotation); });
    }

    void Joint::SetPose(const Vec3& position, const Vec3& rotation)
    {
        SetPose(position, Quat(rotation));
    }

    void Joint::SetPose(float target)
    {
        // NaN has to go first: std::max(limits.x, NaN) returns limits.x, so it would pass as the
        // lower limit, and without limits it would be stored.
        if (std::isnan(target))
            return;
        // Limits of 0 and 0 mean none. With -45 and 45 a target of 60 becomes 45; if the lower
        // limit exceeds the upper, the upper wins.
        if (limits.x != 0.0f || limits.y != 0.0f)
            target = std::min(std::max(limits.x, target), limits.y);
        if (target == offset)
            return;
        offset = target;
        Post([target](PhysicsJoint& twin) { twin.SetTargetOffset(target); });
    }

    void Joint::SetMotorSpeed(float speed)
    {
        // The speed is not kept in the handle, so a repeated value is posted again.
        Post([speed](PhysicsJoint& twin) { twin.SetMotorSpeed(speed); });
    }

    void Joint::SetMaxForce(float force)
    {
        if (force == maxforce)
            return;
        maxforce = force;
        Post([force](PhysicsJoint& twin) { twin.SetMaxForce(force); });
    }

    void Joint::SetMaxTorque(float torque)
    {
        if (torque == maxtorque)
            return;
        maxtorque = torque;
        Post([torque](PhysicsJoint& twin) { twin.SetMaxTorque(torque); });
    }

    void Joint::SetLimits(float lo, float hi)
    {
        if (lo == limits.x && hi == limits.y)
            return;
        // Stored before SetPose runs, which clamps against them: with an offset of 30, limits of 0
        // and 20 post the limits and then a target of 20.
        limits = Vec2(lo, hi);
        Post([lo, hi](PhysicsJoint& twin) { twin.SetLimits(lo, hi); });
        // The stored target is clamped into the new limits; its change is posted.
        SetPose(offset);
    }

    void Joint::SetFriction(float friction)
    {
        Post([friction](PhysicsJoint& twin) { twin.SetFriction(friction); });
    }

    void Joint::SetSpring(float relaxation, float value, float damper)
    {
        if (value == spring || std::isnan(value))
            return;
        spring = value;
        Post([relaxation, value, damper](PhysicsJoint& twin) { twin.SetSpring(relaxation, value, damper); });
    }

    std::shared_ptr<Joint> MakeJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& parent,
                                     const std::shared_ptr<Entity>& child, void (PhysicsJoint::*build)())
    {
        // A NaN mass compares unequal to zero, so it needs its own test.
        if (!child || child->GetMass() == 0.0f || std::isnan(child->GetMass()))
            return nullptr;
        auto joint = std::make_shared<Joint>();
        joint->parententity = parent;
        joint->childentity = child;
        if (parent)
            parent->AddJoint(joint);
        child->AddJoint(joint);
        auto twin = std::make_shared<PhysicsJoint>();
        twin->joint = joint;
        if (parent)
            twin->parent = parent->GetPhysicsTwin();
        twin->child = child->GetPhysicsTwin();
        twin->position = position;
        twin->pin = pin;
        // Post ignores a joint without a twin or a child, so both must be in place, and the twin's
        // fields filled, before the build command goes out.
        joint->physicsjoint = std::move(twin);
        if (build == &PhysicsJoint::BuildBallAndSocket)
            joint->limits = Vec2(0.0f, 360.0f);
        joint->Post([build](PhysicsJoint& made) { (made.*build)(); });
        return joint;
    }

    namespace
    {
        Vec3 Normalised(const Vec3& pin)
        {
            // A pin of zero length has no direction to scale, so it is returned as it is.
            return pin.Length() > 0.0f ? pin.Normalize() : pin;
        }
    }

    std::shared_ptr<Joint> CreateBallAndSocketJoint(const Vec3& position, const std::shared_ptr<Entity>& parent,
                                                    const std::shared_ptr<Entity>& child)
    {
        return MakeJoint(position, Vec3(), parent, child, &PhysicsJoint::BuildBallAndSocket);
    }

    std::shared_ptr<Joint> CreateHingeJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& parent,
                                            const std::shared_ptr<Entity>& child)
    {
        return MakeJoint(position, Normalised(pin), parent, child, &PhysicsJoint::BuildHingeActuator);
    }

    std::shared_ptr<Joint> CreateSliderJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& parent,
                                             const std::shared_ptr<Entity>& child)
    {
        return MakeJoint(position, Normalised(pin), parent, child, &PhysicsJoint::BuildSlider);
    }

    std::shared_ptr<Joint> CreatePlaneJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& parent,
                                            const std::shared_ptr<Entity>& child)
    {
        return MakeJoint(position, pin, parent, child, &PhysicsJoint::BuildPlane);
    }

    std::shared_ptr<Joint> CreateKinematicJoint(const Vec3& position, const std::shared_ptr<Entity>& child)
    {
        // With no parent, only the child has the joint added to it, and the twin's parent is left
        // as constructed.
        return MakeJoint(position, Vec3(), nullptr, child, &PhysicsJoint::BuildKinematicController);
    }
}
