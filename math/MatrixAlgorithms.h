#pragma once

// Formulas shared by the float and double matrices. Included by the matrix sources only.
namespace Vornek::MatrixAlgorithms
{
    template <typename V> auto Determinant(const V& i, const V& j, const V& k)
    {
        return i.x * (j.y * k.z - j.z * k.y) - i.y * (j.x * k.z - j.z * k.x) + i.z * (j.x * k.y - j.y * k.x);
    }

    // Inverse of the 3x3 part given by the rows i, j, k (x, y, z of each), written into ri, rj, rk.
    template <typename V, typename R> void InverseRows(const V& i, const V& j, const V& k, R& ri, R& rj, R& rk)
    {
        const auto r = 1 / Determinant(i, j, k);
        ri.x = (j.y * k.z - j.z * k.y) * r;
        ri.y = (i.z * k.y - i.y * k.z) * r;
        ri.z = (i.y * j.z - i.z * j.y) * r;
        rj.x = (j.z * k.x - j.x * k.z) * r;
        rj.y = (i.x * k.z - i.z * k.x) * r;
        rj.z = (i.z * j.x - i.x * j.z) * r;
        rk.x = (j.x * k.y - j.y * k.x) * r;
        rk.y = (i.y * k.x - i.x * k.y) * r;
        rk.z = (i.x * j.y - i.y * j.x) * r;
    }

    // The rotation rows of the quaternion q (used without normalising), x, y, z of each.
    template <typename Q, typename R> void RowsOfQuaternion(const Q& q, R& i, R& j, R& k)
    {
        const auto x = q.x, y = q.y, z = q.z, w = q.w;
        i.x = 1 - 2 * (y * y + z * z);
        i.y = 2 * (x * y - w * z);
        i.z = 2 * (x * z + w * y);
        j.x = 2 * (x * y + w * z);
        j.y = 1 - 2 * (x * x + z * z);
        j.z = 2 * (y * z - w * x);
        k.x = 2 * (x * z - w * y);
        k.y = 2 * (y * z + w * x);
        k.z = 1 - 2 * (x * x + y * y);
    }

    // The quaternion of three unit rows. Ties go to w, then x, then y; z needs a strict maximum, and its case
    // gives the negated quaternion (the same rotation).
    template <typename Q, typename V> Q QuaternionOfRows(const V& I, const V& J, const V& K, auto squareRoot)
    {
        const auto W = I.x + J.y + K.z;
        const auto X = I.x - J.y - K.z;
        const auto Y = J.y - I.x - K.z;
        const auto Z = K.z - I.x - J.y;
        Q q;
        if (Z > W && Z > X && Z > Y)
        {
            const auto s = squareRoot(Z + 1) * decltype(W)(0.5), f = decltype(W)(0.25) / s;
            q = Q(-(I.z + K.x) * f, -(J.z + K.y) * f, -s, (I.y - J.x) * f);
        }
        else if (Y > W && Y > X)
        {
            const auto s = squareRoot(Y + 1) * decltype(W)(0.5), f = decltype(W)(0.25) / s;
            q = Q((I.y + J.x) * f, s, (J.z + K.y) * f, (I.z - K.x) * f);
        }
        else if (X > W)
        {
            const auto s = squareRoot(X + 1) * decltype(W)(0.5), f = decltype(W)(0.25) / s;
            q = Q(s, (I.y + J.x) * f, (I.z + K.x) * f, (K.y - J.z) * f);
        }
        else
        {
            const auto s = squareRoot(W + 1) * decltype(W)(0.5), f = decltype(W)(0.25) / s;
            q = Q((K.y - J.z) * f, (I.z - K.x) * f, (J.x - I.y) * f, s);
        }
        return q;
    }

    // Euler angles to rows: Rz(roll)·Rx(pitch)·Ry(yaw), each step skipped for a zero angle.
    template <typename M, typename S> M EulerRotation(S pitch, S yaw, S roll)
    {
        M a;
        if (yaw != 0)
            a.MakeRotationY(yaw);
        if (pitch != 0)
            a = a * M().MakeRotationX(pitch);
        if (roll != 0)
            a = a * M().MakeRotationZ(roll);
        return a;
    }

    template <typename M, typename S> void AxisRotation(M& m, int axis, S s, S c)
    {
        m.MakeIdentity();
        switch (axis)
        {
        case 0: m.j.y = c; m.j.z = s; m.k.y = -s; m.k.z = c; break;
        case 1: m.i.x = c; m.i.z = -s; m.k.x = s; m.k.z = c; break;
        default: m.i.x = c; m.i.y = s; m.j.x = -s; m.j.y = c; break;
        }
    }

    template <typename M, typename S> void Orthographic(M& m, S x0, S x1, S y0, S y1, S z0, S z1)
    {
        m = M(static_cast<const S*>(nullptr));
        m.i.x = 2 / (x1 - x0);
        m.j.y = 2 / (y0 - y1);
        m.k.z = 2 / (z1 - z0);
        m.t.x = -(x0 + x1) / (x1 - x0);
        m.t.y = -(y0 + y1) / (y0 - y1);
        m.t.z = -(z0 + z1) / (z1 - z0);
        m.t.w = 1;
    }

    template <typename M, typename S> void Frustum(M& m, S x0, S x1, S y0, S y1, S z0, S z1)
    {
        m = M(static_cast<const S*>(nullptr));
        m.i.x = 2 * z0 / (x1 - x0);
        m.j.y = 2 * z0 / (y1 - y0);
        m.k.x = (x0 + x1) / (x1 - x0);
        m.k.y = (y0 + y1) / (y1 - y0);
        m.k.z = -(z0 + z1) / (z1 - z0);
        m.k.w = -1;
        m.t.z = -2 * z1 * z0 / (z1 - z0);
    }

    // Lexicographic order over n components read through get(matrix, index).
    template <typename M> bool LexicographicLess(const M& a, const M& b, int count, auto get)
    {
        for (int n = 0; n < count; ++n)
        {
            const auto x = get(a, n), y = get(b, n);
            if (x < y)
                return true;
            if (y < x)
                return false;
        }
        return false;
    }
}
