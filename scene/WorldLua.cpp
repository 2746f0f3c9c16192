/*
 * Binds the World class to Lua through sol: one helper per theme adds its members to a shared
 * usertype, and BindClass creates that type and then runs the helpers in turn. Optional script
 * arguments are expressed as overload sets, where each shorter form fills in fixed values and
 * calls the same engine method as the longest one. Picks take a detour through PickFromLua, which
 * turns the engine's output parameter into a return value and carries a Lua filter in a shared
 * WorldFilterInfo. Keys that no bound member answers go to the world's own GetField and SetField.
 */
#include "scene/World.h"

#include "image/Framebuffer.h"
#include "image/Texture.h"
#include "scene/Entity.h"
#include "scene/WorldFilterInfo.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // Runs the pick into a local record and returns it by value, so a script receives the
        // result directly and needs no output argument. Whatever Pick itself returns is ignored
        // here.
        PickInfo PickFromLua(World& world, const Vec3& p0, const Vec3& p1, float radius, bool closest,
                             const std::shared_ptr<WorldFilterInfo>& filter)
        {
            PickInfo info;
            // The test is on the shared pointer, not on the Lua function inside it. A null pointer
            // means the script gave no filter, and then the pick runs without any callback, while
            // LuaPickFilter gets the filter record as its extra argument.
            if (filter)
                world.Pick(p0, p1, info, radius, closest, &LuaPickFilter, filter);
            else
                world.Pick(p0, p1, info, radius, closest);
            return info;
        }

        // Wraps the Lua function in a new shared record for each call, so two picks never share
        // their filter state. The extra value is left as constructed; the longest Pick overload
        // fills it in afterwards.
        std::shared_ptr<WorldFilterInfo> FilterOf(const sol::protected_function& function)
        {
            auto info = std::make_shared<WorldFilterInfo>();
            info->function = function;
            return info;
        }

        void BindPick(sol::usertype<World>& type)
        {
            // The overloads differ by argument count. Missing values become radius 0, closest
            // false and no filter, so Pick(a, b) ends up as PickFromLua(w, a, b, 0, false,
            // nullptr).
            type.set("Pick",
                     sol::overload([](World& w, const Vec3& p0, const Vec3& p1) { return PickFromLua(w, p0, p1, 0, false, nullptr); },
                                   [](World& w, const Vec3& p0, const Vec3& p1, float radius) {
                                       return PickFromLua(w, p0, p1, radius, false, nullptr);
                                   },
                                   [](World& w, const Vec3& p0, const Vec3& p1, float radius, bool closest) {
                                       return PickFromLua(w, p0, p1, radius, closest, nullptr);
                                   },
                                   [](World& w, const Vec3& p0, const Vec3& p1, float radius, bool closest,
                                      const sol::protected_function& filter) {
                                       return PickFromLua(w, p0, p1, radius, closest, FilterOf(filter));
                                   },
                                   [](World& w, const Vec3& p0, const Vec3& p1, float radius, bool closest,
                                      const sol::protected_function& filter, const sol::object& extra) {
                                       auto info = FilterOf(filter);
                                       info->extra = extra;
                                       // Records that an extra argument was passed at all,
                                       // separately from its value, so the filter side need not
                                       // infer it from the value.
                                       info->hasextra = true;
                                       return PickFromLua(w, p0, p1, radius, closest, info);
                                   }));
        }

        void BindFrame(sol::usertype<World>& type)
        {
            // Omitted arguments fall back to frequency 60, threads 0, iterations 1 and substeps 1.
            // For example, Update(30) calls Update(30, 0, 1, 1), and Update(30, 2) calls
            // Update(30, 2, 1, 1).
            type.set("Update", sol::overload([](World& w) { w.Update(60, 0, 1, 1); },
                                             [](World& w, int frequency) { w.Update(frequency, 0, 1, 1); },
                                             [](World& w, int frequency, int threads) { w.Update(frequency, threads, 1, 1); },
                                             [](World& w, int frequency, int threads, int iterations) {
                                                 w.Update(frequency, threads, iterations, 1);
                                             },
                                             [](World& w, int frequency, int threads, int iterations, int substeps) {
                                                 w.Update(frequency, threads, iterations, substeps);
                                             }));
            // The target is required in each form; vsync defaults to true and framerate to 0.
            // Rendering with only a target therefore calls Render(target, true, 0).
            type.set("Render", sol::overload(
                                   [](World& w, const std::shared_ptr<Framebuffer>& target) { w.Render(target, true, 0); },
                                   [](World& w, const std::shared_ptr<Framebuffer>& target, bool vsync) {
                                       w.Render(target, vsync, 0);
                                   },
                                   [](World& w, const std::shared_ptr<Framebuffer>& target, bool vsync, int framerate) {
                                       w.Render(target, vsync, framerate);
                                   }));
            type.set("Resume", &World::Resume);
            type.set("Pause", &World::Pause);
            // The cast makes the script see an integer, whatever arithmetic type the engine
            // returns.
            type.set("GetTime", [](const World& w) { return int64_t(w.GetTime()); });
            type.set("RecordStats", &World::RecordStats);
        }

        void BindEnvironment(sol::usertype<World>& type)
        {
            type.set("GetGravity", &World::GetGravity);
            type.set("SetGravity", sol::overload([](World& w, const Vec3& g) { w.SetGravity(g.x, g.y, g.z); },
                                                 [](World& w, float x, float y, float z) { w.SetGravity(x, y, z); }));
            // Besides a vector or three components, a single number is accepted and repeated on
            // all channels: 0.25 becomes (0.25, 0.25, 0.25).
            type.set("SetAmbientLight", sol::overload([](World& w, const Vec3& c) { w.SetAmbientLight(c); },
                                                      [](World& w, float r, float g, float b) { w.SetAmbientLight(r, g, b); },
                                                      [](World& w, float x) { w.SetAmbientLight(x, x, x); }));
            type.set("GetAmbientLight", &World::GetAmbientLight);
            type.set("SetEnvironmentMap", [](World& w, const std::shared_ptr<Texture>& texture, int index) {
                w.SetEnvironmentMap(texture, index);
            });
            type.set("SetIblIntensity", &World::SetIblIntensity);
        }

        void BindQueries(sol::usertype<World>& type)
        {
            // The returned entities are wrapped as a list of shared pointers, so an entity stays
            // alive for as long as the list holds it.
            type.set("GetEntitiesInArea", [](World& w, const Vec3& min, const Vec3& max) {
                return sol::readonly_list<std::shared_ptr<Entity>>(w.GetEntitiesInArea(min, max));
            });
            type.set("GetTaggedEntities", [](World& w, const WString& tag) {
                return sol::readonly_list<std::shared_ptr<Entity>>(w.GetTaggedEntities(tag));
            });
            type.set("GetCollisionResponse", &World::GetCollisionResponse);
            type.set("ClearCollisionResponses", &World::ClearCollisionResponses);
        }

        // The statistics records and the collision list are the world's to write: scripts read them (each record
        // as a copy; their usertypes are the registry's).
        void BindRecords(sol::usertype<World>& type)
        {
            // These lambdas name no return type, so it is deduced as a plain value and the record
            // is copied. A reference return would instead expose the member that the world keeps
            // rewriting.
            type.set("physicsstats", sol::readonly_property([](const World& w) { return w.physicsstats; }));
            type.set("renderstats", sol::readonly_property([](const World& w) { return w.renderstats; }));
            type.set("animationstats", sol::readonly_property([](const World& w) { return w.animationstats; }));
            // Unlike the entity queries, this list is built on a member of the world, and the
            // world's own shared pointer is passed along with it. That is why the lambda takes a
            // non-const World.
            type.set("collisions", sol::readonly_property([](World& w) {
                         return sol::readonly_list<Physics::Collision>(w.SharedFromThis(), w.collisions);
                     }));
        }
    }

    // The helpers add to the type after it has been created, so new_usertype has to come first.
    // Scripts cannot construct a World through the type, since "new" is bound to no_constructor;
    // they get one from the global CreateWorld function.
    void World::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<World>(
            "World", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor, sol::meta_function::index,
            [](World& world, const std::string& key) { return world.GetField(key); }, sol::meta_function::new_index,
            [](World& world, const std::string& key, const sol::object& value) { world.SetField(key, value); });
        BindPick(type);
        BindFrame(type);
        BindEnvironment(type);
        BindQueries(type);
        BindRecords(type);
        lua->set_function("CreateWorld", [] { return CreateWorld(); });
        // These numbers are passed straight through as the index of SetEnvironmentMap, so they
        // must stay equal to its slot numbers. Slots 0 to 2 are also the ones that method checks
        // for cube textures.
        lua->set("ENVIRONMENTMAP_BACKGROUND", 0);
        lua->set("ENVIRONMENTMAP_DIFFUSE", 1);
        lua->set("ENVIRONMENTMAP_SPECULAR", 2);
    }
}
