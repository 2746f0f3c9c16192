#pragma once

#include "core/Object.h"
#include "math/iVec2.h"
#include "render/vulkan/RenderTexture.h"

#include <list>
#include <memory>

namespace Vornek::Render
{
    class VirtualTexture;

    // A rectangle of an atlas: corner and size in texels.
    struct AtlasRectangle
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // Packs many small images into one 2D render texture, row by row (shelves); each image comes back as a
    // VirtualTexture that remembers its rectangle and returns it for reuse when destroyed. Render thread only.
    class TextureAtlas : public Object
    {
    public:
        TextureAtlas(int width, int height);

        // The packed image, or empty when there is no room ("Texture atlas ran out of space. Consider increasing
        // the size." is printed) or the image is larger than the atlas. A freed rectangle large enough is reused
        // whole before the shelves grow. The texels' format must be the atlas's once the first image set it.
        std::shared_ptr<VirtualTexture> Add(const TexelImage& texels);
        const std::shared_ptr<RenderTexture>& GetTexture() const { return texture; }
        iVec2 GetSize() const { return size; }

        // Called by a virtual texture that goes.
        void Free(const AtlasRectangle& rectangle);

        std::list<AtlasRectangle> freerectangles;
        iVec2 cursor;
        int rowbottom = 0;

    private:
        void CreateTexture(TextureFormat format);

        iVec2 size;
        std::shared_ptr<RenderTexture> texture;
    };

    std::shared_ptr<TextureAtlas> CreateTextureAtlas(int width, int height);
}
