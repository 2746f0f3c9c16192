/*
 * Checks colliders as scripts create them and as picking uses them. The script tests run short Lua
 * chunks, turn the result back into a Collider and compare its kind, size, placement and options.
 * The picking test instead works on entities in the world, sending rays at places where the
 * collider and the box or mesh give different answers.
 */
#include "SceneLuaSupport.h"

#include "physics/Collider.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/PickInfo.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class EntityColliderTest : public SceneLuaTest
    {
    protected:
        // Runs the chunk and hands back its collider. A result of another type, such as nil,
        // becomes nullptr, so a factory that makes nothing can be told from one that raises an
        // error.
        std::shared_ptr<Collider> Made(const std::string& code)
        {
            const sol::object made = lua->script(code).get<sol::object>();
            return made.is<std::shared_ptr<Collider>>() ? made.as<std::shared_ptr<Collider>>() : nullptr;
        }
    };

    TEST_F(EntityColliderTest, ScriptFactoriesTakeEveryArgumentListWithZerosForWhatIsLeftOut)
    {
        // Each row holds a script and the collider it must give; empty braces stand for zeros.
        // Round shapes take a radius but store the full extent: a cylinder of radius 1 and height
        // 3 has size (2, 3, 2), and a sphere of radius 0.5 has size (1, 1, 1).
        const struct
        {
            const char* code;
            int kind;
            Vec3 size, offset, rotation;
        } cases[] = {
            {"return CreateBoxCollider(1, 2, 3)", COLLIDER_BOX, {1, 2, 3}, {}, {}},
            {"return CreateBoxCollider(1, 2, 3, 4, 5, 6)", COLLIDER_BOX, {1, 2, 3}, {4, 5, 6}, {}},
            {"return CreateBoxCollider(1, 2, 3, 4, 5, 6, 7, 8, 9)", COLLIDER_BOX, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
            {"return CreateBoxCollider(Vec3(1, 2, 3))", COLLIDER_BOX, {1, 2, 3}, {}, {}},
            {"return CreateBoxCollider(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9))", COLLIDER_BOX, {1, 2, 3}, {4, 5, 6},
             {7, 8, 9}},
            {"return CreateCylinderCollider(1, 3)", COLLIDER_CYLINDER, {2, 3, 2}, {}, {}},
            {"return CreateCylinderCollider(1, 3, 4, 5, 6)", COLLIDER_CYLINDER, {2, 3, 2}, {4, 5, 6}, {}},
            {"return CreateCylinderCollider(1, 3, 4, 5, 6, 7, 8, 9)", COLLIDER_CYLINDER, {2, 3, 2}, {4, 5, 6}, {7, 8, 9}},
            {"return CreateConeCollider(0.5, 2, Vec3(1, 0, 0))", COLLIDER_CONE, {1, 2, 1}, {1, 0, 0}, {}},
            {"return CreateConeCollider(0.5, 2, Vec3(1, 0, 0), Vec3(0, 90, 0))", COLLIDER_CONE, {1, 2, 1}, {1, 0, 0},
             {0, 90, 0}},
            {"return CreateSphereCollider(0.5)", COLLIDER_SPHERE, {1, 1, 1}, {}, {}},
            {"return CreateSphereCollider(0.5, 1, 2, 3)", COLLIDER_SPHERE, {1, 1, 1}, {1, 2, 3}, {}},
            {"return CreateSphereCollider(0.5, Vec3(1, 2, 3))", COLLIDER_SPHERE, {1, 1, 1}, {1, 2, 3}, {}},
        };
        for (const auto& c : cases)
        {
            // All rows share the same checks, so the trace names the script that failed.
            SCOPED_TRACE(c.code);
            auto collider = Made(c.code);
            ASSERT_NE(collider, nullptr);
            EXPECT_EQ(collider->shapetype, c.kind);
            EXPECT_EQ(collider->size, c.size);
            EXPECT_EQ(collider->offset, c.offset);
            EXPECT_EQ(collider->rotation, c.rotation);
        }
        // Bad argument lists must raise a script error, not fall back to zeros: text in place of a
        // number, no radius, two of the three box sizes, and an offset with only its first
        // component.
        for (const char* wrong : {"CreateBoxCollider('wide', 2, 3)", "CreateSphereCollider()", "CreateBoxCollider(1, 2)",
                                  "CreateCylinderCollider(1, 2, 3)"})
            EXPECT_NE(ErrorOf(wrong), "") << wrong;
    }

    TEST_F(EntityColliderTest, ScriptHullsMeshesAndCompounds)
    {
        // Four points that do not lie in one plane, the fewest that enclose a volume.
        auto hull = Made("return CreateConvexHullCollider({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)})");
        ASSERT_NE(hull, nullptr);
        EXPECT_EQ(hull->shapetype, COLLIDER_CONVEXHULL);
        EXPECT_EQ(hull->tolerance, 0.001f);
        // Three points span only a flat triangle, so there is no hull. The script gets nil and no
        // error.
        EXPECT_EQ(Made("return CreateConvexHullCollider({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, 0.1)"), nullptr);
        auto box = CreateBox(nullptr, 2);
        // The box has no world. The model and its single mesh are made Lua globals so that both
        // kinds of source can be passed to the factories.
        lua->set("box", box);
        lua->set("boxmesh", box->lods[0]->meshes[0]);
        EXPECT_EQ(Made("return CreateConvexHullCollider(box, 0.25)")->tolerance, 0.25f);
        EXPECT_EQ(Made("return CreateConvexHullCollider(boxmesh)")->sourcemeshes.size(), 1u);
        auto mesh = Made("return CreateMeshCollider(box)");
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->shapetype, COLLIDER_MESH);
        EXPECT_TRUE(mesh->optimized) << "optimized unless told otherwise";
        EXPECT_FALSE(Made("return CreateMeshCollider(boxmesh, false)")->optimized);

        auto compound = Made("return CreateCompoundCollider({CreateBoxCollider(1, 1, 1), CreateSphereCollider(1)})");
        ASSERT_NE(compound, nullptr);
        EXPECT_EQ(compound->subshapes.size(), 2u);
        // The bare constructor leaves the shape unset, unlike the factories.
        EXPECT_EQ(Made("return Collider.new()")->shapetype, COLLIDER_NONE);
        // A missing file gives nil to the script, not an error.
        EXPECT_EQ(Made("return LoadCollider('no such file.collider', 0)"), nullptr);
    }

    // A sphere's box corner lies outside the sphere: in collider mode only the sphere is hit.
    TEST_F(EntityColliderTest, SolidsArePickedByTheirColliderNotTheirBox)
    {
        auto ball = CreateSphere(world, 1, 16);
        ASSERT_NE(ball, nullptr);
        ASSERT_NE(ball->GetCollider(), nullptr);
        EXPECT_EQ(ball->GetCollider()->shapetype, COLLIDER_SPHERE);
        ball->SetPosition(10, 0, 0);
        ball->SetScale(2, 2, 2);
        // The first ray passes 1.8 from the centre in both x and z, about 2.55 in all, which is
        // outside the scaled radius of 2. The later ray with a radius of 0.5 passes at 2.3, which
        // is within 2 + 0.5.
        PickInfo info;
        // Through the corner region of the box (-2..2 around the centre) that the sphere leaves empty.
        EXPECT_FALSE(ball->Pick(Vec3(11.8f, 5, 1.8f), Vec3(11.8f, -5, 1.8f), info, 0, true, false, nullptr, nullptr));
        // Straight down through the centre, the ray meets the top of the sphere at y = 1 * 2 = 2,
        // so the entity's scale must reach its collider.
        ASSERT_TRUE(ball->Pick(Vec3(10, 10, 0), Vec3(10, -10, 0), info, 0, true, false, nullptr, nullptr));
        EXPECT_TRUE(Near(info.position, Vec3(10, 2, 0), 2e-3f));
        EXPECT_EQ(info.entity, ball);
        // A radius widens the pick: a ball passing beside the sphere touches it.
        EXPECT_TRUE(ball->Pick(Vec3(12.3f, 10, 0), Vec3(12.3f, -10, 0), info, 0.5f, true, false, nullptr, nullptr));
        // Without a collider nothing is hit in collider mode.
        ball->SetCollider(nullptr);
        EXPECT_FALSE(ball->Pick(Vec3(10, 10, 0), Vec3(10, -10, 0), info, 0, true, false, nullptr, nullptr));
        // The plane has no collider and is picked by its mesh.
        auto plane = CreatePlane(world, 4, 4);
        EXPECT_EQ(plane->GetCollider(), nullptr);
        // The ray goes down through the origin, where the plane lies. The ball at x = 10 is well
        // out of its way.
        EXPECT_TRUE(world->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), info, 0, true));
        EXPECT_EQ(info.entity, plane);
    }
}
