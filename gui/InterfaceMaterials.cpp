/*
 * Hands out widget materials, shared per texture and transparency and held weakly, so that the
 * users of a material decide how long it lives.
 */
#include "gui/Interface.h"

#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"

namespace Vornek
{
    std::shared_ptr<Material> Interface::BlockMaterial(std::shared_ptr<Texture> texture, bool transparent, bool& made)
    {
        // Prune before taking the slot reference below, as erasing could otherwise remove the
        // entry it refers to.
        std::erase_if(materialcache, [](const auto& entry) {
            return entry.second[0].expired() && entry.second[1].expired();
        });
        // Index 0 is opaque, 1 transparent.
        auto& slot = materialcache[texture][transparent ? 1 : 0];
        made = false;
        if (auto material = slot.lock())
            return material;
        auto material = CreateMaterial();
        // The family's file holds the block shaders; without it the materials keep the default family.
        if (!blockfamilysought)
            blockfamily = LoadShaderFamily("Shaders/WidgetBlock.fam", LOAD_DEFAULT);
        // Set even when loading failed, so the file is tried once per interface.
        blockfamilysought = true;
        if (blockfamily)
            material->SetShaderFamily(blockfamily);
        slot = material;
        made = true;
        return material;
    }
}
