/*
 * Moves values between C++ and a Lua stack in both directions, with the C++ type picking the
 * conversion at compile time. Outbound, stack::push hands scalars and text to the Lua API and
 * wraps class objects in a userdata whose header names their class_info. Inbound, arg_traits pairs
 * check, which tests a stack slot, with get, which reads it and relies on that test having passed.
 * Containers get metamethods built from the same two halves, and the object, table and function
 * templates at the end push, convert and pop around them. C++ exceptions become Lua errors at the
 * protect boundary.
 */
#pragma once

// Conversions between C++ values and the Lua stack, and the userdata layout that carries C++ objects.
//
// Matching rules, used alike by overload resolution and by argument checks: a string matches only a Lua string, a
// boolean only a Lua boolean, any Lua number matches every arithmetic type (a non-integral number given to an
// integer is rounded half away from zero in double precision, and saturates at the type's limits); a class
// parameter takes a userdata of that class or of a class derived from it; a raw pointer parameter also takes nil,
// a shared_ptr parameter only a userdata that owns the object through a shared_ptr; `sol::object` takes anything.

#include "scripting/sol/object.h"
#include "scripting/sol/protected_function.h"
#include "scripting/sol/readonly_list.h"
#include "scripting/sol/table.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace sol
{
    // Declared without a body because the type classification below has to recognise these two
    // callable wrappers, and naming them there needs no definition.
    template <class... Functions>
    struct overload_set;
    template <auto Function>
    struct direct_function;

    namespace detail
    {
        // ---- C++ classes known to the binding ------------------------------------------------------------------

        struct class_info;
        // One step from a class to a direct base. The conversion can change the address: if the
        // base part lies 16 bytes into the derived object, up returns its argument plus 16, so a
        // void pointer must go through it and not be reused as it is.
        struct base_link
        {
            const class_info* base;
            void* (*up)(void*); // converts a pointer to the derived class into one to `base`
        };
        using compare_function = bool (*)(const void*, const void*);
        using metatable_builder = void (*)(lua_State*);

        // Type-erased description of one C++ class. info_of makes a single instance per type and
        // hands out the same one whatever the Lua state, so classes are compared by the address of
        // their class_info and an instance must not be copied.
        struct class_info
        {
            explicit class_info(const std::type_info& type) : type(type) {}
            // typeid objects live until the program ends, so a reference is enough.
            const std::type_info& type;
            std::string name; // the usertype's Lua name once registered
            std::vector<base_link> bases;
            // Being mutable, the list can be extended through the pointers to const class_info
            // that base links carry.
            mutable std::vector<const class_info*> derived; // classes that declared this one as a base
            // The comparers take addresses of exactly this class, not of a base, and stay null
            // where info_of found no usable operator.
            compare_function equal = nullptr;
            compare_function less = nullptr;
            compare_function less_equal = nullptr;
            // Null for classes that are not containers.
            metatable_builder container_builder = nullptr; // containers fill their metatable with this
            // The Lua name, or the C++ name when the class has no usertype.
            std::string display_name() const;
        };

        template <class T>
        class_info& info_of();

        // The kind tells what follows the header and who owns the object. A shared_ptr parameter
        // can be served from shared storage alone, so arg_traits tests for it.
        enum class storage_kind : std::uint32_t
        {
            value,   // the object lives inside the userdata
            shared,  // the userdata holds a std::shared_ptr that owns the object
            pointer, // the userdata refers to an object owned elsewhere
        };

        inline constexpr std::uint64_t udata_magic = 0x7a3c91e5d24b6f08ull;

        // Header of every userdata that carries a C++ object; the storage follows it.
        struct udata
        {
            // Compared by to_udata before the other fields are used, since userdata of other
            // libraries can be just as long.
            std::uint64_t magic;
            void* ptr; // the object, as a pointer to `info`'s class; null once collected
            const class_info* info;
            // push_value points this at destroy_value for the type it built, because ptr alone
            // does not tell which destructor to run.
            void (*destroy)(udata*);
            storage_kind kind;
        };

        // A full userdata at least as large as the header (light userdata have no length; strings and tables
        // long enough give no userdata pointer), whose header carries the binding's mark.
        inline udata* to_udata(lua_State* L, int index) noexcept
        {
            // The length is tested first so that reading magic stays inside the block.
            if (lua_rawlen(L, index) < sizeof(udata))
                return nullptr;
            auto* u = static_cast<udata*>(lua_touserdata(L, index));
            return u && u->magic == udata_magic ? u : nullptr;
        }

        // Applies to userdata of kind shared, where a shared_ptr sits right behind the header. For
        // the other kinds those bytes hold something else, so the caller has to test the kind
        // first.
        inline std::shared_ptr<void>* shared_storage(udata* u) noexcept
        {
            return std::launder(reinterpret_cast<std::shared_ptr<void>*>(u + 1));
        }

        // The object as a pointer to `target` (one of its bases or its own class), or null.
        void* cast_to(const udata& u, const class_info& target) noexcept;

        template <class T>
        T* to_class(lua_State* L, int index) noexcept
        {
            udata* u = to_udata(L, index);
            if (!u || !u->ptr)
                return nullptr;
            // There is one class_info per type, so equal addresses mean the same class and the
            // stored pointer is already a T*. An exact match thus needs no walk through the bases;
            // a derived class does, because its address may have to be adjusted.
            const class_info& target = info_of<T>();
            if (u->info == &target)
                return static_cast<T*>(u->ptr);
            return static_cast<T*>(cast_to(*u, target));
        }

        // Pushes a new userdata with room for `extra` bytes after its header and the class's metatable.
        udata* new_udata(lua_State* L, std::size_t extra, const class_info& info, storage_kind kind);
        // ptr is passed apart from owner because it must be the address as info's class, while
        // owner only has to hold a share in the object.
        void push_shared_udata(lua_State* L, void* ptr, const class_info& info, std::shared_ptr<void> owner);
        // A userdata referring to `ptr`; when keepAliveIndex is not 0 the value there is kept alive by it.
        void push_pointer_udata(lua_State* L, void* ptr, const class_info& info, int keepAliveIndex = 0);
        // The registered usertype of the object's dynamic class in this state, else `declared`.
        const class_info& registered_dynamic_class(lua_State* L, const class_info& declared,
                                                   const std::type_info& dynamic) noexcept;

        // Runs the destructor without freeing memory, because the object sits in a block that
        // belongs to Lua. u->ptr must be the T that push_value built, not an address converted to
        // a base.
        template <class T>
        void destroy_value(udata* u) noexcept
        {
            static_cast<T*>(u->ptr)->~T();
        }

        // Builds a T inside a new userdata, which stays on top of the stack. The userdata owns the
        // object, so the returned pointer is good for as long as Lua keeps the userdata.
        template <class T, class... Args>
        T* push_value(lua_State* L, Args&&... args)
        {
            // Types aligned more strictly than a pointer get spare room to shift within. For a T
            // of size 64 and alignment 32, slack is 32: 96 bytes are requested and std::align
            // skips at most 31 of them.
            constexpr std::size_t slack = alignof(T) > alignof(void*) ? alignof(T) : 0;
            udata* u = new_udata(L, sizeof(T) + slack, info_of<T>(), storage_kind::value);
            void* memory = u + 1;
            if constexpr (slack != 0)
            {
                std::size_t space = sizeof(T) + slack;
                memory = std::align(alignof(T), sizeof(T), memory, space);
            }
            // The object is constructed before ptr and destroy are assigned, so a constructor that
            // throws skips both and they are not pointed at an object that never came to life.
            T* object = new (memory) T(std::forward<Args>(args)...);
            u->ptr = object;
            u->destroy = &destroy_value<T>;
            return object;
        }

        // ---- Errors raised into Lua ---------------------------------------------------------------------------

        // A Lua error raised by the binding itself (argument and matching failures): the message goes to Lua as
        // it stands, without passing through the state's exception handler.
        class argument_error : public error
        {
        public:
            using error::error;
        };

        inline constexpr const char* no_matching_function =
            "sol: no matching function call takes this number of arguments and the specified types";

        [[noreturn]] void throw_argument_error(lua_State* L, int index, const std::string& expected,
                                               const std::type_info* signature);
        [[noreturn]] void throw_self_error();
        [[noreturn]] void throw_no_match();

        // Called inside a catch block of a C function: turns the exception into the Lua error value on top of the
        // stack (through the state's exception handler when it is not the binding's own) and returns -1.
        int handle_exception(lua_State* L) noexcept;

        // Runs `body` with every exception caught and turned into the Lua error value (then the result is -1).
        template <class Body>
        [[gnu::always_inline]] inline int protected_body(lua_State* L, Body&& body) noexcept
        {
            // No exception may leave here, since unwinding through Lua's own C frames is
            // undefined. The result of body passes through unchanged, so a body returns its count
            // of results, zero or more, and leaves -1 to the error case.
            try
            {
                return body();
            }
            catch (...)
            {
                return handle_exception(L);
            }
        }

        // Runs `Body` with every exception caught and turned into a Lua error.
        template <int (*Body)(lua_State*)>
        int protect(lua_State* L)
        {
            // In a Lua built as C, lua_error leaves by a long jump that skips destructors. It is
            // called after protected_body has returned, when the locals of Body and the caught
            // exception are already gone.
            const int results = protected_body(L, [L] { return Body(L); });
            return results >= 0 ? results : lua_error(L);
        }

        // ---- Type classification ------------------------------------------------------------------------------

        template <class T>
        struct is_shared_ptr : std::false_type
        {
        };
        // element keeps the const of the pointee, so users strip it before asking for the
        // class_info.
        template <class U>
        struct is_shared_ptr<std::shared_ptr<U>> : std::true_type
        {
            using element = U;
        };

        template <class T>
        struct is_vector : std::false_type
        {
        };
        template <class U, class A>
        struct is_vector<std::vector<U, A>> : std::true_type
        {
        };

        template <class T>
        struct is_readonly_list : std::false_type
        {
        };
        template <class U>
        struct is_readonly_list<readonly_list<U>> : std::true_type
        {
        };

        template <class T>
        struct is_std_array : std::false_type
        {
        };
        template <class U, std::size_t N>
        struct is_std_array<std::array<U, N>> : std::true_type
        {
        };

        template <class T>
        struct is_tuple : std::false_type
        {
        };
        template <class... A>
        struct is_tuple<std::tuple<A...>> : std::true_type
        {
        };
        // A pair is handled as a tuple of two, which works because std::apply accepts both.
        template <class A, class B>
        struct is_tuple<std::pair<A, B>> : std::true_type
        {
        };

        template <class T>
        struct is_optional : std::false_type
        {
        };
        template <class U>
        struct is_optional<std::optional<U>> : std::true_type
        {
            using element = U;
        };
        // Both optional types share the same conversion branches through this trait.
        template <class U>
        struct is_optional<sol::optional<U>> : std::true_type
        {
            using element = U;
        };

        template <class T>
        struct is_overload_set : std::false_type
        {
        };
        template <class... F>
        struct is_overload_set<overload_set<F...>> : std::true_type
        {
        };

        template <class T>
        struct is_direct_function : std::false_type
        {
        };
        template <auto Function>
        struct is_direct_function<direct_function<Function>> : std::true_type
        {
        };

        // Derivation counts, so a string class that inherits from std::string is handled as text
        // and not as a usertype.
        template <class T>
        concept utf8_text = std::is_base_of_v<std::string, T>;
        // Wide text of the engine: UTF-16 that converts to and from UTF-8.
        template <class T>
        concept utf16_text = std::is_base_of_v<std::u16string, T> && std::is_constructible_v<T, const std::string&> &&
                             requires(const T& text) { text.ToUtf8String(); };
        template <class T>
        concept reference_like = std::is_base_of_v<reference, T>;
        template <class T>
        concept container =
            is_vector<T>::value || is_std_array<T>::value || std::is_array_v<T> || is_readonly_list<T>::value;
        // Taking the address of operator() works when there is a single one that is not a
        // template. A class with an overloaded call operator does not pass.
        template <class T>
        concept has_call_operator = requires { &T::operator(); };
        template <class T>
        concept callable_value = std::is_function_v<std::remove_pointer_t<T>> ||
                                 std::is_member_function_pointer_v<T> || has_call_operator<T> ||
                                 is_overload_set<T>::value || is_direct_function<T>::value;
        // The class types that have no conversion of their own. Vectors and std::array pass as
        // well, which is why arg_traits tests is_vector before this concept. A class with one call
        // operator is left out and is pushed as a function.
        template <class T>
        concept usertype_class = std::is_class_v<T> && !utf8_text<T> && !utf16_text<T> && !reference_like<T> &&
                                 !is_shared_ptr<T>::value && !is_tuple<T>::value && !is_optional<T>::value &&
                                 !callable_value<T> && !std::is_same_v<T, nil_t> && !std::is_same_v<T, this_state> &&
                                 !std::is_same_v<T, std::string_view>;
        // Pointers to const count too; the class is looked up without the const.
        template <class T>
        concept class_pointer = std::is_pointer_v<T> && usertype_class<std::remove_cv_t<std::remove_pointer_t<T>>>;

        // Declared ahead because info_of takes the address of its build function.
        template <class T>
        struct container_ops;

        // Whether T's operator== can be instantiated (the standard containers declare theirs unconstrained).
        template <class T>
        constexpr bool has_equality()
        {
            // Looks through to the innermost element, so a vector of vectors of X has equality
            // exactly when X does. Asking the vector itself could say yes and then fail to compile
            // once the operator is instantiated. C arrays are refused, as == on them would compare
            // addresses.
            if constexpr (is_vector<T>::value || is_std_array<T>::value)
                return has_equality<typename T::value_type>();
            else if constexpr (std::is_array_v<T>)
                return false;
            else
                return requires(const T& a, const T& b) { { a == b } -> std::convertible_to<bool>; };
        }

        template <class T>
        class_info& info_of()
        {
            // The description is filled inside the initialiser of a function-local static. C++
            // runs that once and makes other threads wait for it, so no caller sees the comparers
            // half set.
            static class_info& info = []() -> class_info& {
                static class_info made(typeid(T));
                // A lambda without captures converts to a plain function pointer. It restores T
                // from the void pointers, so both operands must be addresses of a T.
                if constexpr (has_equality<T>())
                    made.equal = [](const void* a, const void* b) {
                        return static_cast<bool>(*static_cast<const T*>(a) == *static_cast<const T*>(b));
                    };
                // Ordering is left out for containers: has_equality examines their elements for ==
                // alone, and no such test exists for < and <=.
                if constexpr (!container<T> && requires(const T& a, const T& b) { { a < b } -> std::convertible_to<bool>; })
                    made.less = [](const void* a, const void* b) {
                        return static_cast<bool>(*static_cast<const T*>(a) < *static_cast<const T*>(b));
                    };
                if constexpr (!container<T> && requires(const T& a, const T& b) { { a <= b } -> std::convertible_to<bool>; })
                    made.less_equal = [](const void* a, const void* b) {
                        return static_cast<bool>(*static_cast<const T*>(a) <= *static_cast<const T*>(b));
                    };
                if constexpr (container<T>)
                    made.container_builder = &container_ops<T>::build;
                return made;
            }();
            return info;
        }

        // ---- Integers --------------------------------------------------------------------------------------------

        template <class I>
        I round_to_integer(double value) noexcept
        {
            // NaN compares false with both limits and would reach the cast below, which is
            // undefined for it.
            if (std::isnan(value))
                return 0;
            // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            const double rounded = std::round(value);
            if (rounded <= static_cast<double>(std::numeric_limits<I>::min()))
                return std::numeric_limits<I>::min();
            if (rounded >= static_cast<double>(std::numeric_limits<I>::max()))
                return std::numeric_limits<I>::max();
            return static_cast<I>(rounded);
        }

        // A Lua integer outside I's range is held at the nearest limit, as a non-integral number is.
        template <class I>
        I clamp_integer(lua_Integer value) noexcept
        {
            using Limits = std::numeric_limits<I>;
            if constexpr (std::is_signed_v<I>)
            {
                // Narrower types are compared as lua_Integer, which holds their limits exactly. A
                // signed type of the same width cannot be exceeded and needs no test.
                if constexpr (sizeof(I) < sizeof(lua_Integer))
                {
                    if (value < static_cast<lua_Integer>(Limits::min()))
                        return Limits::min();
                    if (value > static_cast<lua_Integer>(Limits::max()))
                        return Limits::max();
                }
            }
            else
            {
                if (value < 0)
                    return 0;
                if constexpr (sizeof(I) < sizeof(lua_Integer))
                    if (value > static_cast<lua_Integer>(Limits::max()))
                        return Limits::max();
            }
            return static_cast<I>(value);
        }

        template <class I>
        I to_integer(lua_State* L, int index) noexcept
        {
            // A float with an integral value counts as exact, so 3.0 takes the integer path. 2.5
            // does not, nor does 1e300, which is too large for a Lua integer; these go through
            // double and give 3 and the type's maximum for an int.
            int exact = 0;
            const lua_Integer value = lua_tointegerx(L, index, &exact);
            if (exact)
                return clamp_integer<I>(value);
            return round_to_integer<I>(lua_tonumber(L, index));
        }

        template <class I>
        void push_integer(lua_State* L, I value) noexcept
        {
            // Lua integers are signed, so an unsigned 64-bit value above 2^63 - 1 would turn
            // negative in the cast. It is pushed as a float instead, which keeps the magnitude but
            // can lose low digits: 2^63 + 1 arrives as 2^63.
            if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(lua_Integer))
            {
                if (value > static_cast<I>(std::numeric_limits<lua_Integer>::max()))
                {
                    lua_pushnumber(L, static_cast<lua_Number>(value));
                    return;
                }
            }
            lua_pushinteger(L, static_cast<lua_Integer>(value));
        }
    }

    namespace stack
    {
        // Declared ahead for push_inner, which uses it before the definition further down.
        template <class T>
        int push(lua_State* L, T&& value);
    }

    namespace detail
    {
        template <class F>
        int push_function(lua_State* L, F&& function); // defined in function.h

        // The class a pushed object is shown as: its dynamic class when that has a usertype in this state, else
        // the declared one; with the object's address as that class.
        template <class U>
        std::pair<const class_info*, void*> shown_class(lua_State* L, U* value)
        {
            using Plain = std::remove_cv_t<U>;
            // value must not be null, as typeid on a null polymorphic pointer throws. push_shared
            // and push_class_pointer turn null into nil before they call this.
            const class_info* info = &info_of<Plain>();
            void* ptr = const_cast<Plain*>(value);
            if constexpr (std::is_polymorphic_v<U>)
            {
                const std::type_info& dynamic = typeid(*value);
                if (dynamic != info->type)
                {
                    const class_info& picked = registered_dynamic_class(L, *info, dynamic);
                    // A dynamic_cast to void gives the start of the complete object, which is its
                    // address as the dynamic class. If the declared base lies 16 bytes into the
                    // object, the result is 16 lower than value. Pairing the unadjusted address
                    // with the picked class would make later casts start from the wrong place.
                    if (&picked != info)
                        return {&picked, const_cast<void*>(dynamic_cast<const void*>(value))};
                }
            }
            return {info, ptr};
        }

        template <class U>
        void push_shared(lua_State* L, std::shared_ptr<U> value)
        {
            if (!value)
            {
                lua_pushnil(L);
                return;
            }
            const auto [info, ptr] = shown_class(L, value.get());
            // The aliasing constructor keeps value's share in the ownership while pointing at ptr.
            // The address has to be worked out beforehand, since the move empties value.
            push_shared_udata(L, ptr, *info, std::shared_ptr<void>(std::move(value), ptr));
        }

        // The userdata does not own the object. With a keepAliveIndex of 0 nothing ties the two
        // lifetimes together, so the C++ side must keep the object alive for as long as scripts
        // can reach it.
        template <class U>
        void push_class_pointer(lua_State* L, U* value, int keepAliveIndex = 0)
        {
            if (!value)
            {
                lua_pushnil(L);
                return;
            }
            const auto [info, ptr] = shown_class(L, value);
            push_pointer_udata(L, ptr, *info, keepAliveIndex);
        }

        // Pushes a member or element that lives inside the object at `ownerIndex`: scalars are copied, objects are
        // referred to in place and keep their owner alive.
        template <class M>
        int push_inner(lua_State* L, M& member, int ownerIndex)
        {
            using D = std::remove_cv_t<M>;
            // A member held by value has exactly its declared type, so info_of is enough and no
            // dynamic class is looked up. ownerIndex must be the slot of the value the member
            // lives in.
            if constexpr (usertype_class<D> || container<D>)
            {
                push_pointer_udata(L, const_cast<D*>(&member), info_of<D>(), ownerIndex);
                return 1;
            }
            else
                return stack::push(L, static_cast<const D&>(member));
        }
    }

    namespace stack
    {
        // Pushes `value`; returns how many Lua values were pushed (a tuple pushes one per element).
        template <class T>
        int push(lua_State* L, T&& value)
        {
            using D = std::remove_cvref_t<T>;
            // The order of branches matters: bool is an integral type too and would otherwise
            // arrive as 0 or 1. char is integral as well and is pushed as a number.
            if constexpr (std::is_same_v<D, bool>)
                lua_pushboolean(L, value ? 1 : 0);
            else if constexpr (std::is_integral_v<D>)
                detail::push_integer(L, value);
            else if constexpr (std::is_floating_point_v<D>)
                lua_pushnumber(L, static_cast<lua_Number>(value));
            else if constexpr (std::is_enum_v<D>)
                detail::push_integer(L, static_cast<std::underlying_type_t<D>>(value));
            else if constexpr (std::is_same_v<D, nil_t> || std::is_same_v<D, std::nullptr_t>)
                lua_pushnil(L);
            else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
            {
                // A null pointer becomes nil. Other C strings end at their first zero byte,
                // whereas the string classes below pass their length and keep embedded zeros.
                if (value)
                    lua_pushstring(L, value);
                else
                    lua_pushnil(L);
            }
            else if constexpr (std::is_array_v<D> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>)
                lua_pushstring(L, value);
            else if constexpr (std::is_same_v<D, std::string_view> || detail::utf8_text<D>)
                lua_pushlstring(L, value.data(), value.size());
            else if constexpr (detail::utf16_text<D>)
            {
                const std::string utf8 = value.ToUtf8String();
                lua_pushlstring(L, utf8.data(), utf8.size());
            }
            else if constexpr (detail::reference_like<D>)
                value.push(L);
            else if constexpr (detail::is_tuple<D>::value)
                return std::apply(
                    [L](auto&&... items) { return (0 + ... + push(L, std::forward<decltype(items)>(items))); },
                    std::forward<T>(value));
            else if constexpr (detail::is_optional<D>::value)
            {
                // An empty optional is one nil, even when its element is a tuple that would push
                // several values. A filled one returns its element's count.
                if (!value)
                {
                    lua_pushnil(L);
                    return 1;
                }
                return push(L, *std::forward<T>(value));
            }
            else if constexpr (detail::is_shared_ptr<D>::value)
                detail::push_shared(L, std::forward<T>(value));
            else if constexpr (detail::class_pointer<D>)
                detail::push_class_pointer(L, value);
            else if constexpr (std::is_same_v<D, void*> || std::is_same_v<D, const void*>)
                lua_pushlightuserdata(L, const_cast<void*>(value));
            else if constexpr (detail::callable_value<D>)
                return detail::push_function(L, std::forward<T>(value));
            else if constexpr (detail::container<D> || detail::usertype_class<D>)
                detail::push_value<D>(L, std::forward<T>(value));
            else
                static_assert(sizeof(D) == 0, "this type cannot be pushed to Lua");
            // Reached by the branches that pushed a single value. A pair of two numbers has
            // already returned 2 above.
            return 1;
        }
    }

    namespace detail
    {
        // ---- Parameters ---------------------------------------------------------------------------------------

        template <class P>
        struct arg_traits
        {
            using D = std::remove_cvref_t<P>;

            // How many Lua arguments the parameter takes.
            static constexpr int consumes = (std::is_same_v<D, this_state> || std::is_same_v<D, lua_State*>) ? 0 : 1;

            // Leaves the stack as it was and raises no error, so several signatures can be tried
            // on the same arguments in turn.
            static bool check(lua_State* L, int index) noexcept
            {
                // lua_type gives the real type, while lua_isnumber would accept the string "10"
                // and lua_isstring the number 10. Where nil is accepted by its type, LUA_TNONE is
                // too, so a trailing argument can be left out.
                const int t = lua_type(L, index);
                if constexpr (consumes == 0)
                    return true;
                else if constexpr (std::is_same_v<D, bool>)
                    return t == LUA_TBOOLEAN;
                else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>)
                    return t == LUA_TNUMBER;
                else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, std::string_view> ||
                                   utf8_text<D> || utf16_text<D>)
                    return t == LUA_TSTRING;
                else if constexpr (std::is_same_v<D, nil_t>)
                    return t == LUA_TNIL || t == LUA_TNONE;
                else if constexpr (std::is_same_v<D, table>)
                    return t == LUA_TTABLE;
                else if constexpr (std::is_same_v<D, protected_function>)
                    return t == LUA_TFUNCTION;
                else if constexpr (reference_like<D>)
                    return true;
                else if constexpr (is_optional<D>::value)
                    return t == LUA_TNIL || t == LUA_TNONE ||
                           arg_traits<typename is_optional<D>::element>::check(L, index);
                else if constexpr (is_shared_ptr<D>::value)
                {
                    // The kind is tested as well as the class, because get reads the bytes behind
                    // the header as a shared_ptr, which they are not for the other kinds.
                    udata* u = to_udata(L, index);
                    return u && u->kind == storage_kind::shared &&
                           to_class<std::remove_cv_t<typename is_shared_ptr<D>::element>>(L, index) != nullptr;
                }
                else if constexpr (class_pointer<D>)
                    return t == LUA_TNIL || t == LUA_TNONE ||
                           to_class<std::remove_cv_t<std::remove_pointer_t<D>>>(L, index) != nullptr;
                else if constexpr (is_vector<D>::value)
                    return to_class<D>(L, index) != nullptr || (t == LUA_TTABLE && table_elements_match(L, index));
                else if constexpr (usertype_class<D> || container<D>)
                    return to_class<D>(L, index) != nullptr;
                else
                    static_assert(sizeof(D) == 0, "this type cannot be taken from Lua");
            }

            // Call this after check has passed for the same slot: the class branches dereference
            // what to_udata and to_class return. Through decltype(auto) the last branch hands out
            // a reference to the object itself, while the others return values.
            static decltype(auto) get(lua_State* L, int index)
            {
                if constexpr (std::is_same_v<D, this_state>)
                    return this_state{L};
                else if constexpr (std::is_same_v<D, lua_State*>)
                    return L;
                else if constexpr (std::is_same_v<D, bool>)
                    return lua_toboolean(L, index) != 0;
                else if constexpr (std::is_integral_v<D>)
                    return to_integer<D>(L, index);
                else if constexpr (std::is_enum_v<D>)
                    return static_cast<D>(to_integer<std::underlying_type_t<D>>(L, index));
                else if constexpr (std::is_floating_point_v<D>)
                    return static_cast<D>(lua_tonumber(L, index));
                else if constexpr (std::is_same_v<D, const char*>)
                    return lua_tostring(L, index);
                else if constexpr (std::is_same_v<D, std::string_view>)
                {
                    // The view points into the Lua string and holds while Lua can still reach that
                    // string, for instance from its argument slot.
                    std::size_t size = 0;
                    const char* text = lua_tolstring(L, index, &size);
                    return std::string_view(text, size);
                }
                else if constexpr (utf8_text<D> || utf16_text<D>)
                {
                    // Pointer and length are used together so that embedded zeros survive. That
                    // check admits real strings alone matters here, because lua_tolstring changes
                    // a number in its stack slot into a string.
                    std::size_t size = 0;
                    const char* text = lua_tolstring(L, index, &size);
                    return D(std::string(text, size));
                }
                else if constexpr (std::is_same_v<D, nil_t>)
                    return lua_nil;
                else if constexpr (reference_like<D>)
                    return D(L, index);
                else if constexpr (is_optional<D>::value)
                {
                    const int t = lua_type(L, index);
                    if (t == LUA_TNIL || t == LUA_TNONE)
                        return D();
                    return D(arg_traits<typename is_optional<D>::element>::get(L, index));
                }
                else if constexpr (is_shared_ptr<D>::value)
                {
                    using U = typename is_shared_ptr<D>::element;
                    // The result shares ownership with the userdata, so C++ may keep the object
                    // after Lua has collected the userdata. The stored pointer is untyped; object
                    // supplies the address as U, which can differ when U is a base.
                    udata* u = to_udata(L, index);
                    U* object = to_class<std::remove_cv_t<U>>(L, index);
                    return std::shared_ptr<U>(*shared_storage(u), object);
                }
                else if constexpr (class_pointer<D>)
                    return to_class<std::remove_cv_t<std::remove_pointer_t<D>>>(L, index);
                else if constexpr (is_vector<D>::value)
                {
                    // Both paths build a new vector, either a copy of the held one or one read
                    // from a plain table. What a function changes in such a parameter does not
                    // reach the script's value.
                    if (D* held = to_class<D>(L, index))
                        return D(*held);
                    return vector_from_table(L, index);
                }
                else
                    return static_cast<D&>(*to_class<D>(L, index));
            }

            // The Lua type or class the parameter expects, for error messages.
            static std::string expected()
            {
                // An optional reports the type of its element, and references that take anything
                // fall through to the last branch.
                if constexpr (std::is_same_v<D, bool>)
                    return "boolean";
                else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>)
                    return "number";
                else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, std::string_view> ||
                                   utf8_text<D> || utf16_text<D>)
                    return "string";
                else if constexpr (std::is_same_v<D, nil_t>)
                    return "nil";
                else if constexpr (std::is_same_v<D, table>)
                    return "table";
                else if constexpr (std::is_same_v<D, protected_function>)
                    return "function";
                else if constexpr (is_optional<D>::value)
                    return arg_traits<typename is_optional<D>::element>::expected();
                else if constexpr (is_shared_ptr<D>::value)
                    return info_of<std::remove_cv_t<typename is_shared_ptr<D>::element>>().display_name();
                else if constexpr (class_pointer<D>)
                    return info_of<std::remove_cv_t<std::remove_pointer_t<D>>>().display_name();
                else if constexpr (usertype_class<D> || container<D>)
                    return info_of<D>().display_name();
                else
                    return "value";
            }

        private:
            // Raw length and raw reads keep metamethods out of the test. An empty table has length
            // 0 and matches whatever the element type is, so it cannot tell two vector overloads
            // apart.
            static bool table_elements_match(lua_State* L, int index) noexcept
                requires is_vector<D>::value
            {
                using E = typename D::value_type;
                const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, index));
                for (lua_Integer i = 1; i <= count; ++i)
                {
                    // index may be relative, such as -1. The element is popped before the next
                    // round, so index names the table again each time.
                    lua_rawgeti(L, index, i);
                    const bool fits = arg_traits<E>::check(L, -1);
                    lua_pop(L, 1);
                    if (!fits)
                        return false;
                }
                return true;
            }

            static D vector_from_table(lua_State* L, int index)
                requires is_vector<D>::value
            {
                using E = typename D::value_type;
                const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, index));
                D result;
                result.reserve(static_cast<std::size_t>(count));
                const int absolute = lua_absindex(L, index);
                for (lua_Integer i = 1; i <= count; ++i)
                {
                    lua_rawgeti(L, absolute, i);
                    // get must not see a value that fails check, so the elements are tested as
                    // they are read. On a mismatch the element is popped and the error is raised
                    // for the slot of the whole table.
                    if (!arg_traits<E>::check(L, -1))
                    {
                        lua_pop(L, 1);
                        throw_argument_error(L, absolute, arg_traits<D>::expected(), nullptr);
                    }
                    // For class elements get refers to the object inside a userdata and a copy
                    // goes into the vector, so the pop has to come after this line.
                    result.push_back(static_cast<E>(arg_traits<E>::get(L, -1)));
                    lua_pop(L, 1);
                }
                return result;
            }
        };

        // Raises the binding's argument error for a parameter of type P; kept out of the callers, whose checks
        // then stay small enough to inline.
        template <class P>
        [[noreturn, gnu::noinline, gnu::cold]] void fail_argument(lua_State* L, int index,
                                                                  const std::type_info* signature)
        {
            // The expected name is a string built here, on the failure path, so a check that
            // passes does not pay for it.
            throw_argument_error(L, index, arg_traits<P>::expected(), signature);
        }

        // Checks the argument at `index` for a parameter of type P, raising the binding's argument error.
        template <class P>
        [[gnu::always_inline]] inline void check_argument(lua_State* L, int index, const std::type_info* signature)
        {
            // Passing this test is the precondition for calling get on the same slot with the same
            // P.
            if (!arg_traits<P>::check(L, index)) [[unlikely]]
                fail_argument<P>(L, index, signature);
        }

        // ---- Containers ---------------------------------------------------------------------------------------

        template <class C>
        struct container_ops
        {
            using element = std::remove_cv_t<std::remove_reference_t<decltype(std::declval<C&>()[0])>>;

            // std::size is used because C arrays have no size member.
            static std::size_t size(const C& c) noexcept { return std::size(c); }

            // Argument 1 is checked on each call because a script can call these functions
            // directly with another value, for example the iterator that pairs returns.
            static C& self(lua_State* L)
            {
                C* c = to_class<C>(L, 1);
                if (!c)
                    throw_argument_error(L, 1, info_of<C>().display_name(), nullptr);
                return *c;
            }

            // The 0-based position of the Lua index at `index` when it lies in [1, limit], else -1.
            static long long position(lua_State* L, int index, std::size_t limit) noexcept
            {
                if (lua_type(L, index) != LUA_TNUMBER)
                    return -1;
                // Non-integral indices are rounded like other numbers, so 1.6 means 2. With a
                // limit of 3, indices 1 and 3 give 0 and 2, while 0 and 4 give -1.
                const long long n = to_integer<long long>(L, index);
                return (n >= 1 && static_cast<std::size_t>(n) <= limit) ? n - 1 : -1;
            }

            // An element of a fixed array is referred to in place (the array never moves while its owner lives);
            // an element of a vector is copied, as the vector may reallocate under a reference.
            static int push_element(lua_State* L, C& c, std::size_t at)
            {
                // The 1 passed to push_inner is the container's own argument slot, so an element
                // referred to in place keeps its container alive.
                if constexpr (std::is_same_v<element, bool>)
                    return stack::push(L, static_cast<bool>(c[at]));
                else if constexpr (is_vector<C>::value || is_readonly_list<C>::value)
                    return stack::push(L, static_cast<const element&>(c[at]));
                else
                    return push_inner(L, c[at], 1);
            }

            static int index(lua_State* L)
            {
                C& c = self(L);
                const long long at = position(L, 2, size(c));
                // A key out of range or of another type reads as nil, as in a plain table. This is
                // also what ends an ipairs loop.
                if (at < 0)
                {
                    lua_pushnil(L);
                    return 1;
                }
                return push_element(L, c, static_cast<std::size_t>(at));
            }

            static int new_index(lua_State* L)
            {
                // The choice is made at compile time because write_element does not exist for a
                // readonly list.
                if constexpr (is_readonly_list<C>::value)
                    throw argument_error("sol: cannot write to a readonly container");
                else
                    return write_element(L);
            }

            static int write_element(lua_State* L)
                requires(!is_readonly_list<C>::value)
            {
                C& c = self(L);
                // The value is checked before the index is looked at, so both the assignment and
                // the append below can call get.
                check_argument<element>(L, 3, nullptr);
                const long long at = position(L, 2, size(c));
                if (at >= 0)
                {
                    c[static_cast<std::size_t>(at)] = arg_traits<element>::get(L, 3);
                    return 0;
                }
                if constexpr (is_vector<C>::value)
                {
                    // One past the end is accepted and appends: with 3 elements, index 4 gives
                    // position 3, which equals the size, while index 5 gives -1 and ends in the
                    // error. Fixed arrays cannot grow and go straight to the error.
                    if (position(L, 2, size(c) + 1) == static_cast<long long>(size(c)))
                    {
                        c.push_back(arg_traits<element>::get(L, 3));
                        return 0;
                    }
                }
                throw argument_error("sol: index out of range for container of size " + std::to_string(size(c)));
            }

            static int length(lua_State* L)
            {
                push_integer(L, size(self(L)));
                return 1;
            }

            static int next(lua_State* L)
            {
                C& c = self(L);
                // The previous key is the whole state of the iteration. With 2 elements, nil leads
                // to 1, 1 to 2, and 2 to 3, which exceeds the size and ends the loop. The size is
                // read anew on each step, so a vector that changes length during the loop is not
                // read past its end.
                const long long n = lua_isnil(L, 2) ? 1 : to_integer<long long>(L, 2) + 1;
                if (n < 1 || static_cast<std::size_t>(n) > size(c))
                {
                    lua_pushnil(L);
                    return 1;
                }
                lua_pushinteger(L, n);
                push_element(L, c, static_cast<std::size_t>(n - 1));
                return 2;
            }

            static int pairs(lua_State* L)
            {
                // Called for its type check alone, so a wrong argument fails here and not at the
                // first step. The three values pushed next are what a generic for expects:
                // iterator, container and starting key.
                self(L);
                lua_pushcfunction(L, &protect<&next>);
                lua_pushvalue(L, 1);
                lua_pushnil(L);
                return 3;
            }

            static void build(lua_State* L)
            {
                // Expects the metatable on top of the stack and leaves it there: the function
                // pushed above it moves it to -2, and lua_setfield pops the function. Each entry
                // is wrapped in protect because these functions throw.
                lua_pushcfunction(L, &protect<&index>);
                lua_setfield(L, -2, "__index");
                lua_pushcfunction(L, &protect<&new_index>);
                lua_setfield(L, -2, "__newindex");
                lua_pushcfunction(L, &protect<&length>);
                lua_setfield(L, -2, "__len");
                lua_pushcfunction(L, &protect<&pairs>);
                lua_setfield(L, -2, "__pairs");
            }
        };

        // ---- Results ------------------------------------------------------------------------------------------

        // Pushes a function's result. Objects returned by reference are copied when they can be, so Lua never
        // holds a reference into a C++ object that may go away.
        template <class R, class V>
        int push_result(lua_State* L, V&& value)
        {
            using D = std::remove_cvref_t<R>;
            // R carries the declared return type, and thus whether it was a reference, which V
            // alone would not tell. A type that cannot be copied is referred to by address with
            // nothing kept alive, so that object has to outlive its userdata.
            if constexpr (std::is_lvalue_reference_v<R> && (usertype_class<D> || container<D>) &&
                          !std::is_copy_constructible_v<D>)
            {
                push_class_pointer(L, &value);
                return 1;
            }
            else
                return stack::push(L, std::forward<V>(value));
        }
    }

    // ---- Definitions of the template members declared in the reference headers ----------------------------------

    template <class T>
    bool object::is() const
    {
        using D = std::remove_cvref_t<T>;
        // Answers for an empty reference and for nil without touching a stack. The types listed
        // are those that nil converts to; a shared_ptr is absent, in line with arg_traits, where
        // nil does not match it.
        if (!L || !valid())
        {
            return std::is_same_v<D, nil_t> || (detail::reference_like<D> && !std::is_same_v<D, table> &&
                                                !std::is_same_v<D, protected_function>) ||
                   detail::is_optional<D>::value || detail::class_pointer<D>;
        }
        push(L);
        const bool fits = detail::arg_traits<T>::check(L, -1);
        lua_pop(L, 1);
        return fits;
    }

    template <class T>
    T object::as() const
    {
        using D = std::remove_cvref_t<T>;
        static_assert(!std::is_same_v<D, const char*> && !std::is_same_v<D, std::string_view>,
                      "the text would not outlive the conversion; take a std::string");
        // Needs no trip over the stack: copying the reference is the whole conversion.
        if constexpr (std::is_same_v<D, object> || std::is_same_v<D, reference>)
            return D(*this);
        else
        {
            // Without a state there is no stack to push on, so the types with an empty form return
            // it and the others throw. A reference that has a state goes on and lets check decide
            // about nil.
            if (!L)
            {
                if constexpr (std::is_default_constructible_v<D> &&
                              (detail::reference_like<D> || detail::is_optional<D>::value ||
                               detail::class_pointer<D> || std::is_same_v<D, nil_t>))
                    return D{};
                else
                    throw error("sol: cannot convert nil to " + detail::arg_traits<T>::expected());
            }
            push(L);
            if (!detail::arg_traits<T>::check(L, -1))
            {
                // Type name and message are taken while the value is still in its slot. The pop
                // comes before the throw, so a failed conversion leaves the stack balanced.
                const char* received = luaL_typename(L, -1);
                std::string message =
                    std::string("sol: cannot convert ") + received + " to " + detail::arg_traits<T>::expected();
                lua_pop(L, 1);
                throw error(message);
            }
            // For a usertype the reference leads into the userdata or to the object it refers to.
            // The pop does not end it, because this object still holds the value in the registry;
            // the caller must see that something goes on holding it.
            if constexpr (std::is_lvalue_reference_v<T>)
            {
                T value = detail::arg_traits<T>::get(L, -1);
                lua_pop(L, 1);
                return value;
            }
            else
            {
                // Converted before the pop, while the stack still protects the value from
                // collection.
                D value = detail::arg_traits<T>::get(L, -1);
                lua_pop(L, 1);
                return value;
            }
        }
    }

    // Wraps a C++ value as a Lua value held in the registry. The value must push exactly one
    // result, because only the top slot is referenced and popped; a tuple of two would leave one
    // behind.
    template <class T>
    object make_object(lua_State* L, T&& value)
    {
        stack::push(L, std::forward<T>(value));
        object made(L, -1);
        lua_pop(L, 1);
        return made;
    }

    template <class T, class Key>
    T table::fetch(Key&& key, bool raw) const
    {
        // The stack grows by table and key, and the read replaces the key with the value, so two
        // slots are popped in the end. The raw form bypasses the __index metamethod.
        push(L);
        stack::push(L, std::forward<Key>(key));
        if (raw)
            lua_rawget(L, -2);
        else
            lua_gettable(L, -2);
        // The value is moved into a registry reference before the stack is cleared, so as can
        // throw on a wrong type with the stack already balanced.
        object value(L, -1);
        lua_pop(L, 2);
        if constexpr (std::is_same_v<T, object>)
            return value;
        else
            return value.as<T>();
    }

    template <class Key, class Value>
    void table::store(Key&& key, Value&& value, bool raw)
    {
        // Table, key and value end up at -3, -2 and -1. The write pops key and value, which leaves
        // the table for the final pop. Key and value must each push a single slot for these
        // positions to hold.
        push(L);
        stack::push(L, std::forward<Key>(key));
        stack::push(L, std::forward<Value>(value));
        if (raw)
            lua_rawset(L, -3);
        else
            lua_settable(L, -3);
        lua_pop(L, 1);
    }

    template <class T, class Key>
    T table::get(Key&& key) const
    {
        return fetch<T>(std::forward<Key>(key), false);
    }

    template <class T, class Key>
    T table::raw_get(Key&& key) const
    {
        return fetch<T>(std::forward<Key>(key), true);
    }

    template <class Key, class Value>
    table& table::set(Key&& key, Value&& value)
    {
        store(std::forward<Key>(key), std::forward<Value>(value), false);
        return *this;
    }

    template <class Key, class Value>
    table& table::raw_set(Key&& key, Value&& value)
    {
        store(std::forward<Key>(key), std::forward<Value>(value), true);
        return *this;
    }

    // The proxy owns its table reference and its key, so it can outlive the table object it was
    // made from. Nothing is read from Lua until a value is asked for.
    template <class Key>
    table_proxy<Key>::table_proxy(table owner, Key key) : owner(std::move(owner)), key(std::move(key))
    {
    }

    template <class Key>
    template <class Value>
    table_proxy<Key>& table_proxy<Key>::operator=(Value&& value)
    {
        // The copy of owner refers to the same Lua table, so the write reaches the original. It
        // goes through set and so honours __newindex.
        table(owner).set(key, std::forward<Value>(value));
        return *this;
    }

    template <class Key>
    template <class T>
    T table_proxy<Key>::get() const
    {
        return table(owner).template get<T>(key);
    }

    template <class Key>
    template <class Inner>
    table_proxy<std::decay_t<Inner>> table_proxy<Key>::operator[](Inner&& inner) const
    {
        // The inner table is fetched at once, and a value that is not a table, such as a number,
        // throws here. The key is stored decayed: a character array becomes a pointer, so its text
        // must outlive the proxy.
        return {get<table>(), std::forward<Inner>(inner)};
    }

    template <class T>
    T protected_function_result::get(int i) const
    {
        // Reading a result of a failed call throws, so a caller that wants to handle the failure
        // itself tests valid first.
        if (!valid())
            throw error("[sol3] An error occurred and has been passed to an error handler: " + error_message());
        // i counts from 0. A result that was not returned is treated as an empty object: a pointer
        // or optional comes back empty, while a number throws.
        if (i < 0 || i >= return_count())
            return object().as<T>();
        return results[static_cast<std::size_t>(i)].as<T>();
    }

    template <class... Args>
    protected_function_result protected_function::operator()(Args&&... args) const
    {
        // The call runs on the state the reference belongs to. An empty function has none and
        // takes a path of its own.
        lua_State* state = L;
        if (!state)
            return call_without_function();
        // base is the stack height to return to. It is taken before the prologue so that restoring
        // it removes what the prologue pushed as well.
        const int base = lua_gettop(state);
        const int handlerIndex = push_call_prologue(state);
        int count = 0;
        try
        {
            // Counts pushed values and not C++ arguments, as a tuple expands: a call with 1 and a
            // pair of numbers gives 3.
            count = (0 + ... + stack::push(state, std::forward<Args>(args)));
        }
        catch (...)
        {
            // Converting an argument can throw, for instance in a copy constructor. The partly
            // built call is dropped before the exception goes on, or its slots would stay on the
            // stack.
            lua_settop(state, base);
            throw;
        }
        return finish_call(state, base, handlerIndex, count);
    }
}
