// Entity: child queries and the debug table.
#include "scene/Entity.h"

#include "core/TextAlgorithms.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"

namespace Vornek
{
    // Searches depth first in kid order and returns the first match, so a grandchild under the
    // first kid wins over the second kid. The entity itself is not tested, and null means nothing
    // matched.
    std::shared_ptr<Entity> Entity::FindChild(const WString& name, bool casesensitive) const
    {
        const WString key = casesensitive ? name : name.Lower();
        for (const auto& kid : kidlist)
        {
            if ((casesensitive ? kid->name : kid->name.Lower()) == key)
                return kid;
            if (auto found = kid->FindChild(name, casesensitive))
                return found;
        }
        return nullptr;
    }

    // Appends matches to the caller's list without clearing it, each parent ahead of its own kids.
    // The result counts only what this call added, so it can be less than the list's size.
    int Entity::FindChildren(const WString& pattern, std::vector<std::shared_ptr<Entity>>& found, bool casesensitive) const
    {
        const WString key = casesensitive ? pattern : pattern.Lower();
        int count = 0;
        for (const auto& kid : kidlist)
        {
            if (TextAlgorithms::WildcardMatch<char16_t>(key, casesensitive ? kid->name : kid->name.Lower()))
            {
                found.push_back(kid);
                ++count;
            }
            count += kid->FindChildren(pattern, found, casesensitive);
        }
        return count;
    }

    sol::table Entity::debug(sol::this_state state) const
    {
        sol::table table = Object::debug(state);
        table["position"] = localposition;
        table["rotation"] = localrotation;
        table["name"] = name.ToUtf8String();
        table["bounds"] = bounds;
        table["quaternion"] = localquaternion;
        table["color"] = colour;
        table["scale"] = localscale;
        table["matrix"] = globalmatrix;
        table["world"] = world.lock();
        // The key stays unset for an entity without a parent.
        if (auto up = parent.lock())
            table["parent"] = up;
        sol::table kidtable = sol::table::create(state);
        // Lua sequences start at 1, so the kid at index 0 is stored under 1.
        for (size_t n = 0; n < kidlist.size(); ++n)
            kidtable[n + 1] = kidlist[n];
        table["kids"] = kidtable;
        return table;
    }
}
