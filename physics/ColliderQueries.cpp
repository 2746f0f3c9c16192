// Collider: the main-thread shape and the geometric queries on it (picks, points, closest points, contacts).
#include "physics/Collider.h"

#include "math/ScalarMath.h"
#include "math/Transform.h"
#include "physics/BulletMath.h"
#include "physics/Collision.h"
#include "physics/PhysicsShape.h"
#include "scene/PickInfo.h"

#include <BulletCollision/CollisionShapes/btMinkowskiSumShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btTransformUtil.h>
#include <LinearMath/btAabbUtil2.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vornek
{
    namespace
    {
        // Upper limit on the contacts one Collide call can count, however large the caller's
        // vector is.
        constexpr int MaxContacts = 1024;
        constexpr float RadiansPerDegree = 0.017453292f;
        // The thinnest disc the rounded rim of a chamfer cylinder sits on.
        constexpr float ChamferCoreThickness = 0.0001f;
        // Keeps the inner disc from shrinking to nothing or going negative when the height reaches
        // the diameter.
        constexpr float MinimumChamferRadius = 0.01f;
        // A point this close to the surface counts as inside (so the closest point of one outside is inside).
        constexpr float SurfaceTolerance = 0.001f;

        // Collision detection without a simulation: the dispatcher that finds the algorithm of a pair of shapes.
        // Main thread only, like every query here.
        btCollisionWorld& QueryWorld()
        {
            // The world keeps pointers to the three objects declared before it, so the order
            // matters: statics are destroyed in reverse, and the world goes first. Colliders are
            // never added to it; Collide hands its two temporary objects directly to the pair
            // test.
            static btDefaultCollisionConfiguration configuration;
            static btCollisionDispatcher dispatcher(&configuration);
            static btDbvtBroadphase broadphase;
            static btCollisionWorld world(&dispatcher, &broadphase, &configuration);
            return world;
        }

        // A disc of the inner radius rounded by a sphere of half the height: the rounded rim of a chamfer cylinder.
        struct ChamferHolder
        {
            // The order of members matters: shape keeps pointers to core and rim, so they must be
            // constructed before it and destroyed after it. For the same reason a holder must not
            // be copied or moved, as the copy's shape would point into the old object.
            btCylinderShape core;
            btSphereShape rim;
            btMinkowskiSumShape shape;
            ChamferHolder(float inner, float half)
                : core(btVector3(inner, ChamferCoreThickness, inner)), rim(half), shape(&core, &rim)
            {
                // Only the rim sphere should round the disc. A margin on the core would add a
                // second rounding to the sum.
                core.setMargin(0);
            }
        };

        // Keeps a shape together with the compound that places it. btCompoundShape stores only a
        // raw child pointer, so part holds the ownership, and being declared first it is destroyed
        // after the compound.
        struct PlacedHolder
        {
            std::shared_ptr<btCollisionShape> part;
            btCompoundShape shape{false, 1};
        };

        // Reads the diameter from size.x and the height from size.y. With a size of (2, 0.5, 2)
        // and scale 1, the inner radius is 1 - 0.25 = 0.75 and the rim radius 0.25, which together
        // reach the full outer radius of 1. The result is wrapped in a compound only when the
        // collider has an offset or rotation.
        std::shared_ptr<btCollisionShape> Chamfer(const Collider& collider)
        {
            const Vec3 s = collider.size, k = collider.scale;
            const float inner = std::max(s.x * 0.5f - s.y * 0.5f, MinimumChamferRadius) * k.x;
            auto holder = std::make_shared<ChamferHolder>(inner, s.y * 0.5f * k.y);
            // An aliasing shared pointer: it points at the inner shape but owns the whole holder,
            // so core and rim live as long as the caller keeps the shape.
            std::shared_ptr<btCollisionShape> shape(holder, &holder->shape);
            Mat4 local;
            local.SetRotation(collider.rotation);
            // The offset is given in unscaled units, so it is scaled along with the size.
            local.t = Vec4(collider.offset * k, 1.0f);
            if (Physics::ToBullet(local) == btTransform::getIdentity())
                return shape;
            auto placed = std::make_shared<PlacedHolder>();
            placed->part = shape;
            placed->shape.addChildShape(Physics::ToBullet(local), shape.get());
            return std::shared_ptr<btCollisionShape>(placed, &placed->shape);
        }

        // A convex piece of a shape with its place in collider space.
        struct ConvexPiece
        {
            // Borrowed, not owned: the shape the pieces were collected from must outlive them. In
            // the queries below the collider's queryshape keeps it alive.
            const btConvexShape* shape;
            btTransform place;
        };

        // Flattens nested compounds into a list of convex leaves, composing the placements on the
        // way down. Concave shapes are left out, so queries based on pieces find nothing in a
        // triangle mesh.
        void CollectConvex(const btCollisionShape* shape, const btTransform& place, std::vector<ConvexPiece>& pieces)
        {
            if (shape->isCompound())
            {
                auto compound = static_cast<const btCompoundShape*>(shape);
                for (int n = 0; n < compound->getNumChildShapes(); ++n)
                    CollectConvex(compound->getChildShape(n), place * compound->getChildTransform(n), pieces);
            }
            else if (shape->isConvex())
                pieces.push_back({static_cast<const btConvexShape*>(shape), place});
        }

        // A null shape gives an empty list, which callers treat as nothing found.
        std::vector<ConvexPiece> ConvexPieces(const std::shared_ptr<btCollisionShape>& shape, const btTransform& place)
        {
            std::vector<ConvexPiece> pieces;
            if (shape)
                CollectConvex(shape.get(), place, pieces);
            return pieces;
        }

        // The point of triangle a, b, c nearest to p.
        Vec3 NearestOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
        {
            // Tests the regions around the triangle in turn: the corners, the edges and finally
            // the inside. The dot products place p relative to ab and ac as seen from each corner,
            // and each return relies on the earlier regions having been ruled out, so the tests
            // can't be reordered freely.
            const Vec3 ab = b - a, ac = c - a, ap = p - a;
            const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
            if (d1 <= 0 && d2 <= 0)
                return a;
            const Vec3 bp = p - b;
            const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
            if (d3 >= 0 && d4 <= d3)
                return b;
            // vc, vb and va are the unnormalised weights of c, b and a. A weight that is not
            // positive puts p on or beyond the opposite edge, and the point is then taken along
            // that edge.
            const float vc = d1 * d4 - d3 * d2;
            if (vc <= 0 && d1 >= 0 && d3 <= 0)
                return a + ab * (d1 / (d1 - d3));
            const Vec3 cp = p - c;
            const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
            if (d6 >= 0 && d5 <= d6)
                return c;
            const float vb = d5 * d2 - d1 * d6;
            if (vb <= 0 && d2 >= 0 && d6 <= 0)
                return a + ac * (d2 / (d2 - d6));
            const float va = d3 * d6 - d5 * d4;
            if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
                return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
            // Here p projects inside the triangle. With a (0, 0, 0), b (4, 0, 0), c (0, 4, 0) and
            // p (1, 1, 5), the weights va, vb, vc are 128, 64 and 64, so b and c count a quarter
            // each and the result is (1, 1, 0).
            const float denominator = 1.0f / (va + vb + vc);
            return a + ab * (vb * denominator) + ac * (vc * denominator);
        }

        // The signed distance of a point to the convex pieces (negative inside) and the nearest surface point.
        bool NearestOnPieces(const std::vector<ConvexPiece>& pieces, const Vec3& point, float& distance, Vec3& nearest)
        {
            // Asks the solver about each piece separately and keeps the smallest signed distance,
            // so a point inside one piece wins over being outside another: 0.4 and -0.1 give -0.1.
            // When false is returned, nearest has not been written.
            bool found = false;
            distance = std::numeric_limits<float>::max();
            for (const auto& piece : pieces)
            {
                btGjkEpaSolver2::sResults results;
                const float d =
                    float(btGjkEpaSolver2::SignedDistance(Physics::ToBullet(point), 0, piece.shape, piece.place, results));
                // Other statuses mean the solver reached no usable answer, so such a piece is
                // passed over instead of supplying a bad distance.
                if (results.status == btGjkEpaSolver2::sResults::Separated ||
                    results.status == btGjkEpaSolver2::sResults::Penetrating)
                {
                    if (!found || d < distance)
                    {
                        distance = d;
                        nearest = Physics::FromBullet(results.witnesses[0]);
                    }
                    found = true;
                }
            }
            return found;
        }

        // The entry of segment p0..p1 into a box of half sizes half centred on the origin: its fraction (0 when
        // the segment starts inside) and the normal of the face entered.
        bool SegmentEntersBox(const Vec3& p0, const Vec3& p1, const Vec3& half, float& fraction, Vec3& normal)
        {
            // Clips the segment against the three pairs of faces, narrowing the range from enter
            // to leave. From (-3, 0, 0) to (1, 0, 0) with half sizes of 1, the x faces are crossed
            // at 0.5 and 1, so the fraction is 0.5 and the normal (-1, 0, 0).
            float enter = 0, leave = 1;
            int axis = -1;
            float side = 0;
            for (int a = 0; a < 3; ++a)
            {
                const float start = p0[a], delta = p1[a] - p0[a];
                // A segment parallel to this pair of faces never crosses them: it either misses
                // the box or is unrestricted on this axis. Handling it here also avoids a division
                // by zero.
                if (delta == 0)
                {
                    if (std::fabs(start) > half[a])
                        return false;
                    continue;
                }
                float near = (-half[a] - start) / delta, far = (half[a] - start) / delta;
                float facing = -1;
                // When moving in the negative direction the positive face is met first, so the two
                // fractions swap and the normal points the other way.
                if (near > far)
                    std::swap(near, far), facing = 1;
                if (near > enter)
                    enter = near, axis = a, side = facing;
                leave = std::min(leave, far);
                // Also rejects a box beyond the end of the segment, because leave starts at 1.
                if (enter > leave)
                    return false;
            }
            fraction = enter;
            normal = Vec3();
            // axis stays -1 when no face was crossed after the start, as for a start inside the
            // box; the normal is then zero.
            if (axis >= 0)
                normal[axis] = side;
            return true;
        }

        // Solves for the first crossing with b as half the usual linear coefficient. From (-3, 0,
        // 0) to (1, 0, 0) with radius 1 at the origin, a = 16, b = -12 and c = 8, so the
        // discriminant is 16 and the fraction (12 - 4) / 16 = 0.5. A start inside or on the sphere
        // gives 0 and a zero normal, as for the box.
        bool SegmentEntersSphere(const Vec3& p0, const Vec3& p1, const Vec3& centre, float radius, float& fraction,
                                 Vec3& normal)
        {
            const Vec3 d = p1 - p0, m = p0 - centre;
            const float a = d.Dot(d), b = m.Dot(d), c = m.Dot(m) - radius * radius;
            if (c <= 0)
            {
                fraction = 0;
                normal = Vec3();
                return true;
            }
            const float discriminant = b * b - a * c;
            // Rejects a segment of no length, one that moves away from the centre, and one whose
            // line misses the sphere. The order protects the division and the square root below.
            if (a == 0 || b >= 0 || discriminant < 0)
                return false;
            fraction = (-b - std::sqrt(discriminant)) / a;
            if (fraction > 1)
                return false;
            normal = (m + d * fraction) * (1.0f / radius);
            return true;
        }

        // A ray callback that keeps the nearest hit with its normal in the ray's space.
        struct NearestRay : btCollisionWorld::RayResultCallback
        {
            // Only set when a hit is reported, so read it after hasHit.
            btVector3 normal;
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
            {
                // Storing the fraction makes Bullet report later pieces only when they are nearer,
                // and setting the object is what makes hasHit true.
                m_closestHitFraction = result.m_hitFraction;
                m_collisionObject = result.m_collisionObject;
                normal = normalInWorldSpace
                             ? result.m_hitNormalLocal
                             : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
                return result.m_hitFraction;
            }
        };

        // A contact callback that records up to the asked number and counts them all.
        struct ContactList : btCollisionWorld::ContactResultCallback
        {
            // Refers to the caller's vector, whose size is the room available; the list never
            // grows it. Entries past the number found keep their old contents.
            std::vector<Physics::Collision>& records;
            size_t asked;
            int found = 0;
            ContactList(std::vector<Physics::Collision>& records, size_t asked) : records(records), asked(asked) {}
            btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                     const btCollisionObjectWrapper*, int, int) override
            {
                // Both recording and counting stop at the limit, so found never exceeds asked.
                if (size_t(found) >= asked)
                    return 0;
                if (size_t(found) < records.size())
                {
                    auto& record = records[size_t(found)];
                    record.position = Physics::FromBullet(point.getPositionWorldOnB());
                    record.normal = Physics::FromBullet(point.m_normalWorldOnB);
                    // Bullet's distance is negative for overlap: -0.02 is stored as a penetration
                    // of 0.02, and a small gap as 0.
                    record.penetration = std::max(-float(point.getDistance()), 0.0f);
                    record.attributea = 0;
                    record.attributeb = 0;
                    record.timeofimpact = 0;
                }
                ++found;
                return 0;
            }
        };

        // Whether the two colliders' boxes, each placed by its matrix, meet (touching counts).
        bool PlacedBoundsMeet(Collider& a, const Mat4& ma, Collider& b, const Mat4& mb)
        {
            // A cheap test ahead of the full collision. Stale bounds are refreshed first, and the
            // box is then moved by the matrix and enclosed in a new axis-aligned one, so a rotated
            // collider gets a larger box. That can let through a pair that does not touch, which
            // the contact test then settles.
            auto placed = [](Collider& collider, const Mat4& m) {
                if (!collider.boundsvalid)
                    collider.UpdateBounds();
                btVector3 low, high;
                const btVector3 half = Physics::ToBullet((collider.bounds.max - collider.bounds.min) * 0.5f);
                const btVector3 centre = Physics::ToBullet((collider.bounds.max + collider.bounds.min) * 0.5f);
                btTransformAabb(half, 0, Physics::ToBullet(m) * btTransform(btMatrix3x3::getIdentity(), centre), low,
                                high);
                return std::make_pair(low, high);
            };
            const auto [alow, ahigh] = placed(a, ma);
            const auto [blow, bhigh] = placed(b, mb);
            return TestAabbAgainstAabb2(alow, ahigh, blow, bhigh);
        }
    }

    // Builds the shape on first use and keeps it, so later changes to size, offset or scale take
    // effect only once queryshape is cleared. Types without a query shape return null, which
    // callers must check. All others except the chamfer cylinder need a physicsshape, and its
    // Build receives the scale.
    std::shared_ptr<btCollisionShape> Collider::GetShape()
    {
        if (queryshape || shapetype == COLLIDER_NONE || shapetype == COLLIDER_HEIGHTFIELD)
            return queryshape;
        queryshape = shapetype == COLLIDER_CHAMFERCYLINDER ? Chamfer(*this) : physicsshape->Build(scale);
        return queryshape;
    }

    // Boxes and spheres are met exactly; other shapes through the solver's ray cast, which is exact to 0.001 units.
    bool Collider::PickPrimitive(const Vec3& p0, const Vec3& p1, float& fraction, Vec3& normal) const
    {
        // The rotation and scaled offset place the primitive in collider space. size holds full
        // extents, hence the halves below, and a sphere takes its radius from the x axis alone.
        Mat4 local;
        local.SetRotation(rotation);
        local.t = Vec4(offset * scale, 1.0f);
        if (shapetype == COLLIDER_SPHERE)
            return SegmentEntersSphere(p0, p1, local.t.xyz(), size.x * 0.5f * scale.x, fraction, normal);
        // The segment is moved into the box's frame, where the box is axis-aligned. The fraction
        // along a segment is unaffected by this, so only the normal has to be turned back.
        const Mat4 inverse = local.Inverse();
        if (!SegmentEntersBox(inverse * p0, inverse * p1, size * scale * 0.5f, fraction, normal))
            return false;
        normal = TransformNormal(normal, local, Mat4());
        return true;
    }

    // Finds the first hit between p0 and p1, as a ray or, with a positive radius, as a moving
    // ball. info.distance is a fraction of the segment and not a length: a hit 2 units along an 8
    // unit segment gives 0.25. Both points are in collider space. Rely on info only when the
    // result is true, since a hit exactly at p1 fills it in and still returns false.
    bool Collider::Pick(const Vec3& p0, const Vec3& p1, float radius, PickInfo& info)
    {
        if (radius <= 0 && (shapetype == COLLIDER_BOX || shapetype == COLLIDER_SPHERE))
        {
            float fraction;
            Vec3 normal;
            if (!PickPrimitive(p0, p1, fraction, normal))
                return false;
            info.distance = fraction;
            info.normal = normal;
            info.face = 0;
            return fraction < 1.0f;
        }
        auto shape = GetShape();
        // A shape is required, and a segment of no length has no direction to cast along.
        if (!shape || p0 == p1)
            return false;
        btCollisionObject object;
        // The temporary object only borrows the shape; the local shared pointer keeps it alive
        // through the cast.
        object.setCollisionShape(shape.get());
        const btTransform from(btMatrix3x3::getIdentity(), Physics::ToBullet(p0));
        const btTransform to(btMatrix3x3::getIdentity(), Physics::ToBullet(p1));
        float fraction;
        btVector3 normal;
        if (radius > 0)
        {
            // The fraction belongs to the ball's centre, which at the moment of contact is still
            // about one radius away from the surface.
            btSphereShape ball(radius);
            btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
            btCollisionWorld::objectQuerySingle(&ball, from, to, &object, shape.get(), btTransform::getIdentity(),
                                                result, 0);
            if (!result.hasHit())
                return false;
            fraction = float(result.m_closestHitFraction);
            normal = result.m_hitNormalWorld;
        }
        else
        {
            NearestRay result;
            // Selects Bullet's GJK convex cast for rays against convex shapes in place of its
            // default simplex cast.
            result.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            btCollisionWorld::rayTestSingle(from, to, &object, shape.get(), btTransform::getIdentity(), result);
            if (!result.hasHit())
                return false;
            fraction = float(result.m_closestHitFraction);
            normal = result.normal;
        }
        info.distance = fraction;
        // A zero normal is passed through unchanged, because normalizing it would divide by zero.
        info.normal = Physics::FromBullet(normal.length2() > 0 ? normal.normalized() : normal);
        info.face = 0;
        return fraction < 1.0f;
    }

    bool Collider::IntersectsPoint(const Vec3& point)
    {
        // A mesh encloses no volume here, so no point counts as inside it.
        if (shapetype == COLLIDER_MESH)
            return false;
        float distance;
        Vec3 nearest;
        // The tolerance makes points on the surface or just outside it count: a signed distance of
        // 0.0005 is inside, 0.002 is not. Without it, rounding could put a point returned by
        // ClosestPoint outside.
        return NearestOnPieces(ConvexPieces(GetShape(), btTransform::getIdentity()), point, distance, nearest) &&
               distance <= SurfaceTolerance;
    }

    // A triangle mesh has no inside: its nearest point is on its faces.
    Vec3 Collider::ClosestPoint(const Vec3& point)
    {
        // For a mesh every triangle is measured, so the cost grows with the face count. With no
        // usable faces the query point itself comes back.
        if (shapetype == COLLIDER_MESH)
        {
            Vec3 best = point;
            float bestdistance = std::numeric_limits<float>::max();
            for (const auto& face : physicsshape->faces)
                for (size_t n = 2; n < face.size(); ++n)
                {
                    // Faces are stored unscaled and split into a fan from corner 0: a face of four
                    // corners gives (0, 1, 2) and (0, 2, 3). Faces of fewer than three corners
                    // never enter the loop.
                    const Vec3 q = NearestOnTriangle(point, face[0] * scale, face[n - 1] * scale, face[n] * scale);
                    const float d = q.DistanceToPoint(point);
                    if (d < bestdistance)
                        bestdistance = d, best = q;
                }
            return best;
        }
        float distance;
        Vec3 nearest;
        // A point inside is its own closest point. The same value is returned when the collider
        // has no shape or the solver finds nothing, so the result alone doesn't tell these cases
        // apart.
        if (!NearestOnPieces(ConvexPieces(GetShape(), btTransform::getIdentity()), point, distance, nearest) ||
            distance <= 0)
            return point;
        return nearest;
    }

    // Picks a point in the bounding box and pulls it onto the collider if it falls outside. The
    // points are therefore not evenly spread: shapes that fill little of their box get more of
    // them on the surface. For a mesh the result lies on a face.
    Vec3 Collider::GetRandomPoint()
    {
        const Aabb box = GetBounds();
        const Vec3 p(Random(box.min.x, box.max.x), Random(box.min.y, box.max.y), Random(box.min.z, box.max.z));
        return IntersectsPoint(p) ? p : ClosestPoint(p);
    }

    // Compares each convex piece of one collider with each of the other and keeps the pair with
    // the smallest gap. It returns false when a pair touches or overlaps, or when either side has
    // no pieces. An earlier pair may already have written pointa and pointb by then, so use them
    // only when the result is true.
    bool Collider::ClosestPoints(std::shared_ptr<Collider> other, const Mat4& a, const Mat4& b, Vec3& pointa,
                                 Vec3& pointb)
    {
        if (!other)
            return false;
        const auto mine = ConvexPieces(GetShape(), Physics::ToBullet(a));
        const auto theirs = ConvexPieces(other->GetShape(), Physics::ToBullet(b));
        float best = std::numeric_limits<float>::max();
        bool found = false;
        for (const auto& p : mine)
            for (const auto& q : theirs)
            {
                // The solver measures the shapes without their margins (a sphere is its centre): the margins are
                // taken off along the normal between the witnesses.
                btGjkEpaSolver2::sResults results;
                // Fails when the shapes overlap even without their margins; one such pair settles
                // the answer for the whole collider.
                if (!btGjkEpaSolver2::Distance(p.shape, p.place, q.shape, q.place, btVector3(1, 0, 0), results))
                    return false;
                const btScalar ma = p.shape->getMargin(), mb = q.shape->getMargin();
                // Two spheres of radius 1 with centres 5 apart measure 5, and taking off both
                // margins leaves a gap of 3.
                const float distance = float(results.distance - ma - mb);
                if (distance <= 0)
                    return false;
                if (distance < best)
                {
                    best = distance;
                    pointa = Physics::FromBullet(results.witnesses[0] - results.normal * ma);
                    pointb = Physics::FromBullet(results.witnesses[1] + results.normal * mb);
                    found = true;
                }
            }
        return found;
    }

    // Tests the two colliders at their placements and returns the number of contacts. The caller
    // sizes the vector beforehand, as its size is the number of contacts asked for. A missing
    // collider, separate bounds or a missing shape gives 0.
    int Collider::Collide(std::shared_ptr<Collider> other, const Mat4& a, const Mat4& b,
                          std::vector<Physics::Collision>& contacts)
    {
        if (!other || !PlacedBoundsMeet(*this, a, *other, b))
            return 0;
        auto mine = GetShape(), theirs = other->GetShape();
        if (!mine || !theirs)
            return 0;
        btCollisionObject first, second;
        first.setCollisionShape(mine.get());
        first.setWorldTransform(Physics::ToBullet(a));
        second.setCollisionShape(theirs.get());
        second.setWorldTransform(Physics::ToBullet(b));
        // An empty vector still asks for one contact, so the return value can serve as a yes or no
        // test with nothing recorded. A size of 5000 is cut to 1024.
        ContactList list(contacts, size_t(std::clamp(int(contacts.size()), 1, MaxContacts)));
        QueryWorld().contactPairTest(&first, &second, list);
        return list.found;
    }

    // Finds the first moment within the timestep at which the moving colliders touch, and returns
    // 1 or 0. At most one record is written, to contacts[0]; with an empty vector only the return
    // value tells of the hit.
    int Collider::CollideContinuous(std::shared_ptr<Collider> other, const Mat4& a, const Mat4& b,
                                    const Vec3& velocitya, const Vec3& velocityb, const Vec3& omegaa,
                                    const Vec3& omegab, float timestep, std::vector<Physics::Collision>& contacts)
    {
        if (!other)
            return 0;
        // Predicts the placement at the end of the step. Angular velocity comes in degrees while
        // Bullet expects radians: 90 over a timestep of 0.1 turns by 9 degrees.
        auto move = [timestep](const btTransform& start, const Vec3& velocity, const Vec3& omega) {
            btTransform end;
            btTransformUtil::integrateTransform(start, Physics::ToBullet(velocity),
                                                Physics::ToBullet(omega * RadiansPerDegree), timestep, end);
            return end;
        };
        const btTransform fromA = Physics::ToBullet(a), fromB = Physics::ToBullet(b);
        const btTransform toA = move(fromA, velocitya, omegaa), toB = move(fromB, velocityb, omegab);
        // Pieces are collected at the start placements; each moves with its collider.
        const auto mine = ConvexPieces(GetShape(), btTransform::getIdentity());
        const auto theirs = ConvexPieces(other->GetShape(), btTransform::getIdentity());
        bool hit = false;
        btConvexCast::CastResult first;
        // Just above the valid range of 0 to 1, so that a hit at the very end of the step still
        // counts as earlier.
        first.m_fraction = btScalar(1.01);
        for (const auto& p : mine)
            for (const auto& q : theirs)
            {
                // The solvers keep working state, so each pair gets fresh ones.
                btVoronoiSimplexSolver simplex;
                btGjkEpaPenetrationDepthSolver depth;
                btContinuousConvexCollision cast(p.shape, q.shape, &simplex, &depth);
                btConvexCast::CastResult result;
                // Multiplying the piece's place by the collider's start and end placements swings
                // it around the collider's origin, so the parts of a compound stay together while
                // turning.
                if (cast.calcTimeOfImpact(fromA * p.place, toA * p.place, fromB * q.place, toB * q.place, result) &&
                    result.m_fraction < first.m_fraction)
                {
                    first.m_fraction = result.m_fraction;
                    first.m_normal = result.m_normal;
                    first.m_hitPoint = result.m_hitPoint;
                    hit = true;
                }
            }
        if (!hit)
            return 0;
        if (!contacts.empty())
        {
            auto& record = contacts[0];
            record.position = Physics::FromBullet(first.m_hitPoint);
            record.normal = Physics::FromBullet(first.m_normal);
            record.penetration = 0;
            record.attributea = 0;
            record.attributeb = 0;
            // Converts the fraction to time: 0.25 of a 0.02 step is 0.005.
            record.timeofimpact = float(first.m_fraction) * timestep;
        }
        return 1;
    }
}
