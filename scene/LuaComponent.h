#pragma once

#include "scene/Component.h"

#include <any>

struct lua_State;

namespace Vornek
{
    // A component written in Lua: its functions and values are its Lua fields, and each hook calls the field of the
    // hook's name as a method ("Start", "Update", "Collide", "Copy", "Load", "Save").
    class LuaComponent : public Component
    {
    public:
        LuaComponent() = default;
        ~LuaComponent() override = default;

        virtual int PushValue(lua_State* L, const std::any& value);
        // Calls the field `name` as a method with the arguments; false without an owner, a Lua state or such a
        // function. A Lua error raises RuntimeError (the stack is restored first).
        virtual bool CallMethod(const WString& name, const std::vector<sol::object>& args,
                                std::vector<sol::object>& results);
        virtual bool CallMethod(const WString& name, const std::vector<sol::object>& args = {});
        // Connects the output field holding `output` to the target's field holding `input`.
        virtual bool Connect(const sol::object& output, std::shared_ptr<Component> target, const sol::object& input,
                             const sol::object& args);
        using Component::Connect;

        void ReceiveInput(std::shared_ptr<Component> source, const WString& input, std::vector<std::any> args) override;
        void Start() override;
        void Update() override;
        void Collide(std::shared_ptr<Entity> other, const Vec3& position, const Vec3& normal, float speed) override;
        std::shared_ptr<Component> Copy() override;
        bool Load(orvantis::table& properties, std::shared_ptr<Stream> stream, std::shared_ptr<Map> scene,
                  int flags) override;
        bool Save(orvantis::table& properties, std::shared_ptr<Stream> stream, std::shared_ptr<Map> scene,
                  int flags) override;

        // The Lua state of the component's fields, else the engine's state; null when there is none.
        lua_State* GetLuaState();

        WString path;

    private:
        bool RunHook(const WString& name, const std::vector<sol::object>& args, bool& armed);
    };

    // The definitions registered with RegisterComponent, kept by name in the Lua state's own registry (so they go
    // with the state); the lookup gives nil for a name never registered.
    void RegisterComponent(lua_State* L, const std::string& name, const sol::object& definition);
    sol::object GetRegisteredComponent(lua_State* L, const std::string& name);
}
