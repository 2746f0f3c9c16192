#pragma once

#include <cstddef>
#include <memory>

namespace Vornek
{
    class Material;
    class Texture;

    // The process-wide materials that sprites share, each held weakly: a material lives while some mesh holds it and
    // is made again on the next need. All unlit, without shadows. Main thread only.
    namespace SpriteMaterials
    {
        // The material of plain rectangle sprites: no texture, not transparent.
        std::shared_ptr<Material> Default();
        // One material per texture for sprites loaded from it: the texture in slot 0, not transparent.
        std::shared_ptr<Material> ForTexture(const std::shared_ptr<Texture>& texture);
        // One material per glyph atlas for text sprites: the atlas in slot 0, transparent.
        std::shared_ptr<Material> ForAtlas(const std::shared_ptr<Texture>& atlas);
        // Whether the material is one that ForAtlas handed out.
        bool IsAtlasMaterial(const std::shared_ptr<Material>& material);
        // Entries of the texture and atlas tables together, expired ones not yet dropped included.
        size_t CountCached();
    }
}
