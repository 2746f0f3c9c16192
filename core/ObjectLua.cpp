#include "core/Object.h"

#include "scripting/sol/usertype.h"

namespace Vornek
{
    // Equality needs no entry of its own: two handles of one engine object compare equal, any two others do not.
    void Object::BindClass(sol::state* lua)
    {
        lua->new_usertype<Object>("Object", "debug", &Object::debug, sol::meta_function::length,
                                  [](const Object& object) { return object.CountFields(); });
    }
}
