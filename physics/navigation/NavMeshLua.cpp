/*
 * Exposes navigation meshes to Lua through sol: a class whose objects scripts can use, and a
 * global function that creates them. Script calls pass through small lambdas or member pointers
 * straight to the C++ methods, and no state is kept here. Because sol sees only a function's full
 * signature, not its default arguments, optional script arguments are spelled out as one overload
 * per argument count.
 */
#include "physics/navigation/NavMesh.h"

#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void NavMesh::BindClass(sol::state* lua)
    {
        using World = Vornek::World;
        using WorldPointer = std::shared_ptr<World>;
        // Build takes no argument in Lua and passes 12 itself; IntersectsPoint fills in 0 and 0.35
        // for whatever the script leaves out. The two properties return copies, so changing a
        // component of one in a script does not move the mesh; that takes SetPosition or
        // SetRotation.
        lua->new_usertype<NavMesh>(
            "NavMeshClass", sol::base_classes, sol::bases<Object>(), "Build",
            [](NavMesh& mesh) { mesh.Build(12.0f); }, "SetPosition",
            sol::overload([](NavMesh& mesh, float x, float y, float z) { mesh.SetPosition(x, y, z); },
                          [](NavMesh& mesh, const Vec3& p) { mesh.SetPosition(p); }),
            "SetRotation",
            sol::overload([](NavMesh& mesh, float x, float y, float z) { mesh.SetRotation(x, y, z); },
                          [](NavMesh& mesh, const Vec3& e) { mesh.SetRotation(e); }),
            "SetDebugging", &NavMesh::SetDebugging, "PlotPath", &NavMesh::PlotPath, "RandomPoint",
            &NavMesh::RandomPoint, "IntersectsPoint",
            sol::overload([](NavMesh& mesh, const Vec3& p) { return mesh.IntersectsPoint(p, 0.0f, 0.35f); },
                          [](NavMesh& mesh, const Vec3& p, float r) { return mesh.IntersectsPoint(p, r, 0.35f); },
                          [](NavMesh& mesh, const Vec3& p, float r, float h) { return mesh.IntersectsPoint(p, r, h); }),
            "position", sol::readonly_property([](const NavMesh& mesh) { return mesh.position; }), "rotation",
            sol::readonly_property([](const NavMesh& mesh) { return mesh.rotation; }));
        // Accepts four to nine arguments. Each shorter form leaves the rest to CreateNavMesh's own
        // defaults, so those values are not repeated here.
        lua->set_function(
            "CreateNavMesh",
            sol::overload(
                [](WorldPointer w, float h, int x, int z) { return CreateNavMesh(w, h, x, z); },
                [](WorldPointer w, float h, int x, int z, int r) { return CreateNavMesh(w, h, x, z, r); },
                [](WorldPointer w, float h, int x, int z, int r, float v) { return CreateNavMesh(w, h, x, z, r, v); },
                [](WorldPointer w, float h, int x, int z, int r, float v, float ar) {
                    return CreateNavMesh(w, h, x, z, r, v, ar);
                },
                [](WorldPointer w, float h, int x, int z, int r, float v, float ar, float ah) {
                    return CreateNavMesh(w, h, x, z, r, v, ar, ah);
                },
                [](WorldPointer w, float h, int x, int z, int r, float v, float ar, float ah, float s) {
                    return CreateNavMesh(w, h, x, z, r, v, ar, ah, s);
                }));
    }
}
