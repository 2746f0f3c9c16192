/*
 * Moves a character by its own sweeps and overlap tests instead of Bullet's solver; the kinematic
 * body only shows other bodies where it stands. SetInput stores the wishes and the crouch state.
 * Update turns them into a velocity and spends it in short sub-moves, each followed by
 * GroundCheck, which sets the feet on ground, and ResolveContacts, which pushes out of obstacles.
 * The velocity is then taken from the distance really covered. `matrix` holds the true place,
 * while settings.matrix holds the eased one that others read. CreateBody has to come first, as it
 * makes the shapes the tests use.
 */
#include "physics/PhysicsPlayer.h"

#include "math/ScalarMath.h"
#include "physics/BulletMath.h"
#include "physics/PhysicsWorld.h"
#include "physics/TwinCallTrace.h"
#include "render/vulkan/TwinTrace.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vornek::Physics
{
    namespace
    {
        // Radians times this give degrees; Update divides by it to go the other way.
        constexpr float Degrees = float(180.0 / std::numbers::pi);
        // Overlaps are tested only where a sub-move ends, so short ones make it harder to skip
        // past a thin body. At 8 units per second and a sixtieth of a second, each covers about
        // 0.017.
        constexpr int SubMoves = 8;
        // How far below the feet a ground sweep reaches, so resting contact is found.
        constexpr float Probe = 0.02f;

        std::unique_ptr<btConvexShape> MakeCylinder(float radius, float height)
        {
            // Bullet wants half extents: radius 0.4 and height 1.8 become (0.4, 0.9, 0.4). The
            // floor covers a crouch height of 0 or less, which a stepHeight of half the height or
            // more would give.
            return std::make_unique<btCylinderShape>(btVector3(radius, std::max(height, 0.01f) * 0.5f, radius));
        }

        btTransform Upright(const Vec3& position, float centre)
        {
            btTransform transform = btTransform::getIdentity();
            // Positions are at the feet while a cylinder's origin is its middle, hence the lift by
            // `centre`. No turn is needed, as a cylinder is the same from all sides.
            transform.setOrigin(ToBullet(position + Vec3(0, centre, 0)));
            return transform;
        }

        float Slope(const Vec3& normal)
        {
            // The tilt from level in degrees: normal.y of 1 gives 0, 0.5 gives 60 and 0 gives 90.
            // The sign is lost, so callers test normal.y first. The clamp keeps rounding past 1
            // from turning asin into NaN.
            return 90.0f - std::asin(std::clamp(std::fabs(normal.y), 0.0f, 1.0f)) * Degrees;
        }

        Vec3 Horizontal(const Vec3& v)
        {
            return Vec3(v.x, 0.0f, v.z);
        }

        Vec3 Unit(const Vec3& v)
        {
            const float length = v.Length();
            // A zero vector stays zero instead of being divided by 0, so dot products with it are
            // 0.
            return length > 0.0f ? v / length : Vec3();
        }

        // Every hit of a sweep that the controller's filter accepts.
        class SweepHits : public btCollisionWorld::ConvexResultCallback
        {
        public:
            explicit SweepHits(const PhysicsPlayer& player) : player(player)
            {
            }

            bool needsCollision(btBroadphaseProxy* proxy) const override
            {
                const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                const auto* node = static_cast<const PhysicsNode*>(object->getUserPointer());
                // Only nodes whose collision response with the player is 1 stop a sweep; objects
                // without a node are passed over.
                return node && node != &player && node->world &&
                       node->world->GetCollisionResponse(player.GetCollisionType(), node->GetCollisionType()) == 1;
            }

            btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
            {
                PhysicsPlayer::Hit hit;
                hit.point = FromBullet(result.m_hitPointLocal);
                // Bullet may give the normal in the space of the body hit, in which case that
                // body's rotation brings it to world space.
                hit.normal = FromBullet(normalInWorldSpace ? result.m_hitNormalLocal
                                                           : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                                 result.m_hitNormalLocal);
                hit.node = static_cast<PhysicsNode*>(result.m_hitCollisionObject->getUserPointer());
                if (hits.size() < 100)
                    hits.push_back(hit);
                // Returning the unchanged fraction keeps Bullet from shortening the sweep to this
                // hit, so farther hits are still reported.
                return m_closestHitFraction;
            }

            std::vector<PhysicsPlayer::Hit> hits;

        private:
            const PhysicsPlayer& player;
        };

        // Contacts of the controller's shape (object A) with one body.
        class ContactList : public btCollisionWorld::ContactResultCallback
        {
        public:
            btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                     const btCollisionObjectWrapper*, int, int) override
            {
                // Bullet also reports points that are merely close, with a distance of 0 or more;
                // only real overlaps are kept, with the depth made positive.
                if (point.getDistance() < 0.0f && contacts.size() < 10)
                    contacts.push_back({FromBullet(point.m_positionWorldOnB), FromBullet(point.m_normalWorldOnB),
                                        -float(point.getDistance())});
                return 0;
            }

            struct Contact
            {
                Vec3 point, normal;
                float depth;
            };
            std::vector<Contact> contacts;
        };

        // Nodes of the bodies whose boxes meet a box.
        class BoxQuery : public btBroadphaseAabbCallback
        {
        public:
            bool process(const btBroadphaseProxy* proxy) override
            {
                const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (auto* node = static_cast<PhysicsNode*>(object->getUserPointer()))
                    nodes.push_back(node);
                // True tells Bullet to go on with the search. Meeting boxes only mean a possible
                // touch; ResolveContacts does the exact test.
                return true;
            }
            std::vector<PhysicsNode*> nodes;
        };
    }

    PhysicsPlayer::PhysicsPlayer()
    {
        controller = true;
    }

    PhysicsPlayer::~PhysicsPlayer() = default;

    void PhysicsPlayer::CreateBody()
    {
        Render::ReportTwinCall(this, "PhysicsNode::CreateBody");
        if (body || !Simulating())
            return;
        // With height 1.8 and stepHeight 0.5 the standing shape is 1.3 high and the crouched one
        // 0.4. Both leave out the lowest 0.5, which belongs to the feet shape.
        crouchHeight = height * 0.5f - stepHeight;
        standShape = MakeCylinder(radius, height - stepHeight);
        crouchShape = MakeCylinder(radius, crouchHeight);
        bodyShape = MakeCylinder(radius, height);
        lowShape = MakeCylinder(radius, crouchHeight);
        // A little narrower than the body, so an upright wall the body slides along does not touch
        // the feet.
        feetShape = MakeCylinder(radius * 0.9f, stepHeight);
        auto compound = std::make_shared<btCompoundShape>(false, 1);
        // Lifts the cylinder so that the body's origin lies at the feet. The compound keeps a
        // plain pointer to bodyShape, which has to live as long as it does.
        compound->addChildShape(Upright(Vec3(), height * 0.5f), bodyShape.get());
        collision = compound;
        // Not a NodeMotion: Bullet reads a kinematic body's place from here, and nothing flows
        // back into settings.matrix, which holds the eased height.
        motionstate = std::make_unique<btDefaultMotionState>(ToBullet(settings.matrix));
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, motionstate.get(), collision.get());
        body = std::make_unique<btRigidBody>(info);
        body->setUserPointer(this);
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet skips the motion state of a sleeping kinematic body, so this one is kept awake.
        body->setActivationState(DISABLE_DEACTIVATION);
        world->GetDynamicsWorld()->addRigidBody(body.get());
        world->AddPlayer(std::static_pointer_cast<PhysicsPlayer>(SharedFromThis()));
        matrix = previousMatrix = settings.matrix;
        previousPosition = Position();
    }

    void PhysicsPlayer::DestroyBody()
    {
        PhysicsNode::DestroyBody();
    }

    void PhysicsPlayer::SetShape(std::shared_ptr<PhysicsShape>)
    {
        // The shapes come from radius, height and stepHeight, so a shape given from outside is
        // ignored.
        Render::ReportTwinCall(this, "PhysicsNode::SetShape");
    }

    void PhysicsPlayer::SetMass(float value)
    {
        ReportTwinCall(this, "PhysicsNode::SetMass", [&] { return Render::TwinText(value); });
        // The mass never reaches the body, which stays kinematic. It scales impulses and the
        // forces on other bodies, and at 0 or below Update does not move the player.
        playerMass = value;
        settings.mass = value;
    }

    void PhysicsPlayer::SetMatrix(const Mat4& m)
    {
        Render::ReportTwinCall(this, "PhysicsNode::SetMatrix");
        settings.matrix = m.Normalize();
        // The true and the reported place are set alike, so Update does not ease in a jump upwards
        // made by this call.
        previousMatrix = matrix = settings.matrix;
        previousPosition = Position();
        if (body)
        {
            body->setWorldTransform(ToBullet(settings.matrix));
            // Without this Bullet would read the old place back from the motion state in its next
            // step.
            if (motionstate)
                motionstate->setWorldTransform(body->getWorldTransform());
        }
    }

    void PhysicsPlayer::SetVelocity(float x, float y, float z)
    {
        ReportTwinCall(this, "PhysicsNode::SetVelocity", [&] { return Render::TwinArguments(x, y, z); });
        velocity = Vec3(x, y, z);
        if (velocity != Vec3())
            Wake();
    }

    void PhysicsPlayer::Wake()
    {
        // While this is set and there is no input, Update returns at once.
        settled = false;
    }

    void PhysicsPlayer::AddImpulse(const Vec3& impulse)
    {
        if (playerMass > 0.0f && impulse != Vec3())
        {
            // An impulse of 160 on a mass of 80 adds 2 units per second.
            velocity += impulse / playerMass;
            Wake();
        }
    }

    Vec3 PhysicsPlayer::GetPointVelocity(const Vec3&) const
    {
        // The player's velocity has no turning part, so it is the same at each point.
        return velocity;
    }

    bool PhysicsPlayer::Accepts(const btCollisionObject* object) const
    {
        const auto* node = static_cast<const PhysicsNode*>(object->getUserPointer());
        return node && node != this && world->GetCollisionResponse(GetCollisionType(), node->GetCollisionType()) == 1;
    }

    void PhysicsPlayer::SetInput(const ControllerInput& given)
    {
        input = given;
        angle = given.angle;
        motion = Vec3(given.strafe, given.jump, given.move);
        if (motion != Vec3())
            settled = false;
        // Standing up needs room for the standing shape, whose base is stepHeight above the feet.
        // Without room the crouch is kept, and the next SetInput tries again.
        if (crouched && !input.crouch && body && Blocked(*standShape, Position() + Vec3(0, stepHeight, 0)))
            input.crouch = true;
        // Compared after the override above, so a refused attempt to stand does not wake the
        // player.
        if (crouched != input.crouch)
            settled = false;
        crouched = input.crouch;
    }

    // Whether the shape, its base at `at`, overlaps a body the controller cannot pass.
    bool PhysicsPlayer::Blocked(btConvexShape& shape, const Vec3& at)
    {
        btCollisionObject probe;
        probe.setCollisionShape(&shape);
        // The cast holds only for cylinders, so callers must pass one. Its half height lifts the
        // probe until its base is at `at`.
        const auto* cylinder = static_cast<const btCylinderShape*>(&shape);
        probe.setWorldTransform(Upright(at, cylinder->getHalfExtentsWithMargin().y()));
        struct Any : public btCollisionWorld::ContactResultCallback
        {
            const PhysicsPlayer* player = nullptr;
            bool found = false;
            bool needsCollision(btBroadphaseProxy* proxy) const override
            {
                return player->Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            }
            btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                     const btCollisionObjectWrapper*, int, int) override
            {
                // Surfaces that merely touch, at distance 0, do not block.
                found = found || point.getDistance() < 0.0f;
                return 0;
            }
        } any;
        any.player = this;
        world->GetDynamicsWorld()->contactTest(&probe, any);
        return any.found;
    }

    void PhysicsPlayer::GatherNearbyBodies()
    {
        // Collected once per Update and shared by its sub-moves, so the extra unit around the
        // player has to cover the travel of one step. With radius 0.4 the box reaches 1.4 to each
        // side.
        nearbyBodies.clear();
        const Vec3 p = Position();
        BoxQuery query;
        world->GetDynamicsWorld()->getBroadphase()->aabbTest(
            ToBullet(p - Vec3(radius + 1, 1, radius + 1)), ToBullet(p + Vec3(radius + 1, height + 1, radius + 1)), query);
        for (PhysicsNode* node : query.nodes)
            if (node != this)
                nearbyBodies.push_back(node);
    }

    // The highest walkable hit between the two heights. A sweep that meets the edge of a step reports the edge's
    // normal; a ray down just inside the edge finds the step's own surface.
    bool PhysicsPlayer::SweepTest(const Vec3& from, const Vec3& to, Hit& hit)
    {
        SweepHits sweep(*this);
        const float centre = stepHeight * 0.5f;
        // The feet are swept downwards from `from` to a little below `to`.
        world->GetDynamicsWorld()->convexSweepTest(feetShape.get(), Upright(from, centre),
                                                  Upright(to - Vec3(0, Probe, 0), centre), sweep);
        bool found = false;
        // Copied, because SurfaceBelow rewrites the candidate and the sweep's own hits should stay
        // as found.
        for (Hit candidate : sweep.hits)
        {
            if (candidate.point.y < to.y - Probe || candidate.point.y > from.y)
                continue;
            // With a maxSlope of 50, a normal.y of 0.5 means 60 degrees and is too steep, so the
            // hit counts only if SurfaceBelow finds walkable ground there. The height is tested
            // again since the ray may have moved the point.
            if (candidate.normal.y <= 0.0f || Slope(candidate.normal) > maxSlope)
                if (!SurfaceBelow(candidate, from, to) || candidate.point.y > from.y)
                    continue;
            if (!found || candidate.point.y > hit.point.y)
                hit = candidate;
            found = true;
        }
        return found;
    }

    bool PhysicsPlayer::SurfaceBelow(Hit& hit, const Vec3& from, const Vec3& to)
    {
        // Steps 0.01 past the hit, away from the player's axis: an edge 0.3 ahead is probed at
        // 0.31. A hit right on the axis gives no direction, so the ray goes straight down through
        // it.
        const Vec3 inward = Unit(Horizontal(hit.point - to)) * 0.01f;
        const Vec3 top(hit.point.x + inward.x, from.y + Probe, hit.point.z + inward.z);
        const Vec3 bottom(top.x, to.y - Probe, top.z);
        struct Down : public btCollisionWorld::ClosestRayResultCallback
        {
            Down(const btVector3& a, const btVector3& b, const PhysicsPlayer& player)
                : ClosestRayResultCallback(a, b), player(player)
            {
            }
            bool needsCollision(btBroadphaseProxy* proxy) const override
            {
                return player.Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            }
            const PhysicsPlayer& player;
        } down(ToBullet(top), ToBullet(bottom), *this);
        world->GetDynamicsWorld()->rayTest(ToBullet(top), ToBullet(bottom), down);
        if (!down.hasHit())
            return false;
        const Vec3 normal = FromBullet(down.m_hitNormalWorld);
        // Ground too steep to walk on leaves the caller's hit as it was.
        if (normal.y <= 0.0f || Slope(normal) > maxSlope)
            return false;
        hit.point = FromBullet(down.m_hitPointWorld);
        hit.normal = normal;
        hit.node = static_cast<PhysicsNode*>(down.m_collisionObject->getUserPointer());
        return hit.node != nullptr;
    }

    bool PhysicsPlayer::GroundCheck()
    {
        Vec3 p = Position();
        // Starting from the higher of the feet now and at the start of the update catches ground
        // passed while falling: from 1.2 down to 0.9 with a stepHeight of 0.5, the sweep starts at
        // 1.7.
        const Vec3 from(p.x, std::max(p.y, previousMatrix.t.y) + stepHeight, p.z);
        Hit hit;
        if (!SweepTest(from, p, hit))
            return false;
        // Ground just below the feet holds a controller that is not rising; a jump leaves it.
        if (hit.point.y < p.y && velocity.y > 0.0f)
            return false;
        airborne = false;
        groundNormal = hit.normal;
        // Ground within the probe's reach is enough to count as standing, but the player is not
        // pulled down to it.
        if (hit.point.y < p.y)
            return false;
        const Vec3 ground = hit.node->GetPointVelocity(hit.point);
        // Kept for Update, which adds it to the wanted velocity so that the player rides along on
        // moving ground.
        groundVelocity = ground;
        p.y = hit.point.y;
        SetPosition(p);
        // Saved before the next line cancels the fall, because the force on the ground needs it.
        const float falling = velocity.y;
        velocity.y = std::max(velocity.y, ground.y);
        // Passes the landing on to a body that has mass. A player of mass 80 falling at 6, with dt
        // a sixtieth, pushes down with 480.
        if (hit.node->GetMass() > 0.0f && falling < 0.0f)
            hit.node->AddPointForce(0, playerMass * falling / 60.0f / dt, 0, p.x, hit.point.y, p.z, true);
        Record(*hit.node, hit.point, hit.normal, std::fabs(velocity.y - ground.y) * std::max(0.0f, -hit.normal.y));
        return true;
    }

    void PhysicsPlayer::Record(PhysicsNode& other, const Vec3& position, const Vec3& normal, float speed)
    {
        // It is enough that one of the two wants reports.
        if (GetCollisionReporting() || other.GetCollisionReporting())
            world->AddCollision(*this, other, position, normal, speed, 0);
    }

    int PhysicsPlayer::ResolveContacts()
    {
        int walls = 0;
        // Contact speeds are measured against this, since handling a contact can change the
        // velocity.
        const Vec3 startvelocity = velocity;
        for (PhysicsNode* node : nearbyBodies)
        {
            if (!node->GetBody())
                continue;
            const int response = world->GetCollisionResponse(GetCollisionType(), node->GetCollisionType());
            if (response == 0)
                continue;
            const Vec3 at = Position();
            // With response 4 an overlap is recorded once, without point or normal, and pushes
            // nobody. It sets `touched`, which keeps the player from settling while inside.
            if (response == 4)
            {
                btCollisionObject probe;
                btConvexShape& shape = crouched ? *crouchShape : *standShape;
                probe.setCollisionShape(&shape);
                probe.setWorldTransform(Upright(at, (crouched ? crouchHeight : height - stepHeight) * 0.5f + stepHeight));
                ContactList overlap;
                world->GetDynamicsWorld()->contactPairTest(&probe, node->GetBody(), overlap);
                if (!overlap.contacts.empty())
                {
                    Record(*node, Vec3(), Vec3(), 0.0f);
                    touched = true;
                }
                continue;
            }
            // The upper shape is tested first and the feet second, both from the same place, so
            // the first pass does not shift the second.
            for (int pass = 0; pass < 2; ++pass)
            {
                btCollisionObject probe;
                float centre;
                if (pass == 0)
                {
                    probe.setCollisionShape(crouched ? crouchShape.get() : standShape.get());
                    // The upper shape starts at stepHeight: standing with height 1.8 and
                    // stepHeight 0.5, its middle is at 1.15.
                    centre = (crouched ? crouchHeight : height - stepHeight) * 0.5f + stepHeight;
                }
                else
                {
                    probe.setCollisionShape(feetShape.get());
                    centre = stepHeight * 0.5f;
                }
                probe.setWorldTransform(Upright(at, centre));
                ContactList found;
                world->GetDynamicsWorld()->contactPairTest(&probe, node->GetBody(), found);
                for (const auto& contact : found.contacts)
                {
                    // Limits how far one contact can push; a maxPenetration of 0 or less means no
                    // limit.
                    float d = maxPenetration > 0.0f ? std::min(contact.depth, maxPenetration) : contact.depth;
                    Vec3 n = contact.normal;
                    const Vec3 p = contact.point;
                    // Unlike Slope this keeps the sign: a floor gives 0, a wall 90 and a ceiling
                    // 180.
                    float e = 90.0f - std::asin(std::clamp(n.y, -1.0f, 1.0f)) * Degrees;
                    const Vec3 test = pass == 0 ? at + Vec3(0, height * 0.5f, 0) : node->GetMatrix().GetTranslation();
                    // A normal that points away from the player's middle would push it deeper into
                    // the body.
                    if (pass == 0 && n.Dot(test - p) < 0.0f)
                        continue;
                    // Steep faces are treated as upright walls, so leaning on one pushes the
                    // player back without lifting it.
                    if (e > 45.0f && e < 90.0f)
                    {
                        n = Unit(Horizontal(n));
                        e = 90.0f;
                    }
                    // Gentle ground under the feet is left to GroundCheck.
                    if (pass == 1 && e < 45.0f)
                        continue;
                    // The upward share of the push. Above stepHeight it follows the normal; lower
                    // down, faces steeper than maxSlope push only sideways and walkable ones only
                    // upwards.
                    float g;
                    if (p.y > at.y + stepHeight)
                        g = n.y;
                    else if (e > maxSlope)
                    {
                        g = 0.0f;
                        n.y = 0.0f;
                    }
                    else
                    {
                        g = n.y;
                        n.x = n.z = 0.0f;
                    }
                    // The body is pushed the opposite way, in proportion to depth and player mass:
                    // 0.01 deep at mass 80, with dt a sixtieth, gives 0.8.
                    if (response == 1 && node->GetMass() > 0.0f)
                        node->AddPointForce(-d * n.x * playerMass / dt / 60.0f, -d * g * playerMass / dt / 60.0f,
                                            -d * n.z * playerMass / dt / 60.0f, p.x, p.y, p.z, true);
                    bool stood = false;
                    if (pass == 1 && g >= 0.001f && e < maxSlope)
                    {
                        airborne = false;
                        groundNormal = Vec3(n.x, g, n.z);
                        velocity.y = node->GetPointVelocity(p).y;
                        SetPosition(Vec3(at.x, p.y, at.z));
                        n = Vec3(0, 1, 0);
                        g = 1.0f;
                        stood = true;
                    }
                    else if (pass == 0 && g > 0.0f && p.y > at.y + stepHeight && e <= maxSlope)
                        continue;
                    if (n.x == 0.0f && g == 0.0f && n.z == 0.0f)
                        continue;
                    const Vec3 push(d * n.x, d * g, d * n.z);
                    if (e > 45.0f && e < 135.0f)
                        ++walls;
                    if (response == 1 && !stood)
                        for (int axis = 0; axis < 3; ++axis)
                        {
                            // Keeps the largest push each way on each axis instead of a sum, so
                            // two contacts with one wall, 0.02 and 0.03 deep, move the player 0.03
                            // and not 0.05.
                            pushMin[axis] = std::min(pushMin[axis], push[axis]);
                            pushMax[axis] = std::max(pushMax[axis], push[axis]);
                        }
                    // The speed of approach along the push. Walking at 3 straight into a still
                    // wall gives 3, and bodies moving apart give 0.
                    const Vec3 relative = node->GetPointVelocity(p) - startvelocity;
                    Record(*node, p, Unit(push), relative.Length() * std::max(0.0f, Unit(push).Dot(Unit(relative))));
                }
            }
            // Opposite pushes offset each other here: -0.01 and 0.03 leave 0.02. It is applied per
            // body, so the next body is tested from the corrected place.
            SetPosition(Position() + pushMin + pushMax);
            pushMin = pushMax = Vec3();
        }
        return walls;
    }

    void PhysicsPlayer::UpdateVelocityFromMotion(float)
    {
        const Vec3 p = Position();
        // Speed lost to obstacles is thereby lost for good: covering only 0.05 in a sixtieth of a
        // second leaves 3 units per second, whatever was wanted.
        velocity = (p - previousPosition) / dt;
        previousPosition = p;
    }

    // Every rate is per second and applied over dt, the step's length: the path does not depend on the rate.
    void PhysicsPlayer::Update(float timescale)
    {
        if (!body || (settled && motion == Vec3()))
            return;
        // The timescale counts sixtieths of a second, so 2 means a thirtieth.
        dt = timescale / 60.0f;
        touched = false;
        GatherNearbyBodies();
        previousMatrix = matrix;
        const float a = angle / Degrees;
        // Turns the input by the heading: at an angle of 90, moving forward by 1 becomes (1, 0,
        // 0).
        Vec3 wanted(input.strafe * std::cos(a) + input.move * std::sin(a), 0.0f,
                    -input.strafe * std::sin(a) + input.move * std::cos(a));
        if (airborne)
        {
            // Air control: a twentieth of the input per sixtieth of a second.
            const float keep = std::pow(0.95f, timescale);
            // The power makes the blend fit the step: a timescale of 2 keeps 0.9025, the same as
            // 0.95 applied twice.
            wanted = wanted * (1.0f - keep) + Horizontal(velocity) * keep;
        }
        wanted += Horizontal(groundVelocity);
        // Cleared only after being added above, so ground left behind counts one last time.
        if (airborne)
            groundVelocity = Vec3();

        if (playerMass > 0.0f)
        {
            acceleration = input.maxAcceleration * dt;
            // In the air nothing slows the player towards a smaller wish, so it keeps its
            // horizontal speed.
            deceleration = airborne ? 0.0f : input.maxDeceleration * dt;
            const Vec3 current = Horizontal(velocity);
            const float w = wanted.Length();
            const float rate = w >= current.Length() ? (airborne ? acceleration * 0.25f : acceleration) : deceleration;
            Vec3 change = wanted - current;
            // Limits the change to what the step allows: going from 2 towards 5 at 60 per second
            // squared, a sixtieth of a second gets to 3.
            if (change.Length() > rate)
                change = Unit(change) * rate;
            Vec3 horizontal = current + change;
            // With a wish the direction is the wished one at once, and only the speed changes
            // gradually.
            if (w > 0.0f)
                horizontal = Unit(wanted) * MoveTowards(w, horizontal.Length(), acceleration);
            velocity = Vec3(horizontal.x, velocity.y, horizontal.z);
            if (settings.gravitymode)
                velocity += world->GetGravity() * dt;
            // Replaces the vertical speed instead of adding to it, so gravity or a fall does not
            // weaken the jump; rising ground adds its own speed.
            if (input.jump > 0.0f)
                velocity.y = input.jump + groundVelocity.y;
            if (!airborne && groundNormal != Vec3())
            {
                Mat4 slope;
                slope.SetRotation(std::asin(std::clamp(groundNormal.z, -1.0f, 1.0f)) * Degrees, 0.0f,
                                  std::asin(std::clamp(groundNormal.x, -1.0f, 1.0f)) * Degrees);
                Vec3 along = slope.Transform(Vec4(Horizontal(velocity), 0.0f)).xyz();
                // Uphill the velocity gains the rise of the slope; downhill no descent is added,
                // which leaves that to gravity.
                along.y = std::max(along.y, 0.0f);
                velocity = along + Vec3(0, velocity.y, 0);
            }
            // Assumed until a sub-move finds ground. It comes after the uses above, which need the
            // state from the last update.
            airborne = true;
            previousPosition = Position();
            previousMatrix = matrix;
            Vec3 step = velocity * dt / float(SubMoves);
            for (int n = 0; n < SubMoves; ++n)
            {
                const Vec3 before = Position();
                SetPosition(before + step);
                GroundCheck();
                ResolveContacts();
                // The correction below only shapes the next sub-move, so the last one does not
                // need it.
                if (n == SubMoves - 1)
                    break;
                const Vec3 moved = Horizontal(Position() - before);
                const float actual = moved.Length();
                const float want = Horizontal(step).Length();
                const float c = Unit(Horizontal(velocity)).Dot(Unit(moved));
                // The player was slowed but still moves forward, so it slides: the next step
                // follows the way it really went, at the wanted length. Wanting 0.02 and covering
                // 0.01 gives a factor of 2.
                if (actual > 0.0f && actual < want && c > 0.0f)
                {
                    float k = std::min(want / actual, 100.0f);
                    // Movement almost square to the velocity fades out instead of being stretched:
                    // at c of 0.005 the factor is halved.
                    if (c < 0.01f)
                        k *= c * 100.0f;
                    step = Vec3(moved.x * k, step.y, moved.z * k);
                }
            }
            UpdateVelocityFromMotion(timescale);
            // Climbing a step shows up as upward speed in the measured velocity; without this it
            // would throw the player off the top.
            if (!airborne)
                velocity.y = std::min(velocity.y, 0.0f);
            nearbyBodies.clear();
            // One jump request counts once, even if several updates run before the next SetInput;
            // clearing motion.y lets the player settle again.
            input.jump = 0.0f;
            motion.y = 0.0f;
            rotation = Quat(Vec3(0.0f, angle, 0.0f));
        }

        // The reported height eases up over a few sixtieths of a second, so steps are climbed smoothly; the
        // controller itself stays where it is, so the easing neither slows a jump nor depends on the step rate.
        Mat4 placed = settings.matrix;
        const Vec3 target = Position();
        const float keep = std::pow(0.25f, timescale);
        // A rise from 1.0 to 1.4 is reported as 1.3 after one sixtieth of a second, since a
        // quarter of the gap remains. Going down is reported at once.
        const float risen = target.y > placed.t.y ? target.y + (placed.t.y - target.y) * keep : target.y;
        placed.t = Vec4(target.x, risen, target.z, 1.0f);
        settings.matrix = placed;
        previousMatrix = matrix;
        previousPosition = target;
        if (body)
        {
            // The body gets the true place, not the eased one, in the motion state as well,
            // because Bullet reads it back from there.
            body->getMotionState()->setWorldTransform(ToBullet(matrix));
            body->setWorldTransform(ToBullet(matrix));
        }
        // Reported by hand, since this motion state does not call TakeTransform.
        world->MarkMoved(this);
        // Standing still on ground, with no response 4 overlap, lets Update skip the work until
        // input or Wake.
        settled = !touched && !airborne && velocity.Length() < 0.01f;
    }
}
