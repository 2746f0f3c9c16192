/*
 * Exercises Mat4, Mat3 and dMat4 through construction, rotation, inversion, ordering and
 * projection. Fixed cases pin exact results and the handling of degenerate input, while random
 * cases compare two routes to one answer, such as Mat3 against Mat4 or double against float. Each
 * random test creates its own RandomSource, so adding draws to one test does not change the inputs
 * of another.
 */
#include "MathTestSupport.h"

#include "math/Mat3.h"
#include "math/Quat.h"
#include "math/dQuat.h"

#include <algorithm>
#include <map>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

TEST(Mat4, ScalarConstructorLeavesTranslationWZero)
{
    const Mat4 m(2.0f);
    EXPECT_EQ(m, Mat4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0));
    // A full 4x4 determinant would be 0 because the last row is all zeros; 2 * 2 * 2 = 8 comes
    // from the upper 3x3 part alone.
    EXPECT_EQ(m.Determinant(), 8);
    // The cast selects the pointer constructor, which must turn null into a zero matrix instead of
    // reading through it.
    EXPECT_EQ(Mat4(static_cast<const float*>(nullptr)), Mat4(0.0f));
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Mat4(values).j, Vec4(5, 6, 7, 8));
    EXPECT_EQ(Mat4(Vec3(1), Vec3(2), Vec3(3), Vec3(4)).t, Vec4(4, 4, 4, 1));
}

TEST(Mat4, RowIndexFallsBackToRowI)
{
    Mat4 m = Mat4().MakeTranslation(1, 2, 3);
    EXPECT_EQ(m[3], Vec4(1, 2, 3, 1));
    // An index outside 0 to 3 yields the first row, so a bad index shows up as wrong data and not
    // as a crash.
    EXPECT_EQ(m[7], m.i);
    EXPECT_EQ(m[-1], m.i);
}

TEST(Mat4, InverseOfTranslationAndScale)
{
    EXPECT_EQ(Mat4().MakeTranslation(1, 2, 3).Inverse(), Mat4().MakeTranslation(-1, -2, -3));
    EXPECT_EQ(Mat4().MakeScale(Vec3(2, 4, 8)).Inverse(), Mat4().MakeScale(Vec3(0.5f, 0.25f, 0.125f)));
    // A singular matrix raises no error. Both outcomes are accepted because 1 / 0 is infinite, but
    // infinity times a zero cofactor is NaN.
    EXPECT_TRUE(std::isinf(Mat4(0.0f).Inverse().i.x) || std::isnan(Mat4(0.0f).Inverse().i.x));
}

TEST(Mat4, QuaternionExtractionCases)
{
    EXPECT_EQ(Mat4().GetQuaternion(), Quat());
    // A half turn about z has the diagonal -1, -1, 1 and a quaternion w of 0, so extraction cannot
    // divide by w and must start from z. The sign is free, as q and -q describe the same rotation.
    const Quat z180 = Mat4().MakeRotationZ(180).GetQuaternion();
    EXPECT_NEAR(z180.z, -1, 1e-6f) << "the z case gives the negated quaternion";
    EXPECT_NEAR(z180.w, 0, 1e-6f);
    // Uneven scale must not leak into the extracted rotation.
    EXPECT_EQ(Mat4().MakeScale(Vec3(2, 3, 4)).GetQuaternion(), Quat());
    EXPECT_TRUE(Near(Mat4().SetRotation(10, 20, 30).GetRotation(), Vec3(10, 20, 30), 1e-3f));
}

TEST(Mat4, SetRotationLeavesTranslationAlone)
{
    Mat4 m = Mat4().MakeTranslation(4, 5, 6);
    m.SetRotation(0, 90, 0);
    EXPECT_TRUE(Near(m, Mat4(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 5, 6, 1), 1e-6f));
    m.SetRotation(Quat());
    EXPECT_EQ(m.t, Vec4(4, 5, 6, 1));
}

