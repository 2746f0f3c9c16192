/*
 * Gives C++ callers a Lua state to work with: opens libraries, compiles and runs chunks, and turns
 * Lua failures into thrown errors. One state_data per Lua state, stored as a userdata in the
 * registry, holds the exception handler and an engine exception still on its way out; data_of
 * makes it on first use and the rest reach it through that function. While such an exception is
 * pending, the wrapped pcall, xpcall and resume raise an error again rather than return false to
 * the script. Stack slots are used only briefly, and results leave as handles or copied text.
 */
#include "scripting/sol/state.h"

#include "scripting/sol/state_data.h"
#include "scripting/sol/stack.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace sol
{
    namespace detail
    {
        namespace
        {
            // Only the address matters: it is a registry key that no other code can produce by
            // accident.
            char stateDataKey;

            // Runs as __gc. Lua frees the userdata block itself, so only the destructor is called
            // here, which releases a still pending exception.
            int destroy_state_data(lua_State* L)
            {
                static_cast<state_data*>(lua_touserdata(L, 1))->~state_data();
                return 0;
            }

            // After a protected call made by Lua code returned false: an engine exception on its way out of Lua
            // must not stop there, so it is raised again.
            int reraise_pending(lua_State* L, int, lua_KContext)
            {
                // The stack holds just the results of the wrapped call, so slot 1 is its success
                // flag. An ordinary Lua error has no pending exception and goes back to the script
                // as false plus message.
                if (lua_gettop(L) >= 1 && !lua_toboolean(L, 1) && has_pending_exception(L))
                {
                    // The text only carries the unwinding; the real exception stays in state_data,
                    // so each enclosing guarded call finds it and raises again too.
                    lua_pushliteral(L, "engine exception");
                    return lua_error(L);
                }
                return lua_gettop(L);
            }

            // Calls the wrapped library function (upvalue 1) with every argument, then checks for a pending
            // engine exception.
            int guarded_protected_call(lua_State* L)
            {
                lua_pushvalue(L, lua_upvalueindex(1));
                lua_insert(L, 1);
                // For pcall(f, 1, 2) the stack now holds the wrapped function and 3 arguments, so
                // 4 - 1 = 3 are passed. The continuation is needed because the callee may yield:
                // control then resumes in reraise_pending and never returns to this line.
                lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, &reraise_pending);
                return reraise_pending(L, LUA_OK, 0);
            }

            // Replaces table[name] (the table on top of the stack) by the guarded form of the function.
            void guard_protected_call(lua_State* L, const char* name)
            {
                lua_getfield(L, -1, name);
                if (lua_type(L, -1) != LUA_TFUNCTION)
                {
                    lua_pop(L, 1);
                    return;
                }
                // The closure takes the original function off the stack as its upvalue and
                // setfield pops the closure, so the table is on top again, as it is after the
                // early return.
                lua_pushcclosure(L, &guarded_protected_call, 1);
                lua_setfield(L, -2, name);
            }

            struct library
            {
                lib id;
                const char* name;
                lua_CFunction open;
            };

            // The standard order: base, table, string, math, debug, coroutine, utf8, package, os, io.
            constexpr library libraries[] = {
                {lib::base, "_G", &luaopen_base},
                {lib::table, LUA_TABLIBNAME, &luaopen_table},
                {lib::string, LUA_STRLIBNAME, &luaopen_string},
                {lib::math, LUA_MATHLIBNAME, &luaopen_math},
                {lib::debug, LUA_DBLIBNAME, &luaopen_debug},
                {lib::coroutine, LUA_COLIBNAME, &luaopen_coroutine},
                {lib::utf8, LUA_UTF8LIBNAME, &luaopen_utf8},
                {lib::package, LUA_LOADLIBNAME, &luaopen_package},
                {lib::os, LUA_OSLIBNAME, &luaopen_os},
                {lib::io, LUA_IOLIBNAME, &luaopen_io},
            };

            void open_library(lua_State* L, const library& library)
            {
                // Leaves the module table on the stack for the guards below; for the base library
                // that is the global table itself, where pcall and xpcall live.
                luaL_requiref(L, library.name, library.open, 1);
                if (library.id == lib::base)
                {
                    guard_protected_call(L, "pcall");
                    guard_protected_call(L, "xpcall");
                }
                else if (library.id == lib::coroutine)
                    guard_protected_call(L, "resume");
                lua_pop(L, 1);
            }

            const char* mode_text(load_mode mode)
            {
                switch (mode)
                {
                case load_mode::text: return "t";
                case load_mode::binary: return "b";
                case load_mode::any: break;
                }
                return "bt";
            }

            // Lua names a string chunk after its first line; a long text is not copied whole into the name.
            std::string chunk_name_of(std::string_view code, std::string_view chunkName)
            {
                if (!chunkName.empty())
                    return std::string(chunkName);
                const std::size_t end = code.find('\n');
                if (end == std::string_view::npos && code.size() <= 120)
                    return std::string(code);
                // A missing newline makes end the largest size_t, so min also covers long single
                // lines. "x = 1\ny = 2" becomes "x = 1...", and a 300-character line keeps its
                // first 120.
                return std::string(code.substr(0, std::min<std::size_t>(end, 120))) + "...";
            }
        }

        // The returned reference stays good after the pop because the registry keeps the userdata
        // alive until the state closes.
        state_data& data_of(lua_State* L)
        {
            if (lua_rawgetp(L, LUA_REGISTRYINDEX, &stateDataKey) == LUA_TUSERDATA)
            {
                auto* data = static_cast<state_data*>(lua_touserdata(L, -1));
                lua_pop(L, 1);
                return *data;
            }
            lua_pop(L, 1);
            auto* data = new (lua_newuserdatauv(L, sizeof(state_data), 0)) state_data();
            lua_createtable(L, 0, 1);
            lua_pushcfunction(L, &destroy_state_data);
            // __gc must be in the metatable before lua_setmetatable, since that is the moment Lua
            // marks the object for finalization; added later, the destructor would not run.
            lua_setfield(L, -2, "__gc");
            lua_setmetatable(L, -2);
            lua_rawsetp(L, LUA_REGISTRYINDEX, &stateDataKey);
            return *data;
        }

        std::exception_ptr take_pending_exception(lua_State* L)
        {
            std::exception_ptr pending;
            // Swapping with an empty pointer clears the slot, so one exception is delivered once
            // and later protected calls no longer see it as pending.
            pending.swap(data_of(L).pending);
            return pending;
        }

        bool has_pending_exception(lua_State* L)
        {
            return static_cast<bool>(data_of(L).pending);
        }

        std::string error_text(lua_State* L, int index)
        {
            const int t = lua_type(L, index);
            if (t == LUA_TSTRING || t == LUA_TNUMBER)
            {
                // lua_tolstring turns a number into a string in place, so it works on a copy and
                // the caller's value keeps its type.
                lua_pushvalue(L, index);
                std::size_t size = 0;
                const char* text = lua_tolstring(L, -1, &size);
                std::string copy(text, size);
                lua_pop(L, 1);
                return copy;
            }
            return std::string("(error object is a ") + lua_typename(L, t) + " value)";
        }
    }

    int default_exception_handler(lua_State* L, optional<const std::exception&>, std::string_view description)
    {
        lua_pushlstring(L, description.data(), description.size());
        return 1;
    }

    int default_at_panic(lua_State* L)
    {
        const char* message = lua_tostring(L, -1);
        std::string text = message ? message : "unprotected error in a call to Lua";
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        // Throwing leaves the panic function without returning to Lua, which would otherwise abort
        // the process.
        throw error(text);
    }

    int default_traceback_handler(lua_State* L)
    {
        const char* message = lua_tostring(L, 1);
        if (!message)
        {
            // Only a string from __tostring is accepted; any other outcome falls back to naming
            // the type of the error object.
            if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
                message = lua_tostring(L, -1);
            else
                message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
        luaL_traceback(L, L, message, 1);
        return 1;
    }

    // The order of the libraries array decides, not that of the request: {lib::io, lib::base}
    // opens base first. A library listed twice is opened once.
    void state_view::open_libraries(std::initializer_list<lib> wanted)
    {
        for (const auto& library : detail::libraries)
        {
            bool open = wanted.size() == 0;
            for (lib id : wanted)
                open = open || id == library.id;
            if (open)
                detail::open_library(L, library);
        }
    }

    table state_view::globals() const
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        table made(L, -1);
        lua_pop(L, 1);
        return made;
    }

    table state_view::registry() const
    {
        // The registry is reached through a pseudo-index, so it is copied to a real stack slot
        // that the handle can be made from.
        lua_pushvalue(L, LUA_REGISTRYINDEX);
        table made(L, -1);
        lua_pop(L, 1);
        return made;
    }

    // The proxy keeps the string_view rather than a copy of the characters, so the text behind
    // name must outlive the proxy.
    table_proxy<std::string_view> state_view::operator[](std::string_view name) const
    {
        return {globals(), name};
    }

    protected_function state_view::load(std::string_view code, std::string_view chunkName, load_mode mode) const
    {
        const std::string name = detail::chunk_name_of(code, chunkName);
        const int base = lua_gettop(L);
        if (luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), detail::mode_text(mode)) != LUA_OK)
        {
            // The message is copied before the stack is cut back, because Lua may collect the
            // string once it is popped.
            std::string message = detail::error_text(L, -1);
            lua_settop(L, base);
            throw error("sol: syntax error: " + message);
        }
        protected_function chunk(L, -1);
        lua_settop(L, base);
        return chunk;
    }

    protected_function_result state_view::script(std::string_view code, std::string_view chunkName,
                                                 load_mode mode) const
    {
        protected_function_result result = load(code, chunkName, mode).call({});
        if (!result.valid())
            throw error("sol: runtime error: " + result.error_message());
        return result;
    }

    void state_view::set_exception_handler(exception_handler_function handler) const
    {
        // Null puts the default back, so callers of the handler need no null check.
        detail::data_of(L).exception_handler = handler ? handler : &default_exception_handler;
    }

    exception_handler_function state_view::get_exception_handler() const
    {
        return detail::data_of(L).exception_handler;
    }

    void state_view::set_panic(lua_CFunction panic) const
    {
        lua_atpanic(L, panic);
    }

    state::state(lua_CFunction panic) : state_view(luaL_newstate())
    {
        // Throwing from the constructor means the destructor does not run, so lua_close never gets
        // a null state.
        if (!L)
            throw error("sol: cannot create a Lua state");
        lua_atpanic(L, panic);
        // Finalizers run in reverse order of marking when the state closes. Making the data now,
        // ahead of any user object, keeps it alive until theirs have run.
        detail::data_of(L);
    }

    // Closing also runs destroy_state_data; handles into this state must not be used afterwards.
    state::~state()
    {
        lua_close(L);
    }
}
