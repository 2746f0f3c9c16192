/*
 * Implements the dynamic value type: building it from scalars or JSON, assigning, indexing,
 * copying, comparing and converting it back. The kind field decides which of the value fields
 * counts, and scalar assignment runs clear() first so that no earlier value lingers. Writing by
 * key goes through become_object(), which checks or changes the kind, and then get_map(), which
 * makes the child map on demand. JSON input is turned into children by a recursive walk with a
 * depth limit, while JSON output is parsed back from the text form.
 */
#include "scripting/table.h"

#include "scripting/TableNesting.h"
#include "scripting/TableText.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace orvantis
{
    namespace
    {
        constexpr const char* NOT_AN_OBJECT = "Table value is not an object.";

        // Declared ahead because the walk is mutually recursive: an object assigns its children,
        // and each child comes back here for its own value.
        void assign_json(table& target, const nlohmann::json& value, std::size_t depth);

        template <typename Key>
        void assign_json_child(table::map_type& map, Key&& key, const nlohmann::json& value, std::size_t depth)
        {
            // The child is built as null inside the map and filled there, so a finished subtree is
            // never copied or moved. The end hint makes the insertion cheap only while keys arrive
            // in ascending order.
            auto child = map.emplace_hint(map.end(), std::piecewise_construct,
                                          std::forward_as_tuple(std::forward<Key>(key)),
                                          std::forward_as_tuple(nullptr));
            assign_json(child->second, value, depth + 1);
        }

        void assign_json_object(table& target, const nlohmann::json& value, std::size_t depth)
        {
            // The root has depth 0, so 1000 nested levels pass (the innermost at depth 999) and
            // the next one throws. The check comes before the target is touched.
            if (depth >= table::max_depth)
                throw std::runtime_error(TABLE_TOO_DEEP);
            target.kind = TABLE_OBJECT;
            auto& map = *target.get_map();
            if (value.is_array())
            {
                // Elements get the keys 0, 1, 2 and so on: ["a", "b"] becomes 0 -> "a", 1 -> "b".
                // An empty array and an empty JSON object therefore give the same result, an
                // object without children.
                int index = 0;
                for (const auto& element : value)
                    assign_json_child(map, index++, element, depth);
                return;
            }
            // The JSON library keeps members in byte order, the order of name keys, so each goes in at the end.
            for (const auto& [name, member] : value.items())
                assign_json_child(map, name, member, depth);
        }

        bool fits_from(const nlohmann::json& value, std::size_t depth)
        {
            // Scalars are accepted before the depth is looked at, because only arrays and objects
            // count as levels. This must stay in step with assign_json_object, or a value that
            // passes here could still throw when converted.
            if (!value.is_structured())
                return true;
            if (depth >= table::max_depth)
                return false;
            for (const auto& element : value)
                if (!fits_from(element, depth + 1))
                    return false;
            return true;
        }

        void assign_json(table& target, const nlohmann::json& value, std::size_t depth)
        {
            switch (value.type())
            {
            case nlohmann::json::value_t::array:
            case nlohmann::json::value_t::object:
                assign_json_object(target, value, depth);
                break;
            case nlohmann::json::value_t::string:
                target = value.get_ref<const std::string&>();
                break;
            case nlohmann::json::value_t::boolean:
                target = value.get<bool>();
                break;
            case nlohmann::json::value_t::number_float:
                target = value.get<double>();
                break;
            case nlohmann::json::value_t::number_integer:
                target = value.get<std::int64_t>();
                break;
            case nlohmann::json::value_t::number_unsigned:
                target = static_cast<std::int64_t>(value.get<std::uint64_t>());
                break;
            // Whatever has no case above, JSON null included, ends up as a null table.
            default:
                target.clear();
                break;
            }
        }

        void copy_children(const table& source, table& target, TableNesting& nesting)
        {
            // An object whose map was never made stays without one in the copy; get_map() makes it
            // when it is needed.
            if (!source.children)
                return;
            // Each map is entered before its children and left after them, so a map shared by two
            // siblings is entered twice in turn, not nested. Each sibling's copy then gets a
            // separate map.
            nesting.enter(source.children.get());
            auto& map = *target.get_map();
            for (const auto& [key, child] : *source.children)
            {
                // The shallow copy carries the scalars and kind but no child map, so the recursion
                // below fills a fresh one instead of writing into the source's.
                auto copied = map.emplace_hint(map.end(), key, child.copy(false));
                if (child.kind == TABLE_OBJECT)
                    copy_children(child, copied->second, nesting);
            }
            nesting.leave();
        }
    }

    bool table::fits(const nlohmann::json& value)
    {
        return fits_from(value, 0);
    }

    // The map is made at once, so copies taken while the object is still empty already share later
    // children.
    table::table() : children(std::make_shared<map_type>())
    {
    }

    // No map is made here, so copies of a null table are not linked: each one makes its own map
    // when it is first indexed.
    table::table(std::nullptr_t) : kind(TABLE_NULL)
    {
    }

    table::table(bool value) : boolean(value), kind(TABLE_BOOLEAN)
    {
    }

    table::table(double value) : number(value), kind(TABLE_FLOAT)
    {
    }

    table::table(float value) : number(value), kind(TABLE_FLOAT)
    {
    }

    table::table(const std::string& value) : text(value), kind(TABLE_STRING)
    {
    }

    table::table(std::string&& value) : text(std::move(value)), kind(TABLE_STRING)
    {
    }

    // A null pointer becomes empty text, since constructing std::string from null is undefined.
    table::table(const char* value) : text(value ? value : ""), kind(TABLE_STRING)
    {
    }

    template <typename Json>
        requires std::same_as<Json, nlohmann::json>
    table::table(const Json& value) : kind(TABLE_NULL)
    {
        assign_json(*this, value, 0);
    }
    // The template's body is visible only here, so this instantiation provides the constructor
    // that other source files link to.
    template table::table(const nlohmann::json&);

    table::~table() = default;

    table& table::operator=(std::nullptr_t)
    {
        clear();
        return *this;
    }

    table& table::operator=(bool value)
    {
        clear();
        boolean = value;
        kind = TABLE_BOOLEAN;
        return *this;
    }

    table& table::operator=(std::int64_t value)
    {
        clear();
        integer = value;
        kind = TABLE_INTEGER;
        return *this;
    }

    table& table::operator=(double value)
    {
        clear();
        number = value;
        kind = TABLE_FLOAT;
        return *this;
    }

    table& table::operator=(float value)
    {
        return *this = static_cast<double>(value);
    }

    table& table::operator=(const std::string& value)
    {
        // The text may live in one of the children that clear() releases.
        std::string kept(value);
        clear();
        text = std::move(kept);
        kind = TABLE_STRING;
        return *this;
    }

    // The text is copied into a string before anything is cleared, so the pointer may point into
    // this table's own text.
    table& table::operator=(const char* value)
    {
        return *this = std::string(value ? value : "");
    }

    void table::clear()
    {
        kind = TABLE_NULL;
        number = 0.0;
        integer = 0;
        boolean = false;
        text.clear();
        // Drops only this table's share of the map; other copies keep it and its children.
        children.reset();
    }

    table table::copy(bool deep) const
    {
        table result(nullptr);
        result.number = number;
        result.integer = integer;
        result.boolean = boolean;
        result.text = text;
        result.kind = kind;
        // Without deep, a copied object has no child map at all, unlike a plain copy, which shares
        // it.
        if (deep && kind == TABLE_OBJECT)
        {
            TableNesting nesting;
            copy_children(*this, result, nesting);
        }
        return result;
    }

    void table::require_object() const
    {
        if (kind != TABLE_OBJECT && kind != TABLE_NULL)
            throw std::runtime_error(NOT_AN_OBJECT);
    }

    // A null table turns into an object here, while a scalar throws and keeps its value.
    void table::become_object()
    {
        require_object();
        kind = TABLE_OBJECT;
    }

    table& table::operator[](const tablekey& key)
    {
        become_object();
        // An existing child is returned untouched; only a missing key gets a new null child.
        return get_map()->try_emplace(key, nullptr).first->second;
    }

    table& table::operator[](const std::string& key)
    {
        return (*this)[tablekey(key)];
    }

    table& table::operator[](const char* key)
    {
        return (*this)[std::string(key ? key : "")];
    }

    table& table::operator[](int index)
    {
        return (*this)[static_cast<std::int64_t>(index)];
    }

    table& table::operator[](std::int64_t index)
    {
        return (*this)[tablekey(index)];
    }

    // Looking up makes the map if there is none, so the result can be compared with a later end()
    // even on a null table, whose kind stays null.
    table::iterator table::find(const std::string& key)
    {
        return get_map()->find(tablekey(key));
    }

    table::iterator table::find(const char* key)
    {
        return find(std::string(key ? key : ""));
    }

    table::iterator table::find(int index)
    {
        return get_map()->find(tablekey(index));
    }

    // The iterator must come from this table's current map. The child disappears from every copy
    // sharing that map, and the next position is returned.
    table::iterator table::erase(iterator position)
    {
        return get_map()->erase(position);
    }

    table::iterator table::begin()
    {
        return get_map()->begin();
    }

    table::iterator table::end()
    {
        return get_map()->end();
    }

    const std::shared_ptr<table::map_type>& table::get_map()
    {
        if (!children)
            children = std::make_shared<map_type>();
        return children;
    }

    std::size_t table::size() const
    {
        require_object();
        if (!children)
            return 0;
        std::size_t count = 0;
        // Counting stops at the first gap or name: with keys 0, 1 and 3 the result is 2.
        for (auto it = children->lower_bound(tablekey(0)); it != children->end(); ++it, ++count)
        {
            if (!it->first.is_index() || it->first.index != static_cast<std::int64_t>(count))
                break;
        }
        return count;
    }

    void table::resize(std::size_t n)
    {
        become_object();
        // Index keys run up to the largest 32-bit signed integer, which makes 2147483648 of them
        // from 0.
        constexpr auto keys = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) + 1;
        if (n > keys)
            throw std::runtime_error("Table index out of range.");
        auto& map = *get_map();
        // When n equals that count there is no key n to search for and nothing above to erase.
        if (n < keys)
        {
            auto it = map.lower_bound(tablekey(static_cast<std::int64_t>(n)));
            while (it != map.end() && it->first.is_index())
                it = map.erase(it);
        }
        // The hint moves along with i, so the fill is one pass instead of a search per key. With
        // keys 0, 1 and 3 and n = 3, key 3 was erased above, 0 and 1 are kept, and 2 is added as
        // null.
        auto hint = map.lower_bound(tablekey(0));
        for (std::size_t i = 0; i < n; ++i)
            hint = std::next(map.try_emplace(hint, tablekey(static_cast<std::int64_t>(i)), nullptr));
    }

    void table::push_back(const table& value)
    {
        // Runs before size() so that a null table becomes an object. The value goes to the first
        // free index, so a gap is filled first: keys 0, 1 and 3 get key 2.
        become_object();
        (*this)[static_cast<std::int64_t>(size())] = value;
    }

    bool table::empty() const
    {
        return kind != TABLE_OBJECT || !children || children->empty();
    }

    bool table::is_array() const
    {
        // Key 0 alone decides, so an empty object is not an array, and one holding key 0 beside
        // names is.
        return kind == TABLE_OBJECT && children && children->count(tablekey(0)) != 0;
    }

    table::operator std::string() const
    {
        switch (kind)
        {
        case TABLE_STRING:
            return text;
        case TABLE_INTEGER:
            return std::to_string(integer);
        case TABLE_FLOAT:
        {
            // The stream's default: six significant digits, %g style.
            char buffer[32];
            // Large values switch to an exponent: 1234567.0 gives 1.23457e+06.
            std::snprintf(buffer, sizeof buffer, "%g", number);
            return buffer;
        }
        case TABLE_BOOLEAN:
            return boolean ? "true" : "false";
        default:
            return "null";
        }
    }

    table::operator double() const
    {
        if (kind == TABLE_FLOAT)
            return number;
        if (kind == TABLE_INTEGER)
            return static_cast<double>(integer);
        // Text is not parsed, so "12" gives 0, and so does the boolean true.
        return 0.0;
    }

    table::operator float() const
    {
        return static_cast<float>(static_cast<double>(*this));
    }

    table::operator bool() const
    {
        // There is no truthiness: the integer 1 and non-empty text both give false.
        return kind == TABLE_BOOLEAN && boolean;
    }

    bool table::operator==(const table& other) const
    {
        if (kind != other.kind)
        {
            // Mixed kinds meet as doubles, so integer 2 equals float 2.0, but large integers may
            // round first: 9007199254740993 equals the float 9007199254740992. Two integers are
            // compared exactly below.
            if (is_number() && other.is_number())
                return static_cast<double>(*this) == static_cast<double>(other);
            return false;
        }
        switch (kind)
        {
        case TABLE_OBJECT:
            // Compares identity, not content: a deep copy of an object with a child map is unequal
            // to its source.
            return children == other.children;
        case TABLE_FLOAT:
            return number == other.number;
        case TABLE_INTEGER:
            return integer == other.integer;
        case TABLE_BOOLEAN:
            return boolean == other.boolean;
        case TABLE_STRING:
            return text == other.text;
        default:
            return true;
        }
    }

    bool table::operator!=(const table& other) const
    {
        return !(*this == other);
    }

    bool table::operator==(bool value) const
    {
        return kind == TABLE_BOOLEAN && boolean == value;
    }

    std::string table::to_string(const std::string& indent) const
    {
        return write_table_text(*this, indent);
    }

    nlohmann::json table::to_json() const
    {
        // Goes through the text form, so a table that cannot be written as text throws here as
        // well.
        return nlohmann::json::parse(to_string(""));
    }
}
