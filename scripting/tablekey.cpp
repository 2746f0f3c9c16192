/*
 * Builds the keys of a dynamic table from integers or text and gives them one total order. The
 * constructor fixes kind, and conversion and both comparisons then read only the member that kind
 * selects.
 */
#include "scripting/tablekey.h"

#include <limits>
#include <stdexcept>

namespace orvantis
{
    bool is_table_index(std::int64_t index)
    {
        return index >= std::numeric_limits<std::int32_t>::min() && index <= std::numeric_limits<std::int32_t>::max();
    }

    tablekey::tablekey(int index) : kind(INDEX), index(index)
    {
    }

    tablekey::tablekey(std::int64_t index) : kind(INDEX)
    {
        // The check comes before the narrowing cast: 2147483648 is refused here.
        if (!is_table_index(index))
            throw std::runtime_error("Table index out of range.");
        this->index = static_cast<std::int32_t>(index);
    }

    tablekey::tablekey(const std::string& name) : kind(NAME), name(name)
    {
    }

    tablekey::tablekey(std::string&& name) : kind(NAME), name(std::move(name))
    {
    }

    // A null pointer becomes the empty name, because std::string must not be built from null.
    tablekey::tablekey(const char* name) : kind(NAME), name(name ? name : "")
    {
    }

    tablekey::operator std::string() const
    {
        return kind == NAME ? name : std::to_string(index);
    }

    bool tablekey::operator<(const tablekey& other) const
    {
        // Index 5 sorts before name "5", and the two are not equal.
        if (kind != other.kind)
            return kind == INDEX;
        if (kind == INDEX)
            return index < other.index;
        return name < other.name; // std::string compares bytes as unsigned char
    }

    bool tablekey::operator==(const tablekey& other) const
    {
        return kind == other.kind && (kind == INDEX ? index == other.index : name == other.name);
    }
}
