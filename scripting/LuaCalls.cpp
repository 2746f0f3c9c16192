/*
 * Lets engine code work with Lua through plain functions: calling functions and globals, running
 * or checking source text, and handling values on the stack. The functions share the main Lua
 * state and its stack, so pushes, calls and pops must balance, and the higher-level calls note the
 * stack height first and restore it afterwards. Some functions create the state on demand through
 * Main, while others go through Existing and raise an error when there is none. Failures in a
 * called Lua function are raised as engine errors, whereas RunLuaCode prints them and ends the
 * process.
 */
#include "scripting/LuaCalls.h"

#include "core/Object.h"
#include "core/Print.h"
#include "math/Aabb.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scripting/LuaErrors.h"
#include "scripting/LuaState.h"
#include "scripting/ScriptFiles.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/state_data.h"

#include <cmath>
#include <sstream>

namespace Vornek::Core
{
    namespace
    {
        // GetLuaState is called for its side effect of making the state; the pointer is fetched
        // afterwards, when it can exist.
        lua_State* Main()
        {
            GetLuaState();
            return GetMainLuaState();
        }

        // The main state when it exists; wrappers that do not make the state use it.
        lua_State* Existing()
        {
            lua_State* L = GetMainLuaState();
            if (!L)
                RuntimeError(u"There is no Lua state.");
            return L;
        }

        // A default stream keeps six significant digits: 3.0 becomes "3", 0.1 stays "0.1" and
        // 1234567 becomes "1.23457e+06".
        std::string NumberText(double value)
        {
            std::ostringstream text;
            text << value;
            return text.str();
        }
    }

    // Returns false only when there is no state. An error inside the Lua function goes to
    // RuntimeError instead, so callers need not inspect results for it.
    bool CallLuaFunction(const sol::protected_function& function, const std::vector<sol::object>& arguments,
                         std::vector<sol::object>& results)
    {
        lua_State* L = Main();
        if (!L)
            return false;
        const int height = lua_gettop(L);
        const sol::protected_function_result result = function.call(arguments);
        if (!result.valid())
        {
            // Lua errors may carry any value. Strings and numbers have a text form and are shown;
            // a table, nil or an absent value falls through to the general message.
            const sol::type t = result.values().empty() ? sol::type::lua_nil : result.values().front().get_type();
            if (t == sol::type::string || t == sol::type::number)
                RuntimeError(WString::FromUtf8Lossy(result.error_message()));
            RuntimeError(u"Unknown Lua error.");
        }
        // The values are taken before the stack is cut back, since they would otherwise be gone
        // from it.
        results = result.values();
        RestoreLuaStack(height);
        return true;
    }

    // A reference may have been taken in a coroutine; the copy belongs to the main state, where
    // the other functions here work.
    sol::reference CopyLuaReference(const sol::reference& value)
    {
        return value.copy_to(Main());
    }

    // The function and its arguments must already be on the stack, the function lowest. lua_pcall
    // removes them and leaves the results, or one error value on failure.
    bool LuaPCall(int argumentCount, int resultCount, int handlerIndex)
    {
        lua_State* L = Existing();
        if (lua_pcall(L, argumentCount, resultCount, handlerIndex) == LUA_OK)
            return true;
        // The pending exception is asked for first, so that it gets its own message rather than
        // being reported as an ordinary Lua error.
        if (sol::detail::take_pending_exception(L))
            RuntimeError(u"Lua exception occurred.");
        ReportLuaCallError();
    }

    // False means that no function of that name exists, so a caller can treat a script hook as
    // optional. An error within the function is raised by CallLuaFunction.
    bool CallLuaGlobal(const WString& name, const std::vector<sol::object>& arguments, std::vector<sol::object>& results)
    {
        lua_State* L = Main();
        const int height = lua_gettop(L);
        const int t = lua_getglobal(L, name.ToUtf8String().c_str());
        // Only real functions count: a table made callable through its metatable is refused like a
        // missing name.
        if (t != LUA_TFUNCTION)
        {
            RestoreLuaStack(height);
            return false;
        }
        // The object keeps its own reference to the function, so the stack slot can be released
        // before the call.
        const sol::protected_function function(L, -1);
        RestoreLuaStack(height);
        return CallLuaFunction(function, arguments, results);
    }

