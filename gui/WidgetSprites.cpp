/*
 * Turns a widget's blocks into sprites in the interface's world, keeping entities[i] paired with
 * blocks[i]. BuildSprites reuses, replaces or hides the sprite of each block and hands the live
 * ones to PlaceSprite for position, texture, colour and clipping. UpdateSpriteDepths sets the z
 * value separately, and PlaceSprite keeps whatever z it finds, so moving a widget does not disturb
 * the draw order.
 */
#include "gui/Widget.h"

#include "gui/Interface.h"
#include "image/Font.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "math/ScalarMath.h"
#include "scene/Sprite.h"
#include "scene/World.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // Hides from the given index to the end. Slots may be null, as a block with empty text has
        // no sprite.
        void HideAll(const std::vector<std::shared_ptr<Entity>>& entities, std::size_t from = 0)
        {
            for (std::size_t i = from; i < entities.size(); ++i)
            {
                if (entities[i])
                    entities[i]->SetHidden(true);
            }
        }

        std::shared_ptr<Sprite> MakeRectangleSprite(Interface& ui, WidgetBlock& block)
        {
            const bool transparent = block.color.w < 1.0f || block.texture;
            auto sprite = CreateSprite(ui.GetWorld(), float(block.size.x), float(block.size.y), block.wireframe);
            // The texture made from the pixmap is stored in the block, so later passes find it
            // there and do not ask the pixmap again.
            if (block.pixmap && !block.texture)
                block.texture = block.pixmap->GetTexture(block.texturefilter);
            bool made = false;
            auto material = ui.BlockMaterial(block.texture, transparent, made);
            sprite->SetMaterial(material);
            if (block.texture)
                material->SetTexture(block.texture, 0);
            material->SetTransparent(transparent || block.texture);
            material->SetShadow(false);
            return sprite;
        }

        std::shared_ptr<Sprite> MakeTextSprite(Interface& ui, const WidgetBlock& block, int pixelsize)
        {
            auto sprite = CreateSprite(ui.GetWorld(), ui.font, block.text, pixelsize, block.textalignment, 1.5f);
            if (!sprite)
                return nullptr;
            const auto glyphs = sprite->GetBaseTexture();
            bool made = false;
            auto material = ui.BlockMaterial(glyphs, true, made);
            // Only a newly made material is set up; one handed back by BlockMaterial may already
            // serve other sprites.
            if (made)
            {
                material->SetTexture(glyphs, 0);
                material->SetTransparent(true);
            }
            sprite->SetMaterial(material);
            return sprite;
        }
    }

    void Widget::BuildSprites()
    {
        const std::size_t count = blocks.size();
        if (entities.size() < count)
            entities.resize(count);
        // Sprites beyond the block count are hidden before any early return, so leftovers from a
        // longer block list do not stay on screen.
        HideAll(entities, count);
        if (cliprect.z == 0 || cliprect.w == 0)
            return;
        RasterizePendingIcon();
        Draw(0, 0, size.x, size.y);
        if (GetHidden(true))
        {
            HideAll(entities);
            return;
        }
        const auto ui = GetInterface();
        if (!ui || !ui->GetWorld())
            return;
        entities.resize(count);
        const float scale = ui->GetScale();
        // A font scale of 1.0 at interface scale 1.5 gives 21 pixels.
        const int pixelsize = Round(fontscale * 14.0f * scale);
        for (std::size_t i = 0; i < count; ++i)
        {
            auto& block = blocks[i];
            auto sprite = std::dynamic_pointer_cast<Sprite>(entities[i]);
            if (block.hidden)
            {
                if (entities[i])
                    entities[i]->SetHidden(true);
                continue;
            }
            // A rectangle cannot reuse a text sprite or one of another size, so either is dropped
            // and rebuilt below.
            if (!block.textblock && sprite && (sprite->font || sprite->size != block.size))
                sprite.reset();
            if (block.textblock && sprite)
            {
                // A text sprite keeps its size and alignment: another of either takes a new sprite.
                if (!sprite->font || sprite->fontsize != pixelsize || sprite->alignment != block.textalignment)
                    sprite.reset();
                else if (sprite->text != block.text)
                    sprite->SetText(block.text);
            }
            // An empty text block without a sprite gets none, and its slot stays null until it has
            // text.
            if (!sprite)
            {
                if (!block.textblock)
                    sprite = MakeRectangleSprite(*ui, block);
                else if (!block.text.empty())
                    sprite = MakeTextSprite(*ui, block, pixelsize);
            }
            entities[i] = sprite;
            if (sprite)
                PlaceSprite(*sprite, block, pixelsize);
        }
    }

    // Call it after BuildSprites, in drawing order, because each sprite takes the next number from
    // the interface. Later numbers give smaller z: order 10 gives 0.998, order 11 gives 0.9979.
    // Empty slots take no number, and the first sprite's z becomes the widget's depth.
    void Widget::UpdateSpriteDepths()
    {
        const auto ui = GetInterface();
        bool first = true;
        for (std::size_t i = 0; ui && i < blocks.size() && i < entities.size(); ++i)
        {
            const auto& entity = entities[i];
            if (!entity)
                continue;
            const float z = 0.999f - float(ui->NextDrawOrder()) * 0.0001f;
            if (first)
                depth = z;
            first = false;
            const Vec3 at = entity->GetPosition();
            if (at.z != z)
            {
                entity->SetPosition(Vec3(float(Round(at.x)), float(Round(at.y)), z), false);
                entity->Sync();
            }
        }
    }

    // Needs a live interface, which BuildSprites has checked. Widget coordinates grow downwards
    // and sprite coordinates upwards, so y is flipped: in a 600 high interface, a 20 high
    // rectangle at 10 in a widget at 100 lands at 600 - 20 - 10 - 100 = 470.
    void Widget::PlaceSprite(Sprite& sprite, WidgetBlock& block, int pixelsize)
    {
        const auto ui = GetInterface();
        sprite.SetHidden(false);
        iVec2 g = GetPosition(true);
        float y = 0.0f;
        if (block.textblock)
        {
            // Alignment moves the anchor within the block: a 14 pixel line centred in a 30 pixel
            // block shifts by 8. Centre wins over right and middle over bottom if both bits are
            // set.
            const int lineheight = ui->font ? int(ui->font->GetHeight(pixelsize)) : 0;
            if (block.textalignment & TEXT_CENTER)
                g.x = int(float(g.x) + float(block.size.x) * 0.5f);
            else if (block.textalignment & TEXT_RIGHT)
                g.x += block.size.x;
            if (block.textalignment & TEXT_MIDDLE)
                g.y += Round(float(block.size.y - lineheight) * 0.5f);
            else if (block.textalignment & TEXT_BOTTOM)
                g.y += block.size.y - lineheight;
            y = float(ui->size.y - block.position.y - g.y);
        }
        else
            y = float(ui->size.y - block.size.y - block.position.y - g.y);
        const float x = float(block.position.x + g.x);
        const Vec3 at = sprite.GetPosition();
        if (at.x != x || at.y != y)
        {
            sprite.SetPosition(Vec3(float(Round(x)), float(Round(y)), at.z), false);
            sprite.Sync();
        }
        if (!block.textblock)
        {
            if (block.pixmap && !block.texture)
                block.texture = block.pixmap->GetTexture(block.texturefilter);
            // The material is looked up again only when the texture differs from the one the
            // sprite shows.
            if (block.texture != sprite.GetBaseTexture())
            {
                const bool transparent = block.color.w < 1.0f || block.texture;
                bool made = false;
                auto material = ui->BlockMaterial(block.texture, transparent, made);
                if (made)
                {
                    material->SetTexture(block.texture, 0);
                    material->SetTransparent(transparent);
                }
                sprite.SetMaterial(material);
            }
        }
        sprite.SetRenderLayers(ui->renderlayers, false);
        if (block.color != sprite.GetColor())
        {
            const auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
            sprite.SetColor(clamp(block.color.x), clamp(block.color.y), clamp(block.color.z), clamp(block.color.w),
                            false);
            sprite.Sync();
        }
        // The sprite's clip is its own: the widget-local clip rectangle stays as the layout made it.
        const iVec2 p = GetPosition(true);
        iVec2 lo = p, hi = p + size;
        // With a parent, the clip is the overlap of the widget and the parent's padded client
        // area. A child spanning 90 to 140 under a parent at 100 with left padding 4 starts at
        // 104, so 36 pixels remain.
        if (const auto owner = GetParent())
        {
            const iVec2 q = owner->GetPosition(true);
            const iVec2 client = owner->ClientSize();
            lo = iVec2(std::max(lo.x, q.x + owner->padding[0]), std::max(lo.y, q.y + owner->padding[2]));
            hi = iVec2(std::min(hi.x, q.x + owner->padding[0] + client.x - 1),
                       std::min(hi.y, q.y + owner->padding[2] + client.y - 1));
        }
        sprite.SetClipRegion(iVec4(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y));
        sprite.Sync();
    }
}
