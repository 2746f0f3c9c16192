#pragma once

#include "core/WString.h"
#include "math/iVec2.h"
#include "math/iVec4.h"
#include "scene/Entity.h"

#include <memory>

namespace Vornek
{
    class Font;
    class Material;
    class Texture;

    // A flat rectangle or a line of text in the world's x-y plane, carrying one material. Only what an interface
    // drawn in a world needs of sprites is here so far: size, outline, text with its font and layout, the material
    // (standing in for the sprite's mesh) and the clip rectangle in interface pixels. Nothing is drawn yet.
    class Sprite : public Entity
    {
    public:
        Sprite() = default;
        ~Sprite() override = default;

        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;

        // Lays the text out again with the kept font, size, alignment and spacing when it differs.
        virtual void SetText(const WString& text);
        virtual void SetClipRegion(const iVec4& rect);
        void SetMaterial(std::shared_ptr<Material> material, bool recursive = false) override;
        std::shared_ptr<Material> GetMaterial() const { return material; }
        // The base texture of the material (what the sprite shows); empty without one.
        std::shared_ptr<Texture> GetBaseTexture() const;
        bool IsText() const { return textsprite; }

        iVec2 size;
        bool wireframe = false;
        std::shared_ptr<Font> font;
        WString text;
        int pixelsize = 0;
        int alignment = 0;
        float linespacing = 1.0f;
        iVec4 clipregion;
        // Times the text was laid out (made, or changed by SetText).
        int textlayouts = 0;

    private:
        friend std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, std::shared_ptr<Font> font,
                                                    const WString& text, int pixelsize, int alignment,
                                                    float linespacing);
        bool textsprite = false;
        std::shared_ptr<Material> material;
    };

    // A rectangle sprite spanning (0, 0) to (width, height), filled or as an outline.
    std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, float width, float height,
                                         bool wireframe = false);
    // A text sprite whose material shows the font's glyph texture at the pixel size.
    std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, std::shared_ptr<Font> font, const WString& text,
                                         int pixelsize, int alignment = 0, float linespacing = 1.0f);
}
