/*
 * Hands out shared unlit materials, so that sprites showing the same texture also share a
 * material. Lookups go through tables of weak pointers; a miss drops the dead entries, builds a
 * material with MakeUnlit and records it. The caller has to hold the returned pointer, as nothing
 * here keeps a material alive.
 */
#include "scene/SpriteMaterials.h"

#include "assets/GameEngine.h"
#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"

#include <map>

namespace Vornek::SpriteMaterials
{
    namespace
    {
        using Table = std::map<std::weak_ptr<Texture>, std::weak_ptr<Material>, std::owner_less<std::weak_ptr<Texture>>>;

        std::weak_ptr<Material> defaultmaterial;
        // The keys are ordered by ownership, not by address, so an entry keeps its place in the
        // map after its texture is gone.
        Table texturematerials;
        // Kept apart from the table above because the same texture would need a transparent
        // material here and an opaque one there.
        Table atlasmaterials;
        std::weak_ptr<ShaderFamily> unlitfamily;

        // Kept by the engine object for as long as it lives; loaded again once it let go of it (a shut-down, a
        // fresh engine). A missing file is reported once, not for every sprite.
        std::shared_ptr<ShaderFamily> UnlitFamily()
        {
            if (auto family = unlitfamily.lock())
                return family;
            static bool reported = false;
            // The first attempt loads with the default flags; after a failure `reported` makes
            // later attempts quiet, though each call still tries again.
            auto family = LoadShaderFamily(u"Shaders/Unlit.fam", reported ? LOAD_QUIET : LOAD_DEFAULT);
            if (!family)
            {
                reported = true;
                return family;
            }
            // The weak pointer below does not hold the family, so without an engine it lives only
            // as long as something else, such as a material, uses it.
            if (Core::GameEngine* engine = Core::GetGameEngine())
                engine->keptobjects.insert(family);
            unlitfamily = family;
            return family;
        }

        std::shared_ptr<Material> MakeUnlit(const std::shared_ptr<Texture>& texture, bool transparent)
        {
            auto material = CreateMaterial();
            if (texture)
                material->SetTexture(texture, 0);
            material->SetShaderFamily(UnlitFamily());
            if (transparent)
                material->SetTransparent(true);
            material->SetShadow(false);
            return material;
        }

        // Textures and fonts come and go: entries whose texture or material is gone are dropped when one is added.
        std::shared_ptr<Material> FromTable(Table& table, const std::shared_ptr<Texture>& texture, bool transparent)
        {
            // An entry whose material has expired counts as a miss: it falls through, is erased
            // with the other dead ones and is made anew.
            if (const auto found = table.find(texture); found != table.end())
                if (auto material = found->second.lock())
                    return material;
            std::erase_if(table, [](const auto& entry) { return entry.first.expired() || entry.second.expired(); });
            auto material = MakeUnlit(texture, transparent);
            table[texture] = material;
            return material;
        }
    }

    std::shared_ptr<Material> Default()
    {
        auto material = defaultmaterial.lock();
        if (!material)
        {
            material = MakeUnlit(nullptr, false);
            defaultmaterial = material;
        }
        return material;
    }

    std::shared_ptr<Material> ForTexture(const std::shared_ptr<Texture>& texture)
    {
        return FromTable(texturematerials, texture, false);
    }

    std::shared_ptr<Material> ForAtlas(const std::shared_ptr<Texture>& atlas)
    {
        return FromTable(atlasmaterials, atlas, true);
    }

    bool IsAtlasMaterial(const std::shared_ptr<Material>& material)
    {
        // The table is keyed by texture, so finding a material means comparing it with each entry
        // in turn.
        for (const auto& [atlas, held] : atlasmaterials)
            if (held.lock() == material)
                return true;
        return false;
    }

    size_t CountCached()
    {
        return texturematerials.size() + atlasmaterials.size();
    }
}
