#pragma once

#include "math/dVec3.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;
    class Quat;

    // Double-precision twin of Quat: the same conventions (q1 * q2 applies q1 first, angles in degrees).
    class dQuat
    {
    public:
        double x, y, z, w;

        constexpr dQuat() : x(0), y(0), z(0), w(1) {}
        constexpr dQuat(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
        explicit dQuat(const Quat& q);
        explicit dQuat(const dVec3& euler);
        dQuat(double angle, const dVec3& axis);

        constexpr bool operator==(const dQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
        constexpr bool operator!=(const dQuat& q) const { return !(*this == q); }

        constexpr dQuat operator*(const dQuat& q) const
        {
            return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                    w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
        }
        constexpr dQuat& operator*=(const dQuat& q) { return *this = *this * q; }

        constexpr double Dot(const dQuat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
        constexpr dQuat Inverse() const { return {-x, -y, -z, w}; }
        dQuat Normalize() const;
        dQuat Slerp(const dQuat& q, double t) const;
        void Slerp(const dQuat& q, double t, dQuat& result) const;
        dVec3 ToEuler() const;
        void ToAxisAngle(double& angle, dVec3& axis) const;
        dQuat Cross(const dVec3& v) const;
        // Angular velocity in degrees per unit of dt that turns this rotation into q within dt.
        dVec3 AngularVelocity(const dQuat& q, double dt) const;

        // The components joined by ", ", each as WString writes the number.
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
