#pragma once

#include <set>
#include <string>

namespace Vornek
{
    // The names under which scripts stored Lua fields on an entity. Most entities never get a Lua field, so an
    // entity makes this record with its first one.
    struct EntityLuaNames
    {
        // The names whose fields hold functions now.
        std::set<std::string> luafunctions;
        // Every name ever stored, in name order.
        std::set<std::string> fieldnames;
    };
}
