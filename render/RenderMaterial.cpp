/*
 * Keeps a material's GPU record and pipeline settings in step with its setters. A change of a
 * record value ends in QueueUpload, which puts the material among the manager's pending ones, and
 * UpdateRecord later writes what BuildRecord derives. A change of the settings ends in
 * SettingsChanged, which raises the version and posts a copy to the culling twin. Some setters do
 * both, because colour, emission, textures and transparency also decide which shader features are
 * omitted. The index taken by TakeIndex fixes the record's place in the buffer and is held until
 * the destructor, not just until Retire.
 */
#include "render/RenderMaterial.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "culling/CullingMaterial.h"
#include "core/IDSystem.h"
#include "core/Print.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/RenderShaderFamily.h"
#include "render/vulkan/RenderTexture.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/TwinTrace.h"

#include <algorithm>

namespace Vornek::Render
{
    namespace
    {
        // Both the stride of the table and the length of each write, so the record at index i
        // starts at byte i * RecordBytes.
        constexpr uint64_t RecordBytes = sizeof(GPUMaterialRecord);
        constexpr int MaterialBuffer = 2;

        // Empty while there is no engine; callers test it and then queue nothing.
        std::shared_ptr<Core::RenderingThreadManager> Manager()
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            return engine ? engine->renderingthread : nullptr;
        }

