#pragma once

#include "scripting/sol/object.h"

#include <cstddef>
#include <utility>

namespace sol
{
    class table;

    // table[key] on the C++ side: reads and writes go through the table when used.
    template <class Key>
    class table_proxy
    {
    public:
        table_proxy(table owner, Key key);

        template <class Value>
        table_proxy& operator=(Value&& value);
        template <class T>
        T get() const;
        template <class T>
        operator T() const { return get<T>(); }
        template <class T>
        bool is() const { return get<object>().template is<T>(); }
        type get_type() const { return get<object>().get_type(); }
        bool valid() const { return get<object>().valid(); }
        template <class Inner>
        table_proxy<std::decay_t<Inner>> operator[](Inner&& inner) const;

    private:
        reference owner; // the table
        Key key;
    };

    // A Lua table. Reads and writes respect metamethods unless named raw.
    class table : public reference
    {
    public:
        using reference::reference;
        table() noexcept = default;
        // `value` must refer to a table (or be empty).
        explicit table(const reference& value) : reference(value) {}
        explicit table(reference&& value) noexcept : reference(std::move(value)) {}

        static table create(lua_State* L, int arraySize = 0, int hashSize = 0);

        template <class T = object, class Key>
        T get(Key&& key) const;
        template <class T = object, class Key>
        T raw_get(Key&& key) const;
        template <class Key, class Value>
        table& set(Key&& key, Value&& value);
        template <class Key, class Value>
        table& raw_set(Key&& key, Value&& value);
        template <class Key>
        table_proxy<std::decay_t<Key>> operator[](Key&& key) const { return {*this, std::forward<Key>(key)}; }

        // The length operator without metamethods (the border of the array part).
        std::size_t size() const;
        // Whether the table has no pairs at all.
        bool empty() const;

        // Walks the pairs in the order of Lua's `next`.
        class iterator
        {
        public:
            iterator() = default;
            iterator(const table& owner);
            const std::pair<object, object>& operator*() const { return current; }
            const std::pair<object, object>* operator->() const { return &current; }
            iterator& operator++();
            bool operator==(const iterator& other) const { return done == other.done; }

        private:
            void advance();
            const table* owner = nullptr;
            std::pair<object, object> current;
            bool done = true;
        };
        iterator begin() const { return iterator(*this); }
        iterator end() const { return iterator(); }

    private:
        template <class T, class Key>
        T fetch(Key&& key, bool raw) const;
        template <class Key, class Value>
        void store(Key&& key, Value&& value, bool raw);

    public:
        template <class Fn>
        void for_each(Fn&& fn) const
        {
            for (const auto& [key, value] : *this)
                fn(key, value);
        }
    };
}
