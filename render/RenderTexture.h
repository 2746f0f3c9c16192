#pragma once

#include "core/Object.h"
#include "image/TextureFlags.h"
#include "image/TextureFormat.h"
#include "image/TextureType.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Render
{
    // Texels handed to the render thread: the bytes (rows without padding, block formats in whole blocks), their
    // format and their size in texels. The main thread's image objects never cross over.
    struct TexelImage
    {
        std::shared_ptr<Buffer> pixels;
        TextureFormat format = TextureFormat(0);
        int width = 0;
        int height = 0;
    };

    // The render-thread twin of a Texture: it owns the GPU image, its views and its sampler. Made on the main thread
    // with the default constructor; afterwards changed only by commands run on the render thread.
    class RenderTexture : public Object
    {
    public:
        RenderTexture() = default;
        ~RenderTexture() override = default;

        // Creates the image, views and sampler. Clamping comes from flag bits 4, 8 and 16; format -1002 is the
        // device's depth format; a mipcount above 0 overrides the computed count. Raises "Texture is already
        // initialized." on a second call.
        virtual bool Initialize(TextureType type, TextureFormat format, int width, int height, int depth, int samples,
                                bool mipmaps, int faces, TextureFlags flags, TextureFilter filter, int mipcount);
        // Queues the upload of one level of one face; the data must hold at least the level's bytes.
        virtual bool SetPixels(std::shared_ptr<Buffer> data, int miplevel, int face);
        // Queues the upload of a region of the texels; the region must lie inside them and the level. Raises
        // "Error: Pixmap format in Texture::SetSubPixels() must match texture." on a format mismatch.
        virtual void SetSubPixels(TexelImage texels, int x, int y, int width, int height, int dstx,
                                  int dsty, int miplevel, int face);
        // Replaces the clamp state (U, V, W) and the filter.
        virtual void SetSampler(std::array<bool, 3> clamp, TextureFilter filter);
        // Marks the face for mip generation at the next render update.
        virtual void BuildMipmaps(int face);
        // Hands the twin to the deferred-release list, so its GPU objects go after the frames that use them.
        virtual void Release();

        // Native handles, written by the render thread and read by the main thread; 0 until initialised.
        uint64_t GetImageHandle() const { return image.load(std::memory_order_acquire); }
        uint64_t GetSamplerHandle() const { return sampler.load(std::memory_order_acquire); }

        // The description the last Initialize received.
        bool IsInitialized() const { return initialized; }
        int CountMipmaps() const { return mipcount; }
        int CountFaces() const { return faces; }
        TextureFormat GetFormat() const { return format; }

    protected:
        std::atomic<uint64_t> image{0};
        std::atomic<uint64_t> sampler{0};
        bool initialized = false;
        bool released = false;
        TextureType type = TEXTURE_2D;
        TextureFormat format = TEXTURE_RGBA;
        TextureFlags flags = TEXTURE_DEFAULT;
        TextureFilter filter = TEXTURE_NEAREST;
        int width = 0;
        int height = 0;
        int depth = 1;
        int samples = 0;
        int faces = 1;
        int mipcount = 1;
        std::array<bool, 3> clamp = {false, false, false};
    };
}
