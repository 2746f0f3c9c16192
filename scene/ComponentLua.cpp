#include "scene/Component.h"

#include "core/Stream.h"
#include "scene/Entity.h"
#include "scene/LuaComponent.h"
#include "scenefile/Map.h"
#include "scripting/TableLua.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        template <class T>
        std::shared_ptr<T> ObjectAs(const sol::object& value)
        {
            return value.is<std::shared_ptr<Object>>() ? std::dynamic_pointer_cast<T>(value.as<std::shared_ptr<Object>>())
                                                       : nullptr;
        }

        bool Absent(const sol::object& value)
        {
            return value.get_type() == sol::type::lua_nil || value.get_type() == sol::type::none;
        }

        // Load and Save take (properties, stream, scene, flags), each of which may be left out or nil: properties
        // an engine table or a Lua table, the stream and the scene the engine's objects, flags a number. Anything
        // else is refused as the binding layer refuses an argument of the wrong type.
        void CheckArguments(const sol::object& properties, const sol::object& stream, const sol::object& scene,
                            const sol::object& flags)
        {
            const bool fits = (Absent(properties) || properties.is<orvantis::table>() ||
                               properties.get_type() == sol::type::table) &&
                              (Absent(stream) || ObjectAs<Stream>(stream)) && (Absent(scene) || ObjectAs<Map>(scene)) &&
                              (Absent(flags) || flags.get_type() == sol::type::number);
            if (!fits)
                sol::detail::throw_no_match();
        }

        // A table made in the engine is passed as itself (what Save writes into it shows in the script's table); a
        // Lua table is converted; one left out is a new empty table.
        orvantis::table PropertiesFrom(const sol::object& value)
        {
            if (value.is<orvantis::table>())
                return value.as<orvantis::table>();
            if (value.get_type() == sol::type::table)
                return orvantis::table(value.as<sol::table>());
            return orvantis::table();
        }

        int FlagsFrom(const sol::object& value)
        {
            return value.get_type() == sol::type::number ? value.as<int>() : 0;
        }

        bool LoadFromLua(Component& c, const sol::object& properties, const sol::object& stream,
                         const sol::object& scene, const sol::object& flags)
        {
            CheckArguments(properties, stream, scene, flags);
            orvantis::table values = PropertiesFrom(properties);
            return c.Load(values, ObjectAs<Stream>(stream), ObjectAs<Map>(scene), FlagsFrom(flags));
        }

        bool SaveFromLua(Component& c, const sol::object& properties, const sol::object& stream,
                         const sol::object& scene, const sol::object& flags)
        {
            CheckArguments(properties, stream, scene, flags);
            orvantis::table values = PropertiesFrom(properties);
            return c.Save(values, ObjectAs<Stream>(stream), ObjectAs<Map>(scene), FlagsFrom(flags));
        }

        void BindComponentClass(sol::state& lua)
        {
            // "new" goes through make_shared: a component that scripts make is shared-owned like every other.
            lua.new_usertype<Component>(
                "ComponentClass", sol::base_classes, sol::bases<Object>(), "new", [] { return std::make_shared<Component>(); },
                sol::meta_function::index, [](Component& c, const std::string& key) { return c.GetField(key); },
                sol::meta_function::new_index,
                [](Component& c, const std::string& key, const sol::object& value) { c.SetLuaField(key, value); },
                "Start", &Component::Start,
                "Copy", &Component::Copy,
                "Load", [](Component& c, const sol::object& properties, const sol::object& stream, const sol::object& scene,
                           const sol::object& flags) { return LoadFromLua(c, properties, stream, scene, flags); },
                "Save", [](Component& c, const sol::object& properties, const sol::object& stream, const sol::object& scene,
                           const sol::object& flags) { return SaveFromLua(c, properties, stream, scene, flags); },
                "FireOutputs", [](Component& c, const std::string& output) { c.FireOutputs(WString::FromUtf8Lossy(output)); },
                "entity", sol::readonly_property([](const Component& c) { return c.GetEntity(); }));
        }

        void BindLuaComponentClass(sol::state& lua)
        {
            lua.new_usertype<LuaComponent>(
                "LuaComponentClass", sol::base_classes, sol::bases<Component, Object>(), "new",
                [] { return std::make_shared<LuaComponent>(); },
                sol::meta_function::index, [](LuaComponent& c, const std::string& key) { return c.GetField(key); },
                sol::meta_function::new_index,
                [](LuaComponent& c, const std::string& key, const sol::object& value) { c.SetLuaField(key, value); },
                "Start", &LuaComponent::Start,
                "Copy", &LuaComponent::Copy,
                "Load", [](LuaComponent& c, const sol::object& properties, const sol::object& stream, const sol::object& scene,
                           const sol::object& flags) { return LoadFromLua(c, properties, stream, scene, flags); },
                "Save", [](LuaComponent& c, const sol::object& properties, const sol::object& stream, const sol::object& scene,
                           const sol::object& flags) { return SaveFromLua(c, properties, stream, scene, flags); },
                "FireOutputs", [](LuaComponent& c, const std::string& output) { c.FireOutputs(WString::FromUtf8Lossy(output)); },
                "entity", sol::readonly_property([](const LuaComponent& c) { return c.GetEntity(); }),
                "path", sol::readonly_property([](const LuaComponent& c) { return c.path.ToUtf8String(); }),
                "Connect",
                [](LuaComponent& c, const sol::object& output, const sol::object& target, const sol::object& input,
                   const sol::object& args) {
                    if (!target.is<std::shared_ptr<LuaComponent>>())
                        return false;
                    return c.Connect(output, target.as<std::shared_ptr<LuaComponent>>(), input, args);
                });
        }
    }

    void Component::BindClass(sol::state* lua)
    {
        BindComponentClass(*lua);
        BindLuaComponentClass(*lua);
        lua->set_function("RegisterComponent", [](sol::this_state state, const std::string& name, const sol::object& definition) {
            RegisterComponent(state, name, definition);
        });
    }
}
