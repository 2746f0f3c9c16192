/*
 * Turns compile-time descriptions of C++ members into the Lua values and entry objects that the
 * usertype core keeps in a class's metatable. new_usertype creates the class table, installs a
 * default constructor where T allows one, then feeds its arguments pairwise to a usertype handle,
 * whose bind picks a representation from each value's type. Data members and properties become
 * entries whose get and set run when a script reads or assigns the name; other values are pushed
 * as ordinary Lua values. Failures inside an entry travel as C++ exceptions as far as guarded,
 * which turns them into a negative result.
 */
#pragma once

// Usertypes: publishing a C++ class to Lua under a global class table, with its constructor "new", members read
// and written as properties, methods, metamethods and base classes.

#include "scripting/sol/function.h"
#include "scripting/sol/usertype_core.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sol
{
    // Put before `bases<...>()` in a usertype's arguments to declare the classes it derives from.
    struct base_classes_tag
    {
    };
    inline constexpr base_classes_tag base_classes{};
    // Carries the base list purely in its type; add_bases deduces the classes from it, so an
    // instance holds no data.
    template <class... Bases>
    struct bases
    {
    };

    // Given as the value of "new": the usertype has no constructor.
    struct no_construction
    {
    };
    inline constexpr no_construction no_constructor{};

    // Marks a missing setter at compile time: property_entry::set tests for this type and throws
    // the read-only message instead of calling anything.
    struct no_setter
    {
    };
    // Holds decayed copies of both callables, so a lambda passed as a temporary outlives the call
    // that registers it.
    template <class Getter, class Setter>
    struct property_wrapper
    {
        Getter getter;
        Setter setter;
    };
    // A property read through `getter` (called with the object) and written through `setter` (object, value).
    template <class Getter, class Setter>
    property_wrapper<std::decay_t<Getter>, std::decay_t<Setter>> property(Getter&& getter, Setter&& setter)
    {
        return {std::forward<Getter>(getter), std::forward<Setter>(setter)};
    }
    // A read-only property: assigning to it raises an error.
    template <class Getter>
    property_wrapper<std::decay_t<Getter>, no_setter> property(Getter&& getter)
    {
        return {std::forward<Getter>(getter), {}};
    }
    template <class Getter>
    property_wrapper<std::decay_t<Getter>, no_setter> readonly_property(Getter&& getter)
    {
        return {std::forward<Getter>(getter), {}};
    }
    template <class Member>
    struct readonly_wrapper
    {
        Member member;
    };
    // A data member that scripts may read but not assign.
    template <class Member>
    readonly_wrapper<Member> readonly(Member member)
    {
        return {member};
    }

    // Binding one of these overwrites the metamethod the core installs by default, such as __eq or
    // __pairs, except for index and new_index, which become fallbacks.
    enum class meta_function
    {
        // The core's own __index function stays in charge: a function bound here runs only for
        // keys that match no bound or inherited member. new_index works the same way for
        // assignments.
        index,
        new_index,
        call,
        length,
        equal_to,
        less_than,
        less_than_or_equal_to,
        addition,
        subtraction,
        multiplication,
        division,
        floor_division,
        modulus,
        power_of,
        unary_minus,
        concatenation,
        to_string,
        pairs,
        type,
        bitwise_and,
        bitwise_or,
        bitwise_xor,
        bitwise_not,
        bitwise_left_shift,
        bitwise_right_shift,
        close,
    };

    // The Lua name of a metamethod ("__index", ...).
    std::string_view to_string(meta_function function) noexcept;

    namespace detail
    {
        // Runs an entry's body and passes on its result count. An exception becomes an error value
        // on the Lua stack and -1, and the core calls lua_error only after seeing that negative
        // count, when the C++ frames of the body have already unwound.
        template <class Fn>
        int guarded(lua_State* L, Fn&& body) noexcept
        {
            try
            {
                return body();
            }
            catch (...)
            {
                return handle_exception(L);
            }
        }

        // Kept out of line and cold so that self_of stays small where it is inlined. A nil or
        // absent object gets the hint about ':' and '.', any other value an error naming the
        // expected class.
        template <class C>
        [[noreturn, gnu::noinline, gnu::cold]] void fail_self(lua_State* L)
        {
            const int t = lua_type(L, 1);
            if (t == LUA_TNIL || t == LUA_TNONE)
                throw_self_error();
            throw_argument_error(L, 1, info_of<C>().display_name(), nullptr);
        }

        template <class C>
        C& self_of(lua_State* L)
        {
            C* self = to_class<C>(L, 1);
            if (!self) [[unlikely]]
                fail_self<C>(L);
            return *self;
        }

        // A value of the wrong type for a data member; the message names it as the second argument, as the
        // member's setter would see it.
        template <class M>
        [[noreturn, gnu::noinline, gnu::cold]] void fail_member_value(lua_State* L)
        {
            // The stack is (object, key, value), possibly with the entry found by the lookup above
            // it. For (obj, "hp", "x") the two calls leave (obj, "x"), so the error reports stack
            // index 2.
            lua_settop(L, 3);
            lua_remove(L, 2);
            fail_argument<M>(L, 2, nullptr);
        }

        // Reads and writes one data member through its member pointer. C is the class that
        // declares the member, which may be a base of the usertype's class.
        template <class C, class M>
        struct data_member_entry final : member_entry
        {
            data_member_entry(M C::*member, bool writable) : member(member), writable(writable) {}

            int get(lua_State* L) noexcept override
            {
                return guarded(L, [&] { return push_inner(L, self_of<C>(L).*member, 1); });
            }

            int set(lua_State* L) noexcept override
            {
                return guarded(L, [&] {
                    // Const and array members cannot be assigned, so the assignment below must not
                    // even be compiled for them; they are read-only whatever writable says.
                    if constexpr (std::is_const_v<M> || std::is_array_v<M>)
                        throw argument_error(readonly_message);
                    else
                    {
                        if (!writable)
                            throw argument_error(readonly_message);
                        C& self = self_of<C>(L);
                        if constexpr (is_shared_ptr<M>::value)
                        {
                            // A nil assigned to a shared_ptr member empties it, and is handled
                            // before the type check so that it does not depend on what arg_traits
                            // accepts.
                            if (lua_isnil(L, 3))
                            {
                                (self.*member).reset();
                                return 0;
                            }
                        }
                        // The check comes before the conversion, so a value of the wrong type
                        // throws and leaves the member unchanged.
                        if (!arg_traits<M>::check(L, 3)) [[unlikely]]
                            fail_member_value<M>(L);
                        self.*member = arg_traits<M>::get(L, 3);
                    }
                    return 0;
                });
            }

            M C::*member;
            bool writable;
        };

        // Adapts a getter and setter to the entry interface by trimming the Lua stack to the
        // arguments each callable expects, then invoking it with checked arguments.
        template <class Getter, class Setter>
        struct property_entry final : member_entry
        {
            property_entry(Getter getter, Setter setter) : getter(std::move(getter)), setter(std::move(setter)) {}

            int get(lua_State* L) noexcept override
            {
                return guarded(L, [&] {
                    lua_settop(L, 1); // the getter takes the object alone
                    return invoker_of<Getter>::call_checked(L, getter);
                });
            }

            int set(lua_State* L) noexcept override
            {
                return guarded(L, [&] {
                    if constexpr (std::is_same_v<Setter, no_setter>)
                        throw argument_error(readonly_message);
                    else
                    {
                        // A first write arrives with the found entry as a fourth stack value, a
                        // remembered one with just three; cutting to three makes both look alike
                        // before the key is removed.
                        lua_settop(L, 3);
                        lua_remove(L, 2); // the setter takes (object, value)
                        // The core looks only at the sign of this count, so values returned by a
                        // setter are dropped.
                        return invoker_of<Setter>::call_checked(L, setter);
                    }
                    return 0;
                });
            }

            Getter getter;
            Setter setter;
        };

        template <class T>
        struct is_property : std::false_type
        {
        };
        template <class G, class S>
        struct is_property<property_wrapper<G, S>> : std::true_type
        {
        };
        template <class T>
        struct is_readonly : std::false_type
        {
        };
        template <class M>
        struct is_readonly<readonly_wrapper<M>> : std::true_type
        {
        };

        template <class T>
        struct member_pointer_parts;
        // Splits a member pointer type into its class and member type. M keeps its const, which
        // data_member_entry relies on to detect read-only members. For &Derived::x with x declared
        // in Base, owner is Base.
        template <class C, class M>
        struct member_pointer_parts<M C::*>
        {
            using owner = C;
            using member = M;
        };

        // True for classes with an accessible shared_from_this(). Their objects must be created
        // under a shared_ptr, or shared_from_this() would throw std::bad_weak_ptr.
        template <class T>
        concept shares_itself = requires(T& object) { object.shared_from_this(); };

        // "new": T.new() or T:new(); any other argument list matches nothing.
        template <class T>
        int construct_body(lua_State* L)
        {
            const int count = lua_gettop(L);
            // Upvalue 1 is the class table. T.new() arrives with 0 arguments and T:new() with 1,
            // the table itself; T.new(5) also has 1, but it is not that table and is rejected.
            if (count > 1 || (count == 1 && !lua_rawequal(L, 1, lua_upvalueindex(1))))
                throw_no_match();
            if constexpr (shares_itself<T>)
                push_shared(L, std::make_shared<T>());
            else
                push_value<T>(L);
            return 1;
        }

        template <class Key>
        std::string member_name(const Key& key)
        {
            if constexpr (std::is_same_v<std::decay_t<Key>, meta_function>)
                return std::string(to_string(key));
            else
                return std::string(std::string_view(key));
        }
    }

    // A light handle on a registration that lives in the Lua state: it stores only the state
    // pointer, so copies act on the same class and dropping one unregisters nothing. The state
    // must still be open when it is used.
    template <class T>
    class usertype
    {
    public:
        explicit usertype(lua_State* L) : L(L) {}

        // Binds `value` under `key` (a name or a meta_function); binding a name again replaces it.
        template <class Key, class Value>
        usertype& set(Key&& key, Value&& value)
        {
            bind(detail::member_name(key), std::forward<Value>(value));
            return *this;
        }
        template <class Key, class Value>
        usertype& set_function(Key&& key, Value&& value)
        {
            return set(std::forward<Key>(key), std::forward<Value>(value));
        }

        // Lets `made["name"] = value` call set. It refers to the usertype it came from and must
        // not outlive it; the key is stored decayed, so a string literal is held as a const char*.
        template <class Key>
        class proxy
        {
        public:
            proxy(usertype& owner, Key key) : owner(owner), key(std::move(key)) {}
            template <class Value>
            proxy& operator=(Value&& value)
            {
                owner.set(key, std::forward<Value>(value));
                return *this;
            }

        private:
            usertype& owner;
            Key key;
        };
        template <class Key>
        proxy<std::decay_t<Key>> operator[](Key&& key)
        {
            return {*this, std::forward<Key>(key)};
        }

        // Registers each base with a function that converts a T address to that base's address.
        // The cast has to go through T*, because a base may sit at an offset: with Base 16 bytes
        // into T, 0x1000 becomes 0x1010. Members the base already has are copied down, except
        // names T has bound itself.
        template <class... Bases>
        void add_bases(bases<Bases...>)
        {
            (detail::add_base(L, detail::info_of<T>(), detail::info_of<Bases>(),
                              [](void* derived) -> void* { return static_cast<Bases*>(static_cast<T*>(derived)); }),
             ...);
        }

        lua_State* lua_state() const noexcept { return L; }

    private:
        // Chooses the representation from the decayed type of the value. Pointers to member
        // functions are not member object pointers, so they reach the last branch and are pushed
        // like other functions.
        template <class Value>
        void bind(const std::string& name, Value&& value)
        {
            using D = std::decay_t<Value>;
            const detail::class_info& info = detail::info_of<T>();
            if constexpr (std::is_member_object_pointer_v<D>)
            {
                using Parts = detail::member_pointer_parts<D>;
                // The class's storage takes ownership of the entry. Binding the name again adds a
                // new entry without freeing the old one, so pointers to it held elsewhere stay
                // valid.
                detail::set_member_entry(
                    L, info, name,
                    std::make_unique<detail::data_member_entry<typename Parts::owner, typename Parts::member>>(value, true));
            }
            else if constexpr (detail::is_readonly<D>::value)
            {
                using Parts = detail::member_pointer_parts<decltype(value.member)>;
                detail::set_member_entry(
                    L, info, name,
                    std::make_unique<detail::data_member_entry<typename Parts::owner, typename Parts::member>>(
                        value.member, false));
            }
            else if constexpr (detail::is_property<D>::value)
            {
                using Entry = detail::property_entry<decltype(value.getter), decltype(value.setter)>;
                detail::set_member_entry(L, info, name, std::make_unique<Entry>(value.getter, value.setter));
            }
            else if constexpr (std::is_same_v<D, no_construction>)
            {
                // Clears "new" in the static table, whatever key was given, so T.new reads as nil
                // and calling it is a Lua error.
                lua_pushnil(L);
                detail::set_constructor(L, info);
            }
            else
            {
                stack::push(L, std::forward<Value>(value));
                detail::set_member_value(L, info, name);
            }
        }

        lua_State* L;
    };

    namespace detail
    {
        // Ends the recursion once every pair is consumed. A key left without a value matches
        // neither overload and fails to compile.
        template <class T>
        void bind_pairs(usertype<T>&)
        {
        }

        // The arguments of new_usertype: key and value pairs, and `base_classes, bases<...>()`.
        template <class T, class Key, class Value, class... Rest>
        void bind_pairs(usertype<T>& made, Key&& key, Value&& value, Rest&&... rest)
        {
            // Pairs are applied left to right, so the last of two equal keys wins. The base list
            // may stand anywhere, since inherited members never replace the class's own.
            if constexpr (std::is_same_v<std::decay_t<Key>, base_classes_tag>)
                made.add_bases(value);
            else
                made.set(std::forward<Key>(key), std::forward<Value>(value));
            bind_pairs(made, std::forward<Rest>(rest)...);
        }
    }

    template <class T, class... Args>
    usertype<T> state_view::new_usertype(std::string_view name, Args&&... args)
    {
        detail::class_info& info = detail::info_of<T>();
        // Must come first: it sets info.name and the global class table that the constructor code
        // below fetches.
        detail::create_usertype(L, info, name);
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        {
            lua_getglobal(L, info.name.c_str());
            // The closure takes the class table off the stack as its upvalue, so construct_body
            // still recognizes T:new() if the global is reassigned later.
            lua_pushcclosure(L, &detail::protect<&detail::construct_body<T>>, 1);
            detail::set_constructor(L, info);
        }
        usertype<T> made(L);
        // Runs after the default constructor is installed, so a "new" among the arguments,
        // no_constructor included, overrides it.
        detail::bind_pairs(made, std::forward<Args>(args)...);
        return made;
    }
}
