/*
 * Registers the shader family type with Lua together with its Asset and Object bases, and a
 * loading function that takes a path alone or a path and integer flags cast to LoadFlags.
 */
#include "image/ShaderFamily.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void ShaderFamily::BindClass(sol::state* lua)
    {
        lua->new_usertype<ShaderFamily>("ShaderFamilyClass", sol::base_classes, sol::bases<Asset, Object>(), "debug",
                                        &ShaderFamily::debug);
        lua->set_function("LoadShaderFamily",
                          sol::overload([](const WString& path) { return LoadShaderFamily(path, LOAD_DEFAULT); },
                                        [](const WString& path, int flags) { return LoadShaderFamily(path, LoadFlags(flags)); }));
    }
}
