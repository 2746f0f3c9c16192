#pragma once

#include "core/Object.h"
#include "render/vulkan/RenderTexture.h"

#include <vulkan/vulkan.h>

#include <array>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class FullscreenPass;
    class PostEffectChain;
    class RenderPostEffect;
    class RenderTexture;

    // What a camera draws into before its post-processing: the scene's colour and depth, the buffers its effects
    // sample besides them (normals, metallic-roughness, albedo, z-position, and those before the last one sampled,
    // the pass's attachments 1 to 4 in that order), the extra buffer the camera may ask for (at the attachment after
    // those, with two more colour textures and two depth textures kept beside it), what its refracting surfaces
    // draw, the texture the chain ends in, and the chain with its ping-pong textures. Everything has the size of the camera's target; a target with no area
    // gets nothing and the camera draws straight into it. Textures of an earlier size are only dropped here:
    // the command buffers of the frames in flight hold them until their fences. A camera drawing with samples has a
    // multisampled colour and depth besides, which its pass draws into with its sampled buffers, extra buffer and
    // extra depths of the same count, and which are resolved into the one-sample scene colour (the output, without a
    // chain) and depth. Render thread only.
    class CameraPassTargets : public Object
    {
    public:
        enum Extra : size_t
        {
            EXTRA_NORMAL = 0,
            EXTRA_METALLICROUGHNESS = 1,
            EXTRA_ALBEDO = 2,
            EXTRA_ZPOSITION = 3,
        };

        // The colour attachments of the camera's pass besides its colour, by what they hold.
        enum Attachment : size_t
        {
            ATTACHMENT_EXTRABUFFER = 0,
            ATTACHMENT_NORMAL = 1,
            ATTACHMENT_METALLICROUGHNESS = 2,
            ATTACHMENT_ALBEDO = 3,
            ATTACHMENT_ZPOSITION = 4,
        };

        // The frame's request: the camera's effects (the refraction effect follows them when the camera refracts
        // this frame) and the target's size and format. The extra buffers are those the effects sample.
        struct Request
        {
            std::vector<std::shared_ptr<RenderPostEffect>> effects;
            // Beside each effect: the first id of its block of values in the instance buffer, or -1.
            std::vector<int32_t> parameterblocks;
            std::shared_ptr<RenderPostEffect> refraction;
            bool refracting = false;
            // Put at the end of the chain when set.
            std::shared_ptr<RenderPostEffect> gamma;
            bool extrabuffers = false;
            int width = 0, height = 0;
            int outputformat = 0;
            int depthformat = 0;
            // Above 1: the pass draws into attachments of this many samples (a count UsableSamples gave), resolved
            // into the scene's colour (or, without a chain, straight into the output) and its depth.
            int samples = 0;
        };

        explicit CameraPassTargets(std::shared_ptr<FullscreenPass> pass);
        ~CameraPassTargets() override;

        // Makes what the request needs that is missing or of another size and drops what it no longer needs.
        // Returns the textures made, which shaders see once the global set is written again.
        std::vector<std::shared_ptr<RenderTexture>> Prepare(const Request& request);

        // Whether the camera's pass goes through these targets this frame.
        bool IsActive() const { return active; }
        const std::vector<std::shared_ptr<RenderPostEffect>>& GetChain() const { return chain; }
        // Beside each effect of the chain, the first id of its values' block (-1: none).
        const std::vector<int32_t>& GetChainBlocks() const { return chainblocks; }
        const std::shared_ptr<RenderTexture>& GetSceneColor() const { return scenecolor; }
        const std::shared_ptr<RenderTexture>& GetSceneDepth() const { return scenedepth; }
        const std::shared_ptr<RenderTexture>& GetOutput() const { return output; }
        const std::shared_ptr<RenderTexture>& GetExtra(Extra which) const { return extras[which]; }
        // The extra buffer's textures (the first is attached) and the two depth textures beside them; empty while
        // the camera does not ask for them.
        const std::array<std::shared_ptr<RenderTexture>, 3>& GetExtraBuffers() const { return extrabuffers; }
        const std::array<std::shared_ptr<RenderTexture>, 2>& GetExtraDepths() const { return extradepths; }
        // The pass's colour attachment number of each, -1 where it has none this frame.
        const std::array<int, 5>& GetAttachmentSlots() const { return slots; }
        // Whether the pass draws into more than its colour (and depth) this frame.
        bool HasAttachments() const { return slots != std::array<int, 5>{-1, -1, -1, -1, -1}; }
        // While the camera refracts: what its refracting surfaces drew (0: their premultiplied colour with their
        // coverage in alpha; 1: how far the scene behind them moves on the screen, and their roughness), which the
        // refraction effect reads. Empty otherwise.
        const std::shared_ptr<RenderTexture>& GetRefraction(size_t which) const { return refraction[which]; }
        bool IsRefracting() const { return active && refraction[0] && refraction[1] && refractiondepth; }
        // While the camera refracts: the texture the blurred chain of the scene's colour is drawn through (of the
        // scene colour's size, format and levels). Empty otherwise.
        const std::shared_ptr<RenderTexture>& GetRefractionBlur() const { return refractionblur; }
        // While the camera refracts: the depth its refracting surfaces are drawn against and write, a copy of the
        // scene's depth made before they are drawn (the scene's own depth stays the opaque scene's). Empty otherwise.
        const std::shared_ptr<RenderTexture>& GetRefractionDepth() const { return refractiondepth; }
        PostEffectChain& GetPostEffectChain() { return *postchain; }
        // While the camera draws with more than one sample: what its pass draws into (the colour in the scene's
        // format, or in the output's without a chain, and the depth), resolved at the end of the pass. Empty
        // otherwise.
        const std::shared_ptr<RenderTexture>& GetMultisampledColor() const { return multicolor; }
        const std::shared_ptr<RenderTexture>& GetMultisampledDepth() const { return multidepth; }
        // The sample count of the pass's attachments this frame (1: single-sampled).
        int GetSamples() const { return active && multicolor ? multicolor->GetSamples() : 1; }
        // What the chain's first subpass reads as the scene: the resolved colour, or the output without a chain.
        const std::shared_ptr<RenderTexture>& GetResolvedColor() const { return chain.empty() ? output : scenecolor; }

        // The sample count a camera asking for `wanted` draws with: the largest power of two not above it that the
        // device can draw colour and depth with and sample both at (`maxsamples` and the limits' four masks);
        // 0 (single-sampled) for 1 or below or where that is 1.
        static int UsableSamples(int wanted, int maxsamples, const VkPhysicalDeviceLimits& limits);

        // Which extra buffers the effects sample (normals also for the transparent surfaces' normals).
        static std::array<bool, 4> SampledExtras(const std::vector<std::shared_ptr<RenderPostEffect>>& effects);

    private:
        void MakeOrKeep(std::shared_ptr<RenderTexture>& texture, int format, int width, int height,
                        std::vector<std::shared_ptr<RenderTexture>>& made, bool mipmaps = false, int samples = 0);
        void PrepareExtraBuffers(const Request& request, std::vector<std::shared_ptr<RenderTexture>>& made);
        bool HasEveryMultisampledTarget(const Request& request) const;
        // How many multisampled targets the request needs that are missing or of another size.
        int MissingMultisampled(const Request& request, const std::array<bool, 4>& sampled) const;
        // Prepares the request without samples, adding what it makes to `made`.
        std::vector<std::shared_ptr<RenderTexture>> PrepareSingleSampled(
            const Request& request, std::vector<std::shared_ptr<RenderTexture>> made);

        std::shared_ptr<PostEffectChain> postchain;
        std::vector<std::shared_ptr<RenderPostEffect>> chain;
        std::vector<int32_t> chainblocks;
        std::shared_ptr<RenderTexture> scenecolor, scenedepth, output, refractionblur, refractiondepth;
        std::shared_ptr<RenderTexture> multicolor, multidepth;
        std::array<std::shared_ptr<RenderTexture>, 4> extras;
        std::array<std::shared_ptr<RenderTexture>, 3> extrabuffers;
        std::array<std::shared_ptr<RenderTexture>, 2> extradepths;
        std::array<int, 5> slots{-1, -1, -1, -1, -1};
        // The samples, size, sampled buffers (bits) and extra-buffer switch of the last request whose multisampled
        // targets the device could not make.
        std::array<int, 5> refused{};
        // Set when a multisampled target was not made because the shaders' array of them was full.
        bool slotsshort = false;
        std::array<std::shared_ptr<RenderTexture>, 2> refraction;
        bool active = false;
    };
}
