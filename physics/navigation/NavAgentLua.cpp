/*
 * Exposes navigation agents to Lua as one usertype, NavAgentClass, which builds on the Object
 * bindings, together with a global CreateNavAgent function. Scripts read position, rotation and
 * velocity straight from the agent, while writes to the first two go through SetPosition and
 * SetRotation, so an assignment does the same work as a method call. Velocity can only be read.
 */
#include "physics/navigation/NavAgent.h"

#include "physics/navigation/NavMesh.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void NavAgent::BindClass(sol::state* lua)
    {
        lua->new_usertype<NavAgent>(
            "NavAgentClass", sol::base_classes, sol::bases<Object>(), "position",
            sol::property([](const NavAgent& agent) { return agent.position; },
                          [](NavAgent& agent, const Vec3& p) { agent.SetPosition(p.x, p.y, p.z); }),
            "rotation",
            sol::property([](const NavAgent& agent) { return agent.rotation; },
                          [](NavAgent& agent, float heading) { agent.SetRotation(heading); }),
            "velocity", sol::readonly_property([](const NavAgent& agent) { return agent.velocity; }), "SetPosition",
            sol::overload([](NavAgent& agent, float x, float y, float z) { agent.SetPosition(x, y, z); },
                          [](NavAgent& agent, const Vec3& p) { agent.SetPosition(p); }),
            "SetRotation", &NavAgent::SetRotation, "Navigate",
            sol::overload([](NavAgent& agent, float x, float y, float z) { return agent.Navigate(x, y, z); },
                          [](NavAgent& agent, const Vec3& p) { return agent.Navigate(p); }),
            "SetMaxSpeed", &NavAgent::SetMaxSpeed, "SetMaxAcceleration", &NavAgent::SetMaxAcceleration);
        // The overload is picked by argument count and type: the mesh alone, or the mesh with both
        // radius and height. A mesh with just a radius matches neither and raises a Lua error.
        lua->set_function("CreateNavAgent",
                          sol::overload([](std::shared_ptr<NavMesh> mesh) { return CreateNavAgent(mesh); },
                                        [](std::shared_ptr<NavMesh> mesh, float radius, float height) {
                                            return CreateNavAgent(mesh, radius, height);
                                        }));
    }
}
