#pragma once

#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/TextureAtlas.h"

#include <memory>

namespace Vornek::Render
{
    // An image packed into a texture atlas: it owns no GPU image, only its rectangle, which goes back to the atlas
    // when the virtual texture is destroyed.
    class VirtualTexture : public RenderTexture
    {
    public:
        VirtualTexture(std::shared_ptr<TextureAtlas> atlas, AtlasRectangle rectangle);
        ~VirtualTexture() override;

        const std::shared_ptr<TextureAtlas>& GetAtlas() const { return atlas; }
        const AtlasRectangle& GetRectangle() const { return rectangle; }

    private:
        std::shared_ptr<TextureAtlas> atlas;
        AtlasRectangle rectangle;
    };
}
