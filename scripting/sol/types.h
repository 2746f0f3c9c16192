#pragma once

// Basic vocabulary of the Lua binding layer: Lua type codes, the nil marker, the calling-state handle, error and
// status types, and the exception-handler signature of a state.

#include <lua.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sol
{
    enum class type : int
    {
        none = LUA_TNONE,
        lua_nil = LUA_TNIL,
        boolean = LUA_TBOOLEAN,
        lightuserdata = LUA_TLIGHTUSERDATA,
        number = LUA_TNUMBER,
        string = LUA_TSTRING,
        table = LUA_TTABLE,
        function = LUA_TFUNCTION,
        userdata = LUA_TUSERDATA,
        thread = LUA_TTHREAD,
    };

    // The name Lua itself gives a type ("nil", "number", ...).
    std::string_view type_name(type t) noexcept;

    struct nil_t
    {
        friend bool operator==(nil_t, nil_t) noexcept { return true; }
    };
    inline constexpr nil_t lua_nil{};

    // A parameter of this type receives the state that called the bound function; it takes no Lua argument.
    struct this_state
    {
        lua_State* L = nullptr;
        operator lua_State*() const noexcept { return L; }
        lua_State* lua_state() const noexcept { return L; }
    };

    enum class load_mode
    {
        any,
        text,
        binary,
    };

    enum class call_status : int
    {
        ok = LUA_OK,
        yielded = LUA_YIELD,
        runtime = LUA_ERRRUN,
        syntax = LUA_ERRSYNTAX,
        memory = LUA_ERRMEM,
        handler = LUA_ERRERR,
        file = LUA_ERRFILE,
    };

    enum class lib
    {
        base,
        package,
        coroutine,
        string,
        os,
        math,
        table,
        debug,
        io,
        utf8,
    };

    // Errors the binding layer throws into C++ (script failures, panics).
    class error : public std::runtime_error
    {
    public:
        explicit error(const std::string& message) : std::runtime_error(message) {}
    };

    // An optional value; the reference form refers to an object it does not own.
    template <class T>
    class optional : public std::optional<T>
    {
    public:
        using std::optional<T>::optional;
    };

    template <class T>
    class optional<T&>
    {
    public:
        optional() noexcept = default;
        optional(std::nullopt_t) noexcept {}
        optional(T& value) noexcept : pointer(&value) {}

        bool has_value() const noexcept { return pointer != nullptr; }
        explicit operator bool() const noexcept { return pointer != nullptr; }
        T& operator*() const noexcept { return *pointer; }
        T* operator->() const noexcept { return pointer; }
        T& value() const
        {
            if (!pointer)
                throw std::bad_optional_access();
            return *pointer;
        }

    private:
        T* pointer = nullptr;
    };

    // Called with the exception (when it is a std::exception) that a bound function threw, and its description.
    // It pushes the Lua error value(s) and returns how many it pushed; the binding then raises the top one as a
    // Lua error. When the handler itself throws, that exception leaves the Lua call and reaches the C++ code that
    // entered Lua; Lua code (pcall included) never sees it.
    using exception_handler_function = int (*)(lua_State*, optional<const std::exception&>, std::string_view);

    // The handler a state uses until another is set: pushes the description as the error message.
    int default_exception_handler(lua_State* L, optional<const std::exception&> exception,
                                  std::string_view description);

    // The panic function a state uses unless given another: writes the message to stderr and throws sol::error.
    int default_at_panic(lua_State* L);

    // Message handler of protected calls: the error message followed by "stack traceback:" and the call levels.
    int default_traceback_handler(lua_State* L);
}
