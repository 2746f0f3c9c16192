/*
 * Carries values between two matrix spaces by way of world space: first through src, then through
 * the inverse of dst. One set of templates does the work for the float and double types, and the
 * public functions below only choose the template arguments or gather loose numbers into a value.
 * Planes swap the roles and use the inverse of src, and rotations go through matrices and back to
 * quaternions. Where a matrix equals the identity, several templates skip its step and so save an
 * inverse.
 */
#include "math/Transform.h"

#include "math/Aabb.h"
#include "math/dAabb.h"
#include "math/dMat4.h"
#include "math/dPlane.h"
#include "math/dQuat.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/ScalarMath.h"

#include <cmath>

namespace Vornek
{
    namespace
    {
        // The templates leave out a matrix that compares equal to this one, so it has to be the
        // identity.
        const dMat4 dMat4Identity;

        // Lets a template name the identity of its own matrix type. The general form has no body,
        // so a further matrix type needs its own specialization.
        template <typename M> const M& Identity();
        template <> const Mat4& Identity<Mat4>() { return Mat4Identity; }
        template <> const dMat4& Identity<dMat4>() { return dMat4Identity; }

        template <typename V, typename M> V PointThrough(const V& p, const M& src, const M& dst)
        {
            // This is p in world space, where the two matrices meet. With src moving by (10, 0, 0)
            // and dst by (4, 0, 0), p = (1, 0, 0) becomes (11, 0, 0) here and (7, 0, 0) in the
            // result.
            const V inSource = src * p;
            return dst == Identity<M>() ? inSource : dst.Inverse() * inSource;
        }

        // v through the 3x3 part of m.
        template <typename V, typename M> V DirectionThrough(const V& v, const M& m)
        {
            // The sum v.x * i + v.y * j + v.z * k. Row t is left out, which is why translation has
            // no effect on directions.
            return {m.i.x * v.x + m.j.x * v.y + m.k.x * v.z, m.i.y * v.x + m.j.y * v.y + m.k.y * v.z,
                    m.i.z * v.x + m.j.z * v.y + m.k.z * v.z};
        }

        // v is taken by value and overwritten step by step. The order matters, because matrix
        // products do not commute.
        template <typename V, typename M> V VectorThrough(V v, const M& src, const M& dst)
        {
            if (src != Identity<M>())
                v = DirectionThrough(v, src);
            // Scale is undone along with rotation: a dst that scales by 2 turns (2, 0, 0) into (1,
            // 0, 0).
            if (dst != Identity<M>())
                v = DirectionThrough(v, dst.Inverse());
            return v;
        }

        template <typename Q, typename M> Q RotationThrough(const Q& q, const M& src, const M& dst)
        {
            // Going back to a quaternion here drops the scale of src before the rotation of dst is
            // mixed in; an uneven scale would otherwise skew the second product. Since q and -q
            // make the same matrix, the sign of the input is not kept.
            const Q inWorld = (src * M().MakeRotation(q)).GetQuaternion();
            return (dst.Inverse() * M().MakeRotation(inWorld)).GetQuaternion();
        }

        // A plane is a column (x, y, z, d) with (p, 1)·plane = 0 on it; points carried by the row-vector product
        // with M = src·Inverse(dst) keep that property on Inverse(M)·plane = dst·Inverse(src)·plane.
        template <typename P, typename M> P PlaneThrough(const P& plane, const M& src, const M& dst)
        {
            // Each result component is the dot product of one row with the plane, unlike
            // DirectionThrough, which sums scaled rows. For the plane z = 3, (0, 0, 1, -3), and a
            // src that moves by (0, 0, 5), row t of the inverse is (0, 0, -5, 1), so d becomes -5
            // - 3 = -8: the plane z = 8.
            const auto column = [](const M& m, const P& p) {
                return P(m.i.x * p.x + m.i.y * p.y + m.i.z * p.z + m.i.w * p.d,
                         m.j.x * p.x + m.j.y * p.y + m.j.z * p.z + m.j.w * p.d,
                         m.k.x * p.x + m.k.y * p.y + m.k.z * p.z + m.k.w * p.d,
                         m.t.x * p.x + m.t.y * p.y + m.t.z * p.z + m.t.w * p.d);
            };
            P carried = plane;
            if (src != Identity<M>())
                carried = column(src.Inverse(), carried);
            if (dst != Identity<M>())
                carried = column(dst, carried);
            // Scale changes the length of the normal: a src scaling by 2 halves it. A plane with a
            // zero normal has no direction to normalize and is returned as carried.
            if (carried.GetNormal().Dot(carried.GetNormal()) != 0)
                carried.Normalize();
            return carried;
        }

        template <typename Box, typename V, typename M> Box ExactBoxThrough(const Box& box, const M& src, const M& dst)
        {
            // One combined matrix serves all eight corners, so the inverse is formed at most once.
            const M carry = dst == Identity<M>() ? src : dst.Inverse() * src;
            Box result = box;
            for (int corner = 0; corner < 8; ++corner)
            {
                // Bits 0, 1 and 2 of corner choose max over min for x, y and z: corner 5 (binary
                // 101) is max.x, min.y, max.z.
                const V p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                          corner & 4 ? box.max.z : box.min.z);
                const V q = carry * p;
                // Corner 0 replaces the bounds copied from box; merging with them instead would
                // leave source-space coordinates in the result.
                result.min = corner == 0 ? q : Min(result.min, q);
                result.max = corner == 0 ? q : Max(result.max, q);
            }
            result.Update();
            return result;
        }