TEST(Mat4, PositionRotationScaleConstructors)
{
    const Vec3 e(10, 20, 30);
    const Mat4 fromEuler(Vec3(1, 2, 3), e, Vec3(2, 3, 4));
    const Mat4 fromQuat(Vec3(1, 2, 3), Quat(e), Vec3(2, 3, 4));
    // Both constructors must apply the three Euler angles in the same order, or the rotations
    // drift apart as soon as more than one angle is non-zero.
    EXPECT_TRUE(Near(fromEuler, fromQuat, 1e-5f));
    EXPECT_TRUE(Near(fromEuler.GetScale(), Vec3(2, 3, 4), 1e-5f));
    EXPECT_EQ(fromEuler.GetTranslation(), Vec3(1, 2, 3));
    EXPECT_TRUE(Near(fromEuler.Normalize().GetScale(), Vec3(1, 1, 1), 1e-6f));
}

TEST(Mat4, FromDirectionBases)
{
    struct Case { Vec3 d; int axis; Vec3 i, j, k; };
    // The axis selects which row receives the direction: 0 the first, 1 the second, 2 the third.
    // For (1, 0, 0) the expected k is d cross (0, 1, 0). For (0.8, 0.6, 0) it is d cross (0, 0, 1)
    // = (0.6, -0.8, 0), so the reference vector has already switched away from y, which avoids a
    // vanishing cross product for directions near y.
    const Case cases[] = {
        {{1, 0, 0}, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 1}, 2, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, 1, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 1, 0}, 0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0.8f, 0.6f, 0}, 0, {0.8f, 0.6f, 0}, {0, 0, 1}, {0.6f, -0.8f, 0}},
    };
    for (const Case& c : cases)
    {
        // Starting from a translated matrix shows that FromDirection leaves the translation alone.
        Mat4 m = Mat4().MakeTranslation(7, 8, 9);
        m.FromDirection(c.d, c.axis);
        EXPECT_TRUE(Near(m.i.xyz(), c.i, 1e-6f)) << c.axis;
        EXPECT_TRUE(Near(m.j.xyz(), c.j, 1e-6f)) << c.axis;
        EXPECT_TRUE(Near(m.k.xyz(), c.k, 1e-6f)) << c.axis;
        EXPECT_EQ(m.t, Vec4(7, 8, 9, 1));
    }
    Mat4 zero;
    // With axis 5 the first row ends up as zeros, not as the direction passed in.
    zero.FromDirection(Vec3(1, 0, 0), 5);
    EXPECT_EQ(zero.i, Vec4(0, 0, 0, 0));
}

TEST(Mat4, OrthogonalizeKeepsRowLengths)
{
    Mat4 orthogonal = Mat4(Vec3(1, 2, 3), Vec3(10, 20, 30), Vec3(2, 3, 4));
    const Mat4 before = orthogonal;
    // Rows already at right angles must come back unchanged within rounding, scale included.
    EXPECT_TRUE(Near(orthogonal.Orthogonalize(), before, 1e-5f));

    Mat4 skewed = Mat4().MakeScale(Vec3(2, 3, 4));
    // Tilts the second row toward the first: (2, 0, 0) dot (0.3, 3, 0) starts at 0.6 and must drop
    // to about 0.
    skewed.j = Vec4(0.3f, 3, 0, 0);
    // Taken before the call because Orthogonalize changes the matrix in place.
    const Vec3 lengths = skewed.GetScale();
    skewed.Orthogonalize();
    EXPECT_NEAR(skewed.i.xyz().Dot(skewed.j.xyz()), 0, 1e-4f);
    EXPECT_NEAR(skewed.j.xyz().Dot(skewed.k.xyz()), 0, 1e-4f);
    EXPECT_NEAR(skewed.i.xyz().Dot(skewed.k.xyz()), 0, 1e-4f);
    EXPECT_TRUE(Near(skewed.GetScale(), lengths, 1e-4f));
}

