// Entity: the physics twin, physics settings, forces, velocities and collision dispatch.
#include "scene/Entity.h"

#include "math/Transform.h"
#include "core/Print.h"
#include "physics/Collider.h"
#include "physics/Joint.h"
#include "physics/PhysicsNode.h"
#include "physics/PhysicsPlayer.h"
#include "physics/PhysicsShape.h"
#include "physics/PhysicsThreadManager.h"
#include "scene/Component.h"
#include "scene/World.h"

#include <cmath>
#include <numbers>

namespace Vornek
{
    namespace
    {
        // The entity keeps turning rates in degrees, while the physics node takes them in radians;
        // values are converted only as they are posted.
        constexpr float RadiansPerDegree = float(std::numbers::pi / 180.0);
        // The mode SetCollider picks when WantsStaticShape accepts the collider's shape.
        // InitPhysics marks such a twin through extramode.
        constexpr int PHYSICS_COLLIDERSHAPE = 6;

        // Tells which modes are simulated by a twin. InitPhysics returns without making one for
        // other modes, so its callers must still test physicsnode afterwards.
        bool MakesTwin(int mode)
        {
            return mode == PHYSICS_RIGIDBODY || mode == PHYSICS_PLAYER || mode == PHYSICS_KINEMATICBODY ||
                   mode == PHYSICS_COLLIDERSHAPE;
        }
    }

    // Finds the turning rate, in degrees per second, that takes one orientation to the other in dt
    // seconds. The vector part of the difference is the axis times the sine of half the angle, so
    // it is divided by its own length and multiplied by the whole angle over dt. A turn of 90
    // degrees about y in 0.5 seconds gives s = 0.7071, a half angle of 45 and a result of (0, 180,
    // 0).
    Vec3 ChangeToOmega(const Quat& from, const Quat& to, double dt)
    {
        // Written as a negated test so that a NaN time step is caught along with zero and negative
        // ones.
        if (!(dt > 0.0))
            return Vec3();
        // A quaternion and its negation are the same rotation. Flipping the sign picks the shorter
        // way round, and the dot product is then positive, so this recurses once at most.
        if (from.Dot(to) < 0.0f)
            return ChangeToOmega(from, Quat(-to.x, -to.y, -to.z, -to.w), dt);
        const Quat d = from.Inverse() * to;
        const double x = d.x, y = d.y, z = d.z;
        const double length2 = x * x + y * y + z * z;
        // Below this the half angle's sine is under 0.00001 and the axis has no dependable
        // direction. Returning zero also keeps the division by s away from zero.
        if (length2 < 1.0e-10)
            return Vec3();
        const double s = std::sqrt(length2);
        const double angle = std::atan2(s, double(d.w)) * (180.0 / std::numbers::pi);
        const double factor = 2.0 * angle / (s * dt);
        return Vec3(float(x * factor), float(y * factor), float(z * factor));
    }

    // Makes the twin once, filling its settings from the entity's fields, and then posts the
    // command that builds the body. Setters called before there was a twin only stored their
    // values, and this is where those values reach physics.
    void Entity::InitPhysics()
    {
        // The world goes first because its physicsworld is copied into the twin below. An entity
        // outside a world still gets a twin, just without that link.
        auto owner = world.lock();
        if (owner)
            owner->InitPhysics();
        if (physicsnode)
            return;
        // Asking for physics on a disabled entity turns it into a rigid body, which is how a plain
        // SetMass call starts the simulation. Callers that want physics to stay off must not come
        // here.
        if (physicsmode == PHYSICS_DISABLED)
            physicsmode = PHYSICS_RIGIDBODY;
        if (!MakesTwin(physicsmode))
            return;
        std::shared_ptr<Physics::PhysicsNode> twin;
        if (physicsmode == PHYSICS_PLAYER)
        {
            // A player needs its own node class, since SetInput later casts the twin to it. The
            // playersize entries are, in order, height, radius, step height and crouch height.
            auto player = std::make_shared<Physics::PhysicsPlayer>();
            player->playerMass = mass;
            player->height = playersize[0];
            player->radius = playersize[1];
            player->stepHeight = playersize[2];
            player->crouchHeight = playersize[3];
            twin = player;
        }
        else
            twin = std::make_shared<Physics::PhysicsNode>();
        auto& settings = twin->settings;
        settings.matrix = globalmatrix.Normalize();
        settings.scale = localscale;
        settings.damping = damping;
        settings.mass = mass;
        settings.staticfriction = staticfriction;
        settings.kineticfriction = kineticfriction;
        settings.elasticity = elasticity;
        settings.collisiontype = collisiontype;
        settings.gravitymode = gravitymode;
        settings.reporting = collisionreporting;
        settings.swept = sweptcollision;
        settings.extramode = physicsmode == PHYSICS_COLLIDERSHAPE;
        // Locking the weak pointer gives null when no shared pointer owns the entity, where
        // shared_from_this would throw.
        twin->entity = std::static_pointer_cast<Entity>(weak_from_this().lock());
        if (owner)
            twin->world = owner->physicsworld;
        // Stored before posting, because PostToPhysicsNode works on the entity's current twin.
        physicsnode = twin;
        // One command makes and fills the body: a script making thousands of bodies pays one command each.
        const bool shaped = collider && physicsmode != PHYSICS_PLAYER;
        // The values are captured by copy, so the command does not read the entity's fields when
        // it runs. A player's collider is left out here; SetCollider posts it separately.
        PostToPhysicsNode([shape = shaped ? collider->physicsshape : nullptr, shaped, value = mass,
                           swept = sweptcollision](Physics::PhysicsNode& node) {
            // The body has to exist before the shape, mass and swept setting can be applied to it.
            node.CreateBody();
            if (shaped)
                node.SetShape(shape);
            node.SetMass(value);
            if (swept)
                node.SetSweptCollision(true);
        });
        if (collisionreporting)
        {
            // InternalRecordCollisions ignores a value equal to the stored one. Clearing the flag
            // first makes the call go through, so the new body is told to report.
            collisionreporting = false;
            InternalRecordCollisions(true);
        }
    }

