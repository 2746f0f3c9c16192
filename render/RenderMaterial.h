#pragma once

#include "core/Object.h"
#include "image/LineStipple.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "render/vulkan/GPUMaterialRecord.h"
#include "render/vulkan/RenderPipelineSettings.h"

#include <array>
#include <memory>

namespace Vornek::Core
{
    class IDSystem;
}

namespace Vornek::Culling
{
    class CullingMaterial;
}

namespace Vornek::Render
{
    class RenderShader;
    class RenderShaderFamily;
    class RenderTexture;

    // The render-thread twin of a Material: its 544-byte record in the GPU material table (at its material index)
    // and its pipeline settings. Made on the main thread by the material's constructor, which takes the index;
    // afterwards changed only by commands. A change marks the material for the next upload, which writes the record
    // once however many changes came before it.
    class RenderMaterial : public Object
    {
    public:
        static constexpr int TextureSlots = 32;
        static constexpr int TransformSlots = 16;

        RenderMaterial();
        ~RenderMaterial() override;
        RenderMaterial(const RenderMaterial&) = delete;
        RenderMaterial& operator=(const RenderMaterial&) = delete;

        // Takes a material index when it has none and schedules the first upload.
        virtual void Initialize();
        // Schedules the record for upload at the next render update (the metalness and roughness commands write
        // their member first).
        virtual void MarkDirty();
        // Leaves the pending uploads and goes to the deferred-release list.
        virtual void Retire();
        virtual void SetColor(Vec4 color);
        // The record keeps the fourth component it had.
        virtual void SetSpecular(Vec4 color);
        // An explicit emission; until one is set, an emission texture lights the material fully.
        virtual void SetEmission(float r, float g, float b);
        // Maximum displacement and offset.
        virtual void SetDisplacement(Vec2 displacement);
        // Below 1 the material draws with the family's alpha-masked shaders.
        virtual void SetAlphaCutoff(float cutoff);
        virtual void SetRefractionAmount(float amount);
        virtual void SetRefractionIndex(float index);
        // The same record value as SetRefractionIndex.
        virtual void SetIndexOfRefraction(float index);
        // Slots 0 to 31; others are ignored. An empty texture clears the slot.
        virtual void SetTexture(std::shared_ptr<RenderTexture> texture, int slot);
        // Scale (x, y) and scroll (z, w) of slots 0 to 15; other slots are ignored.
        virtual void SetTextureTransform(int slot, Vec4 scaleandscroll, bool animate);
        virtual void SetShaderFamily(std::shared_ptr<RenderShaderFamily> family);
        virtual void SetTransparent(bool transparent);
        virtual void SetBackfaceCulling(bool culling);
        virtual void SetDepthTest(bool test);
        // The depth mask: the settings write depth only while both the test and the mask are on.
        virtual void SetDepthMask(bool mask);
        virtual void SetTessellation(bool tessellation);
        // Handed on to the culling side, which decides whether the surfaces go into shadow maps.
        virtual void SetShadow(bool shadow);
        virtual void SetLineStipple(LineStipple pattern);
        // Pipelines with this flag sort after all others. The culling side gets the changed settings at once.
        virtual void SetDrawLast();
        // Record values no material setting sends; for render-side users of the record.
        virtual void SetParameterA(Vec2 value);
        virtual void SetParameterB(int value);
        virtual void SetParameterC(float value);
        virtual void SetParameterD(Vec4 value);
        virtual void SetParameterE(float value);
        virtual void SetParameterF(Vec3 value);
        virtual void SetParameterBlock(Vec3 values, int value);
        // A flag kept on the twin for render-side users; it is not part of the record.
        virtual void SetAuxFlag(bool flag);
        bool GetAuxFlag() const { return auxflag; }

        // Writes the record into the device's material buffer (render thread; no device, no write).
        virtual void UpdateRecord();
        // The record as UpdateRecord writes it.
        GPUMaterialRecord BuildRecord() const;
        // The family's shader for a pass, primitive kind and sub-entry, with this material's alpha mode.
        std::shared_ptr<RenderShader> GetShader(int pass, int kind, int sub, int flag, bool byprimitive) const;
        bool IsRefractive() const;

        int GetIndex() const { return index; }
        const RenderPipelineSettings& GetSettings() const { return settings; }
        // Counts every change of the settings, so the culling side can tell when to take a new copy.
        uint64_t GetSettingsVersion() const { return settingsversion; }

        // The culling twin, made with the twin; its back reference is written by Initialize, before any command
        // refers to it.
        const std::shared_ptr<Culling::CullingMaterial> cullingmaterial;

        // Written by the material's metalness and roughness commands before they call MarkDirty.
        float metalness = 0.0f;
        float roughness = 1.0f;

    protected:
        // Culling-side half of the twin's operations (render/RenderMaterialCulling.cpp).
        void SendCullingShadow();
        // The record's index, which the culling side writes into the instance words.
        void SendCullingIndex();
        void SetCullingTransparent();
        // Posts a copy of the settings to the culling twin.
        void SendSettings();

        // Queues the record for the next upload (every change of the record ends here).
        void QueueUpload();
        void SettingsChanged();
        void UpdateDepthWrite();
        // Sets the settings' omitted features from the colour, emission and textures (a change is a new settings
        // version).
        void UpdateOmittedFeatures();
        void TakeIndex();

        GPUMaterialRecord record;
        RenderPipelineSettings settings;
        uint64_t settingsversion = 0;
        std::array<std::shared_ptr<RenderTexture>, TextureSlots> textures;
        std::shared_ptr<RenderShaderFamily> shaderfamily;
        int index = -1;
        // The pool the index came from, which takes it back.
        std::weak_ptr<Core::IDSystem> indexpool;
        bool emissionset = false;
        bool auxflag = false;
        bool transparent = false;
        bool depthmask = true;
        bool shadow = true;
        bool released = false;
        LineStipple linestipple = LINE_STIPPLE_NONE;
    };
}
