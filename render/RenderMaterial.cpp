#include "render/RenderMaterial.h"

#include "culling/CullingMaterial.h"
#include "render/RenderShaderFamily.h"
#include "render/RenderTexture.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    RenderMaterial::RenderMaterial() : cullingmaterial(std::make_shared<Culling::CullingMaterial>())
    {
    }

    void RenderMaterial::Initialize()
    {
        // A twin that no shared pointer owns (a test's) has no back reference to give.
        if (auto self = weak_from_this().lock())
            cullingmaterial->rendertwin = std::static_pointer_cast<RenderMaterial>(self);
        ReportTwinCall(this, "RenderMaterial::Initialize");
    }

    void RenderMaterial::Update()
    {
        ReportTwinCall(this, "RenderMaterial::Update", TwinArguments(metalness, roughness));
    }

    void RenderMaterial::Release()
    {
        released = true;
        ReportTwinCall(this, "RenderMaterial::Release");
    }

    void RenderMaterial::SetColor(Vec4 color)
    {
        this->color = color;
        ReportTwinCall(this, "RenderMaterial::SetColor", TwinArguments(color));
    }

    void RenderMaterial::SetSpecularColor(Vec4 color)
    {
        specularcolor = color;
        ReportTwinCall(this, "RenderMaterial::SetSpecularColor", TwinArguments(color));
    }

    void RenderMaterial::SetEmission(float r, float g, float b)
    {
        emission = Vec3(r, g, b);
        ReportTwinCall(this, "RenderMaterial::SetEmission", TwinArguments(r, g, b));
    }

    void RenderMaterial::SetDisplacement(Vec2 displacement)
    {
        this->displacement = displacement;
        ReportTwinCall(this, "RenderMaterial::SetDisplacement", TwinArguments(displacement));
    }

    void RenderMaterial::SetAlphaCutoff(float cutoff)
    {
        alphacutoff = cutoff;
        ReportTwinCall(this, "RenderMaterial::SetAlphaCutoff", TwinArguments(cutoff));
    }

    void RenderMaterial::SetRefraction(float amount)
    {
        refraction = amount;
        ReportTwinCall(this, "RenderMaterial::SetRefraction", TwinArguments(amount));
    }

    void RenderMaterial::SetTexture(std::shared_ptr<RenderTexture> texture, int slot)
    {
        ReportTwinCall(this, "RenderMaterial::SetTexture",
                       TwinArguments(static_cast<const void*>(texture.get()), slot));
        if (slot >= 0 && slot < TextureSlots)
            textures[slot] = std::move(texture);
    }

    void RenderMaterial::SetTextureTransform(int slot, Vec4 scaleandscroll, bool animate)
    {
        ReportTwinCall(this, "RenderMaterial::SetTextureTransform", TwinArguments(slot, scaleandscroll, animate));
        if (slot >= 0 && slot < TextureSlots)
            texturetransforms[slot] = scaleandscroll;
    }

    void RenderMaterial::SetShaderFamily(std::shared_ptr<RenderShaderFamily> family)
    {
        ReportTwinCall(this, "RenderMaterial::SetShaderFamily",
                       TwinArguments(static_cast<const void*>(family.get())));
        shaderfamily = std::move(family);
    }

    void RenderMaterial::SetTransparent(bool transparent)
    {
        this->transparent = transparent;
        SendCullingTransparent();
        ReportTwinCall(this, "RenderMaterial::SetTransparent", TwinArguments(transparent));
    }

    void RenderMaterial::SetBackFaceCulling(bool culling)
    {
        backfaceculling = culling;
        ReportTwinCall(this, "RenderMaterial::SetBackFaceCulling", TwinArguments(culling));
    }

    void RenderMaterial::SetDepthTest(bool test)
    {
        depthtest = test;
        ReportTwinCall(this, "RenderMaterial::SetDepthTest", TwinArguments(test));
    }

    void RenderMaterial::SetDepthWrite(bool write)
    {
        depthwrite = write;
        ReportTwinCall(this, "RenderMaterial::SetDepthWrite", TwinArguments(write));
    }

    void RenderMaterial::SetTessellation(bool tessellation)
    {
        this->tessellation = tessellation;
        ReportTwinCall(this, "RenderMaterial::SetTessellation", TwinArguments(tessellation));
    }

    void RenderMaterial::SetShadow(bool shadow)
    {
        this->shadow = shadow;
        SendCullingShadow();
        ReportTwinCall(this, "RenderMaterial::SetShadow", TwinArguments(shadow));
    }

    void RenderMaterial::SetLineStipple(LineStipple pattern)
    {
        linestipple = pattern;
        ReportTwinCall(this, "RenderMaterial::SetLineStipple", TwinArguments(int(pattern)));
    }

    void RenderMaterial::MarkDrawLast()
    {
        drawlast = true;
        ReportTwinCall(this, "RenderMaterial::MarkDrawLast");
    }
}