TEST(Mat4, OrderingIsAStrictWeakOrder)
{
    // The diagonal of b holds one value above 1 and one below it, so a comparison without a fixed
    // priority between elements could answer yes in both directions.
    const Mat4 a, b = Mat4().MakeScale(Vec3(2, 0.5f, 1));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a) << "two matrices must not each be less than the other";
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(b > a);

    RandomSource random;
    std::vector<Mat4> matrices;
    for (int n = 0; n < 40; ++n)
        matrices.push_back(random.Affine());
    matrices.push_back(matrices[3]);
    // std::sort and std::map require a strict weak order; without one their behaviour is
    // undefined.
    std::sort(matrices.begin(), matrices.end());
    EXPECT_TRUE(std::is_sorted(matrices.begin(), matrices.end()));
    std::map<Mat4, int> keys;
    for (const Mat4& m : matrices)
        ++keys[m];
    // 41 matrices collapse to 40 keys only if neither of the two equal ones is less than the
    // other.
    EXPECT_EQ(keys.size(), 40u);
    EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](const auto& entry) { return entry.second == 2; }), 1)
        << "the duplicated matrix is one key";
}

TEST(Mat4, MatricesDifferingOnlyInTranslationAreUnequal)
{
    Mat4 a, b;
    // 1e-7 is far below most tolerances used here, yet equality must still notice it, and the
    // conversion to double must preserve it.
    b.t.y = 1e-7f;
    EXPECT_NE(a, b);
    EXPECT_NE(dMat4(a), dMat4(b));
}

TEST(Mat3, FromDirectionUsesUnnormalisedCrossProducts)
{
    Mat3 m;
    // Here k = d cross (0, 1, 0) = (0, 0, 0.8) and j = k cross d = (-0.48, 0.64, 0). Both have
    // length 0.8, so the rows are perpendicular but not unit length. Mat4 gives a different basis
    // for the same direction.
    m.FromDirection(Vec3(0.8f, 0.6f, 0), 0);
    EXPECT_TRUE(Near(m.k, Vec3(0, 0, 0.8f), 1e-6f));
    EXPECT_TRUE(Near(m.j, Vec3(-0.48f, 0.64f, 0), 1e-6f));
}

TEST(Mat3, ProductDeterminantAndTransposeMatchTheMat4Ones)
{
    RandomSource random;
    const Mat4 a = random.Affine(), b = random.Affine();
    const Mat3 a3(a), b3(b);
    // The rows are wrapped in a Mat4 because Near has no Mat3 overload. The identity holds because
    // translation never enters the upper 3x3 part of an affine product.
    EXPECT_TRUE(Near(Mat4((a3 * b3).i, (a3 * b3).j, (a3 * b3).k, Vec3()), Mat4(Mat3(a * b).i, Mat3(a * b).j,
                     Mat3(a * b).k, Vec3()), 1e-3f));
    EXPECT_NEAR(a3.Determinant(), a.Determinant(), 1e-3f);
    EXPECT_EQ(a3.Transpose().i, Vec3(a.i.x, a.j.x, a.k.x));
}

TEST(Mat3, InverseUndoesTheMatrix)
{
    RandomSource random;
    // Affine scales are at least 0.2, so the determinant is at least about 0.008 and the inverse
    // exists.
    const Mat3 a3(random.Affine());
    const Mat3 product = a3 * a3.Inverse();
    EXPECT_TRUE(Near(product.i, Vec3(1, 0, 0), 1e-5f));
    EXPECT_TRUE(Near(product.j, Vec3(0, 1, 0), 1e-5f));
    EXPECT_TRUE(Near(product.k, Vec3(0, 0, 1), 1e-5f));
}

TEST(Mat3, QuaternionMatchesTheMat4OneAndAZeroRowStaysFinite)
{
    RandomSource random;
    const Mat4 a = random.Affine();
    // Compares the rotations built from the quaternions, since q and -q would differ by component
    // while meaning the same.
    EXPECT_TRUE(Near(Mat4().MakeRotation(Mat3(a).GetQuaternion()), Mat4().MakeRotation(a.GetQuaternion()), 1e-5f));
    EXPECT_TRUE(std::isfinite(Mat3(Vec3(1, 0, 0), Vec3(0), Vec3(0, 0, 1)).GetQuaternion().w))
        << "a zero row is used unchanged, not divided by its length";
}

