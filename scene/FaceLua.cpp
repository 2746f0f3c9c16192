/*
 * Publishes the face class to Lua and translates between script and engine conventions. Each bound
 * function is a thin lambda over a Face method: indices pass through EngineIndex on the way in,
 * and material arguments through MaterialOf. Range checks on the converted index are left to the
 * Face methods.
 */
#include "scene/Face.h"

#include "core/Print.h"
#include "image/Material.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <cstdint>
#include <limits>

namespace Vornek
{
    namespace
    {
        // Scripts count from 1; a number that cannot be an engine index is refused before it is narrowed.
        int EngineIndex(int64_t scriptindex)
        {
            // The lower bound is one above the smallest int because 1 is subtracted afterwards.
            // Zero and negative numbers pass: 0 becomes -1, which the Face methods then refuse
            // themselves.
            if (scriptindex < int64_t(std::numeric_limits<int>::min()) + 1 ||
                scriptindex > int64_t(std::numeric_limits<int>::max()))
                RuntimeError("Index out of range.");
            return int(scriptindex - 1);
        }

        std::shared_ptr<Material> MaterialOf(const sol::object& value)
        {
            // Nil or a value of another type becomes null, so a script clears the material this
            // way and gets no error.
            return value.is<std::shared_ptr<Material>>() ? value.as<std::shared_ptr<Material>>() : nullptr;
        }
    }

    void Face::BindClass(sol::state* lua)
    {
        // A face made with "new" has no hull, so AddIndice asserts on it until it is given one.
        // Keys without a binding go to the object's GetField and SetField.
        auto type = lua->new_usertype<Face>(
            "FaceClass", sol::base_classes, sol::bases<Object>(), "new", [] { return std::make_shared<Face>(); },
            sol::meta_function::index, [](Face& face, const std::string& key) { return face.GetField(key); },
            sol::meta_function::new_index,
            [](Face& face, const std::string& key, const sol::object& value) { face.SetField(key, value); });
        // Shifted both ways: script vertex 1 is hull vertex 0, and the first corner added returns
        // 1.
        type.set("AddIndice", [](Face& f, int64_t vertex) { return int64_t(f.AddIndice(EngineIndex(vertex))) + 1; });
        type.set("SetMaterial", [](Face& f, const sol::object& value) { f.SetMaterial(MaterialOf(value)); });
        type.set("GetMaterial", [](const Face& f) { return f.GetMaterial(); });
        type.set("SetTextureMappingRotation", [](Face& f, float degrees) { f.SetTextureMappingRotation(degrees); });
        type.set("GetTextureMappingRotation", [](const Face& f) { return f.GetTextureMappingRotation(); });
        type.set("SetTextureMappingTranslation",
                 sol::overload([](Face& f, float x, float y) { f.SetTextureMappingTranslation(x, y); },
                               [](Face& f, const Vec2& v) { f.SetTextureMappingTranslation(v.x, v.y); }));
        type.set("GetTextureMappingTranslation", [](const Face& f) { return f.GetTextureMappingTranslation(); });
        type.set("SetTextureMappingScale", sol::overload([](Face& f, float x, float y) { f.SetTextureMappingScale(x, y); },
                                                         [](Face& f, const Vec2& v) { f.SetTextureMappingScale(v.x, v.y); }));
        type.set("GetTextureMappingScale", [](const Face& f) { return f.GetTextureMappingScale(); });
        // Scripts name the planes 1 for U and 2 for V.
        type.set("SetTextureMappingPlane",
                 [](Face& f, const Plane& plane, int64_t index) { f.SetTextureMappingPlane(plane, EngineIndex(index)); });
        type.set("GetTextureMappingPlane", [](const Face& f, int64_t index) { return f.GetTextureMappingPlane(EngineIndex(index)); });
    }
}
