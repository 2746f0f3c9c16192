/*
 * Holds the main-thread state of a material and mirrors what rendering needs to a render-side
 * twin. A typical setter compares the new value with its field, returns if they are equal, and
 * otherwise stores it and posts a command carrying the value through Post. Getters answer from the
 * fields and never ask the twin. Some state, such as the mode and the flag, stays on this side and
 * is not posted. Code that writes a mirrored field directly must post the change itself, as Copy
 * does for texture transforms.
 */
#include "image/Material.h"

#include "assets/AssetLoading.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "image/ShaderFamily.h"
#include "image/Texture.h"
#include "render/RenderCommands.h"
#include "render/RenderMaterial.h"
#include "render/vulkan/RenderTexture.h"
#include "scripting/sol/sol.h"

#include <algorithm>

namespace Vornek
{
    // The command may run after the material is gone, so it gets its own shared pointer to the
    // twin and must capture values, never this or a reference to a field.
    template <typename Command>
    void Material::Post(Command command)
    {
        const std::shared_ptr<Render::RenderMaterial> twin = rendermaterial;
        Render::AddRenderCommand([twin, command] { command(*twin); });
    }

    // The twin is made in the initialiser list because Post needs it in the body. Initialize is
    // posted here so that it is queued ahead of any setter's command.
    Material::Material() : rendermaterial(std::make_shared<Render::RenderMaterial>())
    {
        texturescale.fill(Vec2(1.0f, 1.0f));
        Post([](Render::RenderMaterial& twin) { twin.Initialize(); });
    }

    Material::~Material()
    {
        // The posted command still owns the twin, so Retire runs on a live object even though the
        // material itself is being destroyed.
        Post([](Render::RenderMaterial& twin) { twin.Retire(); });
        if (!path.empty())
            Print(u"Deleting material \"" + Core::ShownPath(path) + u"\"");
    }

    sol::table Material::debug(sol::this_state state) const
    {
        sol::table fields = Asset::debug(state);
        fields.set("textures", std::vector<std::shared_ptr<Texture>>(textures.begin(), textures.end()));
        fields.set("color", color);
        fields.set("transparent", transparent);
        fields.set("emission", emission);
        fields.set("metalness", metalness);
        fields.set("roughness", roughness);
        fields.set("shaderfamily", shaderfamily);
        return fields;
    }

    void Material::Reset()
    {
        for (int slot = 0; slot < slotcount; ++slot)
            SetTexture(nullptr, slot);
        SetColor(1.0f, 1.0f, 1.0f, 1.0f);
        SetTransparent(false);
        SetRoughness(1.0f);
        SetMetalness(0.0f);
        SetEmission(0.0f, 0.0f, 0.0f);
        SetDisplacement(0.05f, -0.025f);
        flag = true;
        SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.fam", LOAD_QUIET));
        // SetShadow posts without comparing, so the twin receives the value even when
        // SetTransparent above returned early.
        SetShadow(true);
    }

    std::shared_ptr<Asset> Material::Copy()
    {
        auto copy = CreateMaterial();
        // Textures go first: putting one in the emission slot can change the copy's emission,
        // which SetEmission below then overwrites with the real value.
        for (int slot = 0; slot < slotcount; ++slot)
            copy->SetTexture(textures[slot], slot);
        copy->SetShaderFamily(shaderfamily);
        copy->SetColor(color);
        copy->SetEmission(emission);
        // SetEmission has just marked the emission as set by hand, so the original's mark is put
        // back and the copy reacts to emission textures as the original does.
        copy->emissionset = emissionset;
        copy->SetMetalness(metalness);
        copy->SetRoughness(roughness);
        copy->SetLineStipple(linestipple);
        copy->SetShadow(shadow);
        // Must follow SetShadow: for a transparent material this turns the twin's shadow off, and
        // a later SetShadow would turn it on again.
        copy->SetTransparent(transparent);
        copy->SetAlphaMask(GetAlphaMask());
        copy->SetBackFaceCulling(backfaceculling);
        copy->SetDepthTest(depthtest);
        copy->SetDepthWrite(depthwrite);
        copy->SetTessellation(tessellation);
        copy->SetDisplacement(displacement.x, displacement.y);
        copy->SetSpecularColor(Vec3(specularcolor.x, specularcolor.y, specularcolor.z));
        copy->SetRefraction(refraction);
        copy->mode = mode;
        copy->flag = flag;
        copy->pickable = pickable;
        copy->texturescroll = texturescroll;
        copy->texturescale = texturescale;
        // The arrays were assigned directly, which the twin does not see, so each slot with a
        // scroll or a scale other than 1 is posted here.
        for (int slot = 0; slot < TextureSlots; ++slot)
            if (texturescroll[slot] != Vec2() || texturescale[slot] != Vec2(1.0f, 1.0f))
                copy->UpdateTextureTransform(slot);
        copy->properties = properties.copy(true);
        return copy;
    }

