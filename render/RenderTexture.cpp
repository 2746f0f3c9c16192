/*
 * Keeps a texture's description and checks the arguments of uploads against it; these base
 * versions make no GPU calls themselves and report what they were asked through ReportTwinCall.
 * Initialize has to come first, because SetPixels asserts it and takes its level, face and size
 * limits from the stored values. SetSampler later replaces part of that description, and Release
 * just marks the twin.
 */
#include "render/RenderTexture.h"

#include "core/Print.h"
#include "image/TextureMipmaps.h"
#include "io/Buffer.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    bool RenderTexture::Initialize(TextureType type, TextureFormat format, int width, int height, int depth,
                                   int samples, bool mipmaps, int faces, TextureFlags flags, TextureFilter filter,
                                   int mipcount)
    {
        // Tested before any field is written, so a refused second call leaves the first
        // description as it was.
        if (initialized)
            RuntimeError("Texture is already initialized.");
        initialized = true;
        this->type = type;
        this->format = format;
        this->width = width;
        this->height = height;
        this->depth = depth;
        this->samples = samples;
        this->faces = faces;
        this->flags = flags;
        this->filter = filter;
        clamp = {(flags & TEXTURE_CLAMP_U) != 0, (flags & TEXTURE_CLAMP_V) != 0, (flags & TEXTURE_CLAMP_W) != 0};
        // An explicit count wins even when mipmaps is false: mipcount 3 gives 3 levels. With
        // mipcount 0, mipmaps selects between the full chain and a single level; depth does not
        // enter the chain's length.
        if (mipcount > 0)
            this->mipcount = mipcount;
        else
            this->mipcount = mipmaps ? CountFullMipchain(width, height, GetBlockSize(format)) : 1;
        ReportTwinCall(this, "RenderTexture::Initialize",
                       TwinArguments(int(type), int(format), width, height, depth, samples, mipmaps, faces,
                                     int(flags), int(filter), mipcount));
        return true;
    }

    bool RenderTexture::SetPixels(std::shared_ptr<Buffer> data, int miplevel, int face)
    {
        Assert(data != nullptr);
        Assert(initialized);
        Assert(miplevel >= 0 && miplevel < mipcount);
        Assert(face >= 0 && face < faces);
        // A format that reports 0 bytes has no size to compare with, so its data goes unchecked
        // here.
        if (GetFormatBytes(format) != 0)
        {
            // The size needed is that of the chosen level, not of level 0, so smaller levels may
            // come with smaller buffers. A larger buffer is accepted too.
            const uint64_t needed = GetTextureDataSize(MipmapExtent(width, miplevel), MipmapExtent(height, miplevel),
                                                       MipmapExtent(depth, miplevel), format);
            Assert(data->GetSize() >= needed);
        }
        ReportTwinCall(this, "RenderTexture::SetPixels",
                       TwinArguments(int(data->GetSize()), miplevel, face));
        return true;
    }

    void RenderTexture::SetSubPixels(TexelImage texels, int x, int y, int width, int height, int dstx, int dsty,
                                     int miplevel, int face)
    {
        Assert(texels.pixels != nullptr);
        if (texels.format != format)
            RuntimeError("Error: Pixmap format in Texture::SetSubPixels() must match texture.");
        // Source bounds are inclusive of the edge: in texels 16 wide, x = 8 with width 8 fits (16
        // <= 16), while x = 9 does not (17).
        Assert(x >= 0 && y >= 0 && x + width <= texels.width && y + height <= texels.height);
        // The target is measured against the level's own extent. The parameters width and height
        // hide the members of the same name, hence this->.
        Assert(dstx >= 0 && dsty >= 0 && dstx + width <= MipmapExtent(this->width, miplevel) &&
               dsty + height <= MipmapExtent(this->height, miplevel));
        ReportTwinCall(this, "RenderTexture::SetSubPixels",
                       TwinArguments(x, y, width, height, dstx, dsty, miplevel, face));
    }

    void RenderTexture::SetSampler(std::array<bool, 3> clamp, TextureFilter filter)
    {
        // The stored flags keep their old clamp bits, so from here on the clamp array is the one
        // that tells the current state.
        this->clamp = clamp;
        this->filter = filter;
        ReportTwinCall(this, "RenderTexture::SetSampler", TwinArguments(clamp[0], clamp[1], clamp[2], int(filter)));
    }

    void RenderTexture::BuildMipmaps(int face)
    {
        ReportTwinCall(this, "RenderTexture::BuildMipmaps", TwinArguments(face));
    }

    void RenderTexture::Release()
    {
        released = true;
        ReportTwinCall(this, "RenderTexture::Release");
    }
}
