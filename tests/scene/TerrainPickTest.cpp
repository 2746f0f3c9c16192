#include "TerrainTestSupport.h"

#include "physics/Collider.h"
#include "physics/PhysicsShape.h"
#include "physics/navigation/NavMesh.h"
#include "physics/navigation/NavTile.h"
#include "scene/Model.h"

#include <gmock/gmock.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <optional>
#include <random>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // The first hit of a local segment on the terrain's cells, by testing both triangles of every cell (split along
    // the (i, j)-(i + 1, j + 1) diagonal) and skipping hidden cells.
    std::optional<float> BruteForce(Terrain& terrain, const Vec3& q0, const Vec3& q1)
    {
        const iVec2 res = terrain.resolution;
        std::optional<float> best;
        auto corner = [&](int i, int j) {
            return Vec3(float(i - res.x / 2), terrain.GetHeight(i, j), float(j - res.y / 2));
        };
        auto test = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
            const Vec3 d = q1 - q0, e1 = b - a, e2 = c - a;
            const Vec3 p = d.Cross(e2);
            const float det = e1.Dot(p);
            if (std::fabs(det) < 1e-12f)
                return;
            const Vec3 s = q0 - a;
            const float u = s.Dot(p) / det;
            const Vec3 q = s.Cross(e1);
            const float v = d.Dot(q) / det;
            const float t = e2.Dot(q) / det;
            if (u < -1e-6f || v < -1e-6f || u + v > 1 + 1e-6f || t < 0 || t > 1)
                return;
            if (!best || t < *best)
                best = t;
        };
        for (int j = 0; j < res.y; ++j)
            for (int i = 0; i < res.x; ++i)
            {
                if (terrain.GetTileHidden(i, j))
                    continue;
                test(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
                test(corner(i, j), corner(i, j + 1), corner(i + 1, j + 1));
            }
        return best;
    }

    class TerrainPickTest : public TerrainTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(TerrainTest::SetUp());
            terrain = Make(64, 64);
            std::mt19937 random(11);
            std::uniform_real_distribution<float> height(0.0f, 0.3f);
            Shape(*terrain, [&](int, int) { return height(random); });
            terrain->SetPosition(3.0f, 1.0f, -2.0f);
            terrain->SetRotation(0.0f, 20.0f, 0.0f);
            terrain->SetScale(1.5f, 10.0f, 1.5f);
        }

        void CompareRandomRays(int count, unsigned seed)
        {
            const Mat4 matrix = terrain->GetMatrix(true);
            const Mat4 inverse = matrix.Inverse();
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> across(-40.0f, 40.0f), above(0.5f, 2.0f), below(-1.0f, 0.1f);
            int hits = 0;
            for (int n = 0; n < count; ++n)
            {
                const Vec3 q0(across(random), above(random), across(random));
                const Vec3 q1(across(random), below(random), across(random));
                const Vec3 p0 = matrix * q0, p1 = matrix * q1;
                PickInfo info;
                const bool hit = terrain->Pick(p0, p1, info, 0.0f, true, true, nullptr, nullptr);
                const auto expected = BruteForce(*terrain, q0, q1);
                SCOPED_TRACE(n);
                ASSERT_EQ(hit, expected.has_value());
                if (!hit)
                    continue;
                ++hits;
                const Vec3 local = inverse * info.position;
                const Vec3 oracle = q0 + (q1 - q0) * *expected;
                EXPECT_NEAR(local.x, oracle.x, 2e-3f);
                EXPECT_NEAR(local.y, oracle.y, 2e-3f);
                EXPECT_NEAR(local.z, oracle.z, 2e-3f);
                EXPECT_EQ(info.entity, terrain);
                // Facing the ray's start: below a hole a ray meets the surface from underneath.
                EXPECT_GT(info.normal.Dot(p0 - p1), 0.0f);
                EXPECT_NEAR(info.normal.Length(), 1.0f, 1e-4f);
            }
            EXPECT_GT(hits, count / 4);
        }

        std::shared_ptr<Terrain> terrain;
    };
}

TEST_F(TerrainPickTest, RandomRaysMatchBruteForce)
{
    CompareRandomRays(300, 3);
}

TEST_F(TerrainPickTest, HoledRaysMatchBruteForce)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> texel(0, 63);
    for (int n = 0; n < 1200; ++n)
        terrain->SetTileHidden(texel(random), texel(random), true);
    CompareRandomRays(300, 9);
}

