/*
 * Checks how a navigation mesh is set up, queried, placed in the world and marked for rebuilding,
 * and which surfaces it accepts as walkable. The tests share the fixture's world, floor and mesh.
 * The mesh has no tiles to query until Build has run, so tests either build first or check the
 * empty answers. Points and boxes are given in world space and the mesh takes them into its own
 * space, where its tiles are laid out around the origin.
 */
#include "NavigationSupport.h"

#include "math/Triangle.h"

#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    std::string ErrorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::exception& failure)
        {
            return failure.what();
        }
        return "";
    }

    // Compares axis by axis, so the tolerance is half the side of a box, not a distance.
    bool Near(const Vec3& a, const Vec3& b, float tolerance)
    {
        return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance && std::abs(a.z - b.z) <= tolerance;
    }
}

TEST_F(NavigationTest, DefaultsGiveEightUnitTilesAndTheRecastSettingsDerivedFromThem)
{
    EXPECT_EQ(mesh->tilesize, 32);
    // A cell is 0.25 wide and a quarter of that high. Heights count in these 0.0625 steps: an
    // agent 1.8 high needs 28.8, rounded up to 29, and a climb of 8 steps is 0.5 units.
    EXPECT_FLOAT_EQ(mesh->config.ch, 0.0625f);
    EXPECT_EQ(mesh->config.walkableHeight, 29);
    EXPECT_EQ(mesh->config.walkableClimb, 8);
    // Widths count in 0.25 cells: a radius of 0.4 is 1.6 cells, rounded up to 2. The width of 42
    // is the tile's 32 cells plus the border of 5 on both sides.
    EXPECT_EQ(mesh->config.walkableRadius, 2);
    EXPECT_EQ(mesh->config.borderSize, 5);
    EXPECT_EQ(mesh->config.width, 42);
    EXPECT_FLOAT_EQ(mesh->config.detailSampleDist, 1.5f);
    // Four tiles of 8 units span -16 to 16, so tile 1 starts at -16 + 8 = -8 in x and tile 2 at
    // -16 + 16 = 0 in z. The mesh's height of 20 is split evenly about y = 0.
    const auto tile = mesh->GetTile(1, 2);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->bounds.min, Vec3(-8, -10, 0));
    EXPECT_EQ(tile->bounds.max, Vec3(0, 10, 8));
    EXPECT_FALSE(mesh->GetTile(4, 0));
    // The world lists its meshes by weak reference, so being listed does not keep a mesh alive.
    ASSERT_EQ(world->navmeshes.size(), 1u);
    EXPECT_EQ(world->navmeshes[0].lock(), mesh);
}

TEST_F(NavigationTest, GridsDetourCannotAddressAndValuesNoGridCanBeMadeOfAreRefused)
{
    // The exception has only a general message and the cause is printed, so the output is captured
    // as well.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ErrorOf([&] { CreateNavMesh(world, 10, 65, 64, 2, 0.25f); }), "Could not init navmesh.");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Invalid parameter."), std::string::npos);
    // 64 x 64 = 4096 tiles are still accepted, while the 65 x 64 = 4160 above are not.
    EXPECT_EQ(ErrorOf([&] { CreateNavMesh(world, 10, 64, 64, 2, 0.25f); }), "");

    // Each row departs in a single value from 10, 4, 4, 32, 0.25, 0.4, 1.8, 0.5, 45, so a refusal
    // can be put down to that value.
    const struct
    {
        float height;
        int tilesx, tilesz, resolution;
        float voxel, radius, agentheight, step, slope;
    } refused[] = {
        {10, 0, 4, 32, 0.25f, 0.4f, 1.8f, 0.5f, 45},       {10, 4, -1, 32, 0.25f, 0.4f, 1.8f, 0.5f, 45},
        {10, 4, 4, 0, 0.25f, 0.4f, 1.8f, 0.5f, 45},        {10, 4, 4, -8, 0.25f, 0.4f, 1.8f, 0.5f, 45},
        {10, 4, 4, 32, 0, 0.4f, 1.8f, 0.5f, 45},           {10, 4, 4, 32, NAN, 0.4f, 1.8f, 0.5f, 45},
        {0, 4, 4, 32, 0.25f, 0.4f, 1.8f, 0.5f, 45},        {10, 4, 4, 32, 0.25f, -1, 1.8f, 0.5f, 45},
        {10, 4, 4, 32, 0.25f, 0.4f, 0, 0.5f, 45},          {10, 4, 4, 32, 0.25f, 0.4f, 1.8f, INFINITY, 45},
        {10, 4, 4, 32, 0.25f, 0.4f, 1.8f, 0.5f, 91},       {10, 100000, 4, 32, 0.25f, 0.4f, 1.8f, 0.5f, 45},
    };
    for (const auto& c : refused)
        EXPECT_EQ(ErrorOf([&] {
                      // rfind with position 0 matches at the start only, so the message must begin
                      // with this prefix; what follows it is left open.
                      CreateNavMesh(world, c.height, c.tilesx, c.tilesz, c.resolution, c.voxel, c.radius,
                                    c.agentheight, c.step, c.slope);
                  }).rfind("Invalid navmesh parameter: ", 0),
                  0u)
            << c.tilesx << " x " << c.tilesz << " res " << c.resolution << " voxel " << c.voxel;
}

