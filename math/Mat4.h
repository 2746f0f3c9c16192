#pragma once

#include "math/Vec4.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;
    class Quat;

    // Single-precision 4x4 transform stored as rows i, j, k (axes) and t (translation). Points are row vectors:
    // p becomes (p, 1)·M. The product a * b computes b·a, so it applies b first: a child's world matrix is
    // parent * local. The memory image is that of a column-major matrix used with column vectors.
    class Mat4
    {
    public:
        Vec4 i, j, k, t;

        constexpr Mat4() : i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), t(0, 0, 0, 1) {}
        // s on the diagonal of the 3x3 part; t.w is 0.
        constexpr explicit Mat4(float s) : i(s, 0, 0, 0), j(0, s, 0, 0), k(0, 0, s, 0), t(0, 0, 0, 0) {}
        constexpr Mat4(float ix, float iy, float iz, float iw, float jx, float jy, float jz, float jw, float kx,
                       float ky, float kz, float kw, float tx, float ty, float tz, float tw)
            : i(ix, iy, iz, iw), j(jx, jy, jz, jw), k(kx, ky, kz, kw), t(tx, ty, tz, tw)
        {
        }
        // Sixteen floats in row order; a null pointer gives the all-zero matrix.
        explicit Mat4(const float* p);
        constexpr Mat4(const Vec4& i, const Vec4& j, const Vec4& k, const Vec4& t) : i(i), j(j), k(k), t(t) {}
        constexpr Mat4(const Vec3& i, const Vec3& j, const Vec3& k, const Vec3& t)
            : i(i, 0), j(j, 0), k(k, 0), t(t, 1)
        {
        }
        Mat4(const Vec3& position, const Quat& rotation, const Vec3& scale);
        // Rotation given as pitch, yaw, roll in degrees.
        Mat4(const Vec3& position, const Vec3& rotation, const Vec3& scale);

        // 1 j, 2 k, 3 t, any other index i.
        constexpr Vec4& operator[](int n) { return n == 1 ? j : n == 2 ? k : n == 3 ? t : i; }
        constexpr const Vec4& operator[](int n) const { return n == 1 ? j : n == 2 ? k : n == 3 ? t : i; }

        constexpr bool operator==(const Mat4& m) const { return i == m.i && j == m.j && k == m.k && t == m.t; }
        constexpr bool operator!=(const Mat4& m) const { return !(*this == m); }
        // Lexicographic over the sixteen components in row order: a strict weak ordering for sorting and keys.
        bool operator<(const Mat4& m) const;
        bool operator>(const Mat4& m) const;

        // The row vector v·M.
        constexpr Vec4 Transform(const Vec4& v) const { return i * v.x + j * v.y + k * v.z + t * v.w; }
        // m·this: applies m first, then this.
        constexpr Mat4 operator*(const Mat4& m) const
        {
            return {Transform(m.i), Transform(m.j), Transform(m.k), Transform(m.t)};
        }
        constexpr Mat4& operator*=(const Mat4& m) { return *this = *this * m; }
        // The point (p, 1)·M, without division by w.
        constexpr Vec3 operator*(const Vec3& p) const { return ((i * p.x + j * p.y) + (k * p.z + t)).xyz(); }

        Vec3 GetScale() const;
        constexpr Vec3 GetTranslation() const { return t.xyz(); }
        Quat GetQuaternion() const;
        void ExtractQuaternion(Quat& q) const;
        // Euler angles (pitch, yaw, roll) in degrees.
        Vec3 GetRotation() const;
        // Of the upper-left 3x3 only.
        float Determinant() const;
        // Affine inverse: the w column and t.w of the input are ignored; a zero determinant gives infinities or
        // not-a-number components.
        constexpr Mat4 Inverse() const
        {
            // Cofactors of the 3x3 part; the first column of each row also gives the determinant.
            const float ix = j.y * k.z - j.z * k.y, jx = j.z * k.x - j.x * k.z, kx = j.x * k.y - j.y * k.x;
            const float r = 1 / (i.x * ix + i.y * jx + i.z * kx);
            const Vec4 ri(ix * r, (i.z * k.y - i.y * k.z) * r, (i.y * j.z - i.z * j.y) * r, 0);
            const Vec4 rj(jx * r, (i.x * k.z - i.z * k.x) * r, (i.z * j.x - i.x * j.z) * r, 0);
            const Vec4 rk(kx * r, (i.y * k.x - i.x * k.y) * r, (i.x * j.y - i.y * j.x) * r, 0);
            return {ri, rj, rk, Vec4(-(ri * t.x + rj * t.y + rk * t.z).xyz(), 1)};
        }
        Mat4 Normalize() const;
        Mat4 Transpose() const;

        Mat4& MakeIdentity();
        Mat4& MakeRotationX(float angle);
        Mat4& MakeRotationY(float angle);
        Mat4& MakeRotationZ(float angle);
        Mat4& MakeRotation(const Quat& q);
        // Rows i, j, k from q; t untouched.
        Mat4& SetRotation(const Quat& q);
        // Rows i, j, k from pitch, yaw, roll in degrees: Rz(roll)·Rx(pitch)·Ry(yaw); t untouched.
        Mat4& SetRotation(float pitch, float yaw, float roll);
        Mat4& SetRotation(const Vec3& euler);
        Mat4& MakeTransform(const Vec3& position, const Quat& rotation, const Vec3& scale);
        Mat4& MakeTranslation(const Vec3& p);
        Mat4& MakeTranslation(float x, float y, float z);
        Mat4& MakeScale(const Vec3& s);
        // Left x0, right x1, top y0, bottom y1, near z0, far z1. Clip space as OpenGL defines it: y up, depth
        // from -1 (z0) to 1 (z1).
        Mat4& MakeOrthographic(float x0, float x1, float y0, float y1, float z0, float z1);
        // Left x0, right x1, bottom y0, top y1, near z0, far z1; a right-handed view looking down -z, clip space as
        // OpenGL defines it: y up, depth from -1 (near) to 1 (far).
        Mat4& MakeFrustum(float x0, float x1, float y0, float y1, float z0, float z1);
        // Rows i, j, k (x, y, z only) set to a basis whose row number axis points along d.
        Mat4& FromDirection(const Vec3& d, int axis);
        // Makes rows i, j, k perpendicular while keeping their lengths.
        Mat4& Orthogonalize();

        // The rows' texts joined by ", ".
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };

    inline constexpr Mat4 Mat4Identity{};
}
