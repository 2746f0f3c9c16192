// The math types side by side with GLM on the same data in the same run. Each engine benchmark has a twin named
// Glm... doing the same work with GLM's types; their ratio is the figure to watch. Rows named ...ForScale do other
// work and have no engine twin: they only show the size of a neighbouring figure and take part in no ratio.
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Plane.h"
#include "math/Quat.h"
#include "math/Transform.h"

#include <benchmark/benchmark.h>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <random>
#include <vector>

using namespace Vornek;

namespace
{
    constexpr std::size_t matrixCount = 1024;
    constexpr std::size_t pointCount = 1000000;
    constexpr std::size_t quaternionCount = 4096;
    constexpr std::size_t boxCount = 4096;

    // One generator with a fixed seed feeds all the data sets. The values in a set depend on which
    // sets were built before it, so running a subset of the benchmarks can change them; an engine
    // benchmark and its twin still read the same set.
    std::mt19937& Engine()
    {
        static std::mt19937 engine(1234);
        return engine;
    }

    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(Engine()); }
    // A braced list is evaluated from left to right, so x, y and z are drawn in that order.
    Vec3 RandomPoint(float range) { return {Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)}; }

    // The scale stays between 0.5 and 2 on each axis. It never reaches zero, so every matrix made
    // here can be inverted.
    Mat4 RandomAffine()
    {
        return Mat4(RandomPoint(100), RandomPoint(180), Vec3(Uniform(0.5f, 2), Uniform(0.5f, 2), Uniform(0.5f, 2)));
    }

    // The engine's memory image of a matrix is GLM's column-major one: the bytes carry over unchanged.
    glm::mat4 ToGlm(const Mat4& m) { return glm::make_mat4(&m.i.x); }

    glm::vec3 ToGlm(const Vec3& v) { return {v.x, v.y, v.z}; }
    // GLM's constructor takes w first, while the engine's component order used elsewhere ends with
    // it. Passing x first would compile and give another rotation.
    glm::quat ToGlm(const Quat& q) { return glm::quat(q.w, q.x, q.y, q.z); }

    // Each GLM matrix is converted from the engine matrix at the same index, so both sides
    // multiply and invert equal values. The output vectors get their full size here, so the timed
    // loops only write and never allocate.
    struct Matrices
    {
        std::vector<Mat4> a, b, out;
        std::vector<glm::mat4> ga, gb, gout;
        Matrices()
        {
            for (std::size_t n = 0; n < matrixCount; ++n)
            {
                a.push_back(RandomAffine());
                b.push_back(RandomAffine());
                ga.push_back(ToGlm(a.back()));
                gb.push_back(ToGlm(b.back()));
            }
            out.resize(matrixCount);
            gout.resize(matrixCount);
        }
    };

    const Matrices& SharedMatrices()
    {
        static const Matrices matrices;
        return matrices;
    }

    struct Points
    {
        std::vector<Vec3> points, out;
        std::vector<glm::vec3> gpoints, gout;
        // Member initialisers run before the constructor body, so both matrices are drawn before
        // the points.
        Mat4 src = RandomAffine(), dst = RandomAffine();
        Points()
        {
            for (std::size_t n = 0; n < pointCount; ++n)
            {
                points.push_back(RandomPoint(100));
                gpoints.push_back(ToGlm(points.back()));
            }
            out.resize(pointCount);
            gout.resize(pointCount);
        }
    };

    const Points& SharedPoints()
    {
        static const Points points;
        return points;
    }

    struct Rotations
    {
        std::vector<Quat> from, to, out;
        std::vector<glm::quat> gfrom, gto, gout;
        std::vector<float> t;
        Rotations()
        {
            for (std::size_t n = 0; n < quaternionCount; ++n)
            {
                // Slerp works on unit quaternions, so the inputs are normalised once here, outside
                // the timing.
                from.push_back(Quat(RandomPoint(180)).Normalize());
                to.push_back(Quat(RandomPoint(180)).Normalize());
                gfrom.push_back(ToGlm(from.back()));
                gto.push_back(ToGlm(to.back()));
                // Kept away from 0 and 1, so no pair is asked for one of its end points.
                t.push_back(Uniform(0.01f, 0.99f));
            }
            out.resize(quaternionCount);
            gout.resize(quaternionCount);
        }
    };

    const Rotations& SharedRotations()
    {
        static const Rotations rotations;
        return rotations;
    }

    // Carries the centre and radius along with the corners, as copied from the engine's box. The
    // early exit then compares the same numbers on both sides and the twin does not have to derive
    // them.
    struct GlmBox
    {
        glm::vec3 min, max, center;
        float radius;
    };

    struct Boxes
    {
        std::vector<Aabb> boxes;
        std::vector<GlmBox> gboxes;
        Plane planes[6];
        glm::vec4 gplanes[6];
        Boxes()
        {
            for (std::size_t n = 0; n < boxCount; ++n)
            {
                const Vec3 corner = RandomPoint(60);
                // The second corner is the first plus 1 to 10 on each axis, so min lies below max
                // and no box is empty.
                boxes.emplace_back(corner, corner + Vec3(Uniform(1, 10), Uniform(1, 10), Uniform(1, 10)));
                const Aabb& box = boxes.back();
                gboxes.push_back({ToGlm(box.min), ToGlm(box.max), ToGlm(box.center), box.radius});
            }
            // A frustum-like set of planes around the origin.
            const Vec3 normals[6] = {{1, 0, 0.3f}, {-1, 0, 0.3f}, {0, 1, 0.3f}, {0, -1, 0.3f}, {0, 0, 1}, {0, 0, -1}};
            for (int n = 0; n < 6; ++n)
            {
                // The normals are not all of unit length: (1, 0, 0.3) has a squared length of
                // 1.09. The offset of 40 puts the origin on the positive side of each plane, while
                // corners reach out to 60 and beyond, so the boxes fall on both sides.
                planes[n] = Plane(normals[n].x, normals[n].y, normals[n].z, 40);
                gplanes[n] = glm::vec4(normals[n].x, normals[n].y, normals[n].z, 40);
            }
        }
    };

    const Boxes& SharedBoxes()
    {
        static const Boxes boxes;
        return boxes;
    }

    // The same test as Aabb::IntersectsPlane written with GLM: corners strictly on both sides of the plane,
    // after the early exit of a centre farther than the radius in front.
    bool GlmBoxCutByPlane(const GlmBox& box, const glm::vec4& plane)
    {
        const glm::vec3 normal(plane);
        const float centreDistance = glm::dot(normal, box.center) + plane.w;
        // Compares squares to avoid a square root, with the normal's squared length making up for
        // normals that are not unit vectors. The sign is tested first because squaring loses it.
        // For the plane (0, 0, 1, 40) and a box centred at z = 10 with radius 5, the distance is
        // 50 and 2500 > 25, so the box is not cut.
        if (centreDistance > 0 && centreDistance * centreDistance > box.radius * box.radius * glm::dot(normal, normal))
            return false;
        // With a boolean vector glm::mix selects per component, taking the second argument where
        // it is true. high becomes the corner farthest along the normal and low the opposite one:
        // for (-1, 0, 0.3), high is (min.x, max.y, max.z) and low is (max.x, min.y, min.z).
        const glm::vec3 high = glm::mix(box.min, box.max, glm::greaterThanEqual(normal * box.max, normal * box.min));
        const glm::vec3 low = glm::mix(box.max, box.min, glm::greaterThanEqual(normal * box.max, normal * box.min));
        // Both comparisons are strict, so a box that only touches the plane does not count as cut.
        return glm::dot(normal, high) + plane.w > 0 && glm::dot(normal, low) + plane.w < 0;
    }
}

