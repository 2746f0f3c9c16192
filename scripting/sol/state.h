#pragma once

#include "scripting/sol/protected_function.h"
#include "scripting/sol/table.h"

#include <initializer_list>
#include <string_view>

namespace sol
{
    template <class T>
    class usertype;

    // Operations on a Lua state that something else owns.
    class state_view
    {
    public:
        explicit state_view(lua_State* L) noexcept : L(L) {}

        lua_State* lua_state() const noexcept { return L; }
        operator lua_State*() const noexcept { return L; }

        // Opens the listed standard libraries under their standard global names (all of them when none are
        // listed). Opening the base library makes pcall and xpcall let engine exceptions through.
        void open_libraries(std::initializer_list<lib> libraries = {});
        template <class... Libs>
        void open_libraries(lib first, Libs... rest) { open_libraries({first, rest...}); }

        table globals() const;
        table registry() const;
        table create_table(int arraySize = 0, int hashSize = 0) const { return table::create(L, arraySize, hashSize); }

        template <class T = object>
        T get(std::string_view name) const { return globals().get<T>(name); }
        template <class Value>
        state_view& set(std::string_view name, Value&& value)
        {
            globals().set(name, std::forward<Value>(value));
            return *this;
        }
        table_proxy<std::string_view> operator[](std::string_view name) const;

        // Publishes a C++ callable, or an overload set, as a global function (defined in function.h).
        template <class F>
        state_view& set_function(std::string_view name, F&& function);

        // Creates the usertype of T under the global `name` (defined in usertype.h).
        template <class T, class... Args>
        usertype<T> new_usertype(std::string_view name, Args&&... args);

        // Compiles and runs `code` protected, with the traceback handler. A compile failure throws sol::error
        // "sol: syntax error: " + Lua's message, a runtime error "sol: runtime error: " + Lua's message (with the
        // traceback). An exception that a bound function let through reaches the caller unchanged. An empty
        // chunk name names the chunk after its text, as Lua does for strings. Only source text loads unless the
        // caller asks for precompiled chunks: Lua does not verify bytecode.
        protected_function_result script(std::string_view code, std::string_view chunkName = {},
                                         load_mode mode = load_mode::text) const;
        // Compiles `code` and returns the chunk as a function; throws "sol: syntax error: ..." on failure.
        protected_function load(std::string_view code, std::string_view chunkName = {},
                                load_mode mode = load_mode::text) const;

        void set_exception_handler(exception_handler_function handler) const;
        exception_handler_function get_exception_handler() const;
        void set_panic(lua_CFunction panic) const;

        int stack_top() const noexcept { return lua_gettop(L); }
        void collect_garbage() const { lua_gc(L, LUA_GCCOLLECT, 0); }

    protected:
        lua_State* L;
    };

    // Owns a new Lua state with the default panic function and exception handler; closes it when destroyed.
    class state : public state_view
    {
    public:
        explicit state(lua_CFunction panic = default_at_panic);
        state(const state&) = delete;
        state& operator=(const state&) = delete;
        ~state();
    };
}
