/*
 * Lets scripts create keyframes and look into them: BindClass registers the type with a
 * constructor without arguments, and debug returns position, rotation and scale in a table made
 * for each call.
 */
#include "scene/KeyFrame.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    sol::table KeyFrame::debug(sol::this_state state) const
    {
        sol::table fields = sol::table::create(state);
        fields.set("position", position);
        fields.set("rotation", rotation);
        fields.set("scale", scale);
        return fields;
    }

    // Scripts reach a keyframe's fields only through "debug".
    void KeyFrame::BindClass(sol::state* lua)
    {
        auto type = lua->new_usertype<KeyFrame>("KeyFrame", "new", [] { return KeyFrame(); });
        type.set("debug", &KeyFrame::debug);
    }
}
