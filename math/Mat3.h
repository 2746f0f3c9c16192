#pragma once

#include "math/Vec3.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class WString;
    class Mat4;
    class Quat;

    // 3x3 rotation matrix with rows i, j, k, for row vectors; a * b applies b first, as for Mat4.
    class Mat3
    {
    public:
        Vec3 i, j, k;

        constexpr Mat3() : i(1, 0, 0), j(0, 1, 0), k(0, 0, 1) {}
        constexpr Mat3(const Vec3& i, const Vec3& j, const Vec3& k) : i(i), j(j), k(k) {}
        explicit Mat3(const Mat4& m);

        // 1 j, 2 k, any other index i.
        constexpr Vec3& operator[](int n) { return n == 1 ? j : n == 2 ? k : i; }
        constexpr const Vec3& operator[](int n) const { return n == 1 ? j : n == 2 ? k : i; }

        constexpr bool operator==(const Mat3& m) const { return i == m.i && j == m.j && k == m.k; }
        constexpr bool operator!=(const Mat3& m) const { return !(*this == m); }
        // Lexicographic over the nine components in row order.
        bool operator<(const Mat3& m) const;
        bool operator>(const Mat3& m) const;

        // v.x·i + v.y·j + v.z·k.
        constexpr Vec3 operator*(const Vec3& v) const { return i * v.x + j * v.y + k * v.z; }
        // m·this: applies m first.
        constexpr Mat3 operator*(const Mat3& m) const { return {*this * m.i, *this * m.j, *this * m.k}; }

        float Determinant() const;
        Mat3 Inverse() const;
        Mat3 Transpose() const;
        Quat GetQuaternion() const;
        Mat3& FromDirection(const Vec3& d, int axis);

        // The rows' texts joined by ", ".
        WString ToString() const;

        // Publishes the type to scripts.
        static void BindClass(sol::state* lua);
    };
}
