/*
 * Checks the settings, environment maps and built-in meshes of a world by comparing what the main
 * side stores with the operations recorded at its render twin. A test empties the render queue and
 * the record, changes the world, and then reads the new operations through WorldLines, so an
 * operation that should have been held back shows up as an extra entry. The mesh tests use
 * geometry alone. The last test takes shared objects out of the engine to force their creation and
 * puts the old ones back at the end.
 */
#include "MeshTestSupport.h"

#include "assets/GameEngine.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "render/RenderWorld.h"
#include "scene/RenderResources.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    class WorldEnvironmentTest : public SceneTest
    {
    protected:
        // Cuts each recorded line at its first space, so the lists compare operation names and not
        // arguments such as addresses. A line without a space stays whole, because find then
        // returns npos.
        std::vector<std::string> WorldLines()
        {
            std::vector<std::string> lines;
            for (const std::string& line : RenderLinesOf(world->renderworld.get()))
                if (line.rfind("RenderWorld::Set", 0) == 0 || line.rfind("RenderWorld::Record", 0) == 0)
                    lines.push_back(line.substr(0, line.find(' ')));
            return lines;
        }
    };

    TEST_F(WorldEnvironmentTest, SettingsPostOnlyWhenTheyChange)
    {
        render.Run();
        twins.Clear();
        world->SetAmbientLight(world->GetAmbientLight());
        world->SetAmbientLight(0.25f, 0.25f, 0.5f);
        world->SetIblIntensity(world->GetIblIntensity());
        // NaN is unequal to everything, itself included, so a plain "has it changed" test would
        // let it through. The list below has room for one SetIblIntensity, the one for 2.0.
        world->SetIblIntensity(NAN);
        world->SetIblIntensity(2.0f);
        world->RecordStats(true);
        world->RecordStats(true);
        EXPECT_THAT(WorldLines(), ElementsAre("RenderWorld::SetAmbientLight", "RenderWorld::SetIblIntensity",
                                              "RenderWorld::RecordStats"));
        EXPECT_EQ(world->GetAmbientLight(), Vec3(0.25f, 0.25f, 0.5f));
    }

    TEST_F(WorldEnvironmentTest, EnvironmentMapsBuildTheSkyAndTakeCubeMapsOnly)
    {
        EXPECT_EQ(ErrorOf([&] { world->SetEnvironmentMap(nullptr, 7); }), "Index out of range");
        EXPECT_EQ(ErrorOf([&] { world->SetEnvironmentMap(nullptr, -1); }), "Index out of range");
        world->SetEnvironmentMap(nullptr, 0);
        EXPECT_FALSE(world->skymesh) << "an empty map at an empty index does nothing";

        auto flat = CreateTexture(TEXTURE_2D, 4, 4);
        ASSERT_TRUE(flat);
        render.Run();
        twins.Clear();
        PrintedLines printed;
        // Index 2 wants a cube map. The flat texture is still stored and builds the sky, but it is
        // reported once for the two calls and no SetEnvironmentMap is posted for it.
        world->SetEnvironmentMap(flat, 2);
        world->SetEnvironmentMap(flat, 2);
        // (The sky's shader family, missing here, may print lines of its own.)
        EXPECT_EQ(std::count(printed.lines.begin(), printed.lines.end(), "Error: Environment map must be a cubemap."), 1);
        EXPECT_EQ(world->GetEnvironmentMap(2), flat);
        ASSERT_TRUE(world->skymesh);
        EXPECT_EQ(world->skymesh->CountVertices(), 4);
        EXPECT_THAT(world->skymesh->indices, ElementsAre(0u, 1u, 2u, 3u, 2u, 0u));
        EXPECT_EQ(world->skymesh->GetMaterial(), world->skymaterial);
        EXPECT_THAT(WorldLines(), ElementsAre("RenderWorld::SetSkyMesh"));

        // Other indices take any texture; clearing one reaches the render side too.
        world->SetEnvironmentMap(flat, 3);
        world->SetEnvironmentMap(nullptr, 3);
        // The record was not cleared since the check above, so SetSkyMesh still leads. The two new
        // entries are the set and the clear at index 3.
        EXPECT_THAT(WorldLines(), ElementsAre("RenderWorld::SetSkyMesh", "RenderWorld::SetEnvironmentMap",
                                              "RenderWorld::SetEnvironmentMap"));
    }

    // Every triangle faces away from the centre.
    int InwardTriangles(Mesh& mesh)
    {
        int inward = 0;
        for (uint32_t p = 0; p < mesh.CountPrimitives(); ++p)
        {
            const Vec3 a = mesh.GetVertexPosition(mesh.GetPrimitiveVertex(p, 0));
            const Vec3 b = mesh.GetVertexPosition(mesh.GetPrimitiveVertex(p, 1));
            const Vec3 c = mesh.GetVertexPosition(mesh.GetPrimitiveVertex(p, 2));
            // The sum of the corners is three times the triangle's centre, so its dot product with
            // the normal is positive when the face looks away from the origin. This holds for
            // shapes around the origin. A triangle without area has a zero normal and counts as
            // inward.
            const Vec3 normal = (b - a).Cross(c - a);
            if (normal.Dot(a + b + c) <= 0.0f)
                ++inward;
        }
        return inward;
    }

    TEST_F(WorldEnvironmentTest, TheUnitCubeAndSphereFaceOutward)
    {
        auto cube = CreateUnitCube();
        // Six faces with four corners of their own make 24 vertices, and two triangles a face make
        // 12.
        EXPECT_EQ(cube->CountVertices(), 24);
        EXPECT_EQ(cube->CountPrimitives(), 12u);
        EXPECT_EQ(InwardTriangles(*cube), 0);
        for (uint32_t p = 0; p < cube->CountPrimitives(); ++p)
            EXPECT_TRUE(Near(cube->GetPrimitiveNormal(p), cube->GetVertexNormal(cube->GetPrimitiveVertex(p, 0))));

        auto sphere = CreateUnitSphere();
        EXPECT_EQ(sphere->CountVertices(), 8064);
        EXPECT_EQ(sphere->CountPrimitives(), 3968u);
        EXPECT_EQ(InwardTriangles(*sphere), 0);
        for (int n = 0; n < sphere->CountVertices(); ++n)
            ASSERT_NEAR(sphere->GetVertexPosition(n).Length(), 0.5f, 1e-5f);
    }

    TEST_F(WorldEnvironmentTest, FirstRendersBuildTheWorldsResourcesAndTheEnginesOnce)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        const auto keptMaterial = engine->defaultmaterial;
        const auto keptQuad = engine->fullscreenquad;
        // The engine outlives this test and may already hold both objects. Without the resets the
        // build below would find them and the creation path would not run.
        engine->defaultmaterial.reset();
        engine->fullscreenquad.reset();

        PrintedLines printed;
        render.Run();
        twins.Clear();
        world->BuildRenderResources();
        ASSERT_TRUE(engine->defaultmaterial);
        ASSERT_TRUE(engine->fullscreenquad);
        ASSERT_TRUE(world->cubemesh);
        EXPECT_THAT(WorldLines(), ElementsAre("RenderWorld::SetSkyMesh", "RenderWorld::SetEnvironmentMap",
                                              "RenderWorld::SetCubeMesh", "RenderWorld::SetSphereMesh"));
        // No look-up file ships: the world gets the table made by our own code.
        auto lookup = world->GetEnvironmentMap(3);
        ASSERT_TRUE(lookup);
        EXPECT_EQ(lookup->GetType(), TEXTURE_2D);
        EXPECT_EQ(engine->renderingthread->fullscreenquad, engine->fullscreenquad->GetRenderMesh());
        EXPECT_EQ(engine->renderingthread->defaultmaterial, engine->defaultmaterial->rendermaterial);

        auto other = CreateWorld();
        const auto material = engine->defaultmaterial;
        const auto quad = engine->fullscreenquad;
        // The second world must reuse the engine's material and quad, compared by pointer, yet
        // make a cube mesh of its own.
        other->BuildRenderResources();
        EXPECT_EQ(engine->defaultmaterial, material);
        EXPECT_EQ(engine->fullscreenquad, quad);
        ASSERT_TRUE(other->cubemesh);
        EXPECT_NE(other->cubemesh, world->cubemesh);
        other.reset();

        engine->defaultmaterial = keptMaterial;
        engine->fullscreenquad = keptQuad;
    }
}
