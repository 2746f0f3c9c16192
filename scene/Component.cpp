#include "scene/Component.h"

#include "core/EventListeners.h"
#include "core/Events.h"
#include "core/Print.h"
#include "scene/Entity.h"
#include "scene/LuaComponent.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"

namespace Vornek
{
    namespace
    {
        // The event listener of Component::Listen: it refers to its component weakly, so a component whose entity
        // died is not kept alive by the event table, and it stops answering once the component has no owner.
        class ComponentEventListener : public ScriptEventListener
        {
        public:
            explicit ComponentEventListener(std::weak_ptr<Component> component) : component(std::move(component)) {}

            bool Invoke(const Event& event) override
            {
                auto target = component.lock();
                if (!target || !target->GetEntity())
                    return true;
                return target->ProcessEvent(event);
            }

        private:
            std::weak_ptr<Component> component;
        };

        // Counts the nesting of FireOutputs on one component for as long as a delivery runs.
        class FiringScope
        {
        public:
            explicit FiringScope(int& depth) : depth(depth) { ++depth; }
            ~FiringScope() { --depth; }
            FiringScope(const FiringScope&) = delete;
            FiringScope& operator=(const FiringScope&) = delete;

        private:
            int& depth;
        };
    }

    Component::~Component() = default;

    sol::object Component::GetField(std::string key)
    {
        return Object::GetField(std::move(key));
    }

    void Component::SetField(std::string key, sol::object value)
    {
        fieldnames.insert(key);
        Object::SetField(std::move(key), std::move(value));
    }

    void Component::ForEachLuaField(const std::function<void(const std::string& name, const sol::object& value)>& visit)
    {
        for (const std::string& key : std::vector<std::string>(fieldnames.begin(), fieldnames.end()))
            visit(key, Object::GetField(key));
    }

    void Component::SetLuaField(std::string key, sol::object value)
    {
        auto owner = entity.lock();
        if (owner && value.get_type() == sol::type::function)
        {
            if (key == "Update")
            {
                updatearmed = true;
                if (auto world = owner->GetWorld())
                    world->updateentities.insert(owner);
            }
            else if (key == "Collision")
            {
                collidearmed = true;
                owner->InternalRecordCollisions(true);
            }
        }
        SetField(std::move(key), std::move(value));
    }

    void Component::ReceiveInput(std::shared_ptr<Component>, const WString&, std::vector<std::any>) {}

    void Component::Start() {}

    void Component::Decline()
    {
        if (auto owner = entity.lock())
            owner->idlecount += 1;
    }

    void Component::Update()
    {
        Decline();
    }

    void Component::Collide(std::shared_ptr<Entity>, const Vec3&, const Vec3&, float)
    {
        Decline();
    }

    std::shared_ptr<Component> Component::Copy()
    {
        return nullptr;
    }

    bool Component::Load(orvantis::table&, std::shared_ptr<Stream>, std::shared_ptr<Map>, int)
    {
        return true;
    }

    bool Component::Save(orvantis::table&, std::shared_ptr<Stream>, std::shared_ptr<Map>, int)
    {
        return true;
    }

    bool Component::ProcessEvent(const Event&)
    {
        return true;
    }

    std::shared_ptr<Entity> Component::GetEntity() const
    {
        return entity.lock();
    }

    void Component::Connect(const WString& output, std::shared_ptr<Component> target, const WString& input,
                            std::vector<std::any> args)
    {
        Connection connection;
        connection.target = target;
        connection.input = input;
        connection.args = std::move(args);
        outputs[output].push_back(std::move(connection));
    }

    void Component::Connect(const WString& output, std::function<void()> callback)
    {
        Connection connection;
        connection.callback = std::move(callback);
        outputs[output].push_back(std::move(connection));
    }

    void Component::Listen(EventId id, std::shared_ptr<Object> source)
    {
        auto self = std::static_pointer_cast<Component>(SharedFromThis());
        ListenEvent(id, std::move(source), std::make_shared<ComponentEventListener>(self));
    }

    bool Component::EventCallback(const Event& event, std::shared_ptr<Object> extra)
    {
        auto component = std::dynamic_pointer_cast<Component>(extra);
        return component ? component->ProcessEvent(event) : true;
    }

    void Component::CallLuaConnection(const Connection& connection)
    {
        auto target = std::dynamic_pointer_cast<LuaComponent>(connection.target.lock());
        if (!target || !connection.luafunction.valid())
            return;
        std::vector<sol::object> arguments;
        lua_State* L = connection.luafunction.lua_state();
        arguments.push_back(sol::make_object(L, target));
        if (connection.luaargs.get_type() == sol::type::table)
            for (const auto& [key, value] : connection.luaargs.as<sol::table>())
                arguments.push_back(value);
        auto result = sol::protected_function(connection.luafunction).call(arguments);
        if (!result.valid())
            Print(WString::FromUtf8Lossy("Error: " + result.error_message()));
    }

    // The list is walked as a copy: a delivery may connect more to the same output. Deliveries that come back
    // to this component more than MaxFiringDepth times deep (a cycle) are dropped with a warning.
    int Component::FireOutputs(const WString& output)
    {
        if (firingdepth >= MaxFiringDepth)
        {
            Print(u"Warning: component outputs nested too deeply, delivery of \"" + output + u"\" dropped.");
            return 0;
        }
        FiringScope scope(firingdepth);
        const std::vector<Connection> connections = outputs[output];
        auto self = std::static_pointer_cast<Component>(SharedFromThis());
        int count = 0;
        for (const Connection& connection : connections)
        {
            if (connection.callback)
                connection.callback();
            else if (connection.lua)
                CallLuaConnection(connection);
            else if (auto target = connection.target.lock(); target && target->GetEntity())
            {
                target->ReceiveInput(self, connection.input, connection.args);
                ++count;
            }
        }
        return count;
    }
}
