/*
 * Checks terrain heights from single texels up to world space: storing and reading them, the boxes
 * and normals that follow from them, elevation queries, picks, cut-out meshes and loading a height
 * file. Local x and z are texel coordinates less half the grid, so on a 64 x 64 terrain texel (32,
 * 32) lies at the local origin. An edit updates the terrain's own box at once, while patch boxes
 * and the normal map wait for world->RefreshTerrains(). Expected values come from planes, ramps
 * and single raised texels that can be worked out by hand.
 */
#include "TerrainTestSupport.h"

#include "../support/TempFolder.h"

#include "image/Pixmap.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

#include <fstream>
#include <random>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Moves, turns and stretches the terrain so every query goes through a real transform.
    void Place(Terrain& terrain)
    {
        // The turn is about y only, so up stays up and an elevation is still a height times the y
        // scale. The x and z scales differ, which makes a normal that is merely rotated come out
        // wrong.
        terrain.SetPosition(10.0f, 5.0f, -3.0f);
        terrain.SetRotation(0.0f, 30.0f, 0.0f);
        terrain.SetScale(2.0f, 20.0f, 1.5f);
    }

    // A plane of heights exact in half floats: h(i, j) = (3 i + j) / 1024.
    float Planar(float u, float v)
    {
        // On a 64 x 64 grid the largest value is (3 * 63 + 63) / 1024 = 252 / 1024, well within
        // the 11 significant bits of a half float.
        return (3.0f * u + v) / 1024.0f;
    }
}

TEST_F(TerrainTest, HeightsAreNormalizedAndClamped)
{
    auto terrain = Make(128, 64);
    terrain->SetHeight(5, 5, 0.0f);
    EXPECT_EQ(terrain->heightmap, nullptr) << "a zero height on a flat terrain changes nothing";
    terrain->SetHeight(5, 5, -0.5f);
    EXPECT_EQ(terrain->heightmap, nullptr);
    terrain->SetHeight(5, 5, 0.5f);
    ASSERT_NE(terrain->heightmap, nullptr);
    EXPECT_EQ(terrain->heightmap->format, TEXTURE_R16);
    terrain->SetHeight(0, 10, 0.25f);
    terrain->SetHeight(127, 0, 0.75f);
    // Coordinates outside the grid read the nearest edge texel: (-3, 10) reads (0, 10), and both
    // (133, 0) and (127, -9) read (127, 0). The last entry checks that the neighbour of an edited
    // texel stayed at 0.
    const struct
    {
        int x, y;
        float expected;
    } reads[] = {{5, 5, 0.5f}, {-3, 10, 0.25f}, {133, 0, 0.75f}, {127, -9, 0.75f}, {6, 5, 0.0f}};
    for (const auto& read : reads)
        EXPECT_NEAR(terrain->GetHeight(read.x, read.y), read.expected, HalfStep) << read.x << ", " << read.y;
    terrain->SetScale(1.0f, 20.0f, 1.0f);
    // Elevation is the stored height times the y scale, 0.5 * 20 = 10, so the storage tolerance
    // grows by the same factor.
    EXPECT_NEAR(terrain->GetElevation(5, 5), 10.0f, 20 * HalfStep);
}

TEST_F(TerrainTest, NonFiniteHeightsAreRefused)
{
    auto terrain = Make(64, 64);
    // A valid height first, so that a refused write can be told from one that resets the texel to
    // 0.
    terrain->SetHeight(1, 1, 0.5f);
    for (float bad : {NAN, INFINITY, -INFINITY})
        terrain->SetHeight(1, 1, bad);
    EXPECT_NEAR(terrain->GetHeight(1, 1), 0.5f, HalfStep);
    // A NaN or infinity that got past the check would show up in the box as well.
    EXPECT_TRUE(std::isfinite(terrain->GetBounds(BOUNDS_LOCAL).max.y));
}

