/*
 * Holds a camera's depth from one frame to the next and reduces it to a chain of ever coarser
 * farthest and nearest depths. Prepare makes or keeps the five textures as one set, and Fits tells
 * whether that set matches a given depth texture. Once the camera has drawn, RecordHistory copies
 * its depth and RecordPyramid reduces that copy, so the two must be recorded in this order and
 * with the same frame number.
 */
#include "render/frame/CameraPyramid.h"

#include "render/frame/FullscreenPass.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"

#include <bit>

namespace Vornek::Render
{
    namespace
    {
        bool HasSize(const std::shared_ptr<RenderTexture>& texture, int format, int width, int height)
        {
            return texture && texture->GetFormat() == format && texture->GetMipmapWidth(0) == width &&
                   texture->GetMipmapHeight(0) == height;
        }

        bool MakeOrKeep(std::shared_ptr<RenderTexture>& texture, int format, int width, int height, bool mipmaps,
                        std::vector<std::shared_ptr<RenderTexture>>& made)
        {
            // A kept texture is not added to the made list, so an unchanged size and format yields
            // an empty result from Prepare.
            if (HasSize(texture, format, width, height))
                return true;
            texture = std::make_shared<RenderTexture>();
            auto flags = TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V);
            if (mipmaps)
                flags = flags | TEXTURE_MIPMAPS;
            // Texels are read one by one; nothing samples between them.
            if (!texture->Initialize(TEXTURE_2D, TextureFormat(format), width, height, 1, 0, mipmaps, 1, flags,
                                     TEXTURE_NEAREST, 0))
            {
                // Left null, the texture fails HasSize, so the next Prepare tries to make it
                // again.
                texture.reset();
                return false;
            }
            made.push_back(texture);
            return true;
        }

        // Integers travel in the pass's parameters as their raw bits.
        std::array<float, 8> Parameters(int footprint, int level)
        {
            return {std::bit_cast<float>(int32_t(footprint)), std::bit_cast<float>(int32_t(level)), 0, 0,
                    0, 0, 0, 0};
        }
    }

    std::vector<std::shared_ptr<RenderTexture>> CameraPyramid::Prepare(int width, int height, int depthformat)
    {
        std::vector<std::shared_ptr<RenderTexture>> made;
        // A size without area leaves the textures of an earlier call in place.
        if (width < 1 || height < 1)
            return made;
        bool complete = MakeOrKeep(source, PyramidFormat, width, height, false, made);
        // The call stands left of && so that it runs even when an earlier texture failed.
        complete = MakeOrKeep(pyramid, PyramidFormat, width, height, true, made) && complete;
        complete = MakeOrKeep(scratch, PyramidFormat, width, height, true, made) && complete;
        for (auto& texture : history)
            complete = MakeOrKeep(texture, depthformat, width, height, false, made) && complete;
        // Half a pyramid is none: the camera draws without one until everything could be made.
        if (!complete)
        {
            source.reset();
            pyramid.reset();
            scratch.reset();
            history = {};
        }
        return made;
    }

    bool CameraPyramid::Fits(const RenderTexture& depth) const
    {
        const int width = depth.GetMipmapWidth(0), height = depth.GetMipmapHeight(0);
        return HasSize(pyramid, PyramidFormat, width, height) && HasSize(scratch, PyramidFormat, width, height) &&
               HasSize(source, PyramidFormat, width, height) && HasSize(history[0], depth.GetFormat(), width, height) &&
               HasSize(history[1], depth.GetFormat(), width, height);
    }

    void CameraPyramid::RecordHistory(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& depth,
                                      int frame) const
    {
        // Frame 0 writes history[1] and reads history[0]; frame 1 reads history[1] and writes
        // history[0].
        commands.Copy(depth, GetWrittenHistory(frame), 0, 0, 1);
    }

    // Needs the full set from Prepare, since the textures are used without a null test. On false,
    // the pyramid levels from the failing one on are not written by this call.
    bool CameraPyramid::RecordPyramid(GPUCommandBuffer& commands, FullscreenPass& pass, int frame,
                                      const std::shared_ptr<RenderShader>& reduce,
                                      const std::shared_ptr<RenderShader>& copy) const
    {
        if (!reduce || !copy)
            return false;
        if (!pass.RenderToTexture(commands, {GetWrittenHistory(frame)}, source, reduce, 0, Parameters(DepthFootprint, 0)))
            return false;
        commands.Copy(source, pyramid, 0, 0, 1);
        for (int level = 1; level < pyramid->CountMipmaps(); ++level)
        {
            // The source has level 0 only, with the same texels as the pyramid's, so it can serve
            // level 1 alone.
            const auto& above = level == 1 ? source : pyramid;
            // The level parameter names the level read, not the one drawn: for level 3, the
            // reduction reads pyramid level 2 into scratch level 3, then the copy reads scratch
            // level 3 into pyramid level 3.
            if (!pass.RenderToTexture(commands, {above}, scratch, reduce, level, Parameters(LevelFootprint, level - 1)) ||
                !pass.RenderToTexture(commands, {scratch}, pyramid, copy, level, Parameters(LevelFootprint, level)))
                return false;
        }
        return true;
    }
}