    void Entity::SetPhysicsMode(int mode)
    {
        if (mode == physicsmode)
            return;
        // Set before InitPhysics runs, since the mode decides which class of twin is made.
        physicsmode = mode;
        // The old body goes on the physics thread before any new one is made, so no body is left behind.
        if (mode == PHYSICS_DISABLED || MakesTwin(mode))
        {
            // Posted while physicsnode still refers to the old twin; after the reset there would
            // be nothing to address the command to.
            PostToPhysicsNode([](Physics::PhysicsNode& node) { node.DestroyBody(); });
            physicsnode.reset();
            // InitPhysics would turn the disabled mode back into a rigid body, so it is skipped
            // for that mode.
            if (mode != PHYSICS_DISABLED)
                InitPhysics();
        }
        physicsrecord["physicsmode"] = mode;
    }

    void Entity::SetMass(float value)
    {
        if (value == mass)
            return;
        // Negative masses are stored as zero, so -5 becomes 0.
        mass = std::max(value, 0.0f);
        custommass = false;
        // Comes after the mass is stored, because a twin made here copies it. An entity that had
        // physics disabled becomes a rigid body through this call.
        InitPhysics();
        if (!physicsnode)
            return;
        PostToPhysicsNode([stored = mass](Physics::PhysicsNode& node) { node.SetMass(stored); });
        physicsrecord["mass"] = value;
    }

    void Entity::SetMass(float value, float cx, float cy, float cz, float ix, float iy, float iz)
    {
        mass = value;
        massproperties = {cx, cy, cz, ix, iy, iz};
        custommass = true;
    }

    // Takes the kinetic value first and the static one second. Without a twin the values just wait
    // in their fields until InitPhysics copies them.
    void Entity::SetFriction(float kinetic, float stationary)
    {
        if (kinetic == kineticfriction && stationary == staticfriction)
            return;
        kineticfriction = kinetic;
        staticfriction = stationary;
        if (!physicsnode)
            return;
        PostToPhysicsNode([kinetic, stationary](Physics::PhysicsNode& node) { node.SetFriction(kinetic, stationary); });
        physicsrecord["staticFriction"] = stationary;
        physicsrecord["kineticFriction"] = kinetic;
    }

    void Entity::SetElasticity(float value)
    {
        if (value == elasticity)
            return;
        elasticity = value;
        if (!physicsnode)
            return;
        PostToPhysicsNode([value](Physics::PhysicsNode& node) { node.SetElasticity(value); });
        physicsrecord["elasticity"] = value;
    }

    void Entity::SetDamping(float linear, float angular)
    {
        if (linear == damping.x && angular == damping.y)
            return;
        // The x part holds the linear damping and the y part the angular one; InitPhysics passes
        // the pair on as it is.
        damping = Vec2(linear, angular);
        PostToPhysicsNode([linear, angular](Physics::PhysicsNode& node) { node.SetDamping(linear, angular); });
        physicsrecord["linearDamping"] = linear;
        physicsrecord["angularDamping"] = angular;
    }

    void Entity::SetGravityMode(bool mode)
    {
        if (mode == gravitymode)
            return;
        gravitymode = mode;
        PostToPhysicsNode([mode](Physics::PhysicsNode& node) { node.SetGravityMode(mode); });
    }

    void Entity::SetSweptCollision(bool swept)
    {
        if (swept == sweptcollision)
            return;
        sweptcollision = swept;
        PostToPhysicsNode([swept](Physics::PhysicsNode& node) { node.SetSweptCollision(swept); });
    }

