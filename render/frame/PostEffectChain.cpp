/*
 * Runs a camera's picture through a list of effects, feeding each effect's result to the next.
 * PrepareTargets has to run first with the same effects: it fills the texture list that TexturesOf
 * searches and the two ping-pong textures. Record then walks the subpasses, picks attachments and
 * a shader for each, resolves sampler codes to texture slots, packs the slots into a push block
 * and hands the draw to FullscreenPass. With three effects the picture goes from the scene to
 * ping-pong 1, to ping-pong 0, to the target.
 */
#include "render/frame/PostEffectChain.h"

#include "core/Print.h"
#include "render/RenderPostEffect.h"
#include "render/RenderShader.h"
#include "render/frame/FullscreenPass.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        using Effect = RenderPostEffect;
        constexpr int PingPongFormat = 97; // RGBA 16-bit float, as the effects' own textures by default

        // Rounds to the nearest texel and keeps the side within 1 to 16384: 1919 at 0.5 gives
        // 959.5, so 960, and 100 at 0.001 gives 0, raised to 1. A scale that is infinite or not a
        // number gives 1.
        int Scaled(int side, float scale)
        {
            const float scaled = std::round(float(side) * scale);
            return std::isfinite(scaled) ? std::clamp(int(scaled), 1, 16384) : 1;
        }

        // Passes a level count only for a real chain; a single level goes in as no mipmaps and a
        // count of 0. Returns null when the texture cannot be initialized.
        std::shared_ptr<RenderTexture> MakeTarget(int format, int width, int height, int levels)
        {
            auto texture = std::make_shared<RenderTexture>();
            const auto flags = TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V);
            if (!texture->Initialize(TEXTURE_2D, TextureFormat(format), width, height, 1, 0, levels > 1, 1, flags,
                                     TEXTURE_LINEAR_FILTER, levels > 1 ? levels : 0))
                return nullptr;
            return texture;
        }

        // A null texture does not match, so missing and outdated textures take the same path to
        // being made anew. Zero levels count as one.
        bool HasSize(const std::shared_ptr<RenderTexture>& texture, int width, int height, int levels)
        {
            return texture && texture->GetMipmapWidth(0) == width && texture->GetMipmapHeight(0) == height &&
                   texture->CountMipmaps() == std::max(levels, 1);
        }

        using EffectTextures = std::vector<std::shared_ptr<RenderTexture>>;

        // The texture a sampler entry names, or null (slot -1).
        std::shared_ptr<RenderTexture> Named(int code, const EffectTextures& own, const PostEffectInputs& inputs,
                                             const std::shared_ptr<RenderTexture>& previous, bool multisampled)
        {
            // Codes from 0 up index the effect's own textures; an index past the end gives null,
            // which Record sends as slot -1.
            if (code >= 0)
                return size_t(code) < own.size() ? own[size_t(code)] : nullptr;
            switch (code)
            {
            case Effect::SAMPLER_PREVPASS: return previous;
            case Effect::SAMPLER_NORMAL: return inputs.normal;
            case Effect::SAMPLER_DEPTH: return multisampled && inputs.multidepth ? inputs.multidepth : inputs.depth;
            case Effect::SAMPLER_METALLICROUGHNESS: return inputs.metallicroughness;
            case Effect::SAMPLER_ALBEDO: return inputs.albedo;
            case Effect::SAMPLER_TRANSPARENCY: return inputs.transparency;
            case Effect::SAMPLER_TRANSPARENCY_NORMAL: return inputs.transparencynormal;
            case Effect::SAMPLER_ZPOSITION: return inputs.zposition;
            default: return nullptr;
            }
        }

        // A shader reads multisampled textures only as such: a single-sampled shader gets none (slot -1) where the
        // camera's buffer has several samples.
        std::shared_ptr<RenderTexture> Resolve(int code, const EffectTextures& own, const PostEffectInputs& inputs,
                                               const std::shared_ptr<RenderTexture>& previous, bool multisampled)
        {
            auto texture = Named(code, own, inputs, previous, multisampled);
            if (texture && texture->GetSamples() > 1 && !multisampled)
                return nullptr;
            return texture;
        }

        // The attachments a subpass that is not its effect's last writes: its colour attachments at its level.
        std::vector<FullscreenPass::Attachment> OwnAttachments(const EffectTextures& own,
                                                               const Effect::Subpass& subpass)
        {
            std::vector<FullscreenPass::Attachment> attachments;
            for (int index : subpass.colorattachments)
            {
                if (index < 0 || size_t(index) >= own.size())
                    continue;
                const auto& texture = own[size_t(index)];
                // A level the texture lacks empties the whole list, which makes Record skip the
                // subpass, while an index outside the effect's textures is merely passed over
                // above.
                if (!texture || subpass.miplevel >= texture->CountMipmaps())
                    return {};
                attachments.push_back({texture, subpass.miplevel, 0});
            }
            return attachments;
        }

        // Compares the levels drawn into, not the base sizes: level 1 of 512 x 512 matches level 0
        // of 256 x 256. An empty list passes, since the lambda that calls front() then does not
        // run.
        bool OfOneSize(const std::vector<FullscreenPass::Attachment>& attachments)
        {
            return std::all_of(attachments.begin(), attachments.end(), [&](const FullscreenPass::Attachment& each) {
                const auto& first = attachments.front();
                return each.texture->GetMipmapWidth(each.level) == first.texture->GetMipmapWidth(first.level) &&
                       each.texture->GetMipmapHeight(each.level) == first.texture->GetMipmapHeight(first.level);
            });
        }
    }

    PostEffectChain::PostEffectChain(std::shared_ptr<FullscreenPass> pass) : pass(std::move(pass)) {}

    PostEffectChain::~PostEffectChain() = default;

    // Finds the list by the effect's address. An effect the chain does not hold gets the shared
    // member none, which must stay empty because callers receive it by reference.
    std::vector<std::shared_ptr<RenderTexture>>& PostEffectChain::TexturesOf(const RenderPostEffect& effect)
    {
        for (auto& [owner, own] : textures)
            if (owner.get() == &effect)
                return own;
        return none;
    }

    const std::vector<std::shared_ptr<RenderTexture>>& PostEffectChain::GetTextures(const RenderPostEffect& effect)
    {
        return TexturesOf(effect);
    }

    std::vector<std::shared_ptr<RenderTexture>> PostEffectChain::PrepareTargets(
        const std::vector<std::shared_ptr<RenderPostEffect>>& effects, int width, int height)
    {
        std::vector<std::shared_ptr<RenderTexture>> made;
        if (width < 1 || height < 1)
            return made;
        for (auto& texture : pingpong)
            if (!HasSize(texture, width, height, 1))
            {
                texture = MakeTarget(PingPongFormat, width, height, 1);
                made.push_back(texture);
            }
        // Effects that left the chain let go of their textures here.
        std::vector<std::pair<std::shared_ptr<RenderPostEffect>, EffectTextures>> kept;
        for (const auto& effect : effects)
        {
            // An effect twice in the chain draws with the same textures each time.
            if (std::any_of(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == effect; }))
                continue;
            // Taking the list out of the old entry lets textures that still fit be reused. For a
            // new effect this swaps an empty list into none, which leaves none empty.
            EffectTextures own = std::exchange(TexturesOf(*effect), {});
            own.resize(effect->textures.size());
            for (size_t n = 0; n < own.size(); ++n)
            {
                const Effect::TextureRecord& record = effect->textures[n];
                // The level limit below follows from the longer side: 960 x 540 gives 1 + int(9.9)
                // = 10 levels, down to 1 x 1.
                const int w = Scaled(width, record.size.x), h = Scaled(height, record.size.y);
                // A chain longer than the smaller side allows stops at 1 x 1.
                const int levels = std::clamp(record.miplevels, 1, 1 + int(std::log2(float(std::max(w, h)))));
                if (HasSize(own[n], w, h, levels) && own[n]->GetFormat() == record.format)
                    continue;
                own[n] = MakeTarget(record.format, w, h, levels);
                if (own[n])
                    made.push_back(own[n]);
            }
            kept.emplace_back(effect, std::move(own));
        }
        // Replaced only now, since the loop still looks up old entries through TexturesOf;
        // textures that were not moved into kept lose the chain's reference here.
        textures = std::move(kept);
        return made;
    }

    bool PostEffectChain::Record(GPUCommandBuffer& commands, const PostEffectInputs& inputs,
                                 const std::vector<std::shared_ptr<RenderPostEffect>>& effects,
                                 const std::shared_ptr<RenderTexture>& target)
    {
        Assert(inputs.scene != nullptr && target != nullptr);
        bool complete = true;
        std::shared_ptr<RenderTexture> previous = inputs.scene;
        int pingpongindex = 1;
        for (size_t e = 0; e < effects.size(); ++e)
        {
            const Effect& effect = *effects[e];
            const EffectTextures& own = TexturesOf(effect);
            const bool lasteffect = e + 1 == effects.size();
            for (size_t s = 0; s < effect.subpasses.size(); ++s)
            {
                const Effect::Subpass& subpass = effect.subpasses[s];
                const bool lastsubpass = s + 1 == effect.subpasses.size();
                std::vector<FullscreenPass::Attachment> attachments;
                // An effect's last subpass leaves the effect's own textures: it writes level 0 of
                // the hand-over texture or target and ignores the subpass's attachment list and
                // level.
                if (lastsubpass)
                    attachments.push_back({lasteffect ? target : pingpong[size_t(pingpongindex)], 0, 0});
                else
                    attachments = OwnAttachments(own, subpass);
                const bool multisampled = inputs.samples > 1 && subpass.shaders[1];
                const auto& shader = multisampled ? subpass.shaders[1] : subpass.shaders[0];
                // The empty test has to come first, because the tests after it call front(). A
                // skipped subpass does not stop the ones after it.
                if (attachments.empty() || !attachments.front().texture || !OfOneSize(attachments) || !shader)
                {
                    Print("Error: Post-effect subpass has no shader or no usable targets.");
                    complete = false;
                    continue;
                }

                FullscreenBlock block;
                block.PutInt(0, int32_t(inputs.cameraid));
                block.PutInt(8, int32_t(inputs.indexoffset));
                block.PutInt(16, lastsubpass && lasteffect ? 2 : 0);
                // This is the size of the level drawn into, so a subpass on level 2 of a 960 x 540
                // texture gets 240 x 135.
                block.PutInt(32, attachments.front().texture->GetMipmapWidth(attachments.front().level));
                block.PutInt(36, attachments.front().texture->GetMipmapHeight(attachments.front().level));
                block.PutInt(44, inputs.projectionmode);
                block.PutInt(64, e < inputs.parameterblocks.size() ? inputs.parameterblocks[e] : -1);
                std::vector<std::shared_ptr<RenderTexture>> sampled;
                for (size_t n = 0; n < subpass.samplers.size(); ++n)
                {
                    auto texture = Resolve(subpass.samplers[n], own, inputs, previous, multisampled);
                    // Entry n sits at byte 80 + 4n, so entry 7 starts at 108. The slot is read
                    // before the texture is moved into the list for Draw.
                    block.PutInt(80 + 4 * int(n), texture ? texture->GetSlot() : -1);
                    if (texture)
                        sampled.push_back(std::move(texture));
                }
                if (!pass->Draw(commands, shader, attachments, sampled, block))
                {
                    Print("Error: Post-effect subpass has no shader or no usable targets.");
                    complete = false;
                }
            }
            // previous moves on only after all of an effect's subpasses, so each of them reads the
            // same input. The flip then keeps the next effect from writing the texture it samples.
            if (!lasteffect)
            {
                previous = pingpong[size_t(pingpongindex)];
                pingpongindex = 1 - pingpongindex;
            }
        }
        return complete;
    }
}