static void Mat4Multiply(benchmark::State& state)
{
    // A private copy, made before timing, because the loop writes its results into the set and the
    // shared one is const.
    Matrices m = SharedMatrices();
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < matrixCount; ++n)
            m.out[n] = m.a[n] * m.b[n];
        // Together these two calls make the compiler treat the results as read, so it cannot drop
        // the stores or the arithmetic behind them. The other benchmarks that write arrays rely on
        // the same pair.
        benchmark::DoNotOptimize(m.out.data());
        benchmark::ClobberMemory();
    }
    // Counts matrices and not passes, so the rate reads as products per second.
    state.SetItemsProcessed(int64_t(state.iterations() * matrixCount));
}
BENCHMARK(Mat4Multiply);

static void GlmMat4Multiply(benchmark::State& state)
{
    Matrices m = SharedMatrices();
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < matrixCount; ++n)
            m.gout[n] = m.ga[n] * m.gb[n];
        benchmark::DoNotOptimize(m.gout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * matrixCount));
}
BENCHMARK(GlmMat4Multiply);

static void Mat4Inverse(benchmark::State& state)
{
    Matrices m = SharedMatrices();
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < matrixCount; ++n)
            m.out[n] = m.a[n].Inverse();
        benchmark::DoNotOptimize(m.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * matrixCount));
}
BENCHMARK(Mat4Inverse);

// The same job as the engine's inverse: a rotation, scale and translation inverted as an affine matrix.
static void GlmMat4AffineInverse(benchmark::State& state)
{
    Matrices m = SharedMatrices();
    for (auto _ : state)
    {
        // affineInverse inverts the 3x3 part and derives the translation from it, relying on the
        // fourth row being 0, 0, 0, 1. The matrices from RandomAffine meet that.
        for (std::size_t n = 0; n < matrixCount; ++n)
            m.gout[n] = glm::affineInverse(m.ga[n]);
        benchmark::DoNotOptimize(m.gout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * matrixCount));
}
BENCHMARK(GlmMat4AffineInverse);