TEST_F(TerrainPickTest, RaysPassLongRunsOfHoles)
{
    // A band of hidden cells 40 wide: a grazing ray crosses it and hits behind it.
    for (int j = 0; j < 64; ++j)
        for (int i = 10; i < 50; ++i)
            terrain->SetTileHidden(i, j, true);
    const Mat4 matrix = terrain->GetMatrix(true);
    const Vec3 q0(-25.0f, 0.5f, 0.5f), q1(25.0f, 0.0f, 0.5f);
    PickInfo info;
    const bool hit = terrain->Pick(matrix * q0, matrix * q1, info, 0.0f, true, true, nullptr, nullptr);
    const auto expected = BruteForce(*terrain, q0, q1);
    ASSERT_EQ(hit, expected.has_value());
    // A vertical ray that starts inside a hole ends without a hit of its own cell.
    PickInfo straight;
    const Vec3 through(0.5f, 0.0f, 0.5f);
    EXPECT_FALSE(terrain->Pick(matrix * (through + Vec3(0, 1, 0)), matrix * (through - Vec3(0, 1, 0)), straight, 0.0f,
                               true, true, nullptr, nullptr));
}

TEST_F(TerrainPickTest, EveryCellHiddenFallsThroughToTheKids)
{
    auto flat = Make(64, 64);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            flat->SetTileHidden(i, j, true);
    for (const auto& patch : flat->patches)
        EXPECT_TRUE(patch->GetHidden());
    PickInfo info;
    EXPECT_FALSE(flat->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), info, 0, true, true, nullptr, nullptr));
    auto box = BoxEntity::Create(world, Aabb(Vec3(-1, -3, -1), Vec3(1, -2, 1)));
    box->SetParent(flat);
    EXPECT_TRUE(flat->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), info, 0, true, true, nullptr, nullptr));
    EXPECT_EQ(info.entity, box);
}

TEST_F(TerrainPickTest, HidingAWholePatchHidesItsModel)
{
    auto flat = Make(128, 64);
    for (int j = 0; j < 64; ++j)
        for (int i = 64; i < 128; ++i)
            flat->SetTileHidden(i, j, true);
    EXPECT_TRUE(flat->patches[1]->GetHidden());
    EXPECT_FALSE(flat->patches[0]->GetHidden());
    EXPECT_EQ(flat->hiddencounts[1], 4096);
    flat->SetTileHidden(100, 10, false);
    EXPECT_FALSE(flat->patches[1]->GetHidden());
    EXPECT_EQ(flat->hiddencounts[1], 4095);
    // Showing a texel that is not hidden changes nothing and makes no map.
    auto plain = Make(64, 64);
    plain->SetTileHidden(3, 3, false);
    EXPECT_EQ(plain->visibilitymap, nullptr);
}

TEST_F(TerrainPickTest, AKidInFrontWinsWithClosest)
{
    const Mat4 matrix = terrain->GetMatrix(true);
    const Vec3 top = matrix * Vec3(0.5f, 5.0f, 0.5f), bottom = matrix * Vec3(0.5f, -5.0f, 0.5f);
    auto box = BoxEntity::Create(world, Aabb(Vec3(-0.2f, 0.0f, -0.2f), Vec3(0.2f, 0.1f, 0.2f)));
    box->SetParent(terrain, false);
    box->SetPosition(0.5f, 2.0f, 0.5f);
    PickInfo info;
    ASSERT_TRUE(terrain->Pick(top, bottom, info, 0.0f, true, true, nullptr, nullptr));
    EXPECT_EQ(info.entity, box);
    PickInfo first;
    ASSERT_TRUE(terrain->Pick(top, bottom, first, 0.0f, false, true, nullptr, nullptr));
    EXPECT_EQ(first.entity, terrain);
}

TEST_F(TerrainPickTest, ColliderModeDoesNotUseThePickField)
{
    terrain->SetTileHidden(32, 32, true);
    terrain->SetPickMode(PICK_COLLIDER);
    const Mat4 matrix = terrain->GetMatrix(true);
    PickInfo info;
    // In collider mode the terrain is asked through its height-field collider, which answers no ray tests: neither
    // the hole nor the ground around it is hit.
    EXPECT_FALSE(terrain->Pick(matrix * Vec3(0.5f, 5.0f, 0.5f), matrix * Vec3(0.5f, -5.0f, 0.5f), info, 0.0f, true,
                               false, nullptr, nullptr));
    EXPECT_FALSE(terrain->Pick(matrix * Vec3(8.5f, 5.0f, 8.5f), matrix * Vec3(8.5f, -5.0f, 8.5f), info, 0.0f, true,
                               false, nullptr, nullptr));
}

TEST_F(TerrainPickTest, FarEdgeKeepsItsHeight)
{
    auto edge = Make(64, 64);
    for (int i = 0; i < 64; ++i)
        edge->SetHeight(i, 63, 0.5f);
    PickInfo info;
    ASSERT_TRUE(edge->Pick(Vec3(0.5f, 5.0f, 31.7f), Vec3(0.5f, -5.0f, 31.7f), info, 0, true, false, nullptr, nullptr));
    EXPECT_NEAR(info.position.y, 0.5f, 1e-3f) << "the samples past the last texel repeat it";
}

TEST_F(TerrainPickTest, ZeroScaleMissesCleanly)
{
    terrain->SetScale(0.0f, 0.0f, 0.0f);
    PickInfo info;
    EXPECT_FALSE(terrain->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), info, 0, true, false, nullptr, nullptr));
}

