/*
 * Builds 4x4 transforms and takes them apart again. A transform is composed row by row: the
 * rotation fills i, j, k, each row is multiplied by its scale, and the position goes into t. The
 * readers go the other way, taking the scale from the row lengths and dividing it out before
 * deriving a quaternion or Euler angles. SetRotation and FromDirection leave t alone, while
 * MakeRotation, MakeTranslation and MakeTransform begin with the identity and discard the previous
 * contents.
 */
#include "math/Mat4.h"

#include "math/MathText.h"
#include "math/MatrixAlgorithms.h"
#include "math/Quat.h"
#include "math/ScalarMath.h"

#include <cmath>

namespace Vornek
{
    using namespace MatrixAlgorithms;

    namespace
    {
        // Pi / 180: 90 degrees become about 1.5708 radians.
        constexpr float degreeToRadian = 0.017453292f;

        float Component(const Mat4& m, int n) { return m[n / 4][n % 4]; }
    }

    // Delegating to the zero matrix settles the null case before the body runs; otherwise p must
    // point to sixteen readable floats.
    Mat4::Mat4(const float* p) : Mat4(0.0f)
    {
        if (p)
            *this = Mat4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13],
                         p[14], p[15]);
    }

    Mat4::Mat4(const Vec3& position, const Quat& rotation, const Vec3& scale)
    {
        MakeTransform(position, rotation, scale);
    }

    Mat4::Mat4(const Vec3& position, const Vec3& rotation, const Vec3& scale)
    {
        // Must come before the scaling, since it replaces rows i, j, k outright.
        SetRotation(rotation);
        i = i * Vec4(scale.x);
        j = j * Vec4(scale.y);
        k = k * Vec4(scale.z);
        t = Vec4(position, 1);
    }

    bool Mat4::operator<(const Mat4& m) const { return LexicographicLess(*this, m, 16, Component); }
    bool Mat4::operator>(const Mat4& m) const { return m < *this; }

    // Lengths carry no sign, so a mirrored axis is not reported: a scale of (-2, 1, 1) reads back
    // as (2, 1, 1).
    Vec3 Mat4::GetScale() const { return {i.xyz().Length(), j.xyz().Length(), k.xyz().Length()}; }

    Quat Mat4::GetQuaternion() const
    {
        Quat q;
        ExtractQuaternion(q);
        return q;
    }

    // Rows i, j, k must have non-zero length, as there is no guard like the one in
    // Mat3::GetQuaternion: a zero row would be multiplied by an infinite reciprocal.
    void Mat4::ExtractQuaternion(Quat& q) const
    {
        const Vec3 I = i.xyz() * (1 / i.xyz().Length());
        const Vec3 J = j.xyz() * (1 / j.xyz().Length());
        const Vec3 K = k.xyz() * (1 / k.xyz().Length());
        q = QuaternionOfRows<Quat>(I, J, K, [](float v) { return std::sqrt(v); });
    }

    Vec3 Mat4::GetRotation() const { return GetQuaternion().ToEuler(); }

    float Mat4::Determinant() const { return MatrixAlgorithms::Determinant(i, j, k); }

    Mat4 Mat4::Normalize() const
    {
        return {Vec4(i.xyz().Normalize(), 0), Vec4(j.xyz().Normalize(), 0), Vec4(k.xyz().Normalize(), 0), t};
    }

    Mat4 Mat4::Transpose() const
    {
        return {i.x, j.x, k.x, t.x, i.y, j.y, k.y, t.y, i.z, j.z, k.z, t.z, i.w, j.w, k.w, t.w};
    }

    Mat4& Mat4::MakeIdentity() { return *this = Mat4(); }

    Mat4& Mat4::MakeRotationX(float angle)
    {
        const float a = angle * degreeToRadian;
        AxisRotation(*this, 0, std::sin(a), std::cos(a));
        return *this;
    }

    Mat4& Mat4::MakeRotationY(float angle)
    {
        const float a = angle * degreeToRadian;
        AxisRotation(*this, 1, std::sin(a), std::cos(a));
        return *this;
    }

    Mat4& Mat4::MakeRotationZ(float angle)
    {
        const float a = angle * degreeToRadian;
        AxisRotation(*this, 2, std::sin(a), std::cos(a));
        return *this;
    }

    Mat4& Mat4::MakeRotation(const Quat& q)
    {
        // SetRotation does not touch t, so without this reset an earlier translation would
        // survive.
        MakeIdentity();
        return SetRotation(q);
    }

    Mat4& Mat4::SetRotation(const Quat& q)
    {
        Vec3 I, J, K;
        RowsOfQuaternion(q, I, J, K);
        i = Vec4(I, 0);
        j = Vec4(J, 0);
        k = Vec4(K, 0);
        return *this;
    }

    Mat4& Mat4::SetRotation(float pitch, float yaw, float roll)
    {
        // Built in a temporary so that only three rows are copied and t keeps its value.
        const Mat4 a = EulerRotation<Mat4>(pitch, yaw, roll);
        i = a.i;
        j = a.j;
        k = a.k;
        return *this;
    }

    Mat4& Mat4::SetRotation(const Vec3& euler) { return SetRotation(euler.x, euler.y, euler.z); }

    // Scaling the rows makes a point scale first, then rotate, then move: with scale 2, no
    // rotation and position (5, 0, 0), the point (1, 0, 0) lands at (7, 0, 0).
    Mat4& Mat4::MakeTransform(const Vec3& position, const Quat& rotation, const Vec3& scale)
    {
        MakeRotation(rotation);
        i = i * Vec4(scale.x);
        j = j * Vec4(scale.y);
        k = k * Vec4(scale.z);
        t = Vec4(position, 1);
        return *this;
    }

    Mat4& Mat4::MakeTranslation(const Vec3& p) { return MakeTranslation(p.x, p.y, p.z); }

    Mat4& Mat4::MakeTranslation(float x, float y, float z)
    {
        MakeIdentity();
        t = Vec4(x, y, z, 1);
        return *this;
    }

    Mat4& Mat4::MakeScale(const Vec3& s)
    {
        *this = Mat4(s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1);
        return *this;
    }

    Mat4& Mat4::MakeOrthographic(float x0, float x1, float y0, float y1, float z0, float z1)
    {
        Orthographic(*this, x0, x1, y0, y1, z0, z1);
        return *this;
    }

    Mat4& Mat4::MakeFrustum(float x0, float x1, float y0, float y1, float z0, float z1)
    {
        Frustum(*this, x0, x1, y0, y1, z0, z1);
        return *this;
    }

    Mat4& Mat4::FromDirection(const Vec3& d, int axis)
    {
        const auto unitCross = [](const Vec3& a, const Vec3& b) { return a.Cross(b).Normalize(); };
        // Above 0.5, d is within 60 degrees of the first reference's line, so the second is used.
        // Either way the cross product of the unit vectors is at least 0.5 long and can be
        // normalised without trouble.
        const auto pick = [&d](const Vec3& first, const Vec3& second) {
            return std::fabs(d.Normalize().Dot(first)) > 0.5f ? second : first;
        };
        Vec3 I, J, K;
        switch (axis)
        {
        case 0:
            I = d.Normalize();
            K = unitCross(I, pick(Vec3(0, 1, 0), Vec3(0, 0, 1)));
            J = -unitCross(I, K);
            break;
        case 1:
            J = d.Normalize();
            K = unitCross(J, pick(Vec3(1, 0, 0), Vec3(0, 0, 1)));
            I = -unitCross(J, K);
            break;
        case 2:
            K = d.Normalize();
            J = unitCross(K, pick(Vec3(1, 0, 0), Vec3(0, 1, 0)));
            I = -unitCross(K, J);
            break;
        default: break;
        }
        i = Vec4(I, i.w);
        j = Vec4(J, j.w);
        k = Vec4(K, k.w);
        return *this;
    }

    // Works on unit rows and puts the lengths back at the end of each pass, so rows i, j, k must
    // not have zero length. The first pass can make one row perpendicular to the other two; the
    // second then only has the angle between those two left to correct.
    Mat4& Mat4::Orthogonalize()
    {
        const Vec3 s = GetScale();
        Vec3 rows[3] = {i.xyz() / s.x, j.xyz() / s.y, k.xyz() / s.z};
        const float scales[3] = {s.x, s.y, s.z};
        for (int pass = 0; pass < 2; ++pass)
        {
            // What each row would be if it were perpendicular to the other two, up to sign.
            const Vec3 candidates[3] = {rows[1].Cross(rows[2]).Normalize(), rows[2].Cross(rows[0]).Normalize(),
                                        rows[0].Cross(rows[1]).Normalize()};
            float dots[3];
            for (int n = 0; n < 3; ++n)
                dots[n] = candidates[n].Dot(rows[n]);
            // Close enough: each row is within about 2.6 degrees of its candidate or of the
            // candidate's opposite. Rows not replaced by then keep their original values.
            if (std::fabs(dots[0]) > 0.999f && std::fabs(dots[1]) > 0.999f && std::fabs(dots[2]) > 0.999f)
                break;
            int worst = 2;
            for (int n = 1; n >= 0; --n)
                if (std::fabs(dots[n]) < std::fabs(dots[worst]))
                    worst = n;
            // The cross product may point against the old row; the sign of the dot product turns
            // it back, so a mirrored basis stays mirrored.
            rows[worst] = candidates[worst] * Sign(dots[worst]);
            (*this)[worst] = Vec4(rows[worst], 0) * Vec4(scales[worst]);
        }
        return *this;
    }

    WString Mat4::ToString() const { return MathText::Join({i.ToString(), j.ToString(), k.ToString(), t.ToString()}); }
}
