/*
 * Provides tolerance comparisons and repeatable random inputs for the math tests. The Near
 * overloads compare components against an absolute tolerance and return a gtest AssertionResult,
 * so a failed EXPECT_TRUE prints the operands or the row that differs. The Mat4 form delegates to
 * the Vec4 form, which delegates to Vec3, while the dMat4 form subtracts whole rows. RandomSource
 * draws angles, points and affine matrices from one engine, so what a test receives depends on the
 * draws made before it.
 */
#pragma once

#include "math/Mat4.h"
#include "math/dMat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Vornek::Testing
{
    inline testing::AssertionResult Near(const Vec3& a, const Vec3& b, float tolerance)
    {
        // Written with <= so that a NaN component makes the condition false and the comparison
        // fails.
        if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                           << b.y << ", " << b.z << ")";
    }

    inline testing::AssertionResult Near(const Vec4& a, const Vec4& b, float tolerance)
    {
        if (Near(a.xyz(), b.xyz(), tolerance) && std::fabs(a.w - b.w) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                           << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
    }

    inline testing::AssertionResult Near(const Mat4& a, const Mat4& b, float tolerance)
    {
        // Stops at the first differing row and appends its number to the message from the Vec4
        // comparison.
        for (int row = 0; row < 4; ++row)
            if (auto result = Near(a[row], b[row], tolerance); !result)
                return result << " in row " << row;
        return testing::AssertionSuccess();
    }

    inline testing::AssertionResult Near(const dVec3& a, const dVec3& b, double tolerance)
    {
        if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                           << b.y << ", " << b.z << ")";
    }

    inline testing::AssertionResult Near(const dMat4& a, const dMat4& b, double tolerance)
    {
        for (int row = 0; row < 4; ++row)
        {
            // The message prints differences because, at default stream precision, doubles that
            // differ by 1e-9 would look identical.
            const dVec4 d = a[row] - b[row];
            if (std::fabs(d.x) > tolerance || std::fabs(d.y) > tolerance || std::fabs(d.z) > tolerance ||
                std::fabs(d.w) > tolerance)
                return testing::AssertionFailure() << "row " << row << " differs by (" << d.x << ", " << d.y << ", "
                                                   << d.z << ", " << d.w << ")";
        }
        return testing::AssertionSuccess();
    }

    // Deterministic random angles and points for the convention tests.
    class RandomSource
    {
    public:
        float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine); }
        Vec3 Angles() { return {Uniform(-360, 360), Uniform(-360, 360), Uniform(-360, 360)}; }
        Vec3 Point() { return {Uniform(-100, 100), Uniform(-100, 100), Uniform(-100, 100)}; }
        // Rotation, translation and a positive scale.
        Mat4 Affine()
        {
            // Scale factors stay at 0.2 or above, so the matrix can be inverted and no row
            // collapses to zero.
            return Mat4(Point(), Angles(), Vec3(Uniform(0.2f, 3), Uniform(0.2f, 3), Uniform(0.2f, 3)));
        }

    private:
        // Every instance starts from this seed, so separate sources yield the same sequence.
        std::mt19937 engine{20240611};
    };
}
