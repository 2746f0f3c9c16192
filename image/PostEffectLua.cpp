/*
 * Gives a Lua state the effect type and a loader for it. Scripts read and write an effect's fields
 * by name through GetField and SetField, and load one by path, either with the default flags or
 * with an integer cast to LoadFlags.
 */
#include "image/PostEffect.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void PostEffect::BindClass(sol::state* lua)
    {
        lua->new_usertype<PostEffect>(
            "PostEffectClass", sol::base_classes, sol::bases<Asset, Object>(),
            sol::meta_function::index, [](PostEffect& effect, const std::string& name) { return effect.GetField(name); },
            sol::meta_function::new_index,
            [](PostEffect& effect, const std::string& name, const sol::object& value) { effect.SetField(name, value); });
        lua->set_function("LoadPostEffect",
                          sol::overload([](const WString& path) { return LoadPostEffect(path, LOAD_DEFAULT); },
                                        [](const WString& path, int flags) { return LoadPostEffect(path, LoadFlags(flags)); }));
    }
}
