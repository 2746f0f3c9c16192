#pragma once

// Adapters shared by the math types' registrars: swizzle properties, numeric index, arithmetic with a number,
// text of an object's address. Included by the math registrars only.

#include "core/String.h"
#include "math/MathError.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Vornek::MathLua
{
    // Component of a swizzle letter: x, y, z, w or r, g, b, a.
    constexpr int LetterIndex(char letter)
    {
        switch (letter)
        {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        default: return 3;
        }
    }

    template <std::size_t N> std::array<int, N> Letters(std::string_view key)
    {
        std::array<int, N> indices{};
        for (std::size_t n = 0; n < N; ++n)
            indices[n] = LetterIndex(key[n]);
        return indices;
    }

    // Reading builds R from the named components in key order; writing an R scatters its components, in order,
    // to the named components (v.zx = w sets z = w.x and x = w.y).
    template <class V, class R, std::size_t N> auto Swizzle(std::string_view key)
    {
        const std::array<int, N> at = Letters<N>(key);
        return sol::property(
            [at](const V& v) {
                R r;
                for (std::size_t n = 0; n < N; ++n)
                    r[int(n)] = v[at[n]];
                return r;
            },
            [at](V& v, const R& r) {
                for (std::size_t n = 0; n < N; ++n)
                    v[at[n]] = r[int(n)];
            });
    }

    // Binds the swizzle of every key; the key's length picks the result type.
    template <class V, class R2, class R3>
    void BindSwizzles(sol::usertype<V>& type, std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
        {
            if (std::string_view(key).size() == 2)
                type.set(key, Swizzle<V, R2, 2>(key));
            else
                type.set(key, Swizzle<V, R3, 3>(key));
        }
    }

    // The component of a numeric key (a Lua integer as it is, any other number rounded half away from zero);
    // outside 0 ... count - 1 it raises "Index out of range.".
    inline int ComponentIndex(int64_t key, int count)
    {
        if (key < 0 || key >= count)
            RaiseIndexOutOfRange();
        return int(key);
    }

    template <class V, int Count> auto IndexRead()
    {
        return [](V& v, int64_t key) { return v[ComponentIndex(key, Count)]; };
    }

    template <class V, int Count, class Value = double> auto IndexWrite()
    {
        return [](V& v, int64_t key, Value value) {
            v[ComponentIndex(key, Count)] = static_cast<std::remove_reference_t<decltype(v[0])>>(value);
        };
    }

    // (vector, number) first, with the number converted to the vector's scalar type (division multiplies by its
    // reciprocal), then (vector, vector). A number on the left matches neither.
    template <class V> auto Add()
    {
        using S = decltype(V::x);
        return sol::overload([](const V& a, double s) { return a + S(s); }, [](const V& a, const V& b) { return a + b; });
    }
    template <class V> auto Subtract()
    {
        using S = decltype(V::x);
        return sol::overload([](const V& a, double s) { return a - S(s); }, [](const V& a, const V& b) { return a - b; });
    }
    template <class V> auto Multiply()
    {
        using S = decltype(V::x);
        return sol::overload([](const V& a, double s) { return a * S(s); }, [](const V& a, const V& b) { return a * b; });
    }
    template <class V> auto Divide()
    {
        using S = decltype(V::x);
        return sol::overload([](const V& a, double s) { return a * (S(1) / S(s)); },
                             [](const V& a, const V& b) { return a / b; });
    }
    template <class V> auto Negate()
    {
        return [](const V& v) { return -v; };
    }

    template <class V> void BindArithmetic(sol::usertype<V>& type)
    {
        type.set("__sub", Subtract<V>());
        type.set("__add", Add<V>());
        type.set("__div", Divide<V>());
        type.set("__mul", Multiply<V>());
        type.set("__unm", Negate<V>());
    }

    // "<prefix>" followed by the object's address in Hex: the text names the object, not its value.
    template <class V> auto AddressText(const char* prefix)
    {
        return [prefix](const V& v) { return std::string(prefix) + Hex(reinterpret_cast<uintptr_t>(&v)); };
    }

    // Rows of a matrix by numeric key: a copy of the row for 0 ... count - 1, a zero row for any other key.
    template <class M, class Row, int Count> auto RowRead()
    {
        return [](const M& m, int64_t key) { return key >= 0 && key < Count ? Row(m[int(key)]) : Row(0); };
    }

    // m[n] = x sets every component of row n to x for the rows 0 ... 2; other keys change nothing.
    template <class M, class Row> auto RowFill()
    {
        return [](M& m, int64_t key, double value) {
            if (key >= 0 && key < 3)
                m[int(key)] = Row(static_cast<decltype(Row::x)>(value));
        };
    }

    // A fresh table of named numbers from the calling state.
    inline sol::table NamedNumbers(sol::this_state state, std::initializer_list<std::pair<const char*, double>> fields)
    {
        sol::table table = sol::state_view(state).create_table(0, int(fields.size()));
        for (const auto& [name, value] : fields)
            table.set(name, value);
        return table;
    }
}
