/*
 * Declares the double-precision transform matrix and defines its small operations inline. Points
 * and vectors are rows multiplied from the left, so Transform is a weighted sum of the matrix
 * rows, and the matrix product is built by applying Transform to each row of the right operand.
 * That fixes the order of combined transforms, which callers must keep in mind.
 */
#pragma once

#include "math/dVec4.h"

namespace sol
{
    // Forward declarations are enough for the signatures below and spare users of this header the
    // sol headers.
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    class WString;
    class Mat4;
    class dQuat;

    // Double-precision twin of Mat4: rows i, j, k, t for row vectors, a * b computing b·a, angles in degrees.
    class dMat4
    {
    public:
        dVec4 i, j, k, t;

        constexpr dMat4() : i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), t(0, 0, 0, 1) {}
        // Being explicit, this does not widen a Mat4 silently in expressions; plain assignment
        // works through the operator= below.
        explicit dMat4(const Mat4& m);
        constexpr dMat4(double ix, double iy, double iz, double iw, double jx, double jy, double jz, double jw,
                        double kx, double ky, double kz, double kw, double tx, double ty, double tz, double tw)
            : i(ix, iy, iz, iw), j(jx, jy, jz, jw), k(kx, ky, kz, kw), t(tx, ty, tz, tw)
        {
        }
        // Sixteen doubles in row order; a null pointer gives the all-zero matrix.
        explicit dMat4(const double* p);
        constexpr dMat4(const dVec4& i, const dVec4& j, const dVec4& k, const dVec4& t) : i(i), j(j), k(k), t(t) {}
        // The three axes get w = 0 and t gets w = 1, which makes the result an affine transform.
        constexpr dMat4(const dVec3& i, const dVec3& j, const dVec3& k, const dVec3& t)
            : i(i, 0), j(j, 0), k(k, 0), t(t, 1)
        {
        }
        dMat4(const dVec3& position, const dVec3& rotation, const dVec3& scale);
        dMat4(const dVec3& position, const dQuat& rotation, const dVec3& scale);
        dMat4& operator=(const Mat4& m);
        constexpr dMat4(const dMat4&) = default;
        constexpr dMat4& operator=(const dMat4&) = default;

        // An index outside 1 to 3 selects row i, so m[4] is the same as m[0] and not an
        // out-of-bounds access.
        constexpr dVec4& operator[](int n) { return n == 1 ? j : n == 2 ? k : n == 3 ? t : i; }
        constexpr const dVec4& operator[](int n) const { return n == 1 ? j : n == 2 ? k : n == 3 ? t : i; }

        constexpr bool operator==(const dMat4& m) const { return i == m.i && j == m.j && k == m.k && t == m.t; }
        constexpr bool operator!=(const dMat4& m) const { return !(*this == m); }
        bool operator<(const dMat4& m) const;
        bool operator>(const dMat4& m) const;

        // v.w decides how much translation applies. With identity axes and t = (5, 0, 0, 1), (1,
        // 0, 0, 1) becomes (6, 0, 0, 1), but (1, 0, 0, 0) stays as it is.
        constexpr dVec4 Transform(const dVec4& v) const { return i * v.x + j * v.y + k * v.z + t * v.w; }
        // In a * b, b acts on a point first and a second. If a moves by 5 along x and b scales by
        // 2, the product takes x = 1 to 7, while b * a takes it to 12.
        constexpr dMat4 operator*(const dMat4& m) const
        {
            return {Transform(m.i), Transform(m.j), Transform(m.k), Transform(m.t)};
        }
        constexpr dMat4& operator*=(const dMat4& m) { return *this = *this * m; }
        // Treats p as having w = 1 and drops the resulting w without dividing by it. For a
        // projection, use Transform on a dVec4 and divide afterwards.
        constexpr dVec3 operator*(const dVec3& p) const
        {
            const dVec4 r = i * p.x + j * p.y + k * p.z + t;
            return {r.x, r.y, r.z};
        }

        dVec3 GetScale() const;
        constexpr dVec3 GetTranslation() const { return {t.x, t.y, t.z}; }
        dQuat GetQuaternion() const;
        void ExtractQuaternion(dQuat& q) const;
        dVec3 GetRotation() const;
        double Determinant() const;
        dMat4 Inverse() const;
        // Rows i, j, k divided by their four-component length (a zero row gives not-a-number); t copied.
        dMat4 Normalize() const;
        dMat4 Transpose() const;

        dMat4& MakeIdentity();
        dMat4& MakeRotationX(double angle);
        dMat4& MakeRotationY(double angle);
        dMat4& MakeRotationZ(double angle);
        dMat4& MakeRotation(const dQuat& q);
        dMat4& SetRotation(const dQuat& q);
        dMat4& SetRotation(float pitch, float yaw, float roll);
        dMat4& SetRotation(const Vec3& euler);
        dMat4& MakeTransform(const dVec3& position, const dQuat& rotation, const dVec3& scale);
        dMat4& MakeTranslation(const dVec3& p);
        dMat4& MakeTranslation(double x, double y, double z);
        dMat4& MakeScale(const dVec3& s);
        dMat4& MakeOrthographic(double x0, double x1, double y0, double y1, double z0, double z1);
        dMat4& MakeFrustum(double x0, double x1, double y0, double y1, double z0, double z1);
        dMat4& FromDirection(const dVec3& d, int axis);

        // The rows' texts joined by ", ".
        WString ToString() const;
        // A new table of the components for the script debugger.
        sol::table debug(sol::this_state state) const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
