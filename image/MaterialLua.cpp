/*
 * Exposes materials to Lua scripts. Material::BindClass takes a Lua state and registers first the
 * material type with its methods, then the global functions that create and load materials and the
 * constants that name texture slots. The lambdas stand between script conventions and the C++
 * interface: they shift slot numbers by one, fill in arguments a script left out and turn integers
 * into flags. The slot constants and the slot arguments have to keep the same shift, or scripts
 * would address a neighbouring slot.
 */
#include "image/Material.h"

#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    namespace
    {
        // Slots are 1-based in scripts. Any object may be given as the texture: one that is not a texture clears
        // the slot.
        std::shared_ptr<Texture> TextureOf(const sol::object& value)
        {
            // The is() test guards as(), which may only be asked for a type the value really
            // holds.
            return value.is<std::shared_ptr<Texture>>() ? value.as<std::shared_ptr<Texture>>() : nullptr;
        }

        void BindMaterialClass(sol::state& lua)
        {
            // no_constructor takes MaterialClass.new away from scripts, which get their materials
            // from CreateMaterial and LoadMaterial instead. Where an overload set is given, sol
            // picks the function whose parameter count and types fit the call.
            lua.new_usertype<Material>(
                "MaterialClass", sol::base_classes, sol::bases<Asset, Object>(), "new", sol::no_constructor,
                "GetMetalness", &Material::GetMetalness,
                "GetRoughness", &Material::GetRoughness,
                "GetShaderFamily", &Material::GetShaderFamily,
                "GetTransparent", &Material::GetTransparent,
                "GetTexture", [](Material& material, int slot) { return material.GetTexture(slot - 1); },
                "SetColor",
                sol::overload([](Material& material, float r, float g, float b) { material.SetColor(r, g, b); },
                              [](Material& material, float r, float g, float b, float a) {
                                  material.SetColor(r, g, b, a);
                              },
                              [](Material& material, const Vec4& color) { material.SetColor(color); }),
                "SetTexture",
                sol::overload([](Material& material, const sol::object& texture,
                                 int slot) { material.SetTexture(TextureOf(texture), slot - 1); },
                              [](Material& material, const sol::object& texture) {
                                  // A call without a slot fills index 0, which is slot 1 in
                                  // scripts.
                                  material.SetTexture(TextureOf(texture), 0);
                              }),
                "SetDisplacement",
                sol::overload([](Material& material, float maximum) { material.SetDisplacement(maximum, 0.0f); },
                              [](Material& material, float maximum, float offset) {
                                  material.SetDisplacement(maximum, offset);
                              }),
                "SetTessellation", &Material::SetTessellation,
                "SetMetalness", &Material::SetMetalness,
                "SetRoughness", &Material::SetRoughness,
                "SetAlphaMask", &Material::SetAlphaMask,
                "SetShaderFamily", &Material::SetShaderFamily,
                "SetTransparent", &Material::SetTransparent,
                "texture", sol::readonly_property([](const Material& material) {
                    // Builds a new list on each read, so changing that list in a script leaves the
                    // material's slots as they were; SetTexture is the way to change one.
                    return std::vector<std::shared_ptr<Texture>>(material.textures.begin(), material.textures.end());
                }));
        }

        void BindMaterialFunctions(sol::state& lua)
        {
            lua.set_function("CreateMaterial", [] { return CreateMaterial(); });
            // Flags arrive from Lua as a plain integer and are cast; without them LOAD_DEFAULT
            // applies.
            lua.set_function("LoadMaterial",
                             sol::overload([](const WString& path) { return LoadMaterial(path, LOAD_DEFAULT); },
                                           [](const WString& path, int flags) { return LoadMaterial(path, LoadFlags(flags)); }));
            // Each constant is one above the C++ index because the methods subtract one: a script
            // that passes TEXTURE_NORMAL to SetTexture reaches index TEXTURE_NORMAL in C++. A new
            // constant needs the same + 1.
            const std::pair<const char*, int> slots[] = {
                {"TEXTURE_BASE", TEXTURE_BASE + 1},
                {"TEXTURE_NORMAL", TEXTURE_NORMAL + 1},
                {"TEXTURE_METALLICROUGHNESS", TEXTURE_METALLICROUGHNESS + 1},
                {"TEXTURE_DISPLACEMENT", TEXTURE_DISPLACEMENT + 1},
                {"TEXTURE_EMISSION", TEXTURE_EMISSION + 1},
                {"TEXTURE_OCCLUSION", TEXTURE_OCCLUSION + 1},
            };
            for (const auto& [name, value] : slots)
                lua.set(name, value);
        }
    }

    void Material::BindClass(sol::state* lua)
    {
        BindMaterialClass(*lua);
        BindMaterialFunctions(*lua);
    }
}