    // Keeps the first result only. A missing function and one that returns nothing both give an
    // empty object; use the overload returning bool to tell them apart.
    sol::object CallLuaGlobal(const WString& name, const std::vector<sol::object>& arguments)
    {
        std::vector<sol::object> results;
        if (!CallLuaGlobal(name, arguments, results) || results.empty())
            return {};
        return results.front();
    }

    sol::object GetLuaGlobal(const WString& name)
    {
        sol::state* lua = GetScriptState();
        return lua ? lua->get(name.ToUtf8String()) : sol::object();
    }

    // The script state must already exist, as its pointer is used directly.
    void SetLuaGlobal(const WString& name, const sol::reference& value)
    {
        GetScriptState()->set(name.ToUtf8String(), value);
    }

    int LuaGetTop()
    {
        return lua_gettop(Main());
    }

    int GetLuaStackSize()
    {
        return LuaGetTop();
    }

    // Can only shrink the stack or leave it alone. From a height of 5, asking for 3 drops two
    // values, while asking for 7 is an error, because lua_settop would otherwise pad the gap with
    // nils.
    int RestoreLuaStack(int height)
    {
        lua_State* L = Main();
        if (height < 0 || lua_gettop(L) < height)
            RuntimeError(u"Stack size error.");
        lua_settop(L, height);
        if (lua_gettop(L) != height)
            RuntimeError(u"Stack size error.");
        return height;
    }

    int SetLuaStackSize(int height)
    {
        return RestoreLuaStack(height);
    }

    std::string LuaTypeName(int index)
    {
        lua_State* L = Existing();
        if (lua_isstring(L, index))
            return "string";
        switch (lua_type(L, index))
        {
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return "boolean";
        case LUA_TLIGHTUSERDATA: return "lightuserdata";
        case LUA_TNUMBER: return "number";
        case LUA_TSTRING: return "string";
        case LUA_TTABLE: return "table";
        case LUA_TFUNCTION: return "function";
        case LUA_TUSERDATA: return "userdata";
        default: return "";
        }
    }

    // Depth limits how far tables are opened, and quote applies to strings. At depth 1, {1, "a"}
    // gives {1=1,2="a"}, and {x={5}} gives {x={}} because the inner table is reached at depth 0.
    // The limit also ends the recursion for tables that contain themselves.
    std::string LuaValueToString(int index, int depth, bool quote)
    {
        lua_State* L = Existing();
        // Made absolute because the table case pushes values, which would shift the meaning of a
        // negative index.
        const int at = lua_absindex(L, index);
        switch (lua_type(L, at))
        {
        case LUA_TNUMBER:
            return NumberText(lua_tonumber(L, at));
        case LUA_TSTRING:
        {
            // Text that reads as a number is printed as one and without quotes, so "007" gives 7.
            if (lua_isnumber(L, at))
                return NumberText(lua_tonumber(L, at));
            std::size_t size = 0;
            const char* data = lua_tolstring(L, at, &size);
            std::string text(data, size);
            if (!quote)
                return text;
            // Line breaks become spaces so that a quoted value stays on one line.
            for (char& c : text)
                if (c == '\n')
                    c = ' ';
            return "\"" + text + "\"";
        }
        case LUA_TTABLE:
        {
            if (depth <= 0)
                return "{}";
            const int height = lua_gettop(L);
            std::string text = "{";
            bool first = true;
            // lua_next expects the key on top and the table just below it, so a copy of the table
            // is pushed, followed by nil to start the walk.
            lua_pushvalue(L, at);
            lua_pushnil(L);
            while (lua_next(L, -2) != 0)
            {
                text += first ? "" : ",";
                first = false;
                // The key is read through a copy, leaving the one that lua_next continues from
                // untouched.
                lua_pushvalue(L, -2);
                text += LuaValueToString(-1, 0, false);
                lua_pop(L, 1);
                text += "=" + LuaValueToString(-1, depth - 1, true);
                // Drops the value but leaves the key, which the next lua_next call consumes.
                lua_pop(L, 1);
            }
            lua_settop(L, height);
            return text + "}";
        }
        case LUA_TNIL: return "nil";
        case LUA_TFUNCTION: return lua_iscfunction(L, at) ? "[CFunction]" : "[Function]";
        case LUA_TTHREAD: return "[Thread]";
        case LUA_TUSERDATA: return "<userdata>";
        case LUA_TLIGHTUSERDATA: return "[LightUserData]";
        case LUA_TBOOLEAN: return lua_toboolean(L, at) ? "true" : "false";
        default: return "(?)";
        }
    }

