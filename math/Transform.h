#pragma once

#include "math/Mat4.h"

namespace sol
{
    class state;
}

// Carry points, directions, normals, rotations, planes and boxes from the space of one matrix (src) into the space
// of another (dst): a value in src's local space comes out in dst's local space; the identity is world space.
namespace Vornek
{
    class Quat;
    class Plane;
    class Aabb;
    class dVec3;
    class dQuat;
    class dPlane;
    class dAabb;
    class dMat4;

    // (p, 1)·src·Inverse(dst). Inline, so that a loop over many points with the same matrices forms the inverse
    // once.
    inline Vec3 TransformPoint(const Vec3& p, const Mat4& src, const Mat4& dst) { return dst.Inverse() * (src * p); }
    inline Vec3 TransformPoint(float x, float y, float z, const Mat4& src, const Mat4& dst)
    {
        return TransformPoint(Vec3(x, y, z), src, dst);
    }
    // The direction through the 3x3 parts of src and Inverse(dst): translation ignored, scale kept.
    Vec3 TransformVector(const Vec3& v, const Mat4& src, const Mat4& dst);
    Vec3 TransformVector(float x, float y, float z, const Mat4& src, const Mat4& dst);
    // TransformVector scaled to unit length; the zero vector stays zero.
    Vec3 TransformNormal(const Vec3& n, const Mat4& src, const Mat4& dst);
    Vec3 TransformNormal(float x, float y, float z, const Mat4& src, const Mat4& dst);
    // The rotation q followed by the rotations of src and of Inverse(dst); scale and translation play no part.
    Quat TransformRotation(const Quat& q, const Mat4& src, const Mat4& dst);
    // Euler angles (pitch, yaw, roll) in degrees in and out.
    Vec3 TransformRotation(const Vec3& euler, const Mat4& src, const Mat4& dst);
    Vec3 TransformRotation(float pitch, float yaw, float roll, const Mat4& src, const Mat4& dst);
    // The plane through the carried points, by the inverse transpose; the result has a unit normal.
    Plane TransformPlane(const Plane& plane, const Mat4& src, const Mat4& dst);
    Plane TransformPlane(float x, float y, float z, float d, const Mat4& src, const Mat4& dst);
    // Exactly from the eight corners, or approximately through the sphere around the box: a cube around the
    // carried centre that contains the carried box.
    Aabb TransformAabb(const Aabb& box, const Mat4& src, const Mat4& dst, bool exact);

    dVec3 TransformPoint(const dVec3& p, const dMat4& src, const dMat4& dst);
    dVec3 TransformPoint(double x, double y, double z, const dMat4& src, const dMat4& dst);
    dVec3 TransformVector(const dVec3& v, const dMat4& src, const dMat4& dst);
    dVec3 TransformVector(double x, double y, double z, const dMat4& src, const dMat4& dst);
    dQuat TransformRotation(const dQuat& q, const dMat4& src, const dMat4& dst);
    dVec3 TransformRotation(const dVec3& euler, const dMat4& src, const dMat4& dst);
    dVec3 TransformRotation(double pitch, double yaw, double roll, const dMat4& src, const dMat4& dst);
    dPlane TransformPlane(const dPlane& plane, const dMat4& src, const dMat4& dst);
    dPlane TransformPlane(double x, double y, double z, double d, const dMat4& src, const dMat4& dst);
    dAabb TransformAabb(const dAabb& box, const dMat4& src, const dMat4& dst, bool exact);

    // Publishes the matrix forms to scripts ("TransformPoint", ...); nil in place of a matrix is world space.
    void BindTransformFunctions(sol::state* lua);
}