TEST_F(TerrainTest, LocalBoxFollowsHeightsBothWays)
{
    auto terrain = Make(64, 64);
    terrain->SetHeight(1, 1, 0.5f);
    terrain->SetHeight(2, 2, -0.25f);
    // Read before any refresh, so the terrain's box must follow the edits directly. Both values
    // are exact in binary, hence the exact comparison.
    const Aabb box = terrain->GetBounds(BOUNDS_LOCAL);
    EXPECT_EQ(box.max.y, 0.5f);
    EXPECT_EQ(box.min.y, -0.25f) << "a lowered texel must stay inside the box that culling and picking use";
    // Patch boxes follow only here; texels (1, 1) and (2, 2) both fall into the first patch.
    world->RefreshTerrains();
    const Aabb patch = terrain->patches[0]->GetBounds(BOUNDS_LOCAL);
    EXPECT_NEAR(patch.min.y, -0.25f, HalfStep);
    EXPECT_NEAR(patch.max.y, 0.5f, HalfStep);
}

TEST_F(TerrainTest, FlatTerrainHasUpNormalsAndNoNormalMap)
{
    auto terrain = Make(64, 64);
    EXPECT_EQ(terrain->GetNormal(3, 3), Vec3(0, 1, 0));
    EXPECT_EQ(terrain->GetSlope(3, 3), 0.0f);
    // A zero height creates no heightmap, so UpdateNormals finds a flat terrain and must not
    // allocate a normal map for it.
    terrain->SetHeight(3, 3, 0.0f);
    terrain->UpdateNormals();
    EXPECT_EQ(terrain->normalmap, nullptr);
}

TEST_F(TerrainTest, RampNormalFromHeightsAndFromTheMap)
{
    auto terrain = Make(64, 64);
    // With this scale a height of i / 64 stands i units high, so the ramp climbs one unit per
    // texel: 45 degrees and a normal of (-0.7071, 0.7071, 0).
    terrain->SetScale(1.0f, 64.0f, 1.0f);
    Shape(*terrain, [](int i, int) { return float(i) / 64.0f; });
    // Computed from the heights before the first refresh.
    const Vec3 computed = terrain->GetNormal(20, 20);
    EXPECT_NEAR(computed.x, -0.70711f, 1e-3f);
    EXPECT_NEAR(computed.y, 0.70711f, 1e-3f);
    EXPECT_NEAR(computed.z, 0.0f, 1e-3f);
    EXPECT_NEAR(terrain->GetSlope(20, 20), 45.0f, 0.1f);
    world->RefreshTerrains();
    ASSERT_NE(terrain->normalmap, nullptr);
    const Vec3 stored = terrain->GetNormal(20, 20);
    // 2 / 255 is one step of a -1 to 1 range stored in 8 bits, the loss allowed between the
    // computed and the stored normal.
    EXPECT_NEAR(stored.x, computed.x, 2.0f / 255.0f);
    EXPECT_NEAR(stored.y, computed.y, 2.0f / 255.0f);
    EXPECT_NEAR(stored.z, computed.z, 2.0f / 255.0f);
    // Normals are not clamped to the edge as heights are: outside the grid the answer is straight
    // up.
    EXPECT_EQ(terrain->GetNormal(-1, 20), Vec3(0, 1, 0));
}

TEST_F(TerrainTest, NeighboursOfAnEditGetTheirNormals)
{
    auto terrain = Make(64, 64);
    // Refreshed while still flat, so the second refresh has to pick up a single edit.
    world->RefreshTerrains();
    terrain->SetHeight(10, 10, 0.5f);
    world->RefreshTerrains();
    // These four kept their own heights, but each has the raised texel on one side, so its normal
    // has to tilt. Refreshing only the edited texel would leave them pointing up.
    for (const iVec2 texel : {iVec2(9, 10), iVec2(11, 10), iVec2(10, 9), iVec2(10, 11)})
        EXPECT_LT(terrain->GetNormal(texel).y, 0.99f) << texel.x << ", " << texel.y;
}

