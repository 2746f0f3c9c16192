/*
 * Implements the double-precision quaternion: conversions, interpolation and angular velocity.
 * Both Slerp overloads go through Interpolate, which gets its two blending weights from WeightsOf.
 */
#include "math/dQuat.h"

#include "math/MathText.h"
#include "math/Quat.h"
#include "math/QuaternionAlgorithms.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr double halfDegreeToRadian = 0.00872664625;
        constexpr double radianToDegree = 57.2957795785523;
        constexpr double degreeToRadian = 0.0174532925;
        constexpr double nearlyParallel = 1.0 - 1e-12;

        QuaternionAlgorithms::Weights<double> WeightsOf(const dQuat& a, const dQuat& b, double t)
        {
            const double c = a.Dot(b);
            const double cosine = std::fabs(c);
            // These linear weights stay in force for almost equal rotations, where the sine below
            // would approach zero and, with rounding, acos could receive a value above 1.
            QuaternionAlgorithms::Weights<double> weights{1 - t, t};
            if (cosine < nearlyParallel)
            {
                const double degrees = std::acos(cosine) * radianToDegree;
                const double sine = std::sqrt((1 - cosine) * (1 + cosine));
                // For a cosine of 0.5 the angle is 60 degrees, and t = 0.5 gives both weights sin
                // 30 / sin 60, about 0.577.
                weights.from = std::sin(degrees * (1 - t) * degreeToRadian) / sine;
                weights.to = std::sin(degrees * t * degreeToRadian) / sine;
            }
            // q and -q are the same rotation, so flipping the sign takes the shorter arc.
            if (c < 0)
                weights.to = -weights.to;
            return weights;
        }
    }

    dQuat::dQuat(const Quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}

    dQuat::dQuat(const dVec3& euler) : dQuat(QuaternionAlgorithms::FromEuler<dQuat>(euler, -halfDegreeToRadian)) {}

    // The axis must have unit length for a unit result; 90 degrees about z gives about (0, 0,
    // 0.707, 0.707).
    dQuat::dQuat(double angle, const dVec3& axis)
    {
        const double h = angle * halfDegreeToRadian;
        const double s = std::sin(h);
        x = s * axis.x;
        y = s * axis.y;
        z = s * axis.z;
        w = std::cos(h);
    }

    dQuat dQuat::Normalize() const
    {
        const double length = std::sqrt(Dot(*this));
        return {x / length, y / length, z / length, w / length};
    }

    dQuat dQuat::Slerp(const dQuat& q, double t) const
    {
        // These early exits return an input exactly as it is, without normalising it.
        if (*this == q)
            return q;
        if (t == 0 || t == 1)
            return t == 0 ? *this : q;
        return QuaternionAlgorithms::Interpolate(*this, q, t, WeightsOf).Normalize();
    }

    void dQuat::Slerp(const dQuat& q, double t, dQuat& result) const
    {
        // Unlike the returning overload, this one does not normalise the result.
        result = QuaternionAlgorithms::Interpolate(*this, q, t, WeightsOf);
    }

    dVec3 dQuat::ToEuler() const { return QuaternionAlgorithms::ToEuler<dVec3>(*this, radianToDegree, 1e-8); }

    void dQuat::ToAxisAngle(double& angle, dVec3& axis) const
    {
        QuaternionAlgorithms::ToAxisAngle(*this, angle, axis, radianToDegree, degreeToRadian);
    }

    dQuat dQuat::Cross(const dVec3& v) const { return QuaternionAlgorithms::Cross(*this, v); }

    dVec3 dQuat::AngularVelocity(const dQuat& q, double dt) const
    {
        if (Dot(q) < 0)
            return AngularVelocity(dQuat(-q.x, -q.y, -q.z, -q.w), dt);
        const dQuat difference = Inverse() * q;
        const dVec3 p(difference.x, difference.y, difference.z);
        const double l = p.Dot(p);
        // For a tiny rotation the axis is undefined, and dividing by root would fail.
        if (l < 1e-5 * 1e-5)
            return {};
        const double root = std::sqrt(l);
        // atan2 yields half the angle in radians, and the factor doubles it and converts to
        // degrees. A 90-degree turn with dt = 0.5 gives 180. Both quaternions must be unit length
        // and dt nonzero.
        return p * (std::atan2(root, Dot(q)) * 114.5915591571046 / dt / root);
    }

    WString dQuat::ToString() const { return MathText::Components4(*this); }
}
