/*
 * Implements the parts of the float quaternion that need trigonometry or a square root, mostly by
 * passing its own unit factors to the shared quaternion formulas. Angles enter and leave in
 * degrees.
 */
#include "math/Quat.h"

#include "math/MathText.h"
#include "math/QuaternionAlgorithms.h"

#include <cmath>
#include <xmmintrin.h>

namespace Vornek
{
    namespace
    {
        // Negative because FromEuler expects the halved angle with its sign reversed: 90 degrees
        // become about -0.785 radians.
        constexpr float halfDegreeToRadian = -0.008726646f;
        constexpr float radianToDegree = 57.29578f;
        constexpr float degreeToRadian = 0.017453292f;
    }

    Quat::Quat(const Vec3& euler) : Quat(QuaternionAlgorithms::FromEuler<Quat>(euler, halfDegreeToRadian)) {}

    Quat::Quat(float angle, const Vec3& axis)
    {
        // The angle is halved in float and only then widened, so the sine and cosine are taken in
        // double.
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
        // The step squares the relative error of the estimate: for length 2 an estimate of 0.4999
        // becomes 0.49999998.
        const float r = 2 * estimate - estimate * estimate * length;
        return {x * r, y * r, z * r, w * r};
    }

    Vec3 Quat::ToEuler() const
    {
        // Below this cosine of the pitch (about 0.02 degrees from straight up or down) float loses roll and yaw.
        return QuaternionAlgorithms::ToEuler<Vec3>(*this, radianToDegree, 3e-4f);
    }

    void Quat::ToAxisAngle(float& angle, Vec3& axis) const
    {
        // Both factors are needed because the half angle is turned into degrees for the result and
        // back into radians for the sine that scales the axis.
        QuaternionAlgorithms::ToAxisAngle(*this, angle, axis, radianToDegree, degreeToRadian);
    }

    Quat Quat::Cross(const Vec3& v) const { return QuaternionAlgorithms::Cross(*this, v); }

    WString Quat::ToString() const { return MathText::Components4(*this); }
}
