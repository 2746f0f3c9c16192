#include "math/dQuat.h"

#include "math/Quat.h"
#include "math/ScalarMath.h"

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

        struct Weights
        {
            double from, to;
        };

        Weights WeightsOf(const dQuat& a, const dQuat& b, double t)
        {
            const double c = a.Dot(b);
            const double cosine = std::fabs(c);
            Weights weights{1 - t, t};
            if (cosine < nearlyParallel)
            {
                const double degrees = std::acos(cosine) * radianToDegree;
                const double sine = std::sin(degrees * degreeToRadian);
                weights.from = std::sin(degrees * (1 - t) * degreeToRadian) / sine;
                weights.to = std::sin(degrees * t * degreeToRadian) / sine;
            }
            if (c < 0)
                weights.to = -weights.to;
            return weights;
        }

        dQuat Blend(const dQuat& a, const dQuat& b, Weights weights)
        {
            return {weights.from * a.x + weights.to * b.x, weights.from * a.y + weights.to * b.y,
                    weights.from * a.z + weights.to * b.z, weights.from * a.w + weights.to * b.w};
        }
    }

    dQuat::dQuat(const Quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}

    dQuat::dQuat(const dVec3& euler)
    {
        const double hp = Mod(euler.x, 360.0) * -halfDegreeToRadian;
        const double hy = Mod(euler.y, 360.0) * -halfDegreeToRadian;
        const double hr = Mod(euler.z, 360.0) * -halfDegreeToRadian;
        const double sp = std::sin(hp), cp = std::cos(hp);
        const double sy = std::sin(hy), cy = std::cos(hy);
        const double sr = std::sin(hr), cr = std::cos(hr);
        x = sp * cr * cy - cp * sr * sy;
        y = cp * cr * sy + sp * sr * cy;
        z = cp * sr * cy + sp * cr * sy;
        w = cp * cr * cy - sp * sr * sy;
    }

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
        if (*this == q)
            return q;
        if (t == 0)
            return *this;
        if (t == 1)
            return q;
        return Blend(*this, q, WeightsOf(*this, q, t)).Normalize();
    }

    void dQuat::Slerp(const dQuat& q, double t, dQuat& result) const
    {
        if (t == 0)
            result = *this;
        else if (t == 1)
            result = q;
        else
            result = Blend(*this, q, WeightsOf(*this, q, t));
    }

    dVec3 dQuat::ToEuler() const
    {
        const double s = std::clamp(2 * (x * w + z * y), -1.0, 1.0);
        const double yawSine = 2 * (y * w - z * x), yawCosine = 1 - 2 * y * y - 2 * x * x;
        const double c = std::hypot(yawSine, yawCosine);
        const double pitch = std::atan2(s, c) * -radianToDegree;
        if (c < 1e-8)
        {
            const double yaw = std::atan2(2 * (x * z + w * y), 1 - 2 * (y * y + z * z)) * -radianToDegree;
            return {pitch, yaw, 0};
        }
        const double yaw = std::atan2(yawSine, yawCosine) * -radianToDegree;
        const double roll = std::atan2(2 * (z * w - y * x), 1 - 2 * z * z - 2 * x * x) * -radianToDegree;
        return {pitch, yaw, roll};
    }

    void dQuat::ToAxisAngle(double& angle, dVec3& axis) const
    {
        const double half = std::acos(w) * radianToDegree;
        angle = 2 * half;
        if (2 * half > 0)
            axis = dVec3(x, y, z) * (1 / std::sin(half * degreeToRadian));
        else
            axis = dVec3(0, 0, 0);
    }

    dQuat dQuat::Cross(const dVec3& v) const
    {
        const dVec3 c = dVec3(x, y, z).Cross(v);
        return {c.x, c.y, c.z, w};
    }

    dVec3 dQuat::AngularVelocity(const dQuat& q, double dt) const
    {
        if (Dot(q) < 0)
            return AngularVelocity(dQuat(-q.x, -q.y, -q.z, -q.w), dt);
        const dQuat difference = Inverse() * q;
        const dVec3 p(difference.x, difference.y, difference.z);
        const double l = p.Dot(p);
        if (l < 1e-5 * 1e-5)
            return {};
        const double root = std::sqrt(l);
        return p * (std::atan2(root, Dot(q)) * 114.5915591571046 / dt / root);
    }
}