    // Compiles without running. On success the stack holds the compiled function and on failure
    // the message; restoring the height discards either, so the message has to be printed first.
    bool CheckLuaCode(const std::string& code)
    {
        lua_State* L = Main();
        const int height = lua_gettop(L);
        // Mode "t" accepts source text only and refuses precompiled chunks.
        const bool compiled = luaL_loadbufferx(L, code.data(), code.size(), "", "t") == LUA_OK;
        if (!compiled)
            Print(String("Lua:" + sol::detail::error_text(L, -1)));
        RestoreLuaStack(height);
        return compiled;
    }

    // A file that cannot be read also gives false, without a message from this function.
    bool CheckLuaFile(const std::string& path)
    {
        const std::optional<std::string> code = ScriptFiles::ReadWholeFile(path);
        return code && CheckLuaCode(*code);
    }

    // The exception's text is kept and handled after the catch block, so the stack check below
    // runs for success and failure alike. True is the sole return value; a failure goes to
    // EndProcessAfterScriptError.
    bool RunLuaCode(const String& code)
    {
        sol::state* lua = GetLuaState();
        const int height = lua_gettop(lua->lua_state());
        std::string failure;
        try
        {
            lua->script(code, {}, sol::load_mode::text);
        }
        catch (const std::exception& error)
        {
            failure = std::string("Error: ") + error.what();
        }
        Assert(lua_gettop(lua->lua_state()) == height);
        if (!failure.empty())
        {
            Print(String(failure));
            EndProcessAfterScriptError();
        }
        return true;
    }

    bool LuaIsNil(int index) { return lua_type(Existing(), index) == LUA_TNIL; }
    bool LuaIsBoolean(int index) { return lua_type(Existing(), index) == LUA_TBOOLEAN; }
    // Follows Lua's conversion rules rather than the exact type: the string "10" counts as a
    // number, and in LuaIsString a number counts as a string. LuaGetType gives the exact type.
    bool LuaIsNumber(int index) { return lua_isnumber(Existing(), index) != 0; }
    bool LuaIsString(int index) { return lua_isstring(Existing(), index) != 0; }
    bool LuaIsTable(int index) { return lua_type(Existing(), index) == LUA_TTABLE; }
    bool LuaIsFunction(int index) { return lua_type(Existing(), index) == LUA_TFUNCTION; }
    // True for both full and light userdata.
    bool LuaIsUserdata(int index) { return lua_isuserdata(Existing(), index) != 0; }
    int LuaGetType(int index) { return lua_type(Existing(), index); }
    bool LuaToBoolean(int index) { return lua_toboolean(Existing(), index) != 0; }
    // A value that cannot be converted gives 0, with no sign of the failure; test with LuaIsNumber
    // first where that matters.
    double LuaToNumber(int index) { return lua_tonumberx(Existing(), index, nullptr); }
    float LuaToFloat(int index) { return static_cast<float>(LuaToNumber(index)); }

