#pragma once

#include "math/ScalarMath.h"

#include <cmath>

// Formulas shared by the float and double quaternions. Included by the quaternion sources only.
namespace Vornek::QuaternionAlgorithms
{
    // Each angle wrapped into [0, 360), halved with the sign reversed; the product roll·pitch·yaw.
    template <typename Q, typename V, typename S> Q FromEuler(const V& euler, S negativeHalfRadiansPerDegree)
    {
        const S hp = Mod(euler.x, S(360)) * negativeHalfRadiansPerDegree;
        const S hy = Mod(euler.y, S(360)) * negativeHalfRadiansPerDegree;
        const S hr = Mod(euler.z, S(360)) * negativeHalfRadiansPerDegree;
        const S sp = std::sin(hp), cp = std::cos(hp);
        const S sy = std::sin(hy), cy = std::cos(hy);
        const S sr = std::sin(hr), cr = std::cos(hr);
        return Q(sp * cr * cy - cp * sr * sy, cp * cr * sy + sp * sr * cy, cp * sr * cy + sp * cr * sy,
                 cp * cr * cy - sp * sr * sy);
    }

    // Pitch, yaw, roll in degrees. The yaw terms have the length cos(pitch), which stays accurate near the poles
    // where the pitch sine does not; below poleCosine roll and yaw are lost in rounding, so the yaw comes from
    // row i of the matrix and roll is 0.
    template <typename V, typename Q, typename S> V ToEuler(const Q& q, S degreesPerRadian, S poleCosine)
    {
        const S x = q.x, y = q.y, z = q.z, w = q.w;
        const S s = std::fmax(S(-1), std::fmin(S(1), 2 * (x * w + z * y)));
        const S yawSine = 2 * (y * w - z * x), yawCosine = 1 - 2 * y * y - 2 * x * x;
        const S c = std::hypot(yawSine, yawCosine);
        const S pitch = std::atan2(s, c) * -degreesPerRadian;
        if (c < poleCosine)
            return V(pitch, std::atan2(2 * (x * z + w * y), 1 - 2 * (y * y + z * z)) * -degreesPerRadian, 0);
        return V(pitch, std::atan2(yawSine, yawCosine) * -degreesPerRadian,
                 std::atan2(2 * (z * w - y * x), 1 - 2 * z * z - 2 * x * x) * -degreesPerRadian);
    }

    template <typename Q, typename V, typename S>
    void ToAxisAngle(const Q& q, S& angle, V& axis, S degreesPerRadian, S radiansPerDegree)
    {
        const S half = std::acos(q.w) * degreesPerRadian;
        angle = 2 * half;
        axis = 2 * half > 0 ? V(q.x, q.y, q.z) * (1 / std::sin(half * radiansPerDegree)) : V(0, 0, 0);
    }

    template <typename Q, typename V> Q Cross(const Q& q, const V& v)
    {
        const V c = V(q.x, q.y, q.z).Cross(v);
        return Q(c.x, c.y, c.z, q.w);
    }

    template <typename S> struct Weights
    {
        S from, to;
    };

    template <typename Q, typename S> Q Blend(const Q& a, const Q& b, Weights<S> weights)
    {
        return Q(weights.from * a.x + weights.to * b.x, weights.from * a.y + weights.to * b.y,
                 weights.from * a.z + weights.to * b.z, weights.from * a.w + weights.to * b.w);
    }

    // Steps shared by both Slerp forms: the t = 0 and t = 1 shortcuts, then the blend with the given weights.
    template <typename Q, typename S, typename WeightsOf> Q Interpolate(const Q& a, const Q& b, S t, WeightsOf weightsOf)
    {
        if (t == 0)
            return a;
        if (t == 1)
            return b;
        return Blend(a, b, weightsOf(a, b, t));
    }
}
