#pragma once

#include "core/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Vornek::Render
{
    class FullscreenPass;
    class GPUCommandBuffer;
    class RenderPostEffect;
    class RenderShader;
    class RenderTexture;

    // What a camera hands its post-effect chain: the textures the effects may sample besides their own (empty
    // where the camera has none; an effect then reads slot -1) and the values of the push block.
    struct PostEffectInputs
    {
        std::shared_ptr<RenderTexture> scene; // what the camera drew; the first subpass's "PREVPASS"
        std::shared_ptr<RenderTexture> depth;
        std::shared_ptr<RenderTexture> normal;
        std::shared_ptr<RenderTexture> metallicroughness;
        std::shared_ptr<RenderTexture> albedo;
        std::shared_ptr<RenderTexture> zposition;
        std::shared_ptr<RenderTexture> transparency;       // only with refraction this frame
        std::shared_ptr<RenderTexture> transparencynormal; // only with refraction this frame
        uint32_t cameraid = 0;
        uint32_t indexoffset = 0;
        // Beside each effect: the first id of its values' block in the instance buffer (-1 or missing: none).
        std::vector<int32_t> parameterblocks;
        int32_t projectionmode = 2;
        int samples = 0; // above 1: a subpass's multisampled shader is used where it has one
        // With samples above 1: the pass's multisampled depth, which a multisampled shader reads as "DEPTH" (a
        // single-sampled one reads `depth`, the resolved one). A single-sampled shader reads no multisampled input:
        // it sees slot -1 there.
        std::shared_ptr<RenderTexture> multidepth;
    };

    // A camera's post-processing: every subpass of every effect in order, one full-screen draw each. A subpass
    // reads its sampler entries by bindless slot and writes its colour attachments among the effect's textures (the
    // chain makes its own for each effect, so cameras of other sizes sharing an effect do not share them);
    // the last subpass of an effect writes one of the chain's two ping-pong textures, which the next effect reads
    // as "PREVPASS", and the last subpass of the chain writes the final target. Render thread only.
    //
    // Block: 0 camera id, 8 index offset, 16 flags (2 on the chain's last subpass), 32 and 36 the target's size,
    // 44 projection mode, 64 the id whose record starts the effect's 64 values in the instance buffer (-1: none),
    // 80 to 111 the slots of the eight sampler entries.
    class PostEffectChain : public Object
    {
    public:
        explicit PostEffectChain(std::shared_ptr<FullscreenPass> pass);
        ~PostEffectChain() override;

        // Makes what the effects draw into at this size that is missing or of another size: each effect texture
        // (its scale of the size, sides rounded and at least one texel) and the two ping-pong textures. Returns
        // the textures made, which the global set does not show until it is written again.
        std::vector<std::shared_ptr<RenderTexture>> PrepareTargets(
            const std::vector<std::shared_ptr<RenderPostEffect>>& effects, int width, int height);

        // Records the chain into level 0 of the target. A subpass without a shader, a pipeline or attachments of
        // one size is skipped with an error line; false when one was.
        bool Record(GPUCommandBuffer& commands, const PostEffectInputs& inputs,
                    const std::vector<std::shared_ptr<RenderPostEffect>>& effects,
                    const std::shared_ptr<RenderTexture>& target);

        const std::array<std::shared_ptr<RenderTexture>, 2>& GetPingPong() const { return pingpong; }
        // The textures made for an effect of the chain, by its texture descriptions; empty for another effect.
        const std::vector<std::shared_ptr<RenderTexture>>& GetTextures(const RenderPostEffect& effect);

    private:
        std::vector<std::shared_ptr<RenderTexture>>& TexturesOf(const RenderPostEffect& effect);

        std::shared_ptr<FullscreenPass> pass;
        std::array<std::shared_ptr<RenderTexture>, 2> pingpong;
        std::vector<std::pair<std::shared_ptr<RenderPostEffect>, std::vector<std::shared_ptr<RenderTexture>>>> textures;
        std::vector<std::shared_ptr<RenderTexture>> none;
    };
}
