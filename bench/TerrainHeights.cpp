// Terrain height queries: 10^6 surface elevations under random world positions of a 4096 x 4096 terrain (turned,
// moved and stretched), and 10^6 texel heights, beside Bullet answering the same surface question with a
// downward ray into a btHeightfieldTerrainShape over the same samples (same cell diagonal).
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "scene/Terrain.h"

#include <Imath/half.h>
#include <benchmark/benchmark.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace Vornek;

namespace
{
    // Cells per side of the grid handed to Bullet, and texels per side of the heightmap. Bullet
    // needs a sample at both ends of each cell, hence the Side + 1 further down.
    constexpr int Side = 4096;
    constexpr int Queries = 1000000;

    // Heights stay between 0.25 and 0.846: 0.5, plus or minus 0.25 from the waves, plus 0 to 0.096
    // from the remainder term. BulletVerticalRay relies on this for its height bounds and ray
    // ends. The remainder makes neighbours differ: one step in i adds 0.031 or takes off 0.066.
    float Surface(int i, int j)
    {
        return 0.5f + 0.25f * std::sin(float(i) * 0.01f) * std::cos(float(j) * 0.013f) + 0.001f * float((i * 31 + j * 17) % 97);
    }

    struct Field
    {
        std::shared_ptr<Terrain> terrain;
        std::vector<float> samples;
        std::vector<Vec3> points;
        std::vector<iVec2> texels;

        Field()
        {
            terrain = CreateTerrain(nullptr, Side, Side);
            // Comes before the heightmap is dereferenced below. The 1.0 itself does not last, as
            // the loop overwrites the first texel.
            terrain->SetHeight(0, 0, 1.0f);
            auto& heights = *terrain->heightmap;
            samples.resize(size_t(Side + 1) * size_t(Side + 1));
            for (int j = 0; j <= Side; ++j)
                for (int i = 0; i <= Side; ++i)
                {
                    // The extra last row and column repeat the edge texel: i = 4096, j = 10 takes
                    // Surface(4095, 10), stores it in samples[45066] and leaves the heightmap
                    // alone.
                    const int x = std::min(i, Side - 1), y = std::min(j, Side - 1);
                    const uint16_t bits = Imath::half(Surface(x, y)).bits();
                    if (i < Side && j < Side)
                        std::memcpy(heights.pixels->Data() + (size_t(j) * Side + size_t(i)) * 2, &bits, 2);
                    // Bullet's float is read back from the same 16 bits the terrain stores, so
                    // both sides see identically rounded heights.
                    Imath::half value;
                    value.setBits(bits);
                    samples[size_t(j) * size_t(Side + 1) + size_t(i)] = float(value);
                }
            terrain->SetPosition(100.0f, -20.0f, 50.0f);
            terrain->SetRotation(0.0f, 25.0f, 0.0f);
            terrain->SetScale(2.0f, 300.0f, 2.0f);
            // Must follow the three setters above: the query points go through this matrix, and
            // one taken earlier would put them off the terrain.
            const Mat4 matrix = terrain->GetMatrix(true);
            std::mt19937 random(4096);
            // Local x and z from -2048 to 2048, so the points lie over the terrain before the
            // matrix carries them into the world. The fixed seed repeats them from run to run.
            std::uniform_real_distribution<float> across(-Side * 0.5f, Side * 0.5f);
            std::uniform_int_distribution<int> texel(0, Side - 1);
            for (int n = 0; n < Queries; ++n)
            {
                points.push_back(matrix * Vec3(across(random), 0.0f, across(random)));
                texels.emplace_back(texel(random), texel(random));
            }
        }
    };

    Field& Shared()
    {
        // Built on the first call, which each benchmark makes ahead of its timed loop, so filling
        // nearly 17 million samples is not measured.
        static Field field;
        return field;
    }

    void TerrainElevation(benchmark::State& state)
    {
        Field& field = Shared();
        for (auto _ : state)
        {
            float sum = 0;
            for (const Vec3& p : field.points)
                sum += field.terrain->GetElevation(p.x, p.y, p.z);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * Queries);
    }
    BENCHMARK(TerrainElevation)->Unit(benchmark::kMillisecond);

    void TerrainTexelHeight(benchmark::State& state)
    {
        Field& field = Shared();
        for (auto _ : state)
        {
            float sum = 0;
            for (const iVec2& t : field.texels)
                sum += field.terrain->GetHeight(t.x, t.y);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * Queries);
    }
    BENCHMARK(TerrainTexelHeight)->Unit(benchmark::kMillisecond);

    class NearestHit : public btTriangleRaycastCallback
    {
    public:
        using btTriangleRaycastCallback::btTriangleRaycastCallback;
        // The returned value becomes the ray's m_hitFraction, and farther triangles are then
        // rejected, which leaves the nearest hit.
        btScalar reportHit(const btVector3&, btScalar fraction, int, int) override { return fraction; }
    };

    // The same surface in the terrain's local space: one vertical ray per query point, already carried into
    // that space (Bullet's part is the ray against the grid).
    void BulletVerticalRay(benchmark::State& state)
    {
        Field& field = Shared();
        // The shape keeps a pointer to the samples, so the field must outlive it. Bounds symmetric
        // about 0 matter: Bullet centres the shape between them, and uneven ones would shift the
        // heights.
        btHeightfieldTerrainShape shape(Side + 1, Side + 1, field.samples.data(), -1.0f, 1.0f, 1, true);
        const Mat4 inverse = field.terrain->GetMatrix(true).Inverse();
        std::vector<btVector3> local;
        for (const Vec3& p : field.points)
        {
            const Vec3 q = inverse * p;
            local.emplace_back(q.x, q.y, q.z);
        }
        for (auto _ : state)
        {
            float sum = 0;
            for (const btVector3& q : local)
            {
                const btVector3 from(q.x(), 2.0f, q.z()), to(q.x(), -2.0f, q.z());
                NearestHit ray(from, to);
                shape.performRaycast(&ray, from, to);
                // The ray runs from 2 down to -2: a hit at fraction 0.375 gives 2 - 1.5 = 0.5. A
                // miss leaves the fraction at 1 and adds -2. These are local heights, without the
                // stretch by 300.
                sum += 2.0f - 4.0f * float(ray.m_hitFraction);
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * Queries);
    }
    BENCHMARK(BulletVerticalRay)->Unit(benchmark::kMillisecond);
}
