#pragma once

#include <cstddef>
#include <vector>

namespace orvantis
{
    inline constexpr const char* TABLE_TOO_DEEP = "Table nesting is too deep.";
    inline constexpr const char* TABLE_CONTAINS_ITSELF = "Table contains itself.";

    // The objects a recursive walk is inside of, outermost first. Entering one that is already open (a table that
    // contains itself) or going deeper than table::max_depth throws std::runtime_error instead of recursing forever.
    class TableNesting
    {
    public:
        void enter(const void* object);
        void leave() { open.pop_back(); }
        std::size_t depth() const { return open.size(); }

    private:
        std::vector<const void*> open;
    };
}
