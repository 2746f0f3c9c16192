#pragma once

// Binding C++ callables as Lua functions: free functions, member functions (the object is the first Lua
// argument), lambdas and other function objects, and overload sets tried in their listed order.

#include "scripting/sol/stack.h"
#include "scripting/sol/state.h"

#include <array>
#include <functional>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>

namespace sol
{
    template <class... Functions>
    struct overload_set
    {
        std::tuple<Functions...> functions;
    };

    // The functions are tried in order; the first whose argument count and types match the call runs. When none
    // matches the call raises "sol: no matching function call takes this number of arguments and the specified
    // types".
    template <class... Functions>
    overload_set<std::decay_t<Functions>...> overload(Functions&&... functions)
    {
        return {{std::forward<Functions>(functions)...}};
    }

    // A function named at compile time: `set_function("Add", sol::direct<&Add>)`. Its Lua function calls it
    // directly, so the compiler can inline it into the argument checks; worth it for small functions called
    // often, where reaching a function held at run time is a noticeable part of each call.
    template <auto Function>
    struct direct_function
    {
        template <class... A>
        decltype(auto) operator()(A&&... arguments) const
        {
            return std::invoke(Function, std::forward<A>(arguments)...);
        }
    };

    template <auto Function>
    inline constexpr direct_function<Function> direct{};

    namespace detail
    {
        template <class R, bool Member, class... P>
        struct signature
        {
        };

        template <class T>
        struct callable_traits;

        template <class R, class... A>
        struct callable_traits<R (*)(A...)>
        {
            using type = signature<R, false, A...>;
        };
        template <class R, class... A>
        struct callable_traits<R (*)(A...) noexcept>
        {
            using type = signature<R, false, A...>;
        };

        // Member functions: the object comes first.
        template <class R, class C, class... A>
        struct callable_traits<R (C::*)(A...)>
        {
            using type = signature<R, true, C&, A...>;
            using as_call_operator = signature<R, false, A...>;
        };
        template <class R, class C, class... A>
        struct callable_traits<R (C::*)(A...) const>
        {
            using type = signature<R, true, const C&, A...>;
            using as_call_operator = signature<R, false, A...>;
        };
        template <class R, class C, class... A>
        struct callable_traits<R (C::*)(A...) noexcept>
        {
            using type = signature<R, true, C&, A...>;
            using as_call_operator = signature<R, false, A...>;
        };
        template <class R, class C, class... A>
        struct callable_traits<R (C::*)(A...) const noexcept>
        {
            using type = signature<R, true, const C&, A...>;
            using as_call_operator = signature<R, false, A...>;
        };

        template <class F>
        struct function_signature
        {
            using type = typename callable_traits<F>::type;
        };
        template <class F>
            requires has_call_operator<F>
        struct function_signature<F>
        {
            using type = typename callable_traits<decltype(&F::operator())>::as_call_operator;
        };
        template <auto Function>
        struct function_signature<direct_function<Function>>
        {
            using type = typename callable_traits<decltype(Function)>::type;
        };

        template <class F, class Signature>
        struct invoker;

        template <class F, class R, bool Member, class... P>
        struct invoker<F, signature<R, Member, P...>>
        {
            // Number of Lua arguments the function takes.
            static constexpr int arity = (0 + ... + arg_traits<P>::consumes);

            // Lua stack index of each parameter.
            static constexpr std::array<int, sizeof...(P)> positions = [] {
                std::array<int, sizeof...(P)> at{};
                int next = 1;
                std::size_t i = 0;
                ((at[i++] = next, next += arg_traits<P>::consumes), ...);
                return at;
            }();

            static const std::type_info* described() noexcept { return &typeid(R(P...)); }

            static bool matches(lua_State* L, int argumentCount) noexcept
            {
                return argumentCount == arity && check_all(L, std::index_sequence_for<P...>{});
            }

            // Checks every argument (raising the binding's argument errors), then calls.
            static int call_checked(lua_State* L, F& function)
            {
                if constexpr (Member)
                {
                    const int t = lua_type(L, 1);
                    if (t == LUA_TNIL || t == LUA_TNONE)
                        throw_self_error();
                }
                check_each(L, std::index_sequence_for<P...>{});
                return call_unchecked(L, function);
            }

            static int call_unchecked(lua_State* L, F& function)
            {
                return call_with(L, function, std::index_sequence_for<P...>{});
            }

        private:
            template <std::size_t... I>
            static bool check_all([[maybe_unused]] lua_State* L, std::index_sequence<I...>) noexcept
            {
                return (true && ... && arg_traits<P>::check(L, positions[I]));
            }

            template <std::size_t... I>
            static void check_each([[maybe_unused]] lua_State* L, std::index_sequence<I...>)
            {
                (check_argument<P>(L, positions[I], described()), ...);
            }

            template <std::size_t... I>
            static int call_with([[maybe_unused]] lua_State* L, F& function, std::index_sequence<I...>)
            {
                if constexpr (std::is_void_v<R>)
                {
                    std::invoke(function, static_cast<P>(arg_traits<P>::get(L, positions[I]))...);
                    return 0;
                }
                else
                    return push_result<R>(L, std::invoke(function, static_cast<P>(arg_traits<P>::get(L, positions[I]))...));
            }
        };

        template <class F>
        using invoker_of = invoker<F, typename function_signature<F>::type>;

        template <class F>
        [[gnu::always_inline]] inline int function_body(lua_State* L)
        {
            F& function = *static_cast<F*>(lua_touserdata(L, lua_upvalueindex(1)));
            return invoker_of<F>::call_checked(L, function);
        }