// For scale only: a general 4x4 inverse, work the engine's affine inverse does not do.
static void GlmMat4GeneralInverseForScale(benchmark::State& state)
{
    Matrices m = SharedMatrices();
    for (auto _ : state)
    {
        // Reads the same matrices as the affine case, so the difference in time comes from the
        // method and not from the data.
        for (std::size_t n = 0; n < matrixCount; ++n)
            m.gout[n] = glm::inverse(m.ga[n]);
        benchmark::DoNotOptimize(m.gout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * matrixCount));
}
BENCHMARK(GlmMat4GeneralInverseForScale);

// A million points from one space into another: (p, 1)·src·Inverse(dst), the inverse formed for every call.
static void TransformPointMillion(benchmark::State& state)
{
    Points p = SharedPoints();
    const Mat4 src = p.src, dst = p.dst;
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < pointCount; ++n)
            p.out[n] = TransformPoint(p.points[n], src, dst);
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * pointCount));
}
BENCHMARK(TransformPointMillion)->Unit(benchmark::kMillisecond);

// The engine's arithmetic: both products affine, each point entering as (p, 1); w is never carried from one
// product into the next.
static void GlmTransformPointMillion(benchmark::State& state)
{
    Points p = SharedPoints();
    const glm::mat4 src = ToGlm(p.src), dst = ToGlm(p.dst);
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < pointCount; ++n)
        {
            // Converting to vec3 drops w, and the next line enters the point again with w = 1.
            const glm::vec3 between(src * glm::vec4(p.gpoints[n], 1));
            // The inverse does not change within the loop but is written here on purpose: the
            // engine's TransformPoint takes dst itself and forms the inverse per call. Hoisting it
            // would leave the twin with less work and spoil the ratio.
            p.gout[n] = glm::vec3(glm::affineInverse(dst) * glm::vec4(between, 1));
        }
        benchmark::DoNotOptimize(p.gout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * pointCount));
}
BENCHMARK(GlmTransformPointMillion)->Unit(benchmark::kMillisecond);

static void QuatSlerp(benchmark::State& state)
{
    Rotations r = SharedRotations();
    for (auto _ : state)
    {
        // Returns the result by value. QuatSlerpInto runs the same pairs and factors, so the two
        // rows can be compared directly.
        for (std::size_t n = 0; n < quaternionCount; ++n)
            r.out[n] = r.from[n].Slerp(r.to[n], r.t[n]);
        benchmark::DoNotOptimize(r.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * quaternionCount));
}
BENCHMARK(QuatSlerp);

// The form the animation and render code uses: written into the caller's storage, not normalised.
static void QuatSlerpInto(benchmark::State& state)
{
    Rotations r = SharedRotations();
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < quaternionCount; ++n)
            r.from[n].Slerp(r.to[n], r.t[n], r.out[n]);
        benchmark::DoNotOptimize(r.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * quaternionCount));
}
BENCHMARK(QuatSlerpInto);

static void GlmQuatSlerp(benchmark::State& state)
{
    Rotations r = SharedRotations();
    for (auto _ : state)
    {
        // glm::slerp negates one input when the dot product is negative, to take the shorter arc,
        // and does not normalise its result.
        for (std::size_t n = 0; n < quaternionCount; ++n)
            r.gout[n] = glm::slerp(r.gfrom[n], r.gto[n], r.t[n]);
        benchmark::DoNotOptimize(r.gout.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * quaternionCount));
}
BENCHMARK(GlmQuatSlerp);

static void AabbAgainstSixPlanes(benchmark::State& state)
{
    // A reference is enough here, since the loop writes nothing back into the set.
    const Boxes& b = SharedBoxes();
    for (auto _ : state)
    {
        int cut = 0;
        // Every box meets all six planes with no early exit, which gives 4096 * 6 = 24,576 tests
        // per iteration, while the item count below is in boxes. Summing the answers keeps each
        // test in use.
        for (const Aabb& box : b.boxes)
            for (const Plane& plane : b.planes)
                cut += box.IntersectsPlane(plane);
        benchmark::DoNotOptimize(cut);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * boxCount));
}
BENCHMARK(AabbAgainstSixPlanes);

static void GlmAabbAgainstSixPlanes(benchmark::State& state)
{
    const Boxes& b = SharedBoxes();
    for (auto _ : state)
    {
        int cut = 0;
        // The same nesting as the engine's loop, boxes outside and planes inside, so both sides
        // walk their data in the same order.
        for (const GlmBox& box : b.gboxes)
            for (const glm::vec4& plane : b.gplanes)
                cut += GlmBoxCutByPlane(box, plane);
        benchmark::DoNotOptimize(cut);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * boxCount));
}
BENCHMARK(GlmAabbAgainstSixPlanes);