TEST_F(TerrainTest, WorldElevationAndNormalMatchAnAnalyticPlane)
{
    auto terrain = Make(64, 64);
    Shape(*terrain, [](int i, int j) { return Planar(float(i), float(j)); });
    Place(*terrain);
    const Mat4 matrix = terrain->GetMatrix(true);
    // The plane's normal in world space, from three of its points carried into the world.
    auto onplane = [&](float u, float v) { return matrix * Vec3(u - 32.0f, Planar(u, v), v - 32.0f); };
    const Vec3 a = onplane(0, 0), b = onplane(64, 0), c = onplane(0, 64);
    // The order matters: an edge along z crossed with one along x points up, the reverse would
    // point down. Taking world-space points avoids having to transform a normal through the uneven
    // scale.
    Vec3 expected = (c - a).Cross(b - a);
    expected = expected / expected.Length();
    // A fixed seed, so each run tests the same 500 points.
    std::mt19937 random(7);
    // The last cell of each axis is left out: its far corners repeat the last texel.
    std::uniform_real_distribution<float> texel(-32.0f, 31.0f), height(-50.0f, 50.0f);
    for (int n = 0; n < 500; ++n)
    {
        const float lx = texel(random), lz = texel(random);
        // The query's own height is random because it must not affect the result; dividing by 20
        // undoes the y scale, which leaves about 50 units either way in the world.
        const Vec3 world = matrix * Vec3(lx, height(random) / 20.0f, lz);
        SCOPED_TRACE(std::to_string(lx) + ", " + std::to_string(lz));
        // The position's y of 5 is not part of the result: elevation is measured from the
        // terrain's own origin.
        EXPECT_NEAR(terrain->GetElevation(world), Planar(lx + 32.0f, lz + 32.0f) * 20.0f, 1e-3f);
        const Vec3 normal = terrain->GetNormal(world);
        EXPECT_NEAR(normal.Dot(expected), 1.0f, 1e-4f);
    }
    // Just outside the grid.
    const Vec3 outside = matrix * Vec3(32.01f, 0.0f, 0.0f);
    EXPECT_EQ(terrain->GetElevation(outside), 0.0f);
    EXPECT_EQ(terrain->GetNormal(outside), Vec3(0, 1, 0));
}

// One raised corner: the cell is split along its (0, 0)-(1, 1) diagonal, so the surface is min(u, v) inside the
// cell (the other split would give max(0, u + v - 1)); picks through the pick field see the same surface.
TEST_F(TerrainTest, OneCellSplitsAlongTheRisingDiagonalForQueriesAndPicks)
{
    auto terrain = Make(64, 64);
    // Texel (33, 33) is the (1, 1) corner of cell (32, 32), whose (0, 0) corner sits at the local
    // origin.
    terrain->SetHeight(33, 33, 1.0f);
    const struct
    {
        float u, v;
    } points[] = {{0.25f, 0.75f}, {0.75f, 0.25f}, {0.5f, 0.5f}, {0.9f, 0.1f}, {0.2f, 0.6f}};
    for (const auto& p : points)
    {
        SCOPED_TRACE(std::to_string(p.u) + ", " + std::to_string(p.v));
        const Vec3 at(p.u + 0.0f, 0.0f, p.v + 0.0f);
        // For (0.25, 0.75) this gives 0.25, where the other split would give 0. The points lie on
        // both sides of the diagonal and on it.
        const float expected = std::min(p.u, p.v);
        EXPECT_NEAR(terrain->GetElevation(at.x, 0.0f, at.z), expected, 1e-5f);
        PickInfo info;
        ASSERT_TRUE(terrain->Pick(Vec3(at.x, 5.0f, at.z), Vec3(at.x, -5.0f, at.z), info, 0.0f, true, true, nullptr,
                                  nullptr));
        EXPECT_NEAR(info.position.y, expected, 1e-4f);
    }
}