        // The cube around the carried centre whose half-extent is the world-space length of half the box's
        // diagonal; in dst's space each axis gets the extent of that cube carried through Inverse(dst).
        template <typename Box, typename V, typename M> Box ApproximateBoxThrough(const Box& box, const M& src, const M& dst)
        {
            const V worldCentre = src * box.center;
            // Rotation keeps lengths, so a sphere of this radius holds the box however src turns
            // it. A box of size (2, 2, 2) at scale 1 gives r = 1.73.
            const auto r = (box.size * 0.5 * src.GetScale()).Length();
            const M inverse = dst.Inverse();
            const V centre = inverse * worldCentre;
            // Absolute values give the farthest reach of the cube's corners along each axis. For a
            // dst turned 45 degrees about z, x gets 0.707r + 0.707r = 1.41r.
            const V extent(r * (std::fabs(inverse.i.x) + std::fabs(inverse.j.x) + std::fabs(inverse.k.x)),
                           r * (std::fabs(inverse.i.y) + std::fabs(inverse.j.y) + std::fabs(inverse.k.y)),
                           r * (std::fabs(inverse.i.z) + std::fabs(inverse.j.z) + std::fabs(inverse.k.z)));
            Box result = box;
            result.min = centre - extent;
            result.max = centre + extent;
            result.Update();
            return result;
        }
    }

    Vec3 TransformVector(const Vec3& v, const Mat4& src, const Mat4& dst) { return VectorThrough(v, src, dst); }
    Vec3 TransformVector(float x, float y, float z, const Mat4& src, const Mat4& dst)
    {
        return VectorThrough(Vec3(x, y, z), src, dst);
    }

    Vec3 TransformNormal(const Vec3& n, const Mat4& src, const Mat4& dst)
    {
        // The 3x3 parts are used as they stand, not the inverse transpose as in PlaneThrough, so
        // the two can differ under uneven scale: with src scaling x by 2, (1, 1, 0) leads to
        // (0.89, 0.45, 0) here and to a plane normal of (0.45, 0.89, 0).
        const Vec3 v = VectorThrough(n, src, dst);
        const float length = v.Length();
        return length != 0 ? v / length : v;
    }
    Vec3 TransformNormal(float x, float y, float z, const Mat4& src, const Mat4& dst)
    {
        return TransformNormal(Vec3(x, y, z), src, dst);
    }

    Quat TransformRotation(const Quat& q, const Mat4& src, const Mat4& dst) { return RotationThrough(q, src, dst); }
    Vec3 TransformRotation(const Vec3& euler, const Mat4& src, const Mat4& dst)
    {
        // Whole turns in the angles are lost on the way through the matrix, so the result may be
        // another set of angles for the same rotation.
        return RotationThrough(Quat(euler), src, dst).ToEuler();
    }
    Vec3 TransformRotation(float pitch, float yaw, float roll, const Mat4& src, const Mat4& dst)
    {
        return TransformRotation(Vec3(pitch, yaw, roll), src, dst);
    }

    Plane TransformPlane(const Plane& plane, const Mat4& src, const Mat4& dst) { return PlaneThrough(plane, src, dst); }
    Plane TransformPlane(float x, float y, float z, float d, const Mat4& src, const Mat4& dst)
    {
        return PlaneThrough(Plane(x, y, z, d), src, dst);
    }

    Aabb TransformAabb(const Aabb& box, const Mat4& src, const Mat4& dst, bool exact)
    {
        // The vector type must be named because no parameter mentions it. The exact form carries
        // eight corners, the approximate one only the centre, at the price of a looser box.
        return exact ? ExactBoxThrough<Aabb, Vec3>(box, src, dst) : ApproximateBoxThrough<Aabb, Vec3>(box, src, dst);
    }

    // Unlike the inline float version, this one skips the inverse when dst is the identity.
    dVec3 TransformPoint(const dVec3& p, const dMat4& src, const dMat4& dst) { return PointThrough(p, src, dst); }
    dVec3 TransformPoint(double x, double y, double z, const dMat4& src, const dMat4& dst)
    {
        return PointThrough(dVec3(x, y, z), src, dst);
    }

    dVec3 TransformVector(const dVec3& v, const dMat4& src, const dMat4& dst) { return VectorThrough(v, src, dst); }
    dVec3 TransformVector(double x, double y, double z, const dMat4& src, const dMat4& dst)
    {
        return VectorThrough(dVec3(x, y, z), src, dst);
    }

    dQuat TransformRotation(const dQuat& q, const dMat4& src, const dMat4& dst) { return RotationThrough(q, src, dst); }
    dVec3 TransformRotation(const dVec3& euler, const dMat4& src, const dMat4& dst)
    {
        return RotationThrough(dQuat(euler), src, dst).ToEuler();
    }
    dVec3 TransformRotation(double pitch, double yaw, double roll, const dMat4& src, const dMat4& dst)
    {
        return TransformRotation(dVec3(pitch, yaw, roll), src, dst);
    }

    dPlane TransformPlane(const dPlane& plane, const dMat4& src, const dMat4& dst)
    {
        return PlaneThrough(plane, src, dst);
    }
    dPlane TransformPlane(double x, double y, double z, double d, const dMat4& src, const dMat4& dst)
    {
        return PlaneThrough(dPlane(x, y, z, d), src, dst);
    }

    dAabb TransformAabb(const dAabb& box, const dMat4& src, const dMat4& dst, bool exact)
    {
        return exact ? ExactBoxThrough<dAabb, dVec3>(box, src, dst) : ApproximateBoxThrough<dAabb, dVec3>(box, src, dst);
    }
}
