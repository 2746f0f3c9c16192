/*
 * Publishes skeletons to Lua. The bound methods forward to the C++ ones and turn Lua's indices
 * into bone ids, while the index handlers pass string keys to GetField and SetField. Scripts can
 * read the bone tree but can't replace it through these properties.
 */
#include "scene/Skeleton.h"

#include "core/String.h"
#include "scene/Bone.h"
#include "scripting/sol/readonly_list.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    sol::table Skeleton::debug(sol::this_state state) const
    {
        sol::table fields = Object::debug(state);
        fields.set("root", root);
        return fields;
    }

    // Lua indices start at 1. "root" and "bones" are read-only: a script that put bones of another skeleton, more
    // than 256 entries or a cycle there would part the bones from their animation twins.
    void Skeleton::BindClass(sol::state* lua)
    {
        // A skeleton made by a script belongs to no world, so its GetWorld returns null.
        auto type = lua->new_usertype<Skeleton>(
            "SkeletonClass", sol::base_classes, sol::bases<Object>(), "new", [] { return CreateSkeleton(nullptr); },
            sol::meta_function::index, [](Skeleton& s, const std::string& key) { return s.GetField(key); },
            sol::meta_function::new_index,
            [](Skeleton& s, const std::string& key, const sol::object& value) { s.SetField(key, value); });
        // Lua's 1 is bone id 0 and 256 is id 255; a script passing 0 asks for -1 and gets the
        // range error.
        type.set("GetBone", [](Skeleton& s, int index) { return s.GetBone(index - 1); });
        type.set("CountBones", [](Skeleton& s) { return s.CountBones(); });
        type.set("GetBoneMatrix", [](Skeleton& s, int index) { return s.GetBoneMatrix(index - 1); });
        // Scripts get the search that ignores case; the exact one is not offered to them.
        type.set("FindBone", [](Skeleton& s, const std::string& name) { return s.FindBone(WString(name), false); });
        type.set("root", sol::readonly_property([](Skeleton& s) { return s.root; }));
        type.set("bones", sol::readonly_property([](Skeleton& s) {
                     return sol::readonly_list<std::shared_ptr<Bone>>(s.SharedFromThis(), s.bones);
                 }));
        type.set("debug", [](Skeleton& s, sol::this_state state) { return s.debug(state); });
    }
}
