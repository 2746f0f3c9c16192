/*
 * Checks how LightDescriptor::AddToClusters sorts lights into the cells of a view grid. The
 * expected cell of a world point is worked out separately, by projecting the point and dividing
 * the screen and the depth range, and the light must be listed there. Cell keys are ordered depth,
 * row, column, while Grid is ordered columns, rows, depths. The hulls of the cells are cached in
 * state shared by all descriptors, so the fixture advances the generation before each test to
 * start without hulls left by an earlier one.
 */
#include "SceneTestSupport.h"

#include "culling/CullingCamera.h"
#include "math/Transform.h"
#include "scene/ConvexHull.h"
#include "scene/LightDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // The type also picks the list within a cell, as Lists does.
    constexpr int PointType = 4;
    constexpr int SpotType = 1;
    const iVec2 Target(1600, 900);
    // With the target above, a cell covers 100 by 100 pixels in each of 24 depth slices.
    const iVec3 Grid(16, 9, 24);

    std::shared_ptr<Culling::CullingCamera> CameraAt(const Mat4& matrix, float nearrange = 0.1f, float farrange = 100.0f)
    {
        auto camera = std::make_shared<Culling::CullingCamera>();
        camera->projection.matrix = matrix;
        camera->projection.range = Vec2(nearrange, farrange);
        return camera;
    }

    // Makes only what binning a point light needs: the box is the cube around the sphere, range.y
    // is the radius, and the matrix gets just its position.
    LightDescriptor PointLightAt(const Vec3& centre, float radius, int index)
    {
        LightDescriptor light;
        light.type = PointType;
        light.index = index;
        light.range = Vec2(radius * 0.01f, radius);
        light.bounds = Aabb(centre - Vec3(radius), centre + Vec3(radius));
        light.matrix.t = Vec4(centre.x, centre.y, centre.z, 1.0f);
        return light;
    }

    bool Lists(const ClusterCells& cells, const iVec3& key, int type, int index)
    {
        // A cell without an entry holds no light; find keeps the lookup from creating one.
        auto found = cells.find(key);
        if (found == cells.end())
            return false;
        const auto& list = found->second[size_t(type)];
        return std::find(list.begin(), list.end(), index) != list.end();
    }

    // The cell holding a world point, worked out from the projection alone (no hulls): the brute-force answer.
    bool CellOf(const Culling::CullingCamera& camera, const Vec3& point, iVec3& key)
    {
        // Project yields pixels in x and y and a depth that counts as visible between 0 and 1,
        // both excluded. The negated comparison also turns away a depth that is not a number.
        const Vec3 s = camera.Project(point, Target);
        if (!(s.z > 0.0f) || s.z >= 1.0f || s.x < 0 || s.y < 0 || s.x >= float(Target.x) || s.y >= float(Target.y))
            return false;
        // A pixel x of 250 gives 250 / 1600 * 16 = 2.5, so column 2.
        const int i = int(std::floor(s.x / float(Target.x) * float(Grid.x)));
        const int j = int(std::floor(s.y / float(Target.y) * float(Grid.y)));
        // The power makes slices thinner towards the camera: depth 0.1 gives 0.282 * 24 = 6.8,
        // slice 6, and depth 0.5 already slice 16. The minimum below guards against rounding up to
        // 24 just before depth 1.
        const int k = int(std::floor(std::pow(s.z, 0.55f) * float(Grid.z)));
        key = iVec3(std::min(k, Grid.z - 1), j, i);
        return true;
    }

    // Every point of every light's sphere that the camera sees lies in a cell that lists the light.
    void ExpectEverySeenPointIsListed(const Culling::CullingCamera& camera, const std::vector<LightDescriptor>& lights,
                                      const ClusterCells& cells, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Works in one direction only: a light listed in more cells than it touches passes.
        int checked = 0;
        for (const LightDescriptor& light : lights)
            for (int sample = 0; sample < 200; ++sample)
            {
                // Picks a point in the cube and rejects those outside the sphere. Stopping at 0.98
                // stays clear of the surface, where rounding could decide the cell.
                Vec3 offset(unit(random), unit(random), unit(random));
                if (offset.Length() > 0.98f)
                    continue;
                const Vec3 point = light.bounds.center + offset * light.range.y;
                iVec3 key;
                if (!CellOf(camera, point, key))
                    continue;
                ++checked;
                EXPECT_TRUE(Lists(cells, key, PointType, light.index))
                    << "light " << light.index << " cell " << key.z << "," << key.y << "," << key.x;
            }
        // Keeps the check from passing with nothing seen. About half of the 200 samples, some 98,
        // fall inside the sphere, so one light fully in view is enough.
        EXPECT_GT(checked, 50);
    }

    class LightClusterTest : public testing::Test
    {
    protected:
        void SetUp() override { LightDescriptor::AdvanceClusterGeneration(); }
    };

    TEST_F(LightClusterTest, BinnedPointLightsMatchTheBruteForceCells)
    {
        // The seed is fixed, so a failure repeats with the same lights.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> across(-30.0f, 30.0f);
        std::uniform_real_distribution<float> depth(2.0f, 90.0f);
        std::uniform_real_distribution<float> radius(0.5f, 8.0f);
        // Once with the camera at the origin and once moved and turned, to catch a mix-up of
        // camera and world space.
        for (const Mat4& placement : {Mat4(), Mat4(Vec3(5, -3, 20), Vec3(10, 30, 0), Vec3(1, 1, 1))})
        {
            LightDescriptor::AdvanceClusterGeneration();
            auto camera = CameraAt(placement);
            std::vector<LightDescriptor> lights;
            ClusterCells cells;
            for (int index = 0; index < 60; ++index)
            {
                // A position in camera space, up to 15 to the side, 9 up or down and 2 to 90 deep;
                // the next line takes it to the world. Near the camera this is wider than the
                // view, so some lights lie partly or wholly outside.
                const Vec3 local(across(random) * 0.5f, across(random) * 0.3f, depth(random));
                lights.push_back(PointLightAt(TransformPoint(local, placement, Mat4()), radius(random), index));
                lights.back().AddToClusters(camera, Target, cells, Grid);
            }
            ExpectEverySeenPointIsListed(*camera, lights, cells, random);
            for (const auto& [key, lists] : cells)
            {
                // Here key.x is the depth and key.z the column, hence the crossed limits. An entry
                // may exist only if a light was put in it.
                EXPECT_TRUE(key.x >= 0 && key.x < Grid.z && key.y >= 0 && key.y < Grid.y && key.z >= 0 && key.z < Grid.x);
                EXPECT_FALSE(lists[size_t(PointType)].empty());
            }
        }
    }

    // The cache is keyed by cell only; a second camera in the same generation must not read the first one's hulls.
    TEST_F(LightClusterTest, TwoCamerasInOneGenerationEachGetTheirOwnCells)
    {
        std::mt19937 random(5);
        auto first = CameraAt(Mat4());
        // Turned half round, this camera sees the light at z -25 that lies behind the first. The
        // generation is deliberately not advanced between the two calls.
        auto second = CameraAt(Mat4(Vec3(0, 0, 0), Vec3(0, 180, 0), Vec3(1, 1, 1)));
        ClusterCells ignored;
        PointLightAt(Vec3(0, 0, 20), 3.0f, 0).AddToClusters(first, Target, ignored, Grid);
        const std::vector<LightDescriptor> behind = {PointLightAt(Vec3(2, 1, -25), 3.0f, 1)};
        ClusterCells cells;
        behind[0].AddToClusters(second, Target, cells, Grid);
        ExpectEverySeenPointIsListed(*second, behind, cells, random);
    }

    TEST_F(LightClusterTest, NothingIsBinnedWithoutCellsOrForADirectionalLight)
    {
        // The light sits in plain view, and each row spoils one input, so that input alone must
        // keep the cells empty. Type and range are set anew for each row because the light and
        // camera are reused.
        auto camera = CameraAt(Mat4());
        LightDescriptor light = PointLightAt(Vec3(0, 0, 10), 2.0f, 0);
        struct Case
        {
            const char* name;
            int type;
            iVec2 target;
            iVec3 grid;
            Vec2 range;
        };
        for (const Case& c : {Case{"directional", 5, Target, Grid, Vec2(0.1f, 100)},
                              Case{"no depth cells", PointType, Target, iVec3(16, 9, 0), Vec2(0.1f, 100)},
                              Case{"no columns", PointType, Target, iVec3(0, 9, 24), Vec2(0.1f, 100)},
                              Case{"target without width", PointType, iVec2(0, 900), Grid, Vec2(0.1f, 100)},
                              Case{"target without height", PointType, iVec2(1600, 0), Grid, Vec2(0.1f, 100)},
                              Case{"far at near", PointType, Target, Grid, Vec2(5, 5)},
                              Case{"far 0", PointType, Target, Grid, Vec2(0, 0)}})
        {
            light.type = c.type;
            camera->projection.range = c.range;
            ClusterCells cells;
            light.AddToClusters(camera, c.target, cells, c.grid);
            EXPECT_TRUE(cells.empty()) << c.name;
        }
    }

    TEST_F(LightClusterTest, TheOutputKeyIsDepthThenRowThenColumn)
    {
        // Runs the formula of CellOf backwards: the middle of the cell is 2.5 / 16 across, 3.5 / 9
        // down and 5.5 / 24 to the power 1.8181819, which is 1 / 0.55, or about 0.069 in depth.
        // The tiny radius keeps the light near that point.
        auto camera = CameraAt(Mat4());
        // A small light in the middle of cell (x 2, y 3, depth 5).
        const Vec3 centre = camera->UnProject(Vec3(2.5f / Grid.x, 3.5f / Grid.y, std::pow(5.5f / Grid.z, 1.8181819f)), Target);
        ClusterCells cells;
        PointLightAt(centre, 0.001f, 7).AddToClusters(camera, Target, cells, Grid);
        EXPECT_TRUE(Lists(cells, iVec3(5, 3, 2), PointType, 7));
    }

    TEST_F(LightClusterTest, ALightReachingBehindTheCameraCoversEveryColumnAndRowOfItsDepths)
    {
        auto camera = CameraAt(Mat4());
        ClusterCells cells;
        // The sphere reaches from z -2 to z 4, past the camera's own position, so its outline
        // cannot be found by projecting it.
        PointLightAt(Vec3(0, 0, 1), 3.0f, 0).AddToClusters(camera, Target, cells, Grid);
        // Depth is left out of the set, so each of the 16 * 9 = 144 pairs has to occur at one
        // depth at least.
        std::set<std::pair<int, int>> columns;
        for (const auto& [key, lists] : cells)
            columns.insert({key.y, key.z});
        EXPECT_EQ(columns.size(), size_t(Grid.x * Grid.y));
    }

    TEST_F(LightClusterTest, ASpotLightFartherThanItsRangeFromACellIsNotListed)
    {
        auto camera = CameraAt(Mat4());
        LightDescriptor spot;
        spot.type = SpotType;
        spot.index = 3;
        // Its box overlaps the view around depth 30, but the light itself sits 40 units aside with a range of 10.
        spot.range = Vec2(0.1f, 10.0f);
        spot.matrix.t = Vec4(40, 0, 30, 1);
        spot.bounds = Aabb(Vec3(-5, -5, 25), Vec3(45, 5, 35));
        ClusterCells cells;
        spot.AddToClusters(camera, Target, cells, Grid);
        iVec3 key;
        // The point is 44 units from the light's first position and 4 from its second, with the
        // range at 10. The box stays the same and contains the point both times, so only the
        // distance can change the result.
        ASSERT_TRUE(CellOf(*camera, Vec3(-4, 0, 30), key));
        EXPECT_FALSE(Lists(cells, key, SpotType, 3));
        spot.matrix.t = Vec4(0, 0, 30, 1);
        spot.AddToClusters(camera, Target, cells, Grid);
        EXPECT_TRUE(Lists(cells, key, SpotType, 3));
    }

    TEST_F(LightClusterTest, CellHullsAreBuiltOncePerGeneration)
    {
        auto camera = CameraAt(Mat4());
        const LightDescriptor light = PointLightAt(Vec3(0, 0, 20), 4.0f, 0);
        ClusterCells cells;
        light.AddToClusters(camera, Target, cells, Grid);
        // The first call has built the hulls it needs; repeating it with the same camera, target
        // and grid must build none, until the generation moves on.
        const uint64_t built = LightDescriptor::CellHullBuilds();
        light.AddToClusters(camera, Target, cells, Grid);
        EXPECT_EQ(LightDescriptor::CellHullBuilds(), built);
        LightDescriptor::AdvanceClusterGeneration();
        light.AddToClusters(camera, Target, cells, Grid);
        EXPECT_GT(LightDescriptor::CellHullBuilds(), built);
        EXPECT_NE(LightDescriptor::ClusterGeneration(), 0u);
    }

    TEST_F(LightClusterTest, ACopiedRecordKeepsItsHullAfterTheOriginalGoes)
    {
        auto original = std::make_unique<LightDescriptor>();
        original->volume = Core::CreateBoxConvexHull(1, 1, 1);
        // The copy must keep the hull alive by itself once the original is destroyed; a box hull
        // has 8 corners.
        const LightDescriptor copy = *original;
        original.reset();
        ASSERT_NE(copy.volume, nullptr);
        EXPECT_EQ(copy.volume->CountVertices(), 8);
    }
}