    std::string LuaToString(int index)
    {
        lua_State* L = Existing();
        if (!lua_isstring(L, index))
            return "";
        // lua_tolstring turns a number into a string in place, so it works on a copy and the
        // caller's value keeps its type.
        lua_pushvalue(L, index);
        std::size_t size = 0;
        const char* data = lua_tolstring(L, -1, &size);
        // Copied with its length, so embedded zeros survive, and before the pop, after which Lua
        // may free the characters.
        std::string text(data, size);
        lua_pop(L, 1);
        return text;
    }

    void LuaPushNil() { lua_pushnil(Existing()); }

    void LuaPushBoolean(bool value)
    {
        lua_State* L = Main();
        if (!lua_checkstack(L, 1))
            RuntimeError(u"Stack size error.");
        lua_pushboolean(L, value ? 1 : 0);
    }

    // The fraction is dropped before the test, so 0.5 and -0.9 push false while 1.5 pushes true.
    void LuaPushBoolean(double value) { LuaPushBoolean(std::trunc(value) != 0.0); }
    void LuaPushNumber(double value) { lua_pushnumber(Existing(), value); }
    void LuaPushFloat(float value) { lua_pushnumber(Main(), value); }
    // Pushes a floating-point value, so 3 shows as 3.0 in Lua; LuaPushInteger keeps the integer
    // form.
    void LuaPushInt(int value) { lua_pushnumber(Main(), value); }
    void LuaPushInteger(int value) { lua_pushinteger(Existing(), value); }
    void LuaPushString(const std::string& value) { lua_pushlstring(Existing(), value.data(), value.size()); }
    void LuaPushValue(int index) { lua_pushvalue(Existing(), index); }
    void LuaPushObject(std::shared_ptr<Object> object) { sol::stack::push(Main(), std::move(object)); }
    void LuaPushVec2(const Vec2& value) { sol::stack::push(Main(), value); }
    void LuaPushVec3(const Vec3& value) { sol::stack::push(Main(), value); }
    void LuaPushVec4(const Vec4& value) { sol::stack::push(Main(), value); }
    void LuaPushMat3(const Mat3& value) { sol::stack::push(Main(), value); }
    void LuaPushMat4(const Mat4& value) { sol::stack::push(Main(), value); }
    void LuaPushAabb(const Aabb& value) { sol::stack::push(Main(), value); }

    // Reads the top of the stack without popping it. Anything other than a Vec3 gives the zero
    // vector.
    Vec3 LuaToVec3()
    {
        const Vec3* held = sol::detail::to_class<Vec3>(Existing(), -1);
        return held ? *held : Vec3(0.0f);
    }
    void LuaNewTable() { lua_createtable(Existing(), 0, 0); }
    // Expects the key on top and replaces it with the value found. LuaSetTable expects the key
    // with the value above it and removes both.
    void LuaGetTable(int index) { lua_gettable(Existing(), index); }
    void LuaSetTable(int index) { lua_settable(Existing(), index); }
    void LuaGetField(const std::string& name, int index) { lua_getfield(Existing(), index, name.c_str()); }
    void LuaSetField(const std::string& name, int index) { lua_setfield(Existing(), index, name.c_str()); }
    void LuaGetGlobal(const std::string& name) { lua_getglobal(Existing(), name.c_str()); }
    void LuaSetGlobal(const std::string& name) { lua_setglobal(Existing(), name.c_str()); }

    void LuaPop(int count)
    {
        // The guard matters because lua_pop(L, -1) amounts to lua_settop(L, 0), which would clear
        // the whole stack.
        if (count > 0)
            lua_pop(Existing(), count);
    }

    void LuaRemove(int index) { lua_remove(Existing(), index); }
    void LuaCollectGarbage() { lua_gc(Existing(), LUA_GCCOLLECT, 0); }

    // With no state there is nothing to collect, so the answer is 0, where LuaCollectGarbage
    // raises an error.
    int LuaGC(int what, int data)
    {
        lua_State* L = GetMainLuaState();
        return L ? lua_gc(L, what, data) : 0;
    }
}