    void Material::MarkDrawLast()
    {
        Post([](Render::RenderMaterial& twin) { twin.SetDrawLast(); });
    }

    void Material::Initialize()
    {
    }

    void Material::UpdateTextureTransform(int slot)
    {
        // Scale goes in the first two components and scroll in the last two: scale (2, 2) with
        // scroll (0.5, 0) is sent as (2, 2, 0.5, 0).
        const Vec4 transform(texturescale[slot].x, texturescale[slot].y, texturescroll[slot].x,
                             texturescroll[slot].y);
        Post([slot, transform](Render::RenderMaterial& twin) { twin.SetTextureTransform(slot, transform, false); });
    }

    void Material::SetRefraction(float amount)
    {
        // Clamping comes before the comparison, so passing -1 when the amount is already 0 posts
        // nothing.
        amount = std::max(amount, 0.0f);
        if (amount == refraction)
            return;
        refraction = amount;
        Post([amount](Render::RenderMaterial& twin) { twin.SetRefractionAmount(amount); });
    }

    void Material::SetSpecularColor(const Vec3& value)
    {
        if (value.x == specularcolor.x && value.y == specularcolor.y && value.z == specularcolor.z)
            return;
        // Only the first three components are replaced; the fourth is kept, and the twin receives
        // the whole vector.
        specularcolor = Vec4(value, specularcolor.w);
        const Vec4 whole = specularcolor;
        Post([whole](Render::RenderMaterial& twin) { twin.SetSpecular(whole); });
    }

    void Material::SetGlossiness(float gloss)
    {
        // Glossiness has no field of its own. A gloss of 0.25 is stored as roughness 0.75, and a
        // gloss of 3 is clamped to 1 and gives roughness 0.
        SetRoughness(1.0f - std::clamp(gloss, 0.0f, 1.0f));
    }

    void Material::SetLineStipple(LineStipple pattern)
    {
        if (pattern == linestipple)
            return;
        linestipple = pattern;
        Post([pattern](Render::RenderMaterial& twin) { twin.SetLineStipple(pattern); });
    }

    void Material::SetDepthWrite(bool write)
    {
        if (write == depthwrite)
            return;
        depthwrite = write;
        Post([write](Render::RenderMaterial& twin) { twin.SetDepthMask(write); });
    }

    void Material::SetTessellation(bool value)
    {
        if (value == tessellation)
            return;
        tessellation = value;
        Post([value](Render::RenderMaterial& twin) { twin.SetTessellation(value); });
    }

    bool Material::GetTessellation()
    {
        return tessellation;
    }

    void Material::SetDisplacement(float maximum, float offset)
    {
        if (maximum == displacement.x && offset == displacement.y)
            return;
        displacement = Vec2(maximum, offset);
        const Vec2 value = displacement;
        Post([value](Render::RenderMaterial& twin) { twin.SetDisplacement(value); });
    }

    Vec2 Material::GetDisplacement()
    {
        return displacement;
    }

    void Material::SetEmission(float r, float g, float b)
    {
        // Set before the early return, so passing the current value still counts as choosing the
        // emission by hand and stops SetTexture from changing it.
        emissionset = true;
        if (r == emission.x && g == emission.y && b == emission.z)
            return;
        emission = Vec3(std::max(r, 0.0f), std::max(g, 0.0f), std::max(b, 0.0f));
        const Vec3 value = emission;
        Post([value](Render::RenderMaterial& twin) { twin.SetEmission(value.x, value.y, value.z); });
    }

    void Material::SetEmission(const Vec3& value)
    {
        SetEmission(value.x, value.y, value.z);
    }

    Vec3 Material::GetEmission()
    {
        return emission;
    }

    void Material::SetAlphaMask(bool mask)
    {
        // The mask is kept only as this cutoff. GetAlphaMask reads it back by testing for a value
        // below 1, so the value for a mask must stay below 1.
        alphacutoff = mask ? 0.5f : 1.0f;
        const float cutoff = alphacutoff;
        Post([cutoff](Render::RenderMaterial& twin) { twin.SetAlphaCutoff(cutoff); });
    }

    bool Material::GetAlphaMask()
    {
        return alphacutoff < 1.0f;
    }

    void Material::SetMetalness(float value)
    {
        if (value == metalness)
            return;
        metalness = value;
        // The twin's field is written directly instead of through a setter, so the command also
        // has to mark the twin dirty.
        Post([value](Render::RenderMaterial& twin) {
            twin.metalness = value;
            twin.MarkDirty();
        });
    }

    float Material::GetMetalness()
    {
        return metalness;
    }

    void Material::SetRoughness(float value)
    {
        if (value == roughness)
            return;
        roughness = value;
        Post([value](Render::RenderMaterial& twin) {
            twin.roughness = value;
            twin.MarkDirty();
        });
    }

    float Material::GetRoughness()
    {
        return roughness;
    }

