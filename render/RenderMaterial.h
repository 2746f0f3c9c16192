#pragma once

#include "core/Object.h"
#include "image/LineStipple.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

#include <array>
#include <memory>

namespace Vornek::Culling
{
    class CullingMaterial;
}

namespace Vornek::Render
{
    class RenderShaderFamily;
    class RenderTexture;

    // The render-thread twin of a Material: its record in the GPU material table and its pipeline description.
    // Made on the main thread by the material's constructor; afterwards changed only by commands.
    class RenderMaterial : public Object
    {
    public:
        static constexpr int TextureSlots = 32;

        RenderMaterial();
        ~RenderMaterial() override = default;

        // Takes a slot in the GPU material table and schedules the first upload.
        virtual void Initialize();
        // Schedules the twin's data for upload at the next render update.
        virtual void Update();
        // Leaves the pending updates and goes to the deferred-release list.
        virtual void Release();
        virtual void SetColor(Vec4 color);
        virtual void SetSpecularColor(Vec4 color);
        virtual void SetEmission(float r, float g, float b);
        // Maximum displacement and offset.
        virtual void SetDisplacement(Vec2 displacement);
        // 1.0 means no alpha discard.
        virtual void SetAlphaCutoff(float cutoff);
        virtual void SetRefraction(float amount);
        // Slots 0 to 31; others are ignored. An empty texture clears the slot.
        virtual void SetTexture(std::shared_ptr<RenderTexture> texture, int slot);
        // Scale (x, y) and scroll (z, w) of a slot.
        virtual void SetTextureTransform(int slot, Vec4 scaleandscroll, bool animate);
        virtual void SetShaderFamily(std::shared_ptr<RenderShaderFamily> family);
        virtual void SetTransparent(bool transparent);
        virtual void SetBackFaceCulling(bool culling);
        virtual void SetDepthTest(bool test);
        virtual void SetDepthWrite(bool write);
        virtual void SetTessellation(bool tessellation);
        // Handed on to the culling side, which decides whether the surfaces go into shadow maps.
        virtual void SetShadow(bool shadow);
        virtual void SetLineStipple(LineStipple pattern);
        // Pipelines with this flag sort after all others.
        virtual void MarkDrawLast();

        // The culling twin, made with the twin; its back reference is written by Initialize, before any command
        // refers to it.
        const std::shared_ptr<Culling::CullingMaterial> cullingmaterial;

        // Written by the material's metalness and roughness commands before they call Update.
        float metalness = 0.0f;
        float roughness = 1.0f;

    protected:
        // Culling-side half of the twin's operations (render/RenderMaterialCulling.cpp).
        void SendCullingShadow();
        void SendCullingTransparent();

        Vec4 color = Vec4(1.0f);
        Vec4 specularcolor = Vec4(1.0f);
        Vec3 emission;
        Vec2 displacement = Vec2(0.05f, -0.025f);
        float alphacutoff = 1.0f;
        float refraction = 0.1f;
        std::array<std::shared_ptr<RenderTexture>, TextureSlots> textures;
        std::array<Vec4, TextureSlots> texturetransforms;
        std::shared_ptr<RenderShaderFamily> shaderfamily;
        bool transparent = false;
        bool backfaceculling = true;
        bool depthtest = true;
        bool depthwrite = true;
        bool tessellation = false;
        bool shadow = true;
        bool drawlast = false;
        bool released = false;
        LineStipple linestipple = LINE_STIPPLE_NONE;
    };
}
