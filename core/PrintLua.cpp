/*
 * Publishes printing and error reporting to Lua and carries printed lines back to a debugger table
 * inside that state. Binding records the state and its life record, then installs
 * ForwardToDebuggee as the print hook; from then on Print calls it with each line it offers. There
 * is one record, so binding a second state moves the forwarding to that one.
 */
#include "core/Print.h"

#include "core/LuaStateLife.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"
#include "scripting/table.h"
#include "scripting/tablekey.h"

namespace Vornek::Core
{
    namespace
    {
        // The state whose debugger gets printed lines.
        lua_State* debuggeeState = nullptr;
        // Tells whether the state is still open, so the raw pointer above is used only after
        // asking it.
        std::shared_ptr<const LuaStateLife> debuggeeLife;

        // Runs protected: debuggee.print("log", line) when both exist; its errors are dropped by the caller.
        int CallDebuggeePrint(lua_State* L)
        {
            if (lua_getglobal(L, "debuggee") != LUA_TTABLE)
                return 0;
            if (lua_getfield(L, -1, "print") != LUA_TFUNCTION)
                return 0;
            // Index 1 still holds the line, below the table and the function; it is copied up as
            // the second argument, after "log".
            lua_pushliteral(L, "log");
            lua_pushvalue(L, 1);
            lua_call(L, 2, 0);
            return 0;
        }

        void ForwardToDebuggee(const std::string& line)
        {
            // The hook stays installed after the state closes, so this test has to come before the
            // stack is touched.
            if (!debuggeeLife || !debuggeeLife->IsOpen())
                return;
            lua_State* L = debuggeeState;
            const int top = lua_gettop(L);
            lua_pushcfunction(L, &CallDebuggeePrint);
            lua_pushlstring(L, line.data(), line.size());
            // The lookups and the call can raise Lua errors, and the protected call stops them
            // here. A failure leaves its message on the stack, which lua_settop then removes, so
            // printing leaves the stack as it was.
            lua_pcall(L, 1, 0, 0);
            lua_settop(L, top);
        }

        // A Lua integer prints all its digits; a float prints as a float does.
        void PrintNumber(double number, bool newline, sol::this_state lua)
        {
            // Index 1 is the script's first argument; sol supplies this_state itself. The integer
            // is read again from the stack because a double cannot hold all of them:
            // 9007199254740993 would arrive as 9007199254740992.
            if (lua_isinteger(lua, 1))
                Print(static_cast<long long>(lua_tointeger(lua, 1)), newline);
            else
                Print(number, newline);
        }

        void BindPrint(sol::state& lua)
        {
            // sol takes the first overload in this list whose argument count and types fit, so the
            // order matters. Table keys, tables, vectors, matrices and nil have no form with a
            // newline argument and end with a line break.
            lua.set_function(
                "Print",
                sol::overload(
                    [](double number, bool newline, sol::this_state state) { PrintNumber(number, newline, state); },
                    [](bool value) { Print(value); },
                    [](bool value, bool newline) { Print(value, newline); },
                    [](const WString& text) { Print(text); },
                    [](const WString& text, bool newline) { Print(text, newline); },
                    [](double number, sol::this_state state) {
                        if (lua_isinteger(state, 1))
                            Print(static_cast<long long>(lua_tointeger(state, 1)));
                        else
                            Print(static_cast<float>(number));
                    },
                    [](const orvantis::tablekey& key) { Print(String(key)); },
                    [](const orvantis::table& value) { Print(value); },
                    [](const Vec2& vector) { Print(vector.ToString()); },
                    [](const Vec3& vector) { Print(vector.ToString()); },
                    [](const Vec4& vector) { Print(vector.ToString()); },
                    [](const Mat4& matrix) { Print(matrix.ToString()); },
                    [](sol::nil_t) { Print("nil"); }));
        }

        void BindErrors(sol::state& lua)
        {
            lua.set_function("RuntimeError", [](const WString& message) { RuntimeError(message); });
            lua.set_function(
                "Assert",
                sol::overload([](bool condition) { Assert(condition); },
                              [](std::shared_ptr<Object> object) { Assert(std::move(object)); },
                              [](bool condition, const WString& message) { Assert(condition, message); },
                              [](std::shared_ptr<Object> object, const WString& message) {
                                  // The share is moved on, so the call needs no further change of
                                  // the reference count.
                                  Assert(std::move(object), message);
                              }));
        }
    }

    void BindPrintFunctions(sol::state* lua)
    {
        BindPrint(*lua);
        BindErrors(*lua);
        // Binding may run on a coroutine's state, which can be collected while the Lua state lives
        // on; the main thread lasts as long as the state itself.
        debuggeeState = sol::detail::main_thread(lua->lua_state());
        debuggeeLife = LuaStateLife::Of(lua->lua_state());
        // Installed last, when the state and its life record are both in place for the first line.
        SetScriptPrintHook(&ForwardToDebuggee);
    }
}