TEST_F(TerrainTest, CornerPositionsUseTheCellTowardsPlusXAndZ)
{
    auto terrain = Make(64, 64);
    terrain->SetHeight(33, 32, 1.0f);
    // On the corner (32, 32) of texel space (local (0, 0)): the cell (32, 32), its +x neighbour raised.
    EXPECT_EQ(terrain->GetElevation(0.0f, 0.0f, 0.0f), 0.0f);
    // Halfway from texel (32, 32) at height 0 to the raised (33, 32) at height 1.
    EXPECT_NEAR(terrain->GetElevation(0.5f, 0.0f, 0.0f), 0.5f, 1e-5f);
    // The far edge uses the last cell.
    terrain->SetHeight(63, 63, 1.0f);
    // Local 32 is texel 64, one past the last. It still counts as inside, and the repeated last
    // texel (63, 63) gives the height 1.
    EXPECT_NEAR(terrain->GetElevation(32.0f, 0.0f, 32.0f), 1.0f, 1e-5f);
}

TEST_F(TerrainTest, MeshOfOneCell)
{
    auto terrain = Make(64, 64);
    terrain->SetHeight(33, 33, 0.5f);
    // The box lies within cell (32, 32), so the result is that one cell whole, not clipped to the
    // box: four corners and two triangles.
    auto mesh = terrain->BuildMesh(Aabb(Vec3(0.2f, -1.0f, 0.2f), Vec3(0.7f, 1.0f, 0.7f)));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->CountVertices(), 4);
    EXPECT_EQ(mesh->CountPrimitives(), 2u);
    EXPECT_NEAR(mesh->GetVertexPosition(2).y, 0.5f, HalfStep);
    EXPECT_EQ(mesh->GetVertexPosition(0), Vec3(0, 0, 0));
    EXPECT_EQ(terrain->BuildMesh(Aabb(Vec3(100, 0, 100), Vec3(200, 1, 200))), nullptr);
    // 5 cells along x and 2 along z, two triangles each: 20. Box sides that fall exactly on a cell
    // border do not pull in the next cell.
    EXPECT_EQ(terrain->BuildMesh(Aabb(Vec3(-30, 0, -10), Vec3(-25, 1, -8)))->CountPrimitives(), 20u);
    EXPECT_EQ(terrain->BuildMesh(Aabb(Vec3(NAN, 0, 0), Vec3(1, 1, 1))), nullptr);
}

TEST_F(TerrainTest, HeightmapFileIsScaledOntoTheGrid)
{
    TempFolder folder;
    // A raw 16-bit height file of 512 x 512: a ramp along x.
    const std::string path = folder.Path("ramp.r16");
    {
        std::ofstream file(path, std::ios::binary);
        for (int j = 0; j < 512; ++j)
            for (int i = 0; i < 512; ++i)
            {
                // The last column gives 511 * 128 = 65408, which still fits 16 bits and is about
                // 0.998 of the full range.
                const uint16_t value = uint16_t(i * 128);
                file.write(reinterpret_cast<const char*>(&value), 2);
            }
    }
    auto terrain = Make(1024, 1024);
    // Brings the patches up to date while flat, so the later check shows that loading marks them
    // for another refresh.
    world->RefreshTerrains();
    ASSERT_TRUE(terrain->LoadHeightmap(WString::FromUtf8Lossy(path)));
    EXPECT_NEAR(terrain->GetHeight(0, 500), 0.0f, 0.01f);
    // The grid is twice as wide as the file, so texel 512 matches file column 256: 256 * 128 =
    // 32768, half of the 16-bit range.
    EXPECT_NEAR(terrain->GetHeight(512, 3), 0.5f, 0.01f);
    EXPECT_NEAR(terrain->GetHeight(1023, 1023), 1.0f, 0.01f);
    const Aabb box = terrain->GetBounds(BOUNDS_LOCAL);
    EXPECT_NEAR(box.min.y, 0.0f, 0.01f);
    EXPECT_NEAR(box.max.y, 1.0f, 0.01f);
    // Every patch's bounds follow at the next refresh.
    world->RefreshTerrains();
    // The ramp rises within each patch, so a patch that kept its old flat box would have equal min
    // and max and fail.
    for (const auto& patch : terrain->patches)
        ASSERT_GT(patch->GetBounds(BOUNDS_LOCAL).max.y, patch->GetBounds(BOUNDS_LOCAL).min.y);
    EXPECT_FALSE(terrain->LoadHeightmap(WString::FromUtf8Lossy(folder.Path("missing.r16")), LOAD_QUIET));
}
