#include "math/Quat.h"

#include "math/ScalarMath.h"

#include <cmath>
#include <xmmintrin.h>

namespace Vornek
{
    namespace
    {
        constexpr float halfDegreeToRadian = -0.008726646f;
        constexpr float radianToDegree = 57.29578f;
        constexpr float degreeToRadian = 0.017453292f;
        // Above this cosine the two rotations are so close that the linear weights are used.
        constexpr float nearlyParallel = 1.0f - 1e-6f;
    }

    Quat::Quat(const Vec3& euler)
    {
        const float hp = Mod(euler.x, 360.0f) * halfDegreeToRadian;
        const float hy = Mod(euler.y, 360.0f) * halfDegreeToRadian;
        const float hr = Mod(euler.z, 360.0f) * halfDegreeToRadian;
        const float sp = std::sin(hp), cp = std::cos(hp);
        const float sy = std::sin(hy), cy = std::cos(hy);
        const float sr = std::sin(hr), cr = std::cos(hr);
        x = sp * cr * cy - cp * sr * sy;
        y = cp * cr * sy + sp * sr * cy;
        z = cp * sr * cy + sp * cr * sy;
        w = cp * cr * cy - sp * sr * sy;
    }

    Quat::Quat(float angle, const Vec3& axis)
    {
        const double h = double(angle * 0.5f) * 0.0174532925;
        const float s = float(std::sin(h));
        x = s * axis.x;
        y = s * axis.y;
        z = s * axis.z;
        w = float(std::cos(h));
    }

    Quat Quat::Normalize() const
    {
        const float length = std::sqrt(Dot(*this));
        // Reciprocal estimate refined by one Newton-Raphson step.
        const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(length)));
        const float r = 2 * estimate - estimate * estimate * length;
        return {x * r, y * r, z * r, w * r};
    }

    namespace
    {
        struct SlerpWeights
        {
            float from, to;
        };

        SlerpWeights WeightsOf(const Quat& a, const Quat& b, float t)
        {
            const float c = a.Dot(b);
            const float cosine = std::fabs(c);
            SlerpWeights weights{1 - t, t};
            if (cosine < nearlyParallel)
            {
                const float omega = std::acos(cosine);
                const float sine = std::sin(omega);
                const float degrees = omega * radianToDegree;
                weights.from = std::sin(degrees * (1 - t) * degreeToRadian) / sine;
                weights.to = std::sin(degrees * t * degreeToRadian) / sine;
            }
            if (c < 0)
                weights.to = -weights.to;
            return weights;
        }

        Quat Blend(const Quat& a, const Quat& b, SlerpWeights weights)
        {
            return {weights.from * a.x + weights.to * b.x, weights.from * a.y + weights.to * b.y,
                    weights.from * a.z + weights.to * b.z, weights.from * a.w + weights.to * b.w};
        }
    }

    Quat Quat::Slerp(const Quat& q, float t) const
    {
        if (*this == q)
            return q;
        if (t == 0)
            return *this;
        if (t == 1)
            return q;
        const Quat r = Blend(*this, q, WeightsOf(*this, q, t));
        const float scale = 1 / std::sqrt(r.Dot(r));
        return {r.x * scale, r.y * scale, r.z * scale, r.w * scale};
    }

    void Quat::Slerp(const Quat& q, float t, Quat& result) const
    {
        if (t == 0)
            result = *this;
        else if (t == 1)
            result = q;
        else
            result = Blend(*this, q, WeightsOf(*this, q, t));
    }

    Vec3 Quat::ToEuler() const
    {
        const float s = std::fmax(-1.0f, std::fmin(1.0f, 2 * (x * w + z * y)));
        const float yawSine = 2 * (y * w - z * x), yawCosine = 1 - 2 * y * y - 2 * x * x;
        // The yaw terms have the length cos(pitch), which float keeps accurate near the poles where s is not.
        const float c = std::hypot(yawSine, yawCosine);
        const float pitch = std::atan2(s, c) * -radianToDegree;
        // Within about 0.02 degrees of straight up or down roll and yaw are lost in float rounding: the yaw
        // then comes from row i of the matrix and roll is 0.
        if (c < 3e-4f)
        {
            const float yaw = std::atan2(2 * (x * z + w * y), 1 - 2 * (y * y + z * z)) * -radianToDegree;
            return {pitch, yaw, 0};
        }
        const float yaw = std::atan2(yawSine, yawCosine) * -radianToDegree;
        const float roll = std::atan2(2 * (z * w - y * x), 1 - 2 * z * z - 2 * x * x) * -radianToDegree;
        return {pitch, yaw, roll};
    }

    void Quat::ToAxisAngle(float& angle, Vec3& axis) const
    {
        const float half = std::acos(w) * radianToDegree;
        angle = 2 * half;
        if (2 * half > 0)
            axis = Vec3(x, y, z) * (1 / std::sin(half * degreeToRadian));
        else
            axis = Vec3(0, 0, 0);
    }

    Quat Quat::Cross(const Vec3& v) const
    {
        const Vec3 c = Vec3(x, y, z).Cross(v);
        return {c.x, c.y, c.z, w};
    }
}
