/*
 * Drives the navigation mesh, its agents and the collider factories from Lua and checks the
 * results in C++. The fixture makes its Lua state on first use, loads the engine's bindings into
 * it and publishes the test world as a global. Scripts run through ErrorOf, so a failed Lua assert
 * comes back as text, and what a script leaves in globals is read from the same state afterwards.
 * Those globals hold engine objects, so the state goes before the base fixture is torn down.
 */
#include "NavigationSupport.h"

#include "platform/DebugTrap.h"
#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <optional>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class NavLuaTest : public NavigationTest
    {
    protected:
        sol::state& Lua()
        {
            if (!lua)
            {
                lua.emplace();
                lua->open_libraries();
                Core::InitLuaBindings(&*lua);
                (*lua)["world"] = world;
            }
            return *lua;
        }

        // Gives an empty string when the script ran to its end, so comparing with "" also checks
        // the asserts inside it.
        std::string ErrorOf(const std::string& code)
        {
            try
            {
                Lua().script(code);
            }
            catch (const std::exception& failure)
            {
                return failure.what();
            }
            return "";
        }

        void TearDown() override
        {
            lua.reset();
            NavigationTest::TearDown();
        }

        std::optional<sol::state> lua;
    };
}

TEST_F(NavLuaTest, ScriptsBuildAMeshPlotPathsAndSendAgents)
{
    // Two corners are just the start and the end of an unobstructed line. The point at y = 2
    // misses because the last argument allows only 0.35 of height. The mesh is a local of the
    // script, so the global keep holds on to it after the script ends.
    ASSERT_EQ(ErrorOf(R"(
        local mesh = CreateNavMesh(world, 20, 4, 4)
        mesh:Build()
        local path = mesh:PlotPath(Vec3(-10, 0, 1), Vec3(10, 0, 1))
        assert(#path == 2, "corners " .. #path)
        assert(mesh:IntersectsPoint(Vec3(3, 0.2, 3)))
        assert(not mesh:IntersectsPoint(Vec3(3, 2, 3), 0, 0.35))
        mesh:SetRotation(0, 30, 0)
        assert(mesh.rotation.y == 30)
        agent = CreateNavAgent(mesh)
        agent.position = Vec3(-5, 0, 0)
        assert(agent:Navigate(5, 0, 0))
        agent:SetMaxSpeed(2)
        keep = mesh
    )"),
              "");
    EXPECT_NE(ErrorOf("CreateNavMesh(world, 20, 0, 4)").find("Invalid navmesh parameter"), std::string::npos);
}

TEST_F(NavLuaTest, ColliderFactoriesTakeTheirArgumentFormsAndDefaults)
{
    const struct
    {
        const char* call;
        int kind;
    } cases[] = {
        {"CreateBoxCollider(1, 2, 3)", COLLIDER_BOX},
        {"CreateBoxCollider(1, 2, 3, 0, 1, 0, 0, 45, 0)", COLLIDER_BOX},
        {"CreateBoxCollider(Vec3(1, 2, 3), Vec3(0, 1, 0))", COLLIDER_BOX},
        {"CreateCylinderCollider(0.5, 2)", COLLIDER_CYLINDER},
        {"CreateCylinderCollider(0.5, 2, Vec3(1, 0, 0), Vec3(90, 0, 0))", COLLIDER_CYLINDER},
        {"CreateConeCollider(0.5, 2, 1, 0, 0)", COLLIDER_CONE},
        {"CreateSphereCollider(2)", COLLIDER_SPHERE},
        {"CreateSphereCollider(2, 0, 1, 0)", COLLIDER_SPHERE},
        {"CreateConvexHullCollider({Vec3(0,0,0), Vec3(1,0,0), Vec3(0,1,0), Vec3(0,0,1), Vec3(1,1,1)})",
         COLLIDER_CONVEXHULL},
        {"CreateMeshCollider(box)", COLLIDER_MESH},
        {"CreateMeshCollider(box, false)", COLLIDER_MESH},
        {"CreateConvexHullCollider(box, 0.01)", COLLIDER_CONVEXHULL},
        {"CreateCompoundCollider({CreateBoxCollider(1, 1, 1), CreateSphereCollider(1, 0, 2, 0)})", COLLIDER_COMPOUND},
    };
    // The rows that pass box read this global, so it has to exist before the loop runs them.
    Lua()["box"] = CreateBox(world, 2);
    for (const auto& c : cases)
    {
        // The global gives C++ a name to fetch the collider by; each row overwrites the one
        // before.
        ASSERT_EQ(ErrorOf(std::string("made = ") + c.call), "") << c.call;
        auto collider = Lua()["made"].get<std::shared_ptr<Collider>>();
        ASSERT_TRUE(collider) << c.call;
        EXPECT_EQ(collider->shapetype, c.kind) << c.call;
    }
    ASSERT_EQ(ErrorOf("made = CreateBoxCollider(1, 2, 3, 4, 5, 6)"), "");
    EXPECT_EQ(Lua()["made"].get<std::shared_ptr<Collider>>()->offset, Vec3(4, 5, 6));
    // A missing file gives nil, not a Lua error.
    EXPECT_EQ(ErrorOf("assert(LoadCollider('missing.collider', 0) == nil)"), "");
    EXPECT_NE(ErrorOf("CreateCapsuleCollider(1, 2)"), "") << "capsules have no script factory";
}

// Without a debugger attached the trap would end the process; it does nothing then.
TEST_F(NavLuaTest, DebugBreakWithoutADebuggerGoesOn)
{
    ASSERT_FALSE(Platform::DebuggerAttached());
    // ok is set only if DebugBreak returns to the script.
    EXPECT_EQ(ErrorOf("DebugBreak() ok = true"), "");
    EXPECT_TRUE(Lua()["ok"].get<bool>());
}
