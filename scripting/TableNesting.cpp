/*
 * Stops runaway recursion; a throwing enter adds nothing to the list, so only a successful one
 * needs a matching leave.
 */
#include "scripting/TableNesting.h"

#include "scripting/table.h"

#include <algorithm>
#include <stdexcept>

namespace orvantis
{
    void TableNesting::enter(const void* object)
    {
        if (open.size() >= table::max_depth)
            throw std::runtime_error(TABLE_TOO_DEEP);
        if (std::find(open.begin(), open.end(), object) != open.end())
            throw std::runtime_error(TABLE_CONTAINS_ITSELF);
        open.push_back(object);
    }
}
