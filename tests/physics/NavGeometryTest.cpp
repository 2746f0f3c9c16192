#include "NavigationSupport.h"

#include "scene/Terrain.h"

#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // A 64 × 64-texel terrain (one unit per texel, 4 units per full height) in place of the fixture's floor, all
    // of it at height h.
    std::shared_ptr<Terrain> Ground(const std::shared_ptr<World>& world, float h)
    {
        auto terrain = CreateTerrain(world, 64, 64);
        if (!terrain)
            return nullptr;
        terrain->SetScale(1, 4, 1);
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i)
                terrain->SetHeight(i, j, h);
        terrain->UpdateBounds(7);
        return terrain;
    }
}

TEST_F(NavigationTest, TerrainsGiveTilesTheirSurfaceAndHolesCutIt)
{
    floor.reset();
    auto terrain = Ground(world, 0.25f);
    ASSERT_TRUE(terrain);
    mesh->Build();
    EXPECT_FALSE(mesh->empty);
    EXPECT_TRUE(mesh->IntersectsPoint(Vec3(4, 1.1f, 4)));
    EXPECT_TRUE(mesh->IntersectsPoint(Vec3(-12, 1.1f, 9)));
    const auto path = mesh->PlotPath(Vec3(-12, 1, -10), Vec3(12, 1, 11));
    ASSERT_GE(path.size(), 2u) << "open ground all the way across";
    EXPECT_NEAR(path.back().x, 12.0f, 0.01f);
    EXPECT_NEAR(path.back().z, 11.0f, 0.01f);
    for (const auto& corner : path)
        EXPECT_NEAR(corner.y, 1.0f, 0.3f) << "the mesh lies on the terrain's surface, not at its origin";

    // A ditch of holes across the whole grid (cells 33 and 34 in z: local z from 1 to 3).
    for (int i = 0; i < 64; ++i)
        for (int j = 33; j < 35; ++j)
            terrain->SetTileHidden(i, j, true);
    mesh->Build();
    EXPECT_FALSE(mesh->IntersectsPoint(Vec3(4, 1.1f, 2)));
    EXPECT_TRUE(mesh->IntersectsPoint(Vec3(4, 1.1f, -2)));
    EXPECT_TRUE(mesh->PlotPath(Vec3(-12, 1, -10), Vec3(12, 1, 11)).empty()) << "nothing crosses the holes";

    // Moving the terrain rebuilds the tiles built from it.
    terrain->SetPosition(0, 2, 0);
    Settle();
    EXPECT_TRUE(mesh->IntersectsPoint(Vec3(4, 3.1f, -4)));
    EXPECT_FALSE(mesh->IntersectsPoint(Vec3(4, 1.1f, -4), 0.0f, 0.2f));
}

TEST_F(NavigationTest, TerrainsThatAreNoObstacleGiveNothing)
{
    floor.reset();
    auto terrain = Ground(world, 0.0f);
    ASSERT_TRUE(terrain);
    terrain->SetNavObstacle(false);
    mesh->Build();
    EXPECT_TRUE(mesh->empty);
}

// A wedge-shaped hull from the floor up to a platform 2 units high: agents walk up its slope.
TEST_F(NavigationTest, AHullRampIsWalkedOnItsSlope)
{
    auto ramp = Block(Vec3(1, 1, 1), Vec3(0, 0, 0));
    ramp->SetCollider(CreateConvexHullCollider(std::vector<Vec3>{
        {-6, 0, -2}, {6, 0, -2}, {-6, 0, 2}, {6, 0, 2}, {6, 2, -2}, {6, 2, 2}}));
    auto platform = Block(Vec3(4, 2, 4), Vec3(8, 1, 0));
    mesh->Build();
    EXPECT_TRUE(mesh->IntersectsPoint(Vec3(0, 1.1f, 0), 0.0f, 0.3f)) << "halfway up the slope";
    const auto path = mesh->PlotPath(Vec3(-10, 0, 0), Vec3(8, 2, 0));
    ASSERT_FALSE(path.empty()) << "from the floor up onto the platform";
    EXPECT_NEAR(path.back().y, 2.0f, 0.3f);
}
