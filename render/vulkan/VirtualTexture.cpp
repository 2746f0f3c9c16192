/*
 * Ties one rectangle of a shared atlas to an object's lifetime.
 */
#include "render/vulkan/VirtualTexture.h"

namespace Vornek::Render
{
    VirtualTexture::VirtualTexture(std::shared_ptr<TextureAtlas> atlas, AtlasRectangle rectangle)
        : atlas(std::move(atlas)), rectangle(rectangle)
    {
    }

    VirtualTexture::~VirtualTexture()
    {
        // Freed before the reset, which may destroy the atlas.
        atlas->Free(rectangle);
        atlas.reset();
    }
}
