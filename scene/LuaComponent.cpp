/*
 * Runs components written in Lua by mapping engine hooks onto functions held in the component's
 * Lua fields. Start, Update, Collide, Copy, Load and Save all go through CallMethod, which puts
 * the component itself in front of the arguments. Update and Collide pass through RunHook first,
 * whose armed flags stop calls a script does not want. Loading turns properties into fields before
 * the script's own Load runs. Component definitions are kept apart from the instances, in a table
 * inside the Lua registry.
 */
#include "scene/LuaComponent.h"

#include "core/Print.h"
#include "core/String.h"
#include "core/Stream.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/dVec2.h"
#include "math/dVec3.h"
#include "math/dVec4.h"
#include "math/iVec2.h"
#include "math/iVec3.h"
#include "math/iVec4.h"
#include "scene/Entity.h"
#include "scripting/LuaState.h"
#include "scripting/TableLua.h"
#include "scripting/sol/sol.h"

namespace Vornek
{
    namespace
    {
        constexpr const char* registryKey = "vornek.components";

        // Leaves exactly one value, the table, on the stack, whether it was found or has just been
        // made. Each caller has to pop it.
        void PushComponentTable(lua_State* L)
        {
            if (lua_getfield(L, LUA_REGISTRYINDEX, registryKey) == LUA_TTABLE)
                return;
            // Drops the non-table value that the failed lookup pushed.
            lua_pop(L, 1);
            lua_newtable(L);
            // lua_setfield pops the value it stores, so a second reference is pushed to leave the
            // table on the stack for the caller.
            lua_pushvalue(L, -1);
            lua_setfield(L, LUA_REGISTRYINDEX, registryKey);
        }
    }

    // Registering a name again replaces its definition, and a nil definition removes the entry.
    void RegisterComponent(lua_State* L, const std::string& name, const sol::object& definition)
    {
        PushComponentTable(L);
        definition.push(L);
        // The definition lies on top, so the table is at -2. The call pops the definition and the
        // last pop removes the table, which leaves the stack as it was.
        lua_setfield(L, -2, name.c_str());
        lua_pop(L, 1);
    }

    sol::object GetRegisteredComponent(lua_State* L, const std::string& name)
    {
        PushComponentTable(L);
        lua_getfield(L, -1, name.c_str());
        // The object takes its own reference to the value, so it stays valid after the value and
        // the table are popped.
        sol::object definition(L, -1);
        lua_pop(L, 2);
        return definition;
    }

    namespace
    {
        // any_cast matches the exact stored type only, with no conversion, so each type needs its
        // own attempt. False means that nothing was pushed.
        template <typename T>
        bool PushIf(lua_State* L, const std::any& value)
        {
            if (const T* held = std::any_cast<T>(&value))
            {
                sol::make_object(L, *held).push(L);
                return true;
            }
            return false;
        }

        template <typename T>
        bool PushIntegerIf(lua_State* L, const std::any& value)
        {
            if (const T* held = std::any_cast<T>(&value))
            {
                lua_pushinteger(L, lua_Integer(*held));
                return true;
            }
            return false;
        }

        // Needs two to four numbers, as checked by IsSmallNumberArray, because the buffer holds
        // only four. Integers and floats may be mixed: [1, 2.5] becomes Vec2(1, 2.5).
        sol::object NumberArray(lua_State* L, orvantis::table& member)
        {
            const size_t count = member.size();
            float values[4] = {0, 0, 0, 0};
            for (size_t n = 0; n < count; ++n)
                values[n] = float(member[int(n)].is_float() ? member[int(n)].number : double(member[int(n)].integer));
            if (count == 2)
                return sol::make_object(L, Vec2(values[0], values[1]));
            if (count == 3)
                return sol::make_object(L, Vec3(values[0], values[1], values[2]));
            return sol::make_object(L, Vec4(values[0], values[1], values[2], values[3]));
        }

        bool IsSmallNumberArray(orvantis::table& member)
        {
            if (!member.is_array() || member.size() < 2 || member.size() > 4)
                return false;
            for (size_t n = 0; n < member.size(); ++n)
                if (!member[int(n)].is_number())
                    return false;
            return true;
        }

        // Turns a stored property into the Lua value a script sees. The test for small number
        // arrays must come before the general array test, or [0, 1, 0] would arrive as a table
        // instead of a Vec3. An unmatched kind, such as null, gives an empty object, which Load
        // skips.
        sol::object FieldOf(lua_State* L, orvantis::table& member)
        {
            if (IsSmallNumberArray(member))
                return NumberArray(L, member);
            if (member.is_object() || member.is_array())
                return sol::make_object(L, member.copy(false));
            if (member.is_float())
                return sol::make_object(L, member.number);
            // Integers are handed over as doubles, so values beyond 2^53 can lose their lowest
            // digits.
            if (member.is_integer())
                return sol::make_object(L, double(member.integer));
            if (member.is_boolean())
                return sol::make_object(L, member.boolean);
            if (member.is_string())
                return sol::make_object(L, member.text);
            return sol::object();
        }
    }