TEST_F(NavigationTest, AnAgentOfNoRadiusGetsAMeshWithPaths)
{
    // Zero is a valid radius, unlike the -1 refused above.
    auto thin = CreateNavMesh(world, 20, 4, 4, 32, 0.25f, 0.0f, 1.8f, 0.5f, 45.0f);
    ASSERT_NE(thin, nullptr);
    thin->Build();
    EXPECT_EQ(thin->PlotPath(Vec3(-10, 0, 1), Vec3(10, 0, 1)).size(), 2u);
}

TEST_F(NavigationTest, QueriesOnAMeshWithoutTilesFindNothing)
{
    EXPECT_EQ(mesh->RandomPoint(), Vec3(0, 0, 0));
    EXPECT_TRUE(mesh->PlotPath(Vec3(-5, 0, 0), Vec3(5, 0, 0)).empty());
    EXPECT_FALSE(mesh->IntersectsPoint(Vec3(0, 0.1f, 0)));
    EXPECT_TRUE(mesh->empty);
}

TEST_F(NavigationTest, PathsAndPointQueriesOnABuiltFloor)
{
    mesh->Build();
    EXPECT_FALSE(mesh->empty);

    const auto straight = mesh->PlotPath(Vec3(-10, 0, 1), Vec3(10, 0, 1));
    ASSERT_EQ(straight.size(), 2u);
    EXPECT_TRUE(Near(straight.front(), Vec3(-10, 0, 1), 0.3f));
    EXPECT_TRUE(Near(straight.back(), Vec3(10, 0, 1), 0.3f));
    // No polygon edge is crossed here, yet the path still has both its ends.
    EXPECT_EQ(mesh->PlotPath(Vec3(-1, 0, -1), Vec3(-0.5f, 0, -0.5f)).size(), 2u) << "start and end on one polygon";
    // An end that lies on no polygon gives no path at all, not one to the nearest reachable point.
    EXPECT_TRUE(mesh->PlotPath(Vec3(-10, 0, 1), Vec3(10, 30, 1)).empty()) << "end far above the floor";
    EXPECT_TRUE(mesh->PlotPath(Vec3(-10, 0, 1), Vec3(100, 0, 1)).empty()) << "end outside the mesh";

    EXPECT_TRUE(mesh->IntersectsPoint(Vec3(3, 0.2f, 3)));
    EXPECT_FALSE(mesh->IntersectsPoint(Vec3(3, 2.0f, 3))) << "farther above than the height";
    EXPECT_FALSE(mesh->IntersectsPoint(Vec3(40, 0.0f, 3))) << "beside the mesh";

    // The points are random, so several are drawn and checked only against the mesh's extent of 16
    // either way and the floor's height.
    for (int n = 0; n < 20; ++n)
    {
        const Vec3 p = mesh->RandomPoint();
        EXPECT_LE(std::abs(p.x), 16.0f);
        EXPECT_LE(std::abs(p.z), 16.0f);
        EXPECT_NEAR(p.y, 0.0f, 0.3f);
    }
}

TEST_F(NavigationTest, AMovedAndTurnedMeshAnswersInWorldSpace)
{
    mesh->SetRotation(Vec3(0, 90, 0));
    EXPECT_EQ(mesh->rotation, Vec3(0, 90, 0)) << "angles read back as given";
    // Turned back, so that the rest of the test depends on the position alone.
    mesh->SetRotation(Vec3(0, 0, 0));
    mesh->SetPosition(100, 0, 0);
    // The floor goes along with the mesh, which now covers x from 84 to 116; the old spot at x = 5
    // lies outside it.
    floor->SetPosition(Vec3(100, -0.5f, 0), true);
    mesh->Build();
    EXPECT_TRUE(mesh->IntersectsPoint(Vec3(105, 0.2f, 3)));
    EXPECT_FALSE(mesh->IntersectsPoint(Vec3(5, 0.2f, 3)));
    const auto path = mesh->PlotPath(Vec3(90, 0, 0), Vec3(110, 0, 0));
    ASSERT_EQ(path.size(), 2u);
    EXPECT_TRUE(Near(path.back(), Vec3(110, 0, 0), 0.3f));
}