        // Two-channel formats: a normal map in them keeps x and y and the shader rebuilds z.
        bool IsTwoChannel(int format)
        {
            return format == 16 || format == 17 || format == 20 || format == 21 || format == 141;
        }
    }

    // The culling twin gets index 0 when none could be taken yet. Initialize tries again and posts
    // the new index, by command since the twin is then shared.
    RenderMaterial::RenderMaterial() : cullingmaterial(std::make_shared<Culling::CullingMaterial>())
    {
        // Both twins start from the same omitted set, so an UpdateOmittedFeatures that arrives at
        // this very value has nothing to send.
        settings.omitted = OMIT_MATERIAL_FEATURES;
        cullingmaterial->pipelinesettings.omitted = settings.omitted;
        TakeIndex();
        // Not shared yet: the culling twin is told directly.
        cullingmaterial->materialindex = index < 0 ? 0 : index;
    }

    // The index goes back only here, so a retired material that something still holds keeps its
    // record from being handed to another one. The pool is held weakly: if it is gone first, there
    // is nothing to give back to.
    RenderMaterial::~RenderMaterial()
    {
        if (const auto pool = indexpool.lock(); pool && index > 0)
            pool->Release(index);
    }

    // Without an engine, manager or pool the index stays -1, which QueueUpload takes as having no
    // record.
    void RenderMaterial::TakeIndex()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        const auto manager = engine ? engine->renderingthread : nullptr;
        if (!manager || !manager->materialids)
            return;
        index = manager->materialids->Allocate(1);
        indexpool = manager->materialids;
    }

    void RenderMaterial::Initialize()
    {
        // A twin that no shared pointer owns (a test's) has no back reference to give.
        if (auto self = weak_from_this().lock())
            cullingmaterial->rendertwin = std::static_pointer_cast<RenderMaterial>(self);
        ReportTwinCall(this, "RenderMaterial::Initialize");
        if (index < 0)
        {
            TakeIndex();
            SendCullingIndex();
        }
        Assert(index != -1);
        QueueUpload();
    }

    void RenderMaterial::MarkDirty()
    {
        ReportTwinCall(this, "RenderMaterial::MarkDirty", TwinArguments(metalness, roughness));
        QueueUpload();
    }

    void RenderMaterial::Retire()
    {
        // Set before leaving the pending materials: a setter command that still arrives later must
        // not queue the material again.
        released = true;
        ReportTwinCall(this, "RenderMaterial::Retire");
        if (const auto manager = Manager())
        {
            // The list's own reference keeps the twin alive after the other owners let go of it.
            auto self = std::static_pointer_cast<RenderMaterial>(SharedFromThis());
            manager->pendingmaterials.erase(self);
            manager->releasedobjects.push_back(self);
        }
    }

    void RenderMaterial::QueueUpload()
    {
        // Without an index (a full pool) there is no record to write.
        if (released || index < 0)
            return;
        if (const auto manager = Manager())
            manager->pendingmaterials.insert(std::static_pointer_cast<RenderMaterial>(SharedFromThis()));
    }

    // Sends the whole settings, not the one changed field, so callers must have finished their
    // change before this call. The GPU record is not queued here; setters that touch it also call
    // QueueUpload.
    void RenderMaterial::SettingsChanged()
    {
        ++settingsversion;
        SendSettings();
    }

    // The mask is kept in its own member, so it survives a change of the test: with the mask off,
    // switching the test off and on again still leaves depth writes off. Sends the settings even
    // when the result is the same, which SetTransparent relies on.
    void RenderMaterial::UpdateDepthWrite()
    {
        settings.depthwrite = settings.depthtest && depthmask;
        SettingsChanged();
    }

    // Rebuilds the whole set from the current members, so setters must store their value first. An
    // opaque white material with one texture in slot 0 and no emission gets every bit below except
    // OMIT_BASE_TEXTURE.
    void RenderMaterial::UpdateOmittedFeatures()
    {
        const auto empty = [this](int slot) { return !textures[size_t(slot)]; };
        // An emission never set counts as black here, although BuildRecord writes ones for it when
        // slot 4 has a texture. The test of slot 4 below keeps the feature in that case.
        const bool black = !emissionset || (record.emission[0] == 0.0f && record.emission[1] == 0.0f &&
                                            record.emission[2] == 0.0f);
        // All four channels must be exactly 1, alpha included; a colour of (1, 1, 1, 0.5) keeps
        // the feature.
        const bool white = std::all_of(std::begin(record.color), std::end(record.color),
                                       [](float channel) { return channel == 1.0f; });
        uint32_t omitted = 0;
        omitted |= empty(0) ? OMIT_BASE_TEXTURE : 0u;
        omitted |= empty(4) && black ? OMIT_EMISSION : 0u;
        omitted |= white ? OMIT_MATERIAL_COLOUR : 0u;
        omitted |= empty(1) ? OMIT_NORMAL_TEXTURE : 0u;
        omitted |= empty(2) ? OMIT_METALROUGH_TEXTURE : 0u;
        omitted |= empty(5) ? OMIT_OCCLUSION_TEXTURE : 0u;
        omitted |= transparent ? 0u : OMIT_TRANSPARENCY;
        // An unchanged set must not raise the version, or each new colour would post the settings
        // again.
        if (omitted == settings.omitted)
            return;
        settings.omitted = omitted;
        SettingsChanged();
    }

    void RenderMaterial::SetColor(Vec4 value)
    {
        ReportTwinCall(this, "RenderMaterial::SetColor", TwinArguments(value));
        // Reads four floats from x on, so it relies on the components of Vec4 lying next to each
        // other in order.
        std::copy_n(&value.x, 4, record.color);
        UpdateOmittedFeatures();
        QueueUpload();
    }

    void RenderMaterial::SetSpecular(Vec4 value)
    {
        ReportTwinCall(this, "RenderMaterial::SetSpecular", TwinArguments(value));
        std::copy_n(&value.x, 3, record.specular);
        QueueUpload();
    }

    void RenderMaterial::SetEmission(float r, float g, float b)
    {
        ReportTwinCall(this, "RenderMaterial::SetEmission", TwinArguments(r, g, b));
        record.emission[0] = r;
        record.emission[1] = g;
        record.emission[2] = b;
        // Setting black differs from never setting: with a texture in slot 4, BuildRecord then
        // keeps the zeros instead of writing ones.
        emissionset = true;
        UpdateOmittedFeatures();
        QueueUpload();
    }

    void RenderMaterial::SetDisplacement(Vec2 value)
    {
        ReportTwinCall(this, "RenderMaterial::SetDisplacement", TwinArguments(value));
        if (value.x == record.displacement[0] && value.y == record.displacement[1])
            return;
        record.displacement[0] = value.x;
        record.displacement[1] = value.y;
        QueueUpload();
    }

    void RenderMaterial::SetAlphaCutoff(float cutoff)
    {
        ReportTwinCall(this, "RenderMaterial::SetAlphaCutoff", TwinArguments(cutoff));
        // The cutoff travels in the settings, which GetShader hands to the family when it looks
        // for a shader.
        settings.alphacutoff = cutoff;
        SettingsChanged();
        QueueUpload();
    }

    void RenderMaterial::SetRefractionAmount(float amount)
    {
        ReportTwinCall(this, "RenderMaterial::SetRefractionAmount", TwinArguments(amount));
        record.refractionamount = amount;
        QueueUpload();
    }

    void RenderMaterial::SetRefractionIndex(float value)
    {
        record.refractionindex = value;
        QueueUpload();
    }

    void RenderMaterial::SetIndexOfRefraction(float value)
    {
        SetRefractionIndex(value);
    }

    void RenderMaterial::SetParameterA(Vec2 value)
    {
        record.parametera[0] = value.x;
        record.parametera[1] = value.y;
        QueueUpload();
    }

    void RenderMaterial::SetParameterB(int value)
    {
        record.parameterb = value;
        QueueUpload();
    }

    void RenderMaterial::SetParameterC(float value)
    {
        record.parameterc = value;
        QueueUpload();
    }

    void RenderMaterial::SetParameterD(Vec4 value)
    {
        std::copy_n(&value.x, 4, record.parameterd);
        QueueUpload();
    }

    void RenderMaterial::SetParameterE(float value)
    {
        record.parametere = value;
        QueueUpload();
    }

    void RenderMaterial::SetParameterF(Vec3 value)
    {
        std::copy_n(&value.x, 3, record.parameterf);
        QueueUpload();
    }

    void RenderMaterial::SetAuxFlag(bool flag)
    {
        auxflag = flag;
    }

    void RenderMaterial::SetParameterBlock(Vec3 values, int value)
    {
        std::copy_n(&values.x, 3, record.parameterblock);
        record.parameterblockint = value;
        QueueUpload();
    }

    void RenderMaterial::SetTexture(std::shared_ptr<RenderTexture> texture, int slot)
    {
        ReportTwinCall(this, "RenderMaterial::SetTexture",
                       TwinArguments(static_cast<const void*>(texture.get()), slot));
        // The range is tested before the array is read. Setting the texture a slot already has
        // costs neither an upload nor a settings version.
        if (slot < 0 || slot >= TextureSlots || textures[size_t(slot)] == texture)
            return;
        // Read before the move below empties the pointer. BuildRecord asks the texture for its
        // slot again, so the upload carries the slot of that moment.
        record.textures[slot] = texture ? texture->GetSlot() : -1;
        textures[size_t(slot)] = std::move(texture);
        UpdateOmittedFeatures();
        QueueUpload();
    }

    void RenderMaterial::SetTextureTransform(int slot, Vec4 scaleandscroll, bool animate)
    {
        ReportTwinCall(this, "RenderMaterial::SetTextureTransform", TwinArguments(slot, scaleandscroll, animate));
        // The record has transforms for the first 16 slots only; a write past them would land in other fields.
        if (slot < 0 || slot >= TransformSlots)
            return;
        std::copy_n(&scaleandscroll.x, 4, record.transforms[slot]);
        QueueUpload();
    }

    void RenderMaterial::SetShaderFamily(std::shared_ptr<RenderShaderFamily> family)
    {
        ReportTwinCall(this, "RenderMaterial::SetShaderFamily",
                       TwinArguments(static_cast<const void*>(family.get())));
        // Kept here for GetShader and also given to the settings, so the culling twin's copy
        // reflects the change.
        shaderfamily = std::move(family);
        settings.SetShaderFamily(shaderfamily);
        SettingsChanged();
    }

    void RenderMaterial::SetTransparent(bool value)
    {
        // Stored first, because the culling command and UpdateOmittedFeatures read the member.
        transparent = value;
        SetCullingTransparent();
        ReportTwinCall(this, "RenderMaterial::SetTransparent", TwinArguments(value));
        settings.blend = value;
        UpdateOmittedFeatures();
        // Depth writing does not depend on transparency; this call makes sure the new blend value
        // is sent even when the omitted features did not change.
        UpdateDepthWrite();
        QueueUpload();
    }

    void RenderMaterial::SetBackfaceCulling(bool culling)
    {
        ReportTwinCall(this, "RenderMaterial::SetBackfaceCulling", TwinArguments(culling));
        settings.cullbackfaces = culling;
        SettingsChanged();
    }

    void RenderMaterial::SetDepthTest(bool test)
    {
        ReportTwinCall(this, "RenderMaterial::SetDepthTest", TwinArguments(test));
        settings.depthtest = test;
        UpdateDepthWrite();
    }

    void RenderMaterial::SetDepthMask(bool mask)
    {
        ReportTwinCall(this, "RenderMaterial::SetDepthMask", TwinArguments(mask));
        depthmask = mask;
        UpdateDepthWrite();
    }

    void RenderMaterial::SetTessellation(bool value)
    {
        ReportTwinCall(this, "RenderMaterial::SetTessellation", TwinArguments(value));
        settings.tessellation = value;
        SettingsChanged();
    }

    void RenderMaterial::SetShadow(bool value)
    {
        shadow = value;
        SendCullingShadow();
        ReportTwinCall(this, "RenderMaterial::SetShadow", TwinArguments(value));
    }

    void RenderMaterial::SetLineStipple(LineStipple pattern)
    {
        linestipple = pattern;
        ReportTwinCall(this, "RenderMaterial::SetLineStipple", TwinArguments(int(pattern)));
        settings.linestipple = int32_t(pattern);
        SettingsChanged();
    }

    void RenderMaterial::SetDrawLast()
    {
        ReportTwinCall(this, "RenderMaterial::SetDrawLast");
        settings.drawlast = true;
        SettingsChanged();
    }

    // Works on a copy, so the stored record keeps the values as set, and derives the flags,
    // emission, clamped values and texture fields anew each time. A transparent material with a
    // two-channel normal map gets flags 2 | 4 = 6.
    GPUMaterialRecord RenderMaterial::BuildRecord() const
    {
        GPUMaterialRecord out = record;
        out.flags = transparent ? 2u : 0u;
        if (!emissionset)
        {
            const float lit = textures[4] ? 1.0f : 0.0f;
            out.emission[0] = out.emission[1] = out.emission[2] = lit;
        }
        if (textures[1] && IsTwoChannel(int(textures[1]->GetFormat())))
            out.flags |= 4u;
        // The commands write these members directly, so this is where their range is enforced: a
        // metalness of 1.5 is uploaded as 1.
        out.metalness = std::clamp(metalness, 0.0f, 1.0f);
        out.roughness = std::clamp(roughness, 0.0f, 1.0f);
        out.texturesize[0] = out.texturesize[1] = 0;
        out.zero[0] = out.zero[1] = 0;
        // The lowest filled slot gives the size: with textures in slots 2 and 5 it is that of slot
        // 2, even if that texture has no GPU slot. Without textures it stays 0 by 0.
        bool sized = false;
        for (int slot = 0; slot < TextureSlots; ++slot)
        {
            const auto& texture = textures[size_t(slot)];
            // A texture whose image could not be made has no slot; the shaders then see no texture there.
            out.textures[slot] = texture ? texture->GetSlot() : -1;
            if (texture && !sized)
            {
                out.texturesize[0] = texture->GetMipmapWidth(0);
                out.texturesize[1] = texture->GetMipmapHeight(0);
                sized = true;
            }
        }
        return out;
    }

    void RenderMaterial::UpdateRecord()
    {
        Assert(index > 0);
        const auto device = GetGPUDevice();
        if (!device || !device->buffers[MaterialBuffer])
            return;
        const GPUMaterialRecord out = BuildRecord();
        GPUBuffer& buffer = *device->buffers[MaterialBuffer];
        // Index 3 with 544-byte records starts at byte 1632 and needs a buffer of at least 2176
        // bytes, hence the growth before the write.
        const uint64_t offset = uint64_t(index) * RecordBytes;
        if (buffer.GetSize() < offset + RecordBytes)
            buffer.Reserve(offset + RecordBytes);
        buffer.Write(&out, offset, RecordBytes);
    }

    // Gives an empty pointer while no family is set, so callers must be ready for that.
    std::shared_ptr<RenderShader> RenderMaterial::GetShader(int pass, int kind, int sub, int flag,
                                                            bool byprimitive) const
    {
        return shaderfamily ? shaderfamily->FindShader(settings, pass, kind, sub, flag, byprimitive) : nullptr;
    }

    // An index of exactly 1 or an amount of 0 counts as no refraction: a transparent material with
    // index 1.33 and amount 0 is not refractive.
    bool RenderMaterial::IsRefractive() const
    {
        return transparent && record.refractionindex != 1.0f && record.refractionamount != 0.0f;
    }
}
