#pragma once

#include "core/Object.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class FullscreenPipelines;
    class GPUCommandBuffer;
    class GPUDevice;
    class RenderShader;
    class RenderTexture;

    // The 128-byte push block of a full-screen draw, written by byte offset.
    struct FullscreenBlock
    {
        std::array<uint8_t, 128> bytes{};
        void PutInt(int offset, int32_t value);
        void PutFloat(int offset, float value);
    };

    // Full-screen draws into levels of render textures, reading other textures through their bindless slots: mip
    // chains, cube-map prefiltering for image-based lighting, post passes. Each draw covers its attachments with
    // one triangle of a full-screen shader, binds the device's global set and pushes its block.
    //
    // Layouts and barriers come from the command buffer's tracking: every sub-resource the shader may read is
    // moved to the layout it rests in (and so shows in the global set) after whatever last wrote it; every
    // attachment is used in GENERAL, the rest layout of render targets, after whatever last touched it. The
    // command buffer keeps every texture and shader of a draw alive until it is reset after its fence, so a target
    // dropped by its owner is still there for the frames in flight. Render thread only.
    class FullscreenPass : public Object
    {
    public:
        struct Attachment
        {
            std::shared_ptr<RenderTexture> texture;
            int level = 0;
            int layer = 0;
        };

        explicit FullscreenPass(std::shared_ptr<GPUDevice> device);
        ~FullscreenPass() override;

        // Moves every sub-resource of the texture that nothing has used yet to its rest layout, so the global set
        // may show the texture (it shows only textures whose first level rests).
        void Prepare(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& texture);

        // One full-screen draw of the shader into the attachments (all of one size) with every level and layer of
        // the inputs readable (except the attachments themselves). False, with nothing recorded, when the shader
        // has no pipeline for these attachments.
        bool Draw(GPUCommandBuffer& commands, const std::shared_ptr<RenderShader>& shader,
                  const std::vector<Attachment>& attachments, const std::vector<std::shared_ptr<RenderTexture>>& inputs,
                  const FullscreenBlock& block);

        // Level `level` of the target from the source (the level above it when both are one texture). Block: 32
        // and 36 the level's size, 40 the level, 80 the source's slot. Nothing without a shader.
        bool RenderMipLevel(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& source,
                            const std::shared_ptr<RenderTexture>& target, const std::shared_ptr<RenderShader>& shader,
                            int level);
        // Levels 1 and up of a one-layer render texture, each from the one above it. False when a level failed.
        bool BuildMipChain(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& texture,
                           const std::shared_ptr<RenderShader>& shader);
        // Every level of the six faces of the cube map, level by level, from the source cube map: one draw per
        // level into six attachments. Block: 0 roughness = level / (levels - 1), 0 for a one-level cube map; 16
        // the sample count (32); 20 the level; 24 the side of level 0; 28 `value`; 32 the source's slot.
        bool RenderCubemap(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& source,
                           const std::shared_ptr<RenderTexture>& cubemap, const std::shared_ptr<RenderShader>& shader,
                           int value);
        // A general post pass into one level of the target with up to eight inputs. Block: 48 parameters 4-7,
        // 80 and 96 the inputs' slots (-1 where there is none), 112 parameters 0-3 (their float bits).
        bool RenderToTexture(GPUCommandBuffer& commands, const std::vector<std::shared_ptr<RenderTexture>>& inputs,
                             const std::shared_ptr<RenderTexture>& target, const std::shared_ptr<RenderShader>& shader,
                             int level, const std::array<float, 8>& parameters);

        FullscreenPipelines& GetPipelines() { return *pipelines; }

        static constexpr int CubemapSamples = 32;

    private:
        void MakeReadable(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& input,
                          const std::vector<Attachment>& attachments);

        std::shared_ptr<GPUDevice> device;
        std::shared_ptr<FullscreenPipelines> pipelines;
    };
}