    bool Material::GetFlag()
    {
        return flag;
    }

    void Material::SetFlag(bool value)
    {
        flag = value;
    }

    Vec3 Material::GetInverseScale()
    {
        return Vec3(1.0f);
    }

    iVec3 Material::GetTextureSize()
    {
        // The first filled slot decides, whichever it is; 1024 x 1024 is the answer for a material
        // without textures.
        for (const auto& texture : textures)
            if (texture)
                return texture->GetMipmapSize(0);
        return iVec3(1024, 1024, 1);
    }

    void Material::SetMode(int value)
    {
        mode = value;
    }

    int Material::GetMode()
    {
        return mode;
    }

    void Material::SetTransparent(bool value)
    {
        if (value == transparent)
            return;
        transparent = value;
        // A transparent material casts no shadow, but the shadow field keeps the wish. With shadow
        // true, turning transparency on sends false and turning it off sends true again.
        const bool castshadow = value ? false : shadow;
        Post([value, castshadow](Render::RenderMaterial& twin) {
            twin.SetTransparent(value);
            twin.SetShadow(castshadow);
        });
    }

    bool Material::GetTransparent()
    {
        return transparent;
    }

    void Material::SetDepthTest(bool test)
    {
        if (test == depthtest)
            return;
        depthtest = test;
        Post([test](Render::RenderMaterial& twin) { twin.SetDepthTest(test); });
    }

    bool Material::GetDepthTest()
    {
        return depthtest;
    }

    void Material::SetColor(float r, float g, float b, float a)
    {
        if (Vec4(r, g, b, a) == color)
            return;
        color = Vec4(r, g, b, a);
        const Vec4 value = color;
        Post([value](Render::RenderMaterial& twin) { twin.SetColor(value); });
    }

    void Material::SetColor(float r, float g, float b)
    {
        if (r == color.x && g == color.y && b == color.z)
            return;
        // Alpha is carried over: from (1, 1, 1, 0.5), setting (1, 0, 0) gives (1, 0, 0, 0.5).
        SetColor(r, g, b, color.w);
    }

    void Material::SetColor(const Vec4& value)
    {
        SetColor(value.x, value.y, value.z, value.w);
    }

    Vec4 Material::GetColor()
    {
        return color;
    }

    void Material::SetShaderFamily(std::shared_ptr<ShaderFamily> family)
    {
        if (family == shaderfamily)
            return;
        shaderfamily = family;
        // The family's twin is looked up now and captured, so the command does not touch the
        // family. An empty family sends an empty twin.
        auto twin = family ? family->renderfamily : nullptr;
        Post([twin](Render::RenderMaterial& material) { material.SetShaderFamily(twin); });
    }

    void Material::SetTexture(std::shared_ptr<Texture> texture, int slot)
    {
        if (slot < 0 || slot >= slotcount)
            RuntimeError(u"Texture index out of range");
        if (textures[slot] == texture)
            return;
        textures[slot] = texture;
        // Until the emission is set by hand it follows this slot: adding a texture makes it (1, 1,
        // 1) and removing it makes it (0, 0, 0), since a black emission would hide the texture.
        if (slot == TEXTURE_EMISSION && !emissionset)
        {
            const float level = texture ? 1.0f : 0.0f;
            SetEmission(level, level, level);
            // SetEmission has marked the value as set by hand; clearing the mark lets the next
            // change of texture adjust it again.
            emissionset = false;
        }
        auto twin = texture ? texture->rendertexture : nullptr;
        Post([twin, slot](Render::RenderMaterial& material) { material.SetTexture(twin, slot); });
        // SharedFromThis needs the material to be owned by a shared pointer already, so a texture
        // cannot be set from the constructor.
        if (texture)
            texture->materials.insert(std::static_pointer_cast<Material>(SharedFromThis()));
    }

    std::shared_ptr<Texture> Material::GetTexture(int slot)
    {
        if (slot < 0 || slot >= slotcount)
            RuntimeError(u"Texture index out of range.");
        return textures[slot];
    }

    std::shared_ptr<ShaderFamily> Material::GetShaderFamily()
    {
        return shaderfamily;
    }

    void Material::SetBackFaceCulling(bool culling)
    {
        if (culling == backfaceculling)
            return;
        backfaceculling = culling;
        Post([culling](Render::RenderMaterial& twin) { twin.SetBackfaceCulling(culling); });
    }

    bool Material::GetBackFaceCulling()
    {
        return backfaceculling;
    }

    void Material::SetShadow(bool value)
    {
        shadow = value;
        Post([value](Render::RenderMaterial& twin) { twin.SetShadow(value); });
    }

    bool Material::GetShadow()
    {
        return shadow;
    }

    std::shared_ptr<Material> CreateMaterial()
    {
        auto material = std::make_shared<Material>();
        // Runs after make_shared has returned, so SharedFromThis can be used from here on.
        material->Initialize();
        return material;
    }
}
