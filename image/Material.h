#pragma once

#include "assets/Asset.h"
#include "image/LineStipple.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "math/iVec3.h"

#include <array>
#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace Vornek
{
    class ShaderFamily;
    class Texture;

    namespace Render
    {
        class RenderMaterial;
    }

    // The texture slot of each kind of texture.
    enum TextureSlot : int
    {
        TEXTURE_BASE = 0,
        TEXTURE_NORMAL = 1,
        TEXTURE_METALLICROUGHNESS = 2,
        TEXTURE_DISPLACEMENT = 3,
        TEXTURE_EMISSION = 4,
        TEXTURE_OCCLUSION = 5,
    };

    // How a surface is drawn: textures by slot, colours, metalness and roughness, transparency and alpha masking,
    // culling, depth, tessellation with displacement, shadows, line stipple, refraction and the shader family. The
    // material keeps every value; its render twin learns of a change only through a command, and an unchanged value
    // sends none. Main thread only. Its file format is the JSON material file (MaterialFile.cpp).
    class Material : public Asset
    {
    public:
        static constexpr int TextureSlots = 32;

        Material();
        ~Material() override;

        // The Asset table plus "textures", "color", "transparent", "emission", "metalness", "roughness" and
        // "shaderfamily".
        sol::table debug(sol::this_state state) const override;
        // Clears the textures and sets the colour, transparency, roughness, metalness, emission, displacement, flag,
        // the default family "Shaders/PBR.fam" and shadows back; other settings keep their values.
        void Reset() override;
        bool Reload(LoadFlags flags) override;
        // A JSON material file, else the engine's material loaders, else the plug-ins' "LoadMaterial".
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // A new material with every setting, texture, family and property of this one; its path stays empty.
        std::shared_ptr<Asset> Copy() override;
        // Writes the JSON material file, whatever the extension.
        bool Save(const WString& path, SaveFlags flags) override;

        virtual void MarkDrawLast();
        virtual void Initialize();
        virtual void UpdateTextureTransform(int slot);
        virtual void SetRefraction(float amount);
        virtual void SetSpecularColor(const Vec3& color);
        virtual void SetGlossiness(float gloss);
        virtual void SetLineStipple(LineStipple pattern);
        virtual void SetDepthWrite(bool write);
        virtual void SetTessellation(bool tessellation);
        virtual bool GetTessellation();
        virtual void SetDisplacement(float maximum, float offset);
        virtual Vec2 GetDisplacement();
        virtual void SetEmission(float r, float g, float b);
        virtual void SetEmission(const Vec3& emission);
        virtual Vec3 GetEmission();
        virtual void SetAlphaMask(bool mask);
        virtual bool GetAlphaMask();
        virtual void SetMetalness(float metalness);
        virtual float GetMetalness();
        virtual void SetRoughness(float roughness);
        virtual float GetRoughness();
        virtual bool GetFlag();
        virtual void SetFlag(bool flag);
        virtual Vec3 GetInverseScale();
        // Level-0 size of the first slot holding a texture; (1024, 1024, 1) without one.
        virtual iVec3 GetTextureSize();
        virtual void SetMode(int mode);
        virtual int GetMode();
        virtual void SetTransparent(bool transparent);
        virtual bool GetTransparent();
        virtual void SetDepthTest(bool test);
        virtual bool GetDepthTest();
        virtual void SetColor(float r, float g, float b, float a);
        virtual void SetColor(float r, float g, float b);
        virtual void SetColor(const Vec4& color);
        virtual Vec4 GetColor();
        virtual void SetShaderFamily(std::shared_ptr<ShaderFamily> family);
        // Raises "Texture index out of range" for a slot outside 0 .. slot count - 1.
        virtual void SetTexture(std::shared_ptr<Texture> texture, int slot);
        // Raises "Texture index out of range." for a slot outside 0 .. slot count - 1.
        virtual std::shared_ptr<Texture> GetTexture(int slot);
        virtual std::shared_ptr<ShaderFamily> GetShaderFamily();
        virtual void SetBackFaceCulling(bool culling);
        virtual bool GetBackFaceCulling();
        // The pick switch: a face or mesh with a material that is not pickable is skipped by picks.
        void SetPickable(bool value) { pickable = value; }
        bool GetPickable() const { return pickable; }
        virtual void SetShadow(bool shadow);
        virtual bool GetShadow();
        // Applies a material object of a JSON material file; `path` is the file's path ("./" paths resolve against
        // its folder). False, with an error line, for a file the material cannot take.
        virtual bool ReadJson(nlohmann::json& object, std::shared_ptr<Stream> stream, LoadFlags flags,
                              const WString& path);
        // Fills a material object; texture and family paths become relative to the folder of `path`.
        virtual bool WriteJson(nlohmann::json& object, std::shared_ptr<Stream> stream, SaveFlags flags,
                               const WString& path);

        // Publishes "MaterialClass", "CreateMaterial", "LoadMaterial" and the texture slot constants.
        static void BindClass(sol::state* lua);

        // Read-only outside the material.
        int slotcount = 16;
        Vec4 specularcolor = Vec4(1.0f);
        bool transparent = false;
        Vec4 color = Vec4(1.0f);
        int mode = 2;
        bool shadow = true;
        bool backfaceculling = true;
        Vec3 emission;
        float metalness = 0.0f;
        float roughness = 1.0f;
        LineStipple linestipple = LINE_STIPPLE_NONE;
        // Set by every emission change, cleared by the emission SetTexture turns on or off for slot 4.
        bool emissionset = false;
        std::shared_ptr<ShaderFamily> shaderfamily;
        std::shared_ptr<Render::RenderMaterial> rendermaterial;
        std::array<std::shared_ptr<Texture>, TextureSlots> textures;
        bool flag = true;
        bool pickable = true;
        float alphacutoff = 1.0f;
        Vec2 displacement = Vec2(0.05f, -0.025f);
        bool tessellation = false;
        bool depthtest = true;
        bool depthwrite = true;
        std::array<Vec2, TextureSlots> texturescroll;
        std::array<Vec2, TextureSlots> texturescale;
        float refraction = 0.1f;

    private:
        template <typename Command>
        void Post(Command command);
        bool LoadFromLoaders(const std::shared_ptr<Stream>& stream, uint64_t start, LoadFlags flags);
        bool LoadFromPlugins(const std::shared_ptr<Stream>& stream, uint64_t start, LoadFlags flags);
    };

    std::shared_ptr<Material> CreateMaterial();
    std::shared_ptr<Material> LoadMaterial(const WString& path, LoadFlags flags = LOAD_DEFAULT);
    std::shared_ptr<Material> LoadMaterial(std::shared_ptr<Stream> stream, LoadFlags flags = LOAD_DEFAULT);
}
