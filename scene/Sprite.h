#pragma once

#include "assets/AssetFlags.h"
#include "core/WString.h"
#include "math/Vec3.h"
#include "math/iVec2.h"
#include "math/iVec4.h"
#include "scene/Entity.h"

#include <memory>
#include <vector>

namespace Vornek::Render
{
    class RenderModel;
}

namespace Vornek
{
    class Font;
    class Material;
    class Mesh;
    class Stream;
    class Texture;

    // How the renderer turns a sprite's quad towards the camera.
    enum SpriteViewMode : int
    {
        SPRITEVIEW_DEFAULT = 0,
        SPRITEVIEW_BILLBOARD = 1,
        SPRITEVIEW_XROTATION = 2,
        SPRITEVIEW_YROTATION = 3,
        SPRITEVIEW_ZROTATION = 4
    };

    // A flat mesh in the x-y plane of the sprite's own space with an unlit material: a filled rectangle, a
    // rectangle's outline, a rectangle the size of a texture or a block of text. Sizes are world units (text: one
    // unit per font pixel). The render twin is a render model marked as a sprite, which turns the quad according to
    // the view mode and clips it to the clip region. The blocks and captions of an interface placed in a world are
    // sprites.
    class Sprite : public Entity
    {
    public:
        // A bare sprite: no world and no mesh until a factory builds one.
        Sprite();
        ~Sprite() override;

        // Posts the clip rectangle (x, y, width, height) to the twin; clipping stays on from then on.
        virtual void SetClipRegion(const iVec4& region);
        virtual void SetViewMode(SpriteViewMode mode);
        virtual SpriteViewMode GetViewMode() const { return viewmode; }
        // Places the vertices at their built positions plus (x, y): offsets replace each other, never add up.
        virtual void SetOffset(float x, float y);
        // Lays the text out again with the kept font, size, alignment and spacing when it differs from the current
        // text; nothing on a sprite without a font.
        virtual void SetText(const WString& text);

        void SetMaterial(std::shared_ptr<Material> material, bool recursive = false) override;
        // The local box is a cube around the sprite's origin that holds the quad whichever way the renderer turns it.
        void UpdateBounds(int flags) override;
        bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive,
                  const PickFilter& filter, const std::shared_ptr<Object>& extra) override;
        // Adds the "sprite" object to the entity's scene record.
        bool Save(nlohmann::json& object, std::shared_ptr<Stream> data, std::shared_ptr<Map> scene,
                  int flags) override;
        // A copy draws a copy of the mesh, an instance the same mesh; both start in the default view mode.
        std::shared_ptr<Entity> Copy(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        std::shared_ptr<Entity> Instantiate(std::shared_ptr<World> world, bool recursive, bool callstart) override;
        using Entity::Copy;
        using Entity::Instantiate;

        // The material of the mesh; empty without a mesh.
        std::shared_ptr<Material> GetMaterial() const;
        // The texture in slot 0 of the material (what the sprite shows); empty without one.
        std::shared_ptr<Texture> GetBaseTexture() const;
        std::shared_ptr<Render::RenderModel> GetRenderModel() const;
        // The last clip rectangle given, for the interface code; (0, 0, 0, 0) before any.
        const iVec4& GetClipRegion() const { return clipregion; }

        // Publishes "Sprite", "CreateSprite", "LoadSprite" and the "SPRITEVIEW_" constants.
        static void BindClass(sol::state* lua);

        // Entries of the process-wide material tables of textured and text sprites (expired entries are dropped
        // whenever an entry is added).
        static size_t CountCachedMaterials();

        // The vertex positions as the mesh was last built: the base that SetOffset adds to.
        std::vector<Vec3> positions;
        // Rectangle sprites: the width and height given, truncated towards zero; (0, 0) otherwise.
        iVec2 size;
        // Text sprites: the text, its layout and its font. The interface code sets font and fontsize directly
        // before SetText.
        WString text;
        int alignment = 0;
        float linespacing = 0.0f;
        int fontsize = 0;
        std::shared_ptr<Font> font;
        std::shared_ptr<Mesh> mesh;

    protected:
        friend std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World>, float, float, bool);
        friend std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World>, std::shared_ptr<Font>, const WString&, int,
                                                    int, float);
        friend std::shared_ptr<Sprite> LoadSprite(std::shared_ptr<World>, std::shared_ptr<Texture>);
        friend std::shared_ptr<Sprite> LoadSpriteRecord(std::shared_ptr<World>, const nlohmann::json&);

        void PostToRenderModel(std::function<void(Render::RenderModel&)> command);
        // Joins the world (the octree placement is queued) and hands the mesh to the twin, after a clear when `clear`.
        void Present(const std::shared_ptr<World>& world, bool clear);
        void KeepPositions();
        std::shared_ptr<Entity> Duplicate(std::shared_ptr<World> world, bool recursive, bool callstart, bool copy);
        // The mesh test of Pick; true on a hit, with `info` filled in world space.
        bool PickMesh(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest);
        bool MeshPickAllowed();

        SpriteViewMode viewmode = SPRITEVIEW_DEFAULT;
        iVec4 clipregion;
    };

    // A rectangle sprite spanning (0, 0) to (width, height), filled or as an outline, with the shared default
    // sprite material.
    std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, float width, float height,
                                         bool wireframe = false);
    // A text sprite: one quad per character cut from the font's atlas at `fontsize` pixels. Empty without a font,
    // with a size outside 1 to 1024, or when the font has no atlas for the size.
    std::shared_ptr<Sprite> CreateSprite(std::shared_ptr<World> world, std::shared_ptr<Font> font, const WString& text,
                                         int fontsize, int alignment = 0, float linespacing = 1.5f);
    // A rectangle sprite the size of the texture, showing it; empty when the texture does not load.
    std::shared_ptr<Sprite> LoadSprite(std::shared_ptr<World> world, const WString& path, LoadFlags flags = LOAD_DEFAULT);
    std::shared_ptr<Sprite> LoadSprite(std::shared_ptr<World> world, std::shared_ptr<Stream> stream,
                                       LoadFlags flags = LOAD_DEFAULT);
    std::shared_ptr<Sprite> LoadSprite(std::shared_ptr<World> world, std::shared_ptr<Texture> texture);
    // The sprite a scene record's "sprite" object describes (the entity's own keys are applied by Entity::Load).
    std::shared_ptr<Sprite> LoadSpriteRecord(std::shared_ptr<World> world, const nlohmann::json& sprite);
}