    void Entity::SetCollisionType(int type, bool recursive)
    {
        if (type != collisiontype)
        {
            collisiontype = type;
            PostToPhysicsNode([type](Physics::PhysicsNode& node) { node.SetCollisionType(type); });
        }
        // Kids are visited even when this entity already had the type, since theirs may differ.
        // The loop runs over a copy, so changes to kidlist during the calls cannot upset it.
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->SetCollisionType(type, true);
        physicsrecord["collisiontype"] = type;
    }

    // Velocities.

    void Entity::SetVelocity(const Vec3& value, bool global)
    {
        // Velocities are stored in world space. A local one is turned by the entity's matrix as it
        // is at this moment and does not follow later rotations.
        linearvelocity = global ? value : TransformVector(value, globalmatrix, Mat4());
        PostToPhysicsNode([v = linearvelocity](Physics::PhysicsNode& node) { node.SetVelocity(v.x, v.y, v.z); });
    }

    void Entity::SetVelocity(float x, float y, float z, bool global)
    {
        SetVelocity(Vec3(x, y, z), global);
    }

    void Entity::SetAngularVelocity(const Vec3& value, bool global)
    {
        // The field keeps world-space degrees per second, and just the posted copy is in radians:
        // 180 is stored as 180 and sent as about 3.14.
        angularvelocity = global ? value : TransformVector(value, globalmatrix, Mat4());
        PostToPhysicsNode([w = angularvelocity * RadiansPerDegree](Physics::PhysicsNode& node) {
            node.SetAngularVelocity(w.x, w.y, w.z);
        });
    }

    void Entity::SetAngularVelocity(float x, float y, float z, bool global)
    {
        SetAngularVelocity(Vec3(x, y, z), global);
    }

    Vec3 Entity::GetVelocity(bool global) const
    {
        // Reads the stored world-space vector without asking the physics node, and converts it
        // back to entity space for a local result.
        return global ? linearvelocity : TransformVector(linearvelocity, Mat4(), globalmatrix);
    }

    // The turning rate is a vector like the velocity, so it changes space the same way.
    Vec3 Entity::GetAngularVelocity(bool global) const
    {
        return global ? angularvelocity : TransformVector(angularvelocity, Mat4(), globalmatrix);
    }

    // Adds the speed a point gains from the turning, the cross product of the rate in radians and
    // the arm from the entity's position, to the linear velocity. At about 57.3 degrees per second
    // around y, a point 2 units along z gains 2 units per second along x. The point is in world
    // space.
    Vec3 Entity::GetPointVelocity(const Vec3& point) const
    {
        const Vec3 arm = point - globalmatrix.GetTranslation();
        return linearvelocity + (angularvelocity * RadiansPerDegree).Cross(arm);
    }

    Vec3 Entity::GetPointVelocity(float x, float y, float z) const
    {
        return GetPointVelocity(Vec3(x, y, z));
    }

    // Forces.

    void Entity::AddForce(const Vec3& force, bool global)
    {
        // A force is not a setting: nothing is stored or compared, so equal calls are each posted.
        const Vec3 f = global ? force : TransformVector(force, globalmatrix, Mat4());
        PostToPhysicsNode([f](Physics::PhysicsNode& node) { node.AddForce(f.x, f.y, f.z); });
    }

    void Entity::AddForce(float x, float y, float z, bool global)
    {
        AddForce(Vec3(x, y, z), global);
    }

    void Entity::AddTorque(const Vec3& torque, bool global)
    {
        // Scaled like the angular velocity, so a torque of 57.3 reaches the node as about 1.
        const Vec3 t = (global ? torque : TransformVector(torque, globalmatrix, Mat4())) * RadiansPerDegree;
        PostToPhysicsNode([t](Physics::PhysicsNode& node) { node.AddTorque(t.x, t.y, t.z); });
    }

    void Entity::AddTorque(float x, float y, float z, bool global)
    {
        AddTorque(Vec3(x, y, z), global);
    }

    void Entity::AddPointForce(const Vec3& force, const Vec3& point, bool global)
    {
        // Unlike AddForce, this converts nothing here. The force, the point and the global flag
        // travel together, and the node handles the choice of space.
        PostToPhysicsNode([force, point, global](Physics::PhysicsNode& node) {
            node.AddPointForce(force.x, force.y, force.z, point.x, point.y, point.z, global);
        });
    }