    lua_State* LuaComponent::GetLuaState()
    {
        lua_State* state = nullptr;
        // The walk goes over all the fields, so the check on state keeps the first one found.
        ForEachLuaField([&state](const std::string&, const sol::object& value) {
            if (!state && value.lua_state())
                state = value.lua_state();
        });
        return state ? state : Core::GetMainLuaState();
    }

    // Pushes one value for whatever the any holds, and nil for an empty any or an unlisted type.
    // An unsigned char becomes an integer, while a plain char becomes a one-character string.
    int LuaComponent::PushValue(lua_State* L, const std::any& value)
    {
        if (PushIntegerIf<int>(L, value) || PushIntegerIf<unsigned>(L, value) || PushIntegerIf<unsigned char>(L, value) ||
            PushIntegerIf<short>(L, value) || PushIntegerIf<unsigned short>(L, value))
            return 1;
        if (const char* c = std::any_cast<char>(&value))
        {
            lua_pushlstring(L, c, 1);
            return 1;
        }
        if (const float* f = std::any_cast<float>(&value))
        {
            lua_pushnumber(L, *f);
            return 1;
        }
        if (const double* d = std::any_cast<double>(&value))
        {
            lua_pushnumber(L, *d);
            return 1;
        }
        if (const std::string* s = std::any_cast<std::string>(&value))
        {
            lua_pushlstring(L, s->data(), s->size());
            return 1;
        }
        if (const String* s = std::any_cast<String>(&value))
        {
            lua_pushlstring(L, s->data(), s->size());
            return 1;
        }
        if (const WString* w = std::any_cast<WString>(&value))
        {
            const std::string utf8 = w->ToUtf8String();
            lua_pushlstring(L, utf8.data(), utf8.size());
            return 1;
        }
        if (PushIf<Vec2>(L, value) || PushIf<Vec3>(L, value) || PushIf<Vec4>(L, value) || PushIf<iVec2>(L, value) ||
            PushIf<iVec3>(L, value) || PushIf<iVec4>(L, value) || PushIf<dVec2>(L, value) ||
            PushIf<dVec3>(L, value) || PushIf<dVec4>(L, value))
            return 1;
        // A null pointer fails the test and ends as nil. The Entity pointer needs its own test
        // below, since any_cast does not convert a shared pointer to one of its base class.
        if (const auto* object = std::any_cast<std::shared_ptr<Object>>(&value); object && *object)
            return sol::make_object(L, *object).push(L);
        if (const auto* entity = std::any_cast<std::shared_ptr<Entity>>(&value); entity && *entity)
            return sol::make_object(L, *entity).push(L);
        lua_pushnil(L);
        return 1;
    }

    bool LuaComponent::CallMethod(const WString& methodname, const std::vector<sol::object>& args,
                                  std::vector<sol::object>& results)
    {
        lua_State* L = GetLuaState();
        if (!GetEntity() || !L)
            return false;
        const sol::object function = GetField(methodname);
        if (function.get_type() != sol::type::function)
            return false;
        std::vector<sol::object> arguments;
        // The component goes first, as the self of a method: a script function declared with a
        // colon receives it there, and the caller's arguments follow.
        arguments.push_back(sol::make_object(L, std::static_pointer_cast<LuaComponent>(SharedFromThis())));
        arguments.insert(arguments.end(), args.begin(), args.end());
        // The protected call restores the stack before anything is raised.
        auto result = sol::protected_function(function).call(arguments);
        if (!result.valid())
        {
            // Only strings and numbers are read as message text. An error raised with a table, for
            // instance, is reported with the fixed text.
            const sol::object error = result.values().empty() ? sol::object() : result.values()[0];
            const auto type = error.get_type();
            RuntimeError(type == sol::type::string || type == sol::type::number
                             ? WString::FromUtf8Lossy(error.as<std::string>())
                             : WString(u"Unknown Lua error."));
        }
        results = result.values();
        return true;
    }

    bool LuaComponent::CallMethod(const WString& methodname, const std::vector<sol::object>& args)
    {
        std::vector<sol::object> results;
        return CallMethod(methodname, args, results);
    }

    void LuaComponent::ReceiveInput(std::shared_ptr<Component>, const WString&, std::vector<std::any>) {}

    void LuaComponent::Start()
    {
        CallMethod(u"Start");
    }

    // Calls the hook while it is armed and tells whether it is still wanted. Once disarmed, it
    // returns false without touching Lua.
    bool LuaComponent::RunHook(const WString& hook, const std::vector<sol::object>& args, bool& armed)
    {
        if (!armed)
            return false;
        std::vector<sol::object> results;
        const bool called = CallMethod(hook, args, results);
        // A missing function or an explicit false as first result disarms the hook. No result, nil
        // or true keeps it armed, so a script that returns nothing goes on being called.
        const bool declined = !called || (!results.empty() && results[0].get_type() == sol::type::boolean &&
                                          !results[0].as<bool>());
        if (declined)
            armed = false;
        return !declined;
    }

