/*
 * Implements the double-precision 4x4 transform: building it from position, rotation and scale,
 * taking it apart again, inverting it and comparing it. The arithmetic shared with other types
 * comes from MatrixAlgorithms, and this code supplies the rows and the double-precision functions.
 * Rows i, j and k hold rotation and scale, and t holds the translation. Most builders change the
 * matrix in place and return it, so calls can be chained.
 */
#include "math/dMat4.h"

#include "math/dQuat.h"
#include "math/Mat4.h"
#include "math/MathText.h"
#include "math/MatrixAlgorithms.h"

#include <cmath>

namespace Vornek
{
    using namespace MatrixAlgorithms;

    namespace
    {
        constexpr double degreeToRadian = 0.0174532925;

        // Numbers the components row by row for the ordering: n = 6 is row 1, column 2, which is
        // j.z.
        double Component(const dMat4& m, int n) { return m[n / 4][n % 4]; }
        dVec3 Xyz(const dVec4& v) { return {v.x, v.y, v.z}; }
    }

    dMat4::dMat4(const Mat4& m) : i(m.i), j(m.j), k(m.k), t(m.t) {}

    dMat4::dMat4(const double* p) : dMat4(dVec4(), dVec4(), dVec4(), dVec4())
    {
        if (p)
            *this = dMat4(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13],
                          p[14], p[15]);
    }

    dMat4::dMat4(const dVec3& position, const dVec3& rotation, const dVec3& scale)
    {
        MakeTransform(position, dQuat(rotation), scale);
    }

    dMat4::dMat4(const dVec3& position, const dQuat& rotation, const dVec3& scale)
    {
        MakeTransform(position, rotation, scale);
    }

    dMat4& dMat4::operator=(const Mat4& m) { return *this = dMat4(m); }

    bool dMat4::operator<(const dMat4& m) const { return LexicographicLess(*this, m, 16, Component); }
    bool dMat4::operator>(const dMat4& m) const { return m < *this; }

    // Lengths carry no sign, so a scale of -2 is reported as 2.
    dVec3 dMat4::GetScale() const { return {Xyz(i).Length(), Xyz(j).Length(), Xyz(k).Length()}; }

    dQuat dMat4::GetQuaternion() const
    {
        dQuat q;
        ExtractQuaternion(q);
        return q;
    }

    void dMat4::ExtractQuaternion(dQuat& q) const
    {
        // Dividing by the row lengths removes the scale, leaving pure directions for the
        // quaternion. Each of the three rows therefore needs a nonzero length.
        const dVec3 I = Xyz(i) / Xyz(i).Length(), J = Xyz(j) / Xyz(j).Length(), K = Xyz(k) / Xyz(k).Length();
        q = QuaternionOfRows<dQuat>(I, J, K, [](double v) { return std::sqrt(v); });
    }

    dVec3 dMat4::GetRotation() const { return GetQuaternion().ToEuler(); }

    double dMat4::Determinant() const { return MatrixAlgorithms::Determinant(i, j, k); }

    dMat4 dMat4::Inverse() const
    {
        dMat4 r;
        InverseRows(i, j, k, r.i, r.j, r.k);
        r.i.w = r.j.w = r.k.w = 0;
        // The inverse translation is the old one sent through the inverted rows and negated, so
        // those rows must be finished first. With scale 2 and t.x = 4, r.i.x is 0.5 and r.t.x is
        // -2: a point at 1 maps to 6, and 6 * 0.5 - 2 gives 1 again. This holds for matrices whose
        // w column is 0, 0, 0, 1.
        r.t = -(r.i * t.x + r.j * t.y + r.k * t.z);
        r.t.w = 1;
        return r;
    }

    dMat4 dMat4::Normalize() const { return {i.Normalize(), j.Normalize(), k.Normalize(), t}; }

    dMat4 dMat4::Transpose() const
    {
        return {i.x, j.x, k.x, t.x, i.y, j.y, k.y, t.y, i.z, j.z, k.z, t.z, i.w, j.w, k.w, t.w};
    }

    dMat4& dMat4::MakeIdentity() { return *this = dMat4(); }

    dMat4& dMat4::MakeRotationX(double angle)
    {
        AxisRotation(*this, 0, std::sin(angle * degreeToRadian), std::cos(angle * degreeToRadian));
        return *this;
    }

    dMat4& dMat4::MakeRotationY(double angle)
    {
        AxisRotation(*this, 1, std::sin(angle * degreeToRadian), std::cos(angle * degreeToRadian));
        return *this;
    }

    dMat4& dMat4::MakeRotationZ(double angle)
    {
        AxisRotation(*this, 2, std::sin(angle * degreeToRadian), std::cos(angle * degreeToRadian));
        return *this;
    }

    dMat4& dMat4::MakeRotation(const dQuat& q)
    {
        // SetRotation leaves t alone, so the reset is what clears an earlier translation.
        MakeIdentity();
        return SetRotation(q);
    }

    // Overwrites i, j and k completely, which drops any scale they held, and keeps t.
    dMat4& dMat4::SetRotation(const dQuat& q)
    {
        dVec3 I, J, K;
        RowsOfQuaternion(q, I, J, K);
        i = dVec4(I, 0);
        j = dVec4(J, 0);
        k = dVec4(K, 0);
        return *this;
    }

    dMat4& dMat4::SetRotation(float pitch, float yaw, float roll)
    {
        // The rotation is built in a separate matrix and only its first three rows are taken over,
        // so the translation survives.
        const dMat4 a = EulerRotation<dMat4>(double(pitch), double(yaw), double(roll));
        i = a.i;
        j = a.j;
        k = a.k;
        return *this;
    }

    dMat4& dMat4::SetRotation(const Vec3& euler) { return SetRotation(euler.x, euler.y, euler.z); }

    dMat4& dMat4::MakeTransform(const dVec3& position, const dQuat& rotation, const dVec3& scale)
    {
        // Scaling the finished rotation rows means a point is scaled first, then rotated, then
        // moved. Without rotation, scale 2 and position (5, 0, 0) send (1, 0, 0) to x = 7, not 12.
        // The rotation has to be written first because it replaces whole rows.
        MakeRotation(rotation);
        i = i * dVec4(scale.x);
        j = j * dVec4(scale.y);
        k = k * dVec4(scale.z);
        t = dVec4(position, 1);
        return *this;
    }

    dMat4& dMat4::MakeTranslation(const dVec3& p) { return MakeTranslation(p.x, p.y, p.z); }

    dMat4& dMat4::MakeTranslation(double x, double y, double z)
    {
        MakeIdentity();
        t = dVec4(x, y, z, 1);
        return *this;
    }

    dMat4& dMat4::MakeScale(const dVec3& s)
    {
        return *this = dMat4(s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1);
    }

    dMat4& dMat4::MakeOrthographic(double x0, double x1, double y0, double y1, double z0, double z1)
    {
        Orthographic(*this, x0, x1, y0, y1, z0, z1);
        return *this;
    }

    dMat4& dMat4::MakeFrustum(double x0, double x1, double y0, double y1, double z0, double z1)
    {
        Frustum(*this, x0, x1, y0, y1, z0, z1);
        return *this;
    }

    dMat4& dMat4::FromDirection(const dVec3& d, int axis)
    {
        const auto pick = [&d](const dVec3& first, const dVec3& second) {
            // A reference axis nearly parallel to d would make the cross product shrink towards
            // zero, so above 0.7, about 45 degrees, the second one is used.
            return double(float(std::fabs(d.Normalize().Dot(first)))) > 0.7 ? second : first;
        };
        dVec3 I, J, K;
        switch (axis)
        {
        case 0:
            I = d.Normalize();
            K = I.Cross(pick(dVec3(0, 1, 0), dVec3(0, 0, 1)));
            J = -I.Cross(K);
            break;
        case 1:
            J = d.Normalize();
            K = J.Cross(pick(dVec3(1, 0, 0), dVec3(0, 0, 1)));
            I = -J.Cross(K);
            break;
        case 2:
            K = d.Normalize();
            J = K.Cross(pick(dVec3(1, 0, 0), dVec3(0, 1, 0)));
            I = -K.Cross(J);
            break;
        default: break;
        }
        // Only x, y and z are replaced; each row keeps its w, and t is not touched.
        i = dVec4(I, i.w);
        j = dVec4(J, j.w);
        k = dVec4(K, k.w);
        return *this;
    }

    WString dMat4::ToString() const { return MathText::Join({i.ToString(), j.ToString(), k.ToString(), t.ToString()}); }
}
