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
        Quat Slerp(const Quat& q, float t) const
        {
            if (t == 0 || t == 1)
                return *this == q || t == 1 ? q : *this;
            const Weights weights = SphericalWeights(Dot(q), t);
            const Quat r = Blend(q, weights);
            // Between two unit quaternions the spherical blend is itself unit length to within float rounding, so
            // dividing by its length would change nothing; that test needs only the inputs and stays off the
            // path through the sines. Other inputs, and the linear weights, are divided by the length.
            const bool unitInputs = __builtin_fabsf(Dot(*this) - 1) < 1e-6f && __builtin_fabsf(q.Dot(q) - 1) < 1e-6f;
            if (unitInputs && weights.spherical) [[likely]]
                return r;
            // Equal quaternions have the cosine |q|², so they come this way: unit ones through the linear
            // weights, others as they are not unit. Their interpolation is q itself.
            if (*this == q)
                return q;
            const float scale = 1 / __builtin_sqrtf(r.Dot(r));
            return {r.x * scale, r.y * scale, r.z * scale, r.w * scale};
        }
        // The same weights written into result, without the equality shortcut and without normalising. Inline:
        // the animation and render code call it for every bone and node.
        void Slerp(const Quat& q, float t, Quat& result) const
        {
            if (t == 0 || t == 1)
            {
                result = t == 0 ? *this : q;
                return;
            }
            result = Blend(q, SphericalWeights(Dot(q), t));
        }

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

    private:
        struct Weights
        {
            float from, to;
            bool spherical;
        };

        // sin((1 - t)·omega) / sin(omega) and sin(t·omega) / sin(omega), with the sign that takes the shorter
        // arc; the partial angle passes through degrees. Rotations closer than about 0.16 degrees take the linear
        // weights, so nearly equal ones never divide by a vanishing sine.
        static Weights SphericalWeights(float c, float t)
        {
            const float cosine = __builtin_fabsf(c);
            Weights weights{1 - t, t, false};
            if (cosine < 1.0f - 1e-6f)
            {
                // sin(omega) = sqrt((1 - c)(1 + c)), exact to rounding: 1 - c has no error for the cosines that
                // reach here; with sin((1 - t)·omega) = sin(omega)·cos(t·omega) - cos(omega)·sin(t·omega) one sine
                // and cosine pair of t·omega serves both weights, and 1 / sin(omega) is ready before it.
                const float reciprocalSine = 1 / __builtin_sqrtf((1 - cosine) * (1 + cosine));
                const float cotangent = cosine * reciprocalSine;
                const float angle = __builtin_acosf(cosine) * 57.29578f * t * 0.017453292f;
                const float sinePart = __builtin_sinf(angle), cosinePart = __builtin_cosf(angle);
                weights = {cosinePart - cotangent * sinePart, sinePart * reciprocalSine, true};
            }
            if (c < 0)
                weights.to = -weights.to;
            return weights;
        }

        Quat Blend(const Quat& q, Weights weights) const
        {
            return {weights.from * x + weights.to * q.x, weights.from * y + weights.to * q.y,
                    weights.from * z + weights.to * q.z, weights.from * w + weights.to * q.w};
        }
    };
}