namespace
{
    // Keeps the patches posted to a terrain's physics shape.
    class RecordingShape : public Physics::PhysicsShape
    {
    public:
        void SetHeights(int x, int y, int width, int height, std::shared_ptr<std::vector<uint16_t>> source) override
        {
            lines.push_back("heights " + Rect(x, y, width, height) + " " + std::to_string(source->size()));
        }
        void SetAttributes(int x, int y, int width, int height, std::shared_ptr<std::vector<uint8_t>> source) override
        {
            std::string values;
            for (uint8_t v : *source)
                values += " " + std::to_string(v);
            lines.push_back("holes " + Rect(x, y, width, height) + values);
        }
        static std::string Rect(int x, int y, int w, int h)
        {
            return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
        }
        std::vector<std::string> lines;
    };
}

TEST_F(TerrainTest, PhysicsShapeGetsMergedRegionsOncePerUpdate)
{
    auto terrain = Make(64, 64);
    auto shape = std::make_shared<RecordingShape>();
    terrain->GetCollider()->physicsshape = shape;
    terrain->SetHeight(1, 1, 0.5f);
    terrain->SetHeight(6, 2, 0.5f);
    terrain->SetTileHidden(3, 4, true);
    world->Update();
    RunPhysics();
    EXPECT_THAT(shape->lines, testing::ElementsAre("heights 1 1 6 2 12", "holes 3 4 1 1 255"));
    shape->lines.clear();
    world->Update();
    RunPhysics();
    EXPECT_TRUE(shape->lines.empty());
    // A region on the last row and column carries the samples past them.
    terrain->SetHeight(63, 63, 0.25f);
    world->SyncTerrainPhysics();
    RunPhysics();
    EXPECT_THAT(shape->lines, testing::ElementsAre("heights 63 63 2 2 4"));
}

// Terrain edits reach the physics shape from every update, also one that is paused or refuses its arguments.
TEST_F(TerrainTest, PausedOrRefusedUpdatesStillSendTerrainEdits)
{
    auto terrain = Make(64, 64);
    auto shape = std::make_shared<RecordingShape>();
    terrain->GetCollider()->physicsshape = shape;
    world->Pause();
    terrain->SetHeight(1, 1, 0.5f);
    world->Update();
    RunPhysics();
    EXPECT_THAT(shape->lines, testing::ElementsAre("heights 1 1 1 1 1"));
    world->Resume();
    terrain->SetHeight(2, 2, 0.5f);
    EXPECT_EQ(ErrorOf([&] { world->Update(0); }), "Frequency must be greater than zero.");
    RunPhysics();
    EXPECT_THAT(shape->lines, testing::ElementsAre("heights 1 1 1 1 1", "heights 2 2 1 1 1"));
}

// The tiles (x, z) a height edit at texel (i, j) of a 64 x 64 terrain at the origin marks in a mesh of 4 x 4 tiles
// of 32 cells of 0.25: the texels one beyond the edit, at x = i - 32 and z = j - 32, grown by twice the agent radius
// (0.4), against the tiles' spans of 8 from -16.
static std::set<std::pair<int, int>> TilesAroundEdit(int i, int j)
{
    const auto spans = [](int texel) {
        const double low = texel - 1 - 32 - 0.8, high = texel + 1 - 32 + 0.8;
        std::vector<int> met;
        for (int tile = 0; tile < 4; ++tile)
            if (-16.0 + 8.0 * tile <= high && -16.0 + 8.0 * (tile + 1) >= low)
                met.push_back(tile);
        return met;
    };
    std::set<std::pair<int, int>> tiles;
    for (const int x : spans(i))
        for (const int z : spans(j))
            tiles.insert({x, z});
    return tiles;
}

// Height edits mark the navigation tiles around them for rebuilding, not the whole mesh.
TEST_F(TerrainTest, HeightEditsMarkTheNavigationTilesTheyCover)
{
    auto terrain = Make(64, 64);
    // Edits within the terrain's height range: one that widens it changes the terrain's box, which is a move.
    terrain->SetHeight(0, 0, 1.0f);
    world->SyncTerrainPhysics();
    // Near the corner of four tiles, near the edge of two, inside one tile; then edits whose box just reaches
    // the next tile on its low side (41) or its high side (31), or just stops short of it (38, 42).
    for (const auto& [i, j] : {std::pair{40, 40}, std::pair{36, 41}, std::pair{36, 45}, std::pair{36, 36},
                               std::pair{41, 36}, std::pair{31, 36}, std::pair{38, 42}, std::pair{42, 38}})
    {
        SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
        auto mesh = CreateNavMesh(world, 20, 4, 4);
        mesh->Build();
        ASSERT_TRUE(mesh->dirtytiles.empty());
        terrain->SetHeight(i, j, 0.5f);
        world->SyncTerrainPhysics();
        std::set<std::pair<int, int>> marked;
        for (const auto& tile : mesh->dirtytiles)
            marked.insert({tile->x, tile->z});
        EXPECT_EQ(marked, TilesAroundEdit(i, j));
    }
}
