/*
 * Orders, inverts and converts the 3x3 matrix by handing its rows to the templates in
 * MatrixAlgorithms. Apart from the constructor, only FromDirection changes the matrix it is called
 * on; the others return new values.
 */
#include "math/Mat3.h"

#include "math/Mat4.h"
#include "math/MathText.h"
#include "math/MatrixAlgorithms.h"
#include "math/Quat.h"

#include <cmath>

namespace Vornek
{
    using namespace MatrixAlgorithms;

    namespace
    {
        // Flat index in row order: n = 5 is row 1, element 2, that is j.z.
        float Component(const Mat3& m, int n) { return m[n / 3][n % 3]; }

        // A row of length 0 is used unchanged.
        Vec3 UnitOrZero(const Vec3& row)
        {
            const float length = row.Length();
            return length != 0 ? row / length : row;
        }
    }

    Mat3::Mat3(const Mat4& m) : i(m.i.xyz()), j(m.j.xyz()), k(m.k.xyz()) {}

    bool Mat3::operator<(const Mat3& m) const { return LexicographicLess(*this, m, 9, Component); }
    bool Mat3::operator>(const Mat3& m) const { return m < *this; }

    float Mat3::Determinant() const { return MatrixAlgorithms::Determinant(i, j, k); }

    Mat3 Mat3::Inverse() const
    {
        Mat3 r;
        InverseRows(i, j, k, r.i, r.j, r.k);
        return r;
    }

    Mat3 Mat3::Transpose() const { return {{i.x, j.x, k.x}, {i.y, j.y, k.y}, {i.z, j.z, k.z}}; }

    // Scale is divided out of each row first. A zero row skips the division, which would otherwise
    // turn it into not-a-number components.
    Quat Mat3::GetQuaternion() const
    {
        return QuaternionOfRows<Quat>(UnitOrZero(i), UnitOrZero(j), UnitOrZero(k), [](float v) { return std::sqrt(v); });
    }

    Mat3& Mat3::FromDirection(const Vec3& d, int axis)
    {
        // Switches to the second reference axis when d lies close to the first, because the cross
        // product of nearly parallel vectors shrinks towards zero.
        const auto pick = [&d](const Vec3& first, const Vec3& second) {
            return double(std::fabs(d.Normalize().Dot(first))) > 0.7 ? second : first;
        };
        switch (axis)
        {
        case 0:
            i = d.Normalize();
            k = i.Cross(pick(Vec3(0, 1, 0), Vec3(0, 0, 1)));
            j = -i.Cross(k);
            break;
        case 1:
            j = d.Normalize();
            k = j.Cross(pick(Vec3(1, 0, 0), Vec3(0, 0, 1)));
            i = -j.Cross(k);
            break;
        case 2:
            k = d.Normalize();
            // The cross product keeps its own length: d = (0.6, 0.8, 0) picks (1, 0, 0) and gives
            // j = (0, 0, -0.8).
            j = k.Cross(pick(Vec3(1, 0, 0), Vec3(0, 1, 0)));
            i = -k.Cross(j);
            break;
        default: i = j = k = Vec3(0); break;
        }
        return *this;
    }

    WString Mat3::ToString() const { return MathText::Join({i.ToString(), j.ToString(), k.ToString()}); }
}
