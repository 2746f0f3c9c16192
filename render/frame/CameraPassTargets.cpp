#include "render/frame/CameraPassTargets.h"

#include "render/RenderPostEffect.h"
#include "core/IDSystem.h"
#include "render/frame/PostEffectChain.h"
#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/GPUDeviceHost.h"
#include "render/vulkan/RenderTexture.h"

#include <algorithm>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        constexpr int SceneColorFormat = 97; // RGBA 16-bit float
        constexpr int ExtraBufferFormat = 97;
        // Normals, metallic-roughness, albedo, z-position.
        constexpr std::array<int, 4> ExtraFormats = {92, 37, 37, 109};

        bool HasSize(const std::shared_ptr<RenderTexture>& texture, int format, int width, int height,
                     int samples = 0)
        {
            return texture && texture->GetFormat() == format && texture->GetMipmapWidth(0) == width &&
                   texture->GetMipmapHeight(0) == height && texture->GetSamples() == std::max(samples, 1);
        }

        bool HasLevels(const std::shared_ptr<RenderTexture>& texture, bool mipmaps)
        {
            return texture && (texture->CountMipmaps() > 1) == mipmaps;
        }

        // The slots left in the shaders' array of multisampled textures (a texture made without one would stop the
        // engine).
        int FreeMultisampleSlots()
        {
            const std::shared_ptr<GPUDevice> device = GetGPUDevice();
            if (!device || !device->bindless)
                return 0;
            const auto& pool = device->bindless->GetPool(BindlessKind::Texture2DMultisample);
            const int limit = device->bindless->GetLimit(BindlessKind::Texture2DMultisample);
            int free = std::max(limit - pool->GetNext(), 0);
            for (const auto& [first, length] : pool->GetFreeRuns())
                free += std::max(std::min(first + length, limit) - first, 0);
            return free;
        }

        template <size_t N>
        bool AllOfSize(const std::array<std::shared_ptr<RenderTexture>, N>& textures, int format, int width,
                       int height, int samples)
        {
            return std::all_of(textures.begin(), textures.end(), [&](const auto& texture) {
                return HasSize(texture, format, width, height, samples);
            });
        }
    }

    CameraPassTargets::CameraPassTargets(std::shared_ptr<FullscreenPass> pass)
        : postchain(std::make_shared<PostEffectChain>(std::move(pass)))
    {
    }

    CameraPassTargets::~CameraPassTargets() = default;

    std::array<bool, 4> CameraPassTargets::SampledExtras(const std::vector<std::shared_ptr<RenderPostEffect>>& effects)
    {
        std::array<bool, 4> sampled{};
        for (const auto& effect : effects)
            for (const RenderPostEffect::Subpass& subpass : effect->subpasses)
                for (int code : subpass.samplers)
                    switch (code)
                    {
                    case RenderPostEffect::SAMPLER_NORMAL:
                    case RenderPostEffect::SAMPLER_TRANSPARENCY_NORMAL: sampled[EXTRA_NORMAL] = true; break;
                    case RenderPostEffect::SAMPLER_METALLICROUGHNESS: sampled[EXTRA_METALLICROUGHNESS] = true; break;
                    case RenderPostEffect::SAMPLER_ALBEDO: sampled[EXTRA_ALBEDO] = true; break;
                    case RenderPostEffect::SAMPLER_ZPOSITION: sampled[EXTRA_ZPOSITION] = true; break;
                    default: break;
                    }
        return sampled;
    }

    int CameraPassTargets::UsableSamples(int wanted, int maxsamples, const VkPhysicalDeviceLimits& limits)
    {
        const VkSampleCountFlags usable = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts &
                                          limits.sampledImageColorSampleCounts &
                                          limits.sampledImageDepthSampleCounts;
        for (int count = 64; count > 1; count /= 2)
            if (count <= wanted && count <= maxsamples && (usable & VkSampleCountFlags(count)))
                return count;
        return 0;
    }

    void CameraPassTargets::MakeOrKeep(std::shared_ptr<RenderTexture>& texture, int format, int width, int height,
                                       std::vector<std::shared_ptr<RenderTexture>>& made, bool mipmaps, int samples)
    {
        // Multisampled images have one level.
        mipmaps = mipmaps && samples <= 1;
        // A texture of one level where a chain is asked for (or the other way round) is made again; a target of one
        // texel has one level either way.
        if (HasSize(texture, format, width, height, samples) &&
            (HasLevels(texture, mipmaps) || (width == 1 && height == 1)))
            return;
        if (samples > 1 && FreeMultisampleSlots() < 1)
        {
            texture.reset();
            slotsshort = true;
            return;
        }
        texture = std::make_shared<RenderTexture>();
        auto flags = TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V);
        if (mipmaps)
            flags = flags | TEXTURE_MIPMAPS | TEXTURE_CLAMP_W;
        if (!texture->Initialize(TEXTURE_2D, TextureFormat(format), width, height, 1, samples > 1 ? samples : 0,
                                 mipmaps, 1, flags, TEXTURE_LINEAR_FILTER, 0) ||
            texture->GetSamples() != std::max(samples, 1))
        {
            texture.reset();
            return;
        }
        made.push_back(texture);
    }

    // Kept together and remade together: the extra buffer's three colour textures (full mip chains) and the two
    // depth textures beside them, all dropped while the camera does not ask for them.
    void CameraPassTargets::PrepareExtraBuffers(const Request& request,
                                                std::vector<std::shared_ptr<RenderTexture>>& made)
    {
        const bool kept = AllOfSize(extrabuffers, ExtraBufferFormat, request.width, request.height, request.samples) &&
                          AllOfSize(extradepths, request.depthformat, request.width, request.height, request.samples);
        if (!request.extrabuffers || !kept)
        {
            extrabuffers = {};
            extradepths = {};
        }
        if (!request.extrabuffers || kept)
            return;
        for (auto& texture : extrabuffers)
            MakeOrKeep(texture, ExtraBufferFormat, request.width, request.height, made, true, request.samples);
        for (auto& texture : extradepths)
            MakeOrKeep(texture, request.depthformat, request.width, request.height, made, false, request.samples);
    }

    int CameraPassTargets::MissingMultisampled(const Request& request, const std::array<bool, 4>& sampled) const
    {
        const int w = request.width, h = request.height, samples = request.samples;
        int missing = 0;
        const auto count = [&](const std::shared_ptr<RenderTexture>& texture, int format) {
            missing += HasSize(texture, format, w, h, samples) ? 0 : 1;
        };
        count(multicolor, chain.empty() ? request.outputformat : SceneColorFormat);
        count(multidepth, request.depthformat);
        for (size_t n = 0; n < extras.size(); ++n)
            if (sampled[n] && !chain.empty())
                count(extras[n], ExtraFormats[n]);
        if (request.extrabuffers)
        {
            for (const auto& texture : extrabuffers)
                count(texture, ExtraBufferFormat);
            for (const auto& texture : extradepths)
                count(texture, request.depthformat);
        }
        return missing;
    }

    bool CameraPassTargets::HasEveryMultisampledTarget(const Request& request) const
    {
        if (!multicolor || !multidepth)
            return false;
        const std::array<bool, 4> sampled = SampledExtras(chain);
        for (size_t n = 0; n < extras.size(); ++n)
            if (sampled[n] && !extras[n])
                return false;
        return !request.extrabuffers || (extrabuffers[0] && extrabuffers[1] && extrabuffers[2] && extradepths[0] &&
                                         extradepths[1]);
    }

    std::vector<std::shared_ptr<RenderTexture>> CameraPassTargets::Prepare(const Request& request)
    {
        std::vector<std::shared_ptr<RenderTexture>> made;
        active = false;
        chain.clear();
        chainblocks.clear();
        slots = {-1, -1, -1, -1, -1};
        // A target without area (a minimised window) has nothing to draw into: the camera is skipped, and what
        // was made for its last size waits for the next one.
        if (request.width < 1 || request.height < 1)
            return made;
        for (size_t n = 0; n < request.effects.size(); ++n)
            if (const auto& effect = request.effects[n]; effect && !effect->subpasses.empty())
            {
                chain.push_back(effect);
                chainblocks.push_back(n < request.parameterblocks.size() ? request.parameterblocks[n] : -1);
            }
        // Refracting surfaces are laid over the picture the camera's own effects made; only the gamma correction of
        // the output follows.
        if (request.refracting && request.refraction)
        {
            chain.push_back(request.refraction);
            chainblocks.push_back(-1);
        }
        if (request.gamma && !request.gamma->subpasses.empty())
        {
            chain.push_back(request.gamma);
            chainblocks.push_back(-1);
        }
        // The pass writes the extra buffers at fixed attachments, so those below the last one sampled are made
        // too: an attachment left out between them would have no format for the shaders' outputs.
        std::array<bool, 4> sampled = SampledExtras(chain);
        for (size_t n = extras.size() - 1; n > 0; --n)
            sampled[n - 1] = sampled[n - 1] || sampled[n];
        // Not tried again every frame: a count refused for these targets stays refused until they change.
        const std::array<int, 5> wanted = {request.samples, request.width, request.height,
                                           int(sampled[EXTRA_NORMAL]) + 2 * int(sampled[EXTRA_METALLICROUGHNESS]) +
                                               4 * int(sampled[EXTRA_ALBEDO]) + 8 * int(sampled[EXTRA_ZPOSITION]),
                                           int(request.extrabuffers)};
        if (request.samples > 1 &&
            (wanted == refused || MissingMultisampled(request, sampled) > FreeMultisampleSlots()))
            return PrepareSingleSampled(request, std::move(made));
        for (size_t n = 0; n < extras.size(); ++n)
        {
            if (!sampled[n] || chain.empty())
                extras[n].reset();
            else
                MakeOrKeep(extras[n], ExtraFormats[n], request.width, request.height, made, false, request.samples);
        }
        // Numbered from the colour at 0: the buffers sampled at their fixed numbers, then the extra buffer.
        int next = 1;
        for (size_t n = 0; n < extras.size(); ++n)
            if (extras[n])
            {
                slots[ATTACHMENT_NORMAL + n] = int(n) + 1;
                next = int(n) + 2;
            }
        PrepareExtraBuffers(request, made);
        if (extrabuffers[0])
            slots[ATTACHMENT_EXTRABUFFER] = next;
        const bool refracting = request.refracting && request.refraction && !chain.empty() &&
                                chain.front() == request.refraction;
        for (auto& texture : refraction)
            if (refracting)
                MakeOrKeep(texture, SceneColorFormat, request.width, request.height, made);
            else
                texture.reset();
        const bool multisampled = request.samples > 1;
        if (chain.empty() && !multisampled)
        {
            multicolor.reset();
            multidepth.reset();
            return made;
        }

        // While the camera refracts, the scene's colour carries the blurred chain in its lower levels, drawn through
        // the blur texture beside it (of the scene's format, so colours above 1 blur as they are). Without a chain
        // (a camera drawing with samples only) the pass is resolved straight into the output.
        if (chain.empty())
            scenecolor.reset();
        else
            MakeOrKeep(scenecolor, SceneColorFormat, request.width, request.height, made, refracting);
        if (multisampled)
        {
            MakeOrKeep(multicolor, chain.empty() ? request.outputformat : SceneColorFormat, request.width,
                       request.height, made, false, request.samples);
            MakeOrKeep(multidepth, request.depthformat, request.width, request.height, made, false,
                       request.samples);
        }
        else
        {
            multicolor.reset();
            multidepth.reset();
        }
        if (refracting)
        {
            MakeOrKeep(refractionblur, SceneColorFormat, request.width, request.height, made, true);
            MakeOrKeep(refractiondepth, request.depthformat, request.width, request.height, made);
        }
        else
        {
            refractionblur.reset();
            refractiondepth.reset();
        }
        MakeOrKeep(scenedepth, request.depthformat, request.width, request.height, made);
        MakeOrKeep(output, request.outputformat, request.width, request.height, made);
        if (!chain.empty())
            for (auto& texture : postchain->PrepareTargets(chain, request.width, request.height))
                if (texture)
                    made.push_back(std::move(texture));
        active = (scenecolor || chain.empty()) && scenedepth && output;
        // A count the device cannot make for one of the pass's attachments: the camera draws single-sampled.
        if (multisampled && !HasEveryMultisampledTarget(request))
        {
            // Slots come back as other targets go: only the device's refusal is kept.
            if (!std::exchange(slotsshort, false))
                refused = wanted;
            return PrepareSingleSampled(request, std::move(made));
        }
        return made;
    }

    std::vector<std::shared_ptr<RenderTexture>> CameraPassTargets::PrepareSingleSampled(
        const Request& request, std::vector<std::shared_ptr<RenderTexture>> made)
    {
        Request single = request;
        single.samples = 0;
        for (auto& texture : Prepare(single))
            made.push_back(std::move(texture));
        return made;
    }
}
