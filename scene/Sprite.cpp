#include "scene/Sprite.h"

#include "image/Font.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "math/ScalarMath.h"

namespace Vornek
{
    std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, float width, float height, bool wireframe)
    {
        auto sprite = std::make_shared<Sprite>();
        sprite->size = iVec2(Round(width), Round(height));
        sprite->wireframe = wireframe;
        sprite->InitRender();
        Entity::AddToWorld(sprite, world);
        return sprite;
    }

    std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, std::shared_ptr<Font> font, const WString& text,
                                         int pixelsize, int alignment, float linespacing)
    {
        auto sprite = std::make_shared<Sprite>();
        sprite->textsprite = true;
        sprite->font = font;
        sprite->text = text;
        sprite->pixelsize = pixelsize;
        sprite->alignment = alignment;
        sprite->linespacing = linespacing;
        sprite->textlayouts = 1;
        auto material = CreateMaterial();
        if (font)
            material->SetTexture(font->GetTexture(pixelsize), 0);
        material->SetTransparent(true);
        sprite->material = material;
        sprite->InitRender();
        Entity::AddToWorld(sprite, world);
        return sprite;
    }

    std::shared_ptr<Entity> Sprite::Copy(std::shared_ptr<World> world, bool, bool)
    {
        auto made = textsprite ? CreateSprite(world, font, text, pixelsize, alignment, linespacing)
                               : CreateSprite(world, float(size.x), float(size.y), wireframe);
        made->material = material;
        made->clipregion = clipregion;
        CopyProperties(made, true);
        return made;
    }

    std::shared_ptr<Entity> Sprite::Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart)
    {
        return Copy(std::move(world), recursive, callstart);
    }

    void Sprite::SetText(const WString& newtext)
    {
        if (!textsprite || newtext == text)
            return;
        text = newtext;
        ++textlayouts;
    }

    void Sprite::SetClipRegion(const iVec4& rect)
    {
        clipregion = rect;
    }

    void Sprite::SetMaterial(std::shared_ptr<Material> newmaterial, bool recursive)
    {
        material = newmaterial;
        Entity::SetMaterial(std::move(newmaterial), recursive);
    }

    std::shared_ptr<Texture> Sprite::GetBaseTexture() const
    {
        return material ? material->GetTexture(0) : nullptr;
    }
}
