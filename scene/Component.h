#pragma once

#include "core/EventId.h"
#include "core/Object.h"
#include "core/WString.h"
#include "math/Vec3.h"
#include "scripting/sol/object.h"

#include <any>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace orvantis
{
    class table;
}

namespace Vornek
{
    class Entity;
    class Stream;
    class Map;
    struct Event;

    // A unit of behaviour attached to one entity. The entity holds its components; a component holds its entity
    // weakly. Hooks: Start when added, Update once a frame, Collide on collisions, TransformChanged after moves, Copy,
    // Load and Save. Outputs connect to inputs of other components, to callbacks or (Lua components) to Lua
    // functions. A hook with nothing to do declines by adding 1 to the owner's idle count.
    class Component : public Object
    {
    public:
        // A connection of one output: a callback, a Lua function of a target Lua component, or an input of a target
        // component, decided in that order.
        struct Connection
        {
            std::weak_ptr<Component> target;
            WString input;
            std::function<void()> callback;
            std::vector<std::any> args;
            bool lua = false;
            sol::object luafunction;
            sol::object luaargs;
        };

        // How deep one component's outputs may fire through each other (A -> B -> A ...) before a delivery is
        // dropped.
        static constexpr int MaxFiringDepth = 64;

        Component() = default;
        ~Component() override;

        sol::object GetField(std::string name) override;
        void SetField(std::string name, sol::object value) override;
        using Object::GetField;
        using Object::SetField;
        // Calls visit with every Lua field of the component, in name order.
        void ForEachLuaField(const std::function<void(const std::string& name, const sol::object& value)>& visit);

        virtual void SetLuaField(std::string key, sol::object value);
        virtual void ReceiveInput(std::shared_ptr<Component> source, const WString& input, std::vector<std::any> args);
        virtual void Start();
        virtual void Update();
        virtual void Collide(std::shared_ptr<Entity> other, const Vec3& position, const Vec3& normal, float speed);
        virtual std::shared_ptr<Component> Copy();
        virtual bool Load(orvantis::table& properties, std::shared_ptr<Stream> stream, std::shared_ptr<Map> scene,
                          int flags);
        virtual bool Save(orvantis::table& properties, std::shared_ptr<Stream> stream, std::shared_ptr<Map> scene,
                          int flags);
        // Delivers every connection of the output; returns how many target components received it.
        virtual int FireOutputs(const WString& output);
        virtual void TransformChanged() {}
        virtual bool ProcessEvent(const Event& event);
        std::shared_ptr<Entity> GetEntity() const;
        virtual void Connect(const WString& output, std::shared_ptr<Component> target, const WString& input,
                             std::vector<std::any> args = {});
        virtual void Connect(const WString& output, std::function<void()> callback);
        // Events of id from source reach ProcessEvent while the component lives (the listener holds it weakly).
        virtual void Listen(EventId id, std::shared_ptr<Object> source);

        static bool EventCallback(const Event& event, std::shared_ptr<Object> extra);

        // Publishes "ComponentClass" and "LuaComponentClass" and the global "RegisterComponent".
        static void BindClass(sol::state* lua);

        WString name;
        std::map<WString, std::vector<Connection>> outputs;

    protected:
        friend class Entity;
        // Adds 1 to the owner's idle count (nothing without an owner).
        void Decline();
        virtual void CallLuaConnection(const Connection& connection);

        std::weak_ptr<Entity> entity;
        bool collidearmed = true;
        bool updatearmed = true;
        int firingdepth = 0;
        std::set<std::string> fieldnames;
    };
}
