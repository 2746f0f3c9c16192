/*
 * Gives Lua scripts the light classes, their creators and the constants they use. Light::BindClass
 * is the entry point: it registers the common light type and then calls the BindClass of each
 * kind, which adds a type through NewLightType and a global creator. The bound methods are thin
 * lambdas over the C++ methods, so a script's change reaches the render side on the same path as
 * one made in C++. World and entity arguments arrive as loose Lua values and are turned into typed
 * pointers by As.
 */
#include "scene/BoxLight.h"
#include "scene/DirectionalLight.h"
#include "scene/PointLight.h"
#include "scene/Probe.h"
#include "scene/SpotLight.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        template <typename T>
        std::shared_ptr<T> As(const sol::object& value)
        {
            // A value that holds no T becomes a null pointer instead of a Lua error, so a creator
            // given something other than a world receives the same null world as one called
            // without arguments.
            return value.is<std::shared_ptr<T>>() ? value.as<std::shared_ptr<T>>() : nullptr;
        }

        // The entity keys a kind's usertype does not bind go to the entity's Lua fields.
        template <typename Kind, typename Create>
        sol::usertype<Kind> NewLightType(sol::state* lua, const char* name, Create create)
        {
            // Listing Light, Entity and Object as bases lets a kind's objects use the methods
            // bound on those types, so a kind binds only what it adds.
            return lua->new_usertype<Kind>(
                name, sol::base_classes, sol::bases<Light, Entity, Object>(), "new", create, sol::meta_function::index,
                [](Kind& light, const std::string& key) { return light.GetField(key); }, sol::meta_function::new_index,
                [](Kind& light, const std::string& key, const sol::object& value) { light.SetField(key, value); });
        }
    }

    // Every "new" and every creator goes through the light factory, so every light a script makes has its twin.
    void Light::BindClass(sol::state* lua)
    {
        // Light is abstract, so this type offers no "new"; scripts get their lights from the kinds
        // below.
        auto type = lua->new_usertype<Light>(
            "LightClass", sol::base_classes, sol::bases<Entity, Object>(), sol::meta_function::index,
            [](Light& light, const std::string& key) { return light.GetField(key); }, sol::meta_function::new_index,
            [](Light& light, const std::string& key, const sol::object& value) { light.SetField(key, value); });
        // The number of arguments picks the form. One number is the far range, with near derived
        // from the kind; two are near and far.
        type.set("SetRange", sol::overload([](Light& l, float range) { l.SetRange(range); },
                                           [](Light& l, float n, float f) { l.SetRange(n, f); }));
        type.set("GetRange", [](const Light& l) { return l.GetRange(); });
        type.set("GetFalloff", [](const Light& l) { return l.GetFalloff(); });
        type.set("SetFalloff", [](Light& l, int mode) { l.SetFalloff(mode); });
        // A size that is refused, such as 1000, raises from the setter and leaves the old size in
        // place.
        type.set("SetShadowMapSize", [](Light& l, int size) { l.SetShadowMapSize(size); });
        type.set("GetShadowMapSize", [](const Light& l) { return l.GetShadowMapSize(); });
        lua->set("LIGHTFALLOFF_INVERSESQUARE", int(LIGHTFALLOFF_INVERSESQUARE));
        lua->set("LIGHTFALLOFF_LINEAR", int(LIGHTFALLOFF_LINEAR));
        // The cast looks at the object's real class, so an entity that is not a light comes back
        // as nil, and scripts can use it as a test.
        lua->set_function("Light", [](const sol::object& entity) { return std::dynamic_pointer_cast<Light>(As<Entity>(entity)); });

        // Each kind must declare its own static BindClass. Without one, the qualified name would
        // find Light::BindClass again and this would recurse without end.
        PointLight::BindClass(lua);
        SpotLight::BindClass(lua);
        DirectionalLight::BindClass(lua);
        BoxLight::BindClass(lua);
        Probe::BindClass(lua);
    }

    void PointLight::BindClass(sol::state* lua)
    {
        // The same overload set serves "new" and the global function, so both accept the same
        // arguments. A missing range becomes 5.
        auto create = sol::overload([] { return CreatePointLight(nullptr, 5.0f); },
                                    [](const sol::object& world) { return CreatePointLight(As<World>(world), 5.0f); },
                                    [](const sol::object& world, float range) { return CreatePointLight(As<World>(world), range); });
        NewLightType<PointLight>(lua, "PointLightClass", create);
        lua->set_function("CreatePointLight", create);
    }

    void SpotLight::BindClass(sol::state* lua)
    {
        auto create = sol::overload([] { return CreateSpotLight(nullptr); },
                                    [](const sol::object& world) { return CreateSpotLight(As<World>(world)); });
        auto type = NewLightType<SpotLight>(lua, "SpotLightClass", create);
        type.set("GetConeAngles", [](const SpotLight& l) { return l.GetConeAngles(); });
        // Outer angle first, then inner, in the order of the default cone pair 45 and 35.
        type.set("SetConeAngles", [](SpotLight& l, float outer, float inner) { l.SetConeAngles(outer, inner); });
        lua->set_function("CreateSpotLight", create);
    }

    void DirectionalLight::BindClass(sol::state* lua)
    {
        auto create = sol::overload([] { return CreateDirectionalLight(nullptr); },
                                    [](const sol::object& world) { return CreateDirectionalLight(As<World>(world)); });
        NewLightType<DirectionalLight>(lua, "DirectionalLightClass", create);
        lua->set_function("CreateDirectionalLight", create);
    }

    void BoxLight::BindClass(sol::state* lua)
    {
        auto create = sol::overload([] { return CreateBoxLight(nullptr); },
                                    [](const sol::object& world) { return CreateBoxLight(As<World>(world)); });
        auto type = NewLightType<BoxLight>(lua, "BoxLightClass", create);
        type.set("GetArea", [](const BoxLight& l) { return l.GetArea(); });
        type.set("SetArea", [](BoxLight& l, float width, float height) { l.SetArea(width, height); });
        // The Lua state is filled in by sol, so a script calls this without arguments.
        type.set("debug", [](const BoxLight& l, sol::this_state state) { return l.debug(state); });
        lua->set_function("CreateBoxLight", create);
    }

    void Probe::BindClass(sol::state* lua)
    {
        // Published as plain integers, the type SetFadeDistance takes for its face.
        lua->set("CUBEMAP_POSITIVEX", int(CUBEMAP_POSITIVEX));
        lua->set("CUBEMAP_POSITIVEY", int(CUBEMAP_POSITIVEY));
        lua->set("CUBEMAP_POSITIVEZ", int(CUBEMAP_POSITIVEZ));
        lua->set("CUBEMAP_NEGATIVEX", int(CUBEMAP_NEGATIVEX));
        lua->set("CUBEMAP_NEGATIVEY", int(CUBEMAP_NEGATIVEY));
        lua->set("CUBEMAP_NEGATIVEZ", int(CUBEMAP_NEGATIVEZ));
        auto create = sol::overload([] { return CreateProbe(nullptr); },
                                    [](const sol::object& world) { return CreateProbe(As<World>(world)); });
        auto type = NewLightType<Probe>(lua, "ProbeClass", create);
        // The distance comes first and the face second; both are required, since no shorter
        // overload is bound.
        type.set("SetFadeDistance", [](Probe& p, float distance, int face) { p.SetFadeDistance(distance, face); });
        lua->set_function("CreateProbe", create);
    }
}