        template <class F>
        concept plain_function = std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>;

        template <class F>
            requires plain_function<F>
        [[gnu::noinline]] int call_plain_function(lua_State* L, F function)
        {
            const int results = protected_body(L, [&] { return invoker_of<F>::call_checked(L, function); });
            return results >= 0 ? results : lua_error(L);
        }

        // Reaching a closure's upvalue costs a small function about as much as checking all its arguments, so a
        // plain function is called through one of a few C functions made for its signature, each reading the
        // function pointer from its own slot of a table kept for the whole process. Slots are claimed once per
        // distinct function and never given back (a function's address stays what it is); functions past the
        // last slot are kept as their closure's light userdata.
        template <class F>
            requires plain_function<F>
        class plain_function_slots
        {
        public:
            static constexpr std::size_t count = 16;

            // The C function that calls `function`, or null when every slot holds another function.
            static lua_CFunction entry_for(F function)
            {
                if (!function)
                    return nullptr;
                std::lock_guard lock(claiming);
                for (std::size_t slot = 0; slot < count; ++slot)
                {
                    if (!functions[slot])
                        functions[slot] = function;
                    if (functions[slot] == function)
                        return entries[slot];
                }
                return nullptr;
            }

        private:
            template <std::size_t Slot>
            static int entry(lua_State* L)
            {
                return call_plain_function<F>(L, functions[Slot]);
            }

            template <std::size_t... Slot>
            static constexpr std::array<lua_CFunction, count> make_entries(std::index_sequence<Slot...>)
            {
                return {&entry<Slot>...};
            }

            static inline std::mutex claiming;
            static inline F functions[count] = {};
            static constexpr std::array<lua_CFunction, count> entries = make_entries(std::make_index_sequence<count>{});
        };

        template <class F>
            requires plain_function<F>
        int plain_function_closure(lua_State* L)
        {
            return call_plain_function<F>(L, reinterpret_cast<F>(lua_touserdata(L, lua_upvalueindex(1))));
        }

        // A function object without state (a lambda without captures) is made afresh for each call, so its Lua
        // function needs no upvalue.
        template <class F>
        concept stateless = std::is_empty_v<F> && std::is_default_constructible_v<F>;

        template <class F>
        [[gnu::always_inline]] inline int stateless_function_body(lua_State* L)
        {
            F function{};
            return invoker_of<F>::call_checked(L, function);
        }

        template <class... Fs>
        int overload_body(lua_State* L)
        {
            auto& set = *static_cast<overload_set<Fs...>*>(lua_touserdata(L, lua_upvalueindex(1)));
            const int argumentCount = lua_gettop(L);
            int results = 0;
            const bool called = std::apply(
                [&](auto&... functions) {
                    return (false || ... ||
                            [&](auto& function) {
                                using F = std::remove_reference_t<decltype(function)>;
                                if (!invoker_of<F>::matches(L, argumentCount))
                                    return false;
                                results = invoker_of<F>::call_unchecked(L, function);
                                return true;
                            }(functions));
                },
                set.functions);
            if (!called)
                throw_no_match();
            return results;
        }

        template <class D>
        int destroy_callable(lua_State* L)
        {
            static_cast<D*>(lua_touserdata(L, 1))->~D();
            return 0;
        }

        // Pushes a userdata holding `value` (the upvalue of a closure), with a collector when D needs one.
        template <class D, class V>
        void push_callable_storage(lua_State* L, V&& value)
        {
            static_assert(alignof(D) <= alignof(void*), "function objects are stored with pointer alignment");
            new (lua_newuserdatauv(L, sizeof(D), 0)) D(std::forward<V>(value));
            if constexpr (!std::is_trivially_destructible_v<D>)
            {
                static const char key = 0;
                if (lua_rawgetp(L, LUA_REGISTRYINDEX, &key) != LUA_TTABLE)
                {
                    lua_pop(L, 1);
                    lua_createtable(L, 0, 1);
                    lua_pushcfunction(L, &destroy_callable<D>);
                    lua_setfield(L, -2, "__gc");
                    lua_pushvalue(L, -1);
                    lua_rawsetp(L, LUA_REGISTRYINDEX, &key);
                }
                lua_setmetatable(L, -2);
            }
        }

        template <class F>
        int push_function(lua_State* L, F&& function)
        {
            using D = std::decay_t<F>;
            if constexpr (std::is_same_v<D, lua_CFunction>)
                lua_pushcfunction(L, function);
            else if constexpr (is_overload_set<D>::value)
            {
                push_callable_storage<D>(L, std::forward<F>(function));
                [&]<class... Fs>(overload_set<Fs...>*) {
                    lua_pushcclosure(L, &protect<&overload_body<Fs...>>, 1);
                }(static_cast<D*>(nullptr));
            }
            else if constexpr (stateless<D>)
                lua_pushcfunction(L, &protect<&stateless_function_body<D>>);
            else if constexpr (plain_function<D>)
            {
                if (lua_CFunction entry = plain_function_slots<D>::entry_for(function))
                    lua_pushcfunction(L, entry);
                else
                {
                    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
                    lua_pushcclosure(L, &plain_function_closure<D>, 1);
                }
            }
            else
            {
                push_callable_storage<D>(L, std::forward<F>(function));
                lua_pushcclosure(L, &protect<&function_body<D>>, 1);
            }
            return 1;
        }
    }

    template <class F>
    state_view& state_view::set_function(std::string_view name, F&& function)
    {
        detail::push_function(L, std::forward<F>(function));
        lua_setglobal(L, std::string(name).c_str());
        return *this;
    }
}
