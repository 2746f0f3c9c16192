#pragma once

#include "core/Object.h"

#include <array>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class FullscreenPass;
    class GPUCommandBuffer;
    class RenderShader;
    class RenderTexture;

    // A camera's depth pyramid and depth history, sized like what it draws into. After the camera's passes the
    // depth it drew is copied into the history texture of the parity not read this frame, so the shaders of the
    // next frame read this frame's depth; and the pyramid is built from it: level 0 of the source holds each depth
    // texel twice (red the farthest, green the nearest of what it covers), copied into level 0 of the pyramid, and
    // every further level holds the farthest and nearest depth of the 2 x 2 texels above it (three where the level
    // above has an odd side and the texel is the last of its row or column), so a level's texel bounds every depth
    // texel it covers. Each further level is reduced into the scratch texture and copied from there, so no pass reads
    // and writes one image. Render thread only.
    class CameraPyramid : public Object
    {
    public:
        static constexpr int PyramidFormat = 103; // R32G32 float
        // Parameter 0 of the pyramid passes: texels reduced per output texel.
        static constexpr int DepthFootprint = 1, LevelFootprint = 4;

        CameraPyramid() = default;
        ~CameraPyramid() override = default;

        // Makes what is missing or of another size or depth format. Returns the textures made, which shaders see
        // once the global set is written again.
        std::vector<std::shared_ptr<RenderTexture>> Prepare(int width, int height, int depthformat);
        // Whether it was made for this depth texture's size and format.
        bool Fits(const RenderTexture& depth) const;

        // Copies the depth drawn this frame into the history of the other parity.
        void RecordHistory(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& depth, int frame) const;
        // After RecordHistory: level 0 from the history the frame wrote, then every further level. The pyramid reads
        // the history rather than the depth it copies, as only textures made here are sure to be in the global set
        // (a depth texture that was an attachment when the set was written is not). False when a pass had no
        // pipeline.
        bool RecordPyramid(GPUCommandBuffer& commands, FullscreenPass& pass, int frame,
                           const std::shared_ptr<RenderShader>& reduce, const std::shared_ptr<RenderShader>& copy) const;

        const std::shared_ptr<RenderTexture>& GetSource() const { return source; }
        const std::shared_ptr<RenderTexture>& GetPyramid() const { return pyramid; }
        const std::shared_ptr<RenderTexture>& GetScratch() const { return scratch; }
        // The history that frame slot `frame` reads: what the frame before it drew.
        const std::shared_ptr<RenderTexture>& GetReadHistory(int frame) const { return history[size_t(frame % 2)]; }
        // The history that frame slot `frame` writes.
        const std::shared_ptr<RenderTexture>& GetWrittenHistory(int frame) const
        {
            return history[size_t((frame + 1) % 2)];
        }

    private:
        std::shared_ptr<RenderTexture> source, pyramid, scratch;
        std::array<std::shared_ptr<RenderTexture>, 2> history;
    };
}
