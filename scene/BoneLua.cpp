/*
 * Exposes bones to Lua scripts, which reach the C++ methods through small lambdas. Calls that
 * leave out the space flag work in local space. Keys that have no binding of their own go to the
 * object's GetField and SetField, while the debug table extends the one built by Object.
 */
#include "scene/Bone.h"

#include "core/String.h"
#include "scene/Sequence.h"
#include "scripting/sol/readonly_list.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    sol::table Bone::debug(sol::this_state state) const
    {
        // The base table comes first, so a bone value replaces a field of the same name.
        sol::table fields = Object::debug(state);
        fields.set("matrix", matrix);
        fields.set("position", position);
        fields.set("rotation", rotation);
        fields.set("quaternion", quaternion);
        fields.set("scale", scale);
        fields.set("kids", kids);
        fields.set("id", id);
        fields.set("animations", animations);
        return fields;
    }

    namespace
    {
        // The four call forms of a transform: (x, y, z), (x, y, z, global), (v), (v, global); global defaults to
        // false.
        template <class Method>
        auto FourForms(Method method)
        {
            // Each lambda holds its own copy of the member pointer, so it outlives this call.
            // Calling through the pointer still dispatches virtually, and unpacking the vector
            // lets one method taking floats serve all four forms.
            return sol::overload([method](Bone& b, float x, float y, float z) { (b.*method)(x, y, z, false); },
                                 [method](Bone& b, float x, float y, float z, bool global) { (b.*method)(x, y, z, global); },
                                 [method](Bone& b, const Vec3& v) { (b.*method)(v.x, v.y, v.z, false); },
                                 [method](Bone& b, const Vec3& v, bool global) { (b.*method)(v.x, v.y, v.z, global); });
        }
    }

    // "kids" is read-only: a bone made its own descendant would send every walk of the tree round for ever.
    void Bone::BindClass(sol::state* lua)
    {
        using Setter = void (Bone::*)(float, float, float, bool);
        // Scripts cannot construct a bone, since it needs a parent and a skeleton from the engine.
        // Naming Object as a base lets sol treat a bone as an Object.
        auto type = lua->new_usertype<Bone>(
            "BoneClass", sol::base_classes, sol::bases<Object>(), "new", sol::no_constructor, sol::meta_function::index,
            [](Bone& b, const std::string& key) { return b.GetField(key); }, sol::meta_function::new_index,
            [](Bone& b, const std::string& key, const sol::object& value) { b.SetField(key, value); });
        // The cast picks the overload taking floats; without it the name is ambiguous between the
        // float and Vec3 versions.
        type.set("SetPosition", FourForms(static_cast<Setter>(&Bone::SetPosition)));
        type.set("SetRotation", FourForms(static_cast<Setter>(&Bone::SetRotation)));
        type.set("Turn", FourForms(static_cast<Setter>(&Bone::Turn)));
        type.set("SetScale", [](Bone& b, float s) { b.SetScale(s); });
        type.set("GetPosition", sol::overload([](Bone& b) { return b.GetPosition(false); },
                                              [](Bone& b, bool global) { return b.GetPosition(global); }));
        type.set("GetRotation", sol::overload([](Bone& b) { return b.GetRotation(false); },
                                              [](Bone& b, bool global) { return b.GetRotation(global); }));
        type.set("GetScale", [](Bone& b) { return b.GetScale(); });
        // The list refers to a vector inside the bone, so it is also given a shared pointer to
        // that bone.
        type.set("kids", sol::readonly_property([](Bone& b) {
                     return sol::readonly_list<std::shared_ptr<Bone>>(b.SharedFromThis(), b.kids);
                 }));
        // Read-only because the id is the bone's slot in the skeleton's bone lists.
        type.set("id", sol::readonly_property([](Bone& b) { return b.id; }));
        // Lua sees the name as UTF-8. Assigning it changes this field alone and does not touch the
        // skeleton or the twin.
        type.set("name", sol::property([](Bone& b) { return std::string(b.name.ToUtf8String()); },
                                       [](Bone& b, const std::string& value) { b.name = WString(value); }));
        type.set("debug", [](Bone& b, sol::this_state state) { return b.debug(state); });
    }
}