TEST(Mat3, EqualMatricesAreNotLessThanEachOther)
{
    EXPECT_FALSE(Mat3() < Mat3());
}

TEST(dMat4, NormalizeUsesTheWholeRow)
{
    dMat4 m;
    m.i = dVec4(3, 0, 0, 4);
    // The length of (3, 0, 0, 4) is 5 with the fourth component counted, giving 0.6 and 0.8. The
    // Mat4 version below divides by 3, the length of the first three, and returns 0 as the fourth.
    EXPECT_TRUE(Near(m.Normalize(), dMat4(0.6, 0, 0, 0.8, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1e-15));
    Mat4 f;
    f.i = Vec4(3, 0, 0, 4);
    EXPECT_EQ(f.Normalize().i, Vec4(1, 0, 0, 0));
    m.j = dVec4(0);
    EXPECT_TRUE(std::isnan(m.Normalize().j.x));
}

TEST(dMat4, FromDirectionKeepsTheFirstReferenceBelowThreshold)
{
    dMat4 m;
    m.FromDirection(dVec3(0.8, 0.6, 0), 0);
    // Unlike Mat4, this still crosses with (0, 1, 0) for this direction, and the 0.8 length is not
    // normalised.
    EXPECT_TRUE(Near(dVec3(m.k.x, m.k.y, m.k.z), dVec3(0, 0, 0.8), 1e-12));
}

TEST(dMat4, ArithmeticMatchesMat4)
{
    RandomSource random;
    const Mat4 a = random.Affine(), b = random.Affine();
    const dMat4 da(a), db(b);
    // The tolerance allows for the float side: with translations up to 100 and scales up to 3,
    // product entries can reach the hundreds, where neighbouring floats are 3e-5 or more apart.
    EXPECT_TRUE(Near(da * db, dMat4(a * b), 1e-3));
    EXPECT_TRUE(Near(da.Inverse(), dMat4(a.Inverse()), 1e-4));
    EXPECT_NEAR(da.Determinant(), a.Determinant(), 1e-3);
    EXPECT_TRUE(Near(da.GetScale(), dVec3(a.GetScale()), 1e-5));
    const Vec3 p = random.Point();
    EXPECT_TRUE(Near(da * dVec3(p), dVec3(a * p), 1e-3));
}

TEST(dMat4, ProjectionsMatchMat4)
{
    // Checking one class against the other catches a convention, such as the depth range, that
    // changes in only one of them.
    EXPECT_TRUE(Near(dMat4().MakeOrthographic(0, 640, 0, 480, 0, 1), dMat4(Mat4().MakeOrthographic(0, 640, 0, 480, 0, 1)), 1e-7));
    EXPECT_TRUE(Near(dMat4().MakeFrustum(-1, 1, -1, 1, 1, 10), dMat4(Mat4().MakeFrustum(-1, 1, -1, 1, 1, 10)), 1e-6));
}

TEST(dMat4, ConstructionMatchesMat4)
{
    RandomSource random;
    const Mat4 a = random.Affine();
    dMat4 assigned;
    assigned = a;
    // Every float is exactly representable as a double, so widening can be compared with exact
    // equality.
    EXPECT_EQ(assigned, dMat4(a));
    EXPECT_EQ(dMat4(static_cast<const double*>(nullptr)).t, dVec4(0));
    const dMat4 euler(dVec3(1, 2, 3), dVec3(10, 20, 30), dVec3(2, 2, 2));
    EXPECT_TRUE(Near(euler, dMat4(Mat4(Vec3(1, 2, 3), Vec3(10, 20, 30), Vec3(2, 2, 2))), 1e-5));
}
