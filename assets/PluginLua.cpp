/*
 * Publishes the plug-in type to Lua: scripts can read its title, converted to UTF-8, and its
 * description, but cannot construct one; they call LoadPlugin, which uses LOAD_DEFAULT when no
 * flags are given.
 */
#include "assets/Plugin.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Plugin::BindClass(sol::state* lua)
    {
        lua->new_usertype<Plugin>(
            "PluginClass", sol::base_classes, sol::bases<Asset, Object>(), "new", sol::no_constructor,
            "title", sol::readonly_property([](const Plugin& plugin) { return plugin.title.ToUtf8String(); }),
            "description", sol::readonly_property([](const Plugin& plugin) { return plugin.description; }));
        lua->set_function("LoadPlugin",
            sol::overload([](const WString& path) { return LoadPlugin(path, LOAD_DEFAULT); },
                          [](const WString& path, int flags) { return LoadPlugin(path, static_cast<LoadFlags>(flags)); }));
    }
}
