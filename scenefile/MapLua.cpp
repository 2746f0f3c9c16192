#include "scenefile/Map.h"

#include "core/String.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Map::BindClass(sol::state* lua)
    {
        lua->new_usertype<Map>("MapClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor,
                               "__tostring", [](const Map& map) {
                                   return std::string("Map: ") + Hex(reinterpret_cast<uintptr_t>(&map));
                               });
        lua->set_function("CreateMap", &CreateMap);
    }
}