// World boxes are taken into the mesh's own space before they meet the tiles.
TEST_F(NavigationTest, InvalidatingAWorldBoxDirtiesTheTilesUnderItWhereverTheMeshStands)
{
    // x and z are the tile expected: world x 112 on a mesh at 100 is local 12, and (12 + 16) / 8 =
    // 3.5 falls in tile 3. With -1 the index is not checked, only that the tile's bounds hold the
    // local point.
    const struct
    {
        Vec3 position;
        Vec3 rotation;
        Vec3 worldpoint;
        int x, z;
    } cases[] = {
        {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(-12, 0, -12), 0, 0},
        {Vec3(100, 0, 0), Vec3(0, 0, 0), Vec3(88, 0, -12), 0, 0},
        {Vec3(100, 0, 0), Vec3(0, 0, 0), Vec3(112, 0, 12), 3, 3},
        {Vec3(0, 0, 0), Vec3(0, 90, 0), Vec3(-12, 0, -12), -1, -1},
    };
    for (const auto& c : cases)
    {
        // The set and the tiles' own flags are cleared together, so what is counted below comes
        // from this case alone.
        mesh->dirtytiles.clear();
        for (const auto& column : mesh->tiles)
            for (const auto& tile : column)
                tile->dirty = false;
        mesh->SetPosition(c.position);
        mesh->SetRotation(c.rotation);
        // The box is one unit wide around the middle of a tile, well away from its edges, so
        // exactly one tile may be touched.
        mesh->InvalidateArea(Aabb(c.worldpoint - 0.5f, c.worldpoint + 0.5f));
        ASSERT_EQ(mesh->dirtytiles.size(), 1u) << c.worldpoint.x << ", " << c.worldpoint.z;
        const auto& tile = *mesh->dirtytiles.begin();
        const Vec3 local = mesh->ToLocal(c.worldpoint);
        EXPECT_TRUE(tile->bounds.min.x <= local.x && local.x <= tile->bounds.max.x && tile->bounds.min.z <= local.z
                    && local.z <= tile->bounds.max.z);
        if (c.x >= 0)
        {
            EXPECT_EQ(tile->x, c.x);
            EXPECT_EQ(tile->z, c.z);
        }
        tile->Invalidate();
        EXPECT_EQ(mesh->dirtytiles.size(), 1u) << "a dirty tile is queued once";
    }
}

// Triangles wound the engine's way face up and are walked on; wound the other way they face down and give nothing.
TEST_F(NavigationTest, OnlyFloorsWoundTheEnginesWayAndFlatterThanTheSlopeLimitAreWalkable)
{
    // Without the fixture's floor, only the faces made here can carry a walkable surface.
    floor.reset();
    const Vec3 a(-6, 0, -6), b(-6, 0, 6), c(6, 0, 6), d(6, 0, -6);
    // The winding that faces up is taken from the engine's own normal, so the test does not assume
    // either order.
    const bool up = Triangle(a, b, c).GetNormal().y > 0;
    const std::vector<std::vector<Vec3>> engineway = up ? std::vector<std::vector<Vec3>>{{a, b, c}, {c, d, a}}
                                                        : std::vector<std::vector<Vec3>>{{a, c, b}, {c, a, d}};
    std::vector<std::vector<Vec3>> reversed;
    // Swapping the last two corners turns a face over without moving it.
    for (const auto& face : engineway)
        reversed.push_back({face[0], face[2], face[1]});
    for (const auto& [faces, walkable] : {std::pair{engineway, true}, std::pair{reversed, false}})
    {
        auto model = CreateModel(world);
        model->SetCollider(CreateMeshCollider(faces, false));
        mesh->Build();
        EXPECT_EQ(mesh->IntersectsPoint(Vec3(0, 0.2f, 0)), walkable);
        model.reset();
    }

    // A ramp rising by tan(angle) per unit, on a mesh whose slope limit is 30 degrees.
    auto steep = CreateNavMesh(world, 20, 4, 4, 32, 0.25f, 0.4f, 1.8f, 0.501f, 30.0f);
    for (const auto& [angle, walkable] : {std::pair{25.0f, true}, std::pair{35.0f, false}})
    {
        // The ramp runs 12 units in x, from -6 to 6, so it climbs about 5.6 at 25 degrees and 8.4
        // at 35. Both stay below the mesh's top at 10, which leaves the slope as the reason for a
        // miss.
        const float rise = std::tan(angle * 0.0174532925f) * 12.0f;
        Vec3 p0(-6, 0, -6), p1(-6, 0, 6), p2(6, rise, 6), p3(6, rise, -6);
        const bool faceup = Triangle(p0, p1, p2).GetNormal().y > 0;
        const auto faces = faceup ? std::vector<std::vector<Vec3>>{{p0, p1, p2}, {p2, p3, p0}}
                                  : std::vector<std::vector<Vec3>>{{p0, p2, p1}, {p2, p0, p3}};
        auto ramp = CreateModel(world);
        ramp->SetCollider(CreateMeshCollider(faces, false));
        steep->Build();
        // At x = 0 the ramp is at half its rise, so the point lies 0.1 above the surface.
        EXPECT_EQ(steep->IntersectsPoint(Vec3(0, rise * 0.5f + 0.1f, 0), 0, 1.0f), walkable) << angle;
        ramp.reset();
    }
}
