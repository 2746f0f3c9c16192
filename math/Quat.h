#pragma once

#include "math/Vec3.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;

    // Single-precision rotation quaternion (x, y, z vector part, w scalar part). The product q1 * q2 applies q1
    // first, the same order as the matrices M(q1)·M(q2) for row vectors. Angles are in degrees.
    class Quat
    {
    public:
        float x, y, z, w;

        constexpr Quat() : x(0), y(0), z(0), w(1) {}
        constexpr Quat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
        // Pitch (x), yaw (y) and roll (z) in degrees; its matrix is Rz(roll)·Rx(pitch)·Ry(yaw).
        explicit Quat(const Vec3& euler);
        // Rotation by angle degrees about axis (not normalised).
        Quat(float angle, const Vec3& axis);

        constexpr bool operator==(const Quat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
        constexpr bool operator!=(const Quat& q) const { return !(*this == q); }

        // Hamilton product this·q.
        constexpr Quat operator*(const Quat& q) const
        {
            return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                    w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
        }
        constexpr Quat& operator*=(const Quat& q) { return *this = *this * q; }

        constexpr float Dot(const Quat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
        // The conjugate, which inverts a unit quaternion.
        constexpr Quat Inverse() const { return {-x, -y, -z, w}; }
        Quat Normalize() const;
        // Spherical interpolation from this (t = 0) to q (t = 1) along the shorter arc, normalised.
        Quat Slerp(const Quat& q, float t) const;
        // The same weights written into result, without the equality shortcut and without normalising.
        void Slerp(const Quat& q, float t, Quat& result) const;
        // Pitch, yaw and roll in degrees.
        Vec3 ToEuler() const;
        // Writes the rotation angle in degrees and the axis.
        void ToAxisAngle(float& angle, Vec3& axis) const;
        // ((x, y, z) × v, w).
        Quat Cross(const Vec3& v) const;

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
