/*
 * Gives Lua scripts access to scene maps through a usertype for Map and two global functions that
 * create or load one. The lambdas stand between Lua's types and the C++ methods: UTF-8 strings
 * become wide strings and plain integers become flag enums before the call goes on. Object is
 * named as the base class, and the start-up sequence binds Object before this class.
 */
#include "scenefile/Map.h"

#include "core/Stream.h"
#include "scene/Entity.h"
#include "scene/World.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Map::BindClass(sol::state* lua)
    {
        // The "new" factory goes through make_shared because Map::Save calls shared_from_this,
        // which needs a shared owner to exist.
        auto type = lua->new_usertype<Map>(
            "MapClass", sol::base_classes, sol::bases<Object>(), "new", [] { return std::make_shared<Map>(); },
            "__tostring",
            [](const Map& map) { return std::string("Map: ") + Hex(reinterpret_cast<uintptr_t>(&map)); });
        type.set("debug", &Map::debug);
        // A field: a script fills a map with entities it made (by index or with a table) and saves it.
        type.set("entities", &Map::entities);
        // The argument types and count choose the overload: a string names a file, a Stream is
        // read directly, and a trailing integer gives the flags. The short forms pass the default
        // flags explicitly.
        type.set("Reload",
                 sol::overload([](Map& map, const std::string& file) { return map.Reload(WString::FromUtf8Lossy(file), LOAD_DEFAULT); },
                               [](Map& map, const std::string& file, int flags) {
                                   return map.Reload(WString::FromUtf8Lossy(file), LoadFlags(flags));
                               },
                               [](Map& map, std::shared_ptr<Stream> stream) { return map.Reload(stream, LOAD_DEFAULT); },
                               [](Map& map, std::shared_ptr<Stream> stream, int flags) {
                                   return map.Reload(stream, LoadFlags(flags));
                               }));
        type.set("Save",
                 sol::overload([](Map& map, const std::string& file) { return map.Save(WString::FromUtf8Lossy(file), SAVE_DEFAULT); },
                               [](Map& map, const std::string& file, int flags) {
                                   return map.Save(WString::FromUtf8Lossy(file), SaveFlags(flags));
                               },
                               [](Map& map, std::shared_ptr<Stream> stream) { return map.Save(stream, SAVE_DEFAULT); },
                               [](Map& map, std::shared_ptr<Stream> stream, int flags) {
                                   return map.Save(stream, SaveFlags(flags));
                               }));
        lua->set_function("CreateMap", [] { return CreateMap(); });
        // The script form takes no flags and uses LOAD_DEFAULT.
        lua->set_function("LoadMap", [](std::shared_ptr<World> world, const std::string& file) {
            return LoadMap(std::move(world), WString::FromUtf8Lossy(file), LOAD_DEFAULT);
        });
    }
}