    void LuaComponent::Update()
    {
        if (!RunHook(u"Update", {}, updatearmed))
            Decline();
    }

    // Without an owner the call is dropped and the hook stays armed. Without a Lua state, or when
    // RunHook refuses, the component declines.
    void LuaComponent::Collide(std::shared_ptr<Entity> other, const Vec3& position, const Vec3& normal, float speed)
    {
        lua_State* L = GetLuaState();
        if (!GetEntity())
            return;
        if (!L)
        {
            Decline();
            return;
        }
        // A missing other entity is passed as an empty object, so the remaining arguments keep
        // their places.
        const std::vector<sol::object> args{other ? sol::make_object(L, other) : sol::object(),
                                            sol::make_object(L, position), sol::make_object(L, normal),
                                            sol::make_object(L, double(speed))};
        if (!RunHook(u"Collide", args, collidearmed))
            Decline();
    }

    // A script function named Copy decides the result if there is one; otherwise every Lua field
    // is carried over. The result is null when the script's function returns nothing or something
    // other than a table or userdata.
    std::shared_ptr<Component> LuaComponent::Copy()
    {
        auto copy = std::make_shared<LuaComponent>();
        if (GetField(std::string("Copy")).get_type() == sol::type::function)
        {
            std::vector<sol::object> results;
            if (!CallMethod(u"Copy", {}, results) || results.empty())
                return nullptr;
            const auto type = results[0].get_type();
            if (type != sol::type::table && type != sol::type::userdata)
                return nullptr;
            copy->path = path;
            // Only entries with string keys can become fields, so the array part of the returned
            // table is left out.
            if (type == sol::type::table)
                for (const auto& [key, value] : results[0].as<sol::table>())
                    if (key.get_type() == sol::type::string)
                        copy->SetField(key.as<std::string>(), value);
            return copy;
        }
        if (!GetLuaState())
            return nullptr;
        // The fields are passed on as Lua values: a table held in a field is not cloned here.
        ForEachLuaField([&copy](const std::string& key, const sol::object& value) { copy->SetField(key, value); });
        copy->path = path;
        return copy;
    }

    bool LuaComponent::Load(orvantis::table& properties, std::shared_ptr<Stream> stream, std::shared_ptr<Map>,
                            int flags)
    {
        lua_State* L = GetLuaState();
        if (!L)
            return false;
        // Fields are set before the script's Load is called, so that function can already read
        // them. Entries without a name key, such as array elements, are skipped.
        for (auto& [key, member] : properties)
        {
            if (!key.is_name())
                continue;
            sol::object field = FieldOf(L, member);
            if (field.valid())
                SetField(key.name, field);
        }
        // The arguments are the properties, the stream or nil, nil in the scene's place, and the
        // flags. A script without a Load function is no failure: the result is ignored and true is
        // returned.
        CallMethod(u"Load", {sol::make_object(L, properties), stream ? sol::make_object(L, stream) : sol::object(),
                             sol::object(),
                             sol::make_object(L, flags)});
        return true;
    }

    bool LuaComponent::Save(orvantis::table& properties, std::shared_ptr<Stream> stream, std::shared_ptr<Map>,
                            int flags)
    {
        lua_State* L = GetLuaState();
        if (!L)
            return false;
        CallMethod(u"Save", {sol::make_object(L, properties), stream ? sol::make_object(L, stream) : sol::object(),
                             sol::object(),
                             sol::make_object(L, flags)});
        // Written after the script's Save, so the component's own path is what ends up under this
        // key.
        properties["path"] = path.ToUtf8String();
        return true;
    }

    // Finds both ends by comparing field values, not names. If several fields hold the output
    // function, the first one visited gives the connection its name.
    bool LuaComponent::Connect(const sol::object& output, std::shared_ptr<Component> target, const sol::object& input,
                               const sol::object& args)
    {
        if (fieldnames.empty() || !target)
            return false;
        std::string outputname;
        bool found = false;
        ForEachLuaField([&](const std::string& key, const sol::object& value) {
            if (!found && value == output)
            {
                outputname = key;
                found = true;
            }
        });
        if (!found)
            return false;
        bool hasinput = false;
        // The target must hold the input in one of its fields, or no connection is made.
        target->ForEachLuaField([&](const std::string&, const sol::object& value) { hasinput |= value == input; });
        if (!hasinput)
            return false;
        Connection connection;
        connection.target = target;
        connection.lua = true;
        connection.luafunction = input;
        connection.luaargs = args;
        // Connections gather in a list under the output's name, with no check for repeats:
        // connecting the same pair twice stores two entries.
        outputs[WString::FromUtf8Lossy(outputname)].push_back(std::move(connection));
        return true;
    }
}
