#include "scene/Component.h"

#include "scene/Entity.h"
#include "scene/LuaComponent.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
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
