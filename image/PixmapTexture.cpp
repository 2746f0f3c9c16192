#include "image/Pixmap.h"

#include "image/Texture.h"

namespace Vornek
{
    // Apart from the rest of the pixmap: textures live on the render thread, which a program that only shows
    // windows never links.
    std::shared_ptr<Texture> Pixmap::GetTexture(int filter)
    {
        if (auto cached = textures[filter].lock())
            return cached;
        auto self = std::static_pointer_cast<Pixmap>(SharedFromThis());
        auto texture = CreateTexture(TEXTURE_2D, size.x, size.y, format, {self}, 1, TEXTURE_CLAMP_U | TEXTURE_CLAMP_V,
                                     TextureFilter(filter), 0);
        textures[filter] = texture;
        return texture;
    }
}