    void Entity::AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global)
    {
        AddPointForce(Vec3(fx, fy, fz), Vec3(px, py, pz), global);
    }

    // Collision reporting.

    void Entity::InternalRecordCollisions(bool record)
    {
        if (record == collisionreporting)
            return;
        collisionreporting = record;
        PostToPhysicsNode([record](Physics::PhysicsNode& twin) { twin.SetCollisionReporting(record); });
    }

    void Entity::RecordCollisions(bool record)
    {
        // recordcollisions is what the user asked for, while collisionreporting is what the body
        // has been told to do. The two can differ.
        if (record == recordcollisions)
            return;
        recordcollisions = record;
        // Switching recording off leaves running reports on, because components may still use
        // them. Collide drops them once the components are all idle.
        InternalRecordCollisions(record || collisionreporting);
    }

    // When every component declined, reporting stays on only if the user asked for collision records.
    bool Entity::Collide(std::shared_ptr<Entity> other, const Vec3& position, const Vec3& normal, float speed,
                         std::shared_ptr<Material>)
    {
        // Starts a fresh tally for this collision, compared below with the number of components
        // called.
        idlecount = 0;
        // A copy, so a component that adds or removes components while handling the collision
        // cannot break the loop.
        const auto list = componentlist;
        for (const auto& component : list)
            component->Collide(other, position, normal, speed);
        // An entity with no components also lands here, as 0 equals 0.
        if (idlecount == int(list.size()))
        {
            InternalRecordCollisions(recordcollisions);
            return false;
        }
        return true;
    }

    namespace
    {
        // Triangle meshes and height fields: shapes Bullet can only hold still, kept in a static body.
        bool WantsStaticShape(const Collider& collider)
        {
            return collider.physicsshape && (collider.physicsshape->mesh || collider.physicsshape->heightField);
        }
    }

    // The body keeps simulating: only its shape changes (removing the body first would lose it for good).
    void Entity::SetCollider(std::shared_ptr<Collider> value)
    {
        if (value == collider)
            return;
        // Checked before any field changes, so a refused collider does not replace the current
        // one.
        if (value && value->shapetype == COLLIDER_MESH && (!value->physicsshape || value->physicsshape->faces.empty()))
            RuntimeError("Mesh collider must be finalized before using it.");
        collider = std::move(value);
        // Reads the collider field, so it must follow the assignment.
        ShowCollider();
        if (collider)
        {
            // A twin made here is given the collider's shape by InitPhysics itself.
            const bool hadtwin = physicsnode != nullptr;
            // Only a disabled entity has its mode chosen by the shape; one with a mode already set
            // keeps it. SetPhysicsMode also makes the twin, and the InitPhysics call below then
            // returns early.
            if (physicsmode == PHYSICS_DISABLED)
                SetPhysicsMode(WantsStaticShape(*collider) ? PHYSICS_COLLIDERSHAPE : PHYSICS_RIGIDBODY);
            InitPhysics();
            // A twin that was there before still has its old shape, and InitPhysics gives a player
            // none, so these two cases need the shape posted.
            if (physicsnode && (hadtwin || physicsmode == PHYSICS_PLAYER))
                PostToPhysicsNode([shape = collider->physicsshape](Physics::PhysicsNode& node) { node.SetShape(shape); });
        }
        else
        {
            // Without mass and collider the body is dropped altogether. An entity with mass keeps
            // its twin and merely loses the shape.
            if (mass == 0.0f && physicsnode)
            {
                PostToPhysicsNode([](Physics::PhysicsNode& node) { node.DestroyBody(); });
                physicsnode.reset();
            }
            if (physicsnode)
                PostToPhysicsNode([](Physics::PhysicsNode& node) { node.SetShape(nullptr); });
        }
        InvalidateRecursiveBounds();
        UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
    }

    void Entity::SetInput(float angle, float move, float strafe, float jump, bool crouch, float maxacceleration,
                          float maxdeceleration)
    {
        // The cast test here is what allows the plain static_cast inside the command.
        if (physicsmode != PHYSICS_PLAYER || !dynamic_cast<Physics::PhysicsPlayer*>(physicsnode.get()))
            return;
        // The initialiser goes by position, with strafe ahead of move, the reverse of the
        // parameter list.
        const Physics::PhysicsPlayer::ControllerInput input{angle, strafe, move, jump, crouch, maxacceleration,
                                                            maxdeceleration};
        PostToPhysicsNode([input](Physics::PhysicsNode& node) { static_cast<Physics::PhysicsPlayer&>(node).SetInput(input); });
    }

    void Entity::SetNavObstacle(bool obstacle)
    {
        if (obstacle == navobstacle)
            return;
        // Before the change too, so that an entity that stops being an obstacle leaves the tiles it was in.
        UpdateNavObstacle();
        navobstacle = obstacle;
        physicsrecord["navobstacle"] = obstacle;
        UpdateNavObstacle();
    }

    void Entity::AddJoint(const std::shared_ptr<Joint>& joint)
    {
        // Joints are held weakly, so the entity does not keep them alive. Clearing expired
        // references on each add stops the list from filling up with them.
        std::erase_if(joints, [](const std::weak_ptr<Joint>& reference) { return reference.expired(); });
        joints.push_back(joint);
    }
}
