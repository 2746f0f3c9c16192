/*
 * Places images in one shared texture and hands each back as a VirtualTexture over its rectangle.
 * Add tries the freed rectangles first, then the current shelf, then a new shelf below it. Only
 * when a place is found does it create the texture, if there is none yet, and copy the texels in.
 */
#include "render/vulkan/TextureAtlas.h"

#include "core/Print.h"
#include "io/Buffer.h"
#include "render/vulkan/VirtualTexture.h"

#include <algorithm>
#include <cstring>

namespace Vornek::Render
{
    TextureAtlas::TextureAtlas(int width, int height) : size(width, height) {}

    std::shared_ptr<TextureAtlas> CreateTextureAtlas(int width, int height)
    {
        return std::make_shared<TextureAtlas>(width, height);
    }

    std::shared_ptr<VirtualTexture> TextureAtlas::Add(const TexelImage& texels)
    {
        Assert(texels.pixels != nullptr);
        const int width = texels.width;
        const int height = texels.height;
        if (width > size.x || height > size.y)
        {
            Print("Texture atlas ran out of space. Consider increasing the size.");
            return nullptr;
        }
        if (texture)
            Assert(texture->GetFormat() == texels.format);

        AtlasRectangle rectangle;
        // First fit, taken whole: a 10x10 image put into a free 64x64 rectangle occupies all of
        // it, and the leftover is not split off.
        const auto reusable = std::find_if(freerectangles.begin(), freerectangles.end(), [&](const auto& free) {
            return free.width >= width && free.height >= height;
        });
        if (reusable != freerectangles.end())
        {
            rectangle = *reusable;
            freerectangles.erase(reusable);
        }
        else
        {
            iVec2 corner = cursor;
            // In an atlas 256 wide with the cursor at x 200, an image 100 wide would end at 300,
            // so it starts a new shelf at x 0.
            if (corner.x + width > size.x)
                corner = iVec2(0, rowbottom);
            // `corner` is a copy, so a failure leaves the cursor where it was and a smaller image
            // can still fit later.
            if (corner.y + height > size.y)
            {
                Print("Texture atlas ran out of space. Consider increasing the size.");
                return nullptr;
            }
            rectangle = {corner.x, corner.y, width, height};
            cursor = iVec2(corner.x + width, corner.y);
            // The tallest image sets where the next shelf starts: heights 20 and 30 side by side
            // on the first shelf put it at y 30.
            rowbottom = std::max(rowbottom, corner.y + height);
        }

        // Created late because the first image decides the format.
        if (!texture)
            CreateTexture(texels.format);
        texture->SetSubPixels(texels, 0, 0, width, height, rectangle.x, rectangle.y, 0, 0);
        return std::make_shared<VirtualTexture>(std::static_pointer_cast<TextureAtlas>(SharedFromThis()), rectangle);
    }

    void TextureAtlas::CreateTexture(TextureFormat format)
    {
        auto cleared = CreateBuffer(GetTextureDataSize(uint64_t(size.x), uint64_t(size.y), 1, format));
        // Texels that no image has covered read as zero.
        std::memset(cleared->Data(), 0, cleared->GetSize());
        texture = std::make_shared<RenderTexture>();
        texture->Initialize(TEXTURE_2D, format, size.x, size.y, 1, 0, false, 1, TEXTURE_DEFAULT,
                            TEXTURE_LINEAR_FILTER, 0);
        texture->SetPixels(cleared, 0, 0);
    }

    void TextureAtlas::Free(const AtlasRectangle& rectangle)
    {
        // Neighbouring free rectangles are not merged, and the cursor does not move back.
        freerectangles.push_back(rectangle);
    }
}
