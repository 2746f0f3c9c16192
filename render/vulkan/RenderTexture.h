#pragma once

#include "core/Object.h"
#include "image/TextureFlags.h"
#include "image/TextureSampling.h"
#include "image/TextureFormat.h"
#include "image/TextureType.h"
#include "math/iVec3.h"

#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class Buffer;
}

namespace Vornek::Render
{
    class GPUDevice;
    class RenderTextureCore;
    struct SubRectUpload;
    enum class BindlessKind : int;

    // What last happened to one mip level of one layer: its layout and the stages and accesses that used it since
    // the last barrier, so the next barrier waits for exactly those.
    struct SubresourceState
    {
        VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkPipelineStageFlags2 stage = 0;
        VkAccessFlags2 access = 0;
    };

    // Texels handed to the render thread: the bytes (rows without padding, block formats in whole blocks), their
    // format and their size in texels. The main thread's image objects never cross over.
    struct TexelImage
    {
        std::shared_ptr<Buffer> pixels;
        TextureFormat format = TextureFormat(0);
        int width = 0;
        int height = 0;
    };

    // How a texture's lower levels are built.
    enum class MipmapMethod
    {
        BlitLinear,  // GPU blits with linear filtering
        BlitNearest, // GPU blits, nearest (formats that cannot be filtered linearly, integer formats)
        Cpu,         // box filter on the host from level 0's pixels, then uploads
        None,        // not possible (block-compressed or depth formats without blits): the levels stay as given
    };

    // The render-thread twin of a Texture: it owns the GPU image, its views and its bindless slot; its sampler comes
    // from the device's cache. Made on the main thread with the default constructor; afterwards changed only by
    // commands run on the render thread. Before the render thread has a GPU device the twin only checks and
    // records its commands.
    class RenderTexture : public Object
    {
    public:
        RenderTexture();
        ~RenderTexture() override;

        // Creates the image, views and sampler and takes a bindless slot. Clamping comes from flag bits 4, 8 and
        // 16; format -1002 is the device's depth format, -1001 and 0 the window format, -1003 the HDR format; a
        // mipcount above 0 overrides the computed count. Raises "Texture is already initialized." on a second
        // call. False when the format cannot be resolved or the GPU cannot make such an image.
        virtual bool Initialize(TextureType type, TextureFormat format, int width, int height, int depth, int samples,
                                bool mipmaps, int faces, TextureFlags flags, TextureFilter filter, int mipcount);
        // Queues the upload of one level of one face; the data must hold at least the level's bytes.
        virtual bool SetPixels(std::shared_ptr<Buffer> data, int miplevel, int face);
        // Queues the upload of a region of the texels; the region must lie inside them and the level. Raises
        // "Error: Pixmap format in Texture::SetSubPixels() must match texture." on a format mismatch.
        virtual void SetSubPixels(TexelImage texels, int x, int y, int width, int height, int dstx,
                                  int dsty, int miplevel, int face);
        // Replaces the clamp state (U, V, W) and the filter (both directions), as SetSampling does.
        virtual void SetClampAndFilter(std::array<bool, 3> clamp, TextureFilter filter);
        // Replaces the sampling; an initialised texture gets a sampler of the new state at once, and the device
        // rewrites the global set with the next frame's transfers (shaders see the sampler only through it).
        virtual void SetSampling(const TextureSampling& sampling);
        // Marks the face for mip generation with the next recorded texture work.
        virtual void BuildMipmaps(int face);
        // Hands the twin to the deferred-release list, so its GPU objects go after the frames that use them.
        virtual void Retire();

        // Native handles, written by the render thread and read by the main thread; 0 until initialised.
        uint64_t GetImageHandle() const { return image.load(std::memory_order_acquire); }
        uint64_t GetSamplerHandle() const { return sampler.load(std::memory_order_acquire); }

        // The description the last Initialize received.
        bool IsInitialized() const { return initialized; }
        int CountMipmaps() const { return mipcount; }
        int CountFaces() const { return faces; }
        // Made with the render-target flag: a colour or depth attachment.
        bool IsRenderTarget() const { return rendertarget; }
        TextureFormat GetFormat() const { return format; }
        TextureType GetType() const { return type; }
        TextureFlags GetFlags() const { return flags; }
        int GetSamples() const { return int(imageinfo.samples); }

        // --- Render thread, with a device ---
        // Every level of every layer has received pixels.
        virtual bool IsComplete();
        VkImage GetImage() const;
        // The aspect of the image's barriers: depth, stencil, both, or colour.
        int GetAspectMask() const;
        // The aspect of copies, blits and mip chains: depth alone for the depth formats.
        VkImageAspectFlags GetCopyAspect() const;
        int GetMipmapWidth(int level) const;
        int GetMipmapHeight(int level) const;
        int GetMipmapDepth(int level) const;
        uint64_t GetMipmapDataSize(int level) const;
        virtual VkImageLayout GetLayout(int level, int layer);
        // The tracked state of one level and layer (UNDEFINED and untouched when new).
        SubresourceState& GetState(int level, int layer);
        // The layout a texture rests in between uses: GENERAL for storage images and render targets, else
        // shader-read-only.
        VkImageLayout GetRestLayout() const;
        // Level 0 of layer 0 rests in the layout the global set names, so the set can show the texture.
        bool IsShowable();
        // After recorded uploads: true the first time the texture is showable. Only that upload changes what the
        // global set must show; later ones write texels into an image the set already refers to.
        bool MarkUploaded();
        virtual MipmapMethod GetMipmapMethod() const;
        BindlessKind GetBindlessKind() const;
        int GetSlot() const;
        const std::shared_ptr<RenderTextureCore>& GetCore() const { return core; }
        const std::shared_ptr<GPUDevice>& GetDevice() const { return device; }
        // The queued pixels, taken by the recording of texture work.
        std::map<int, std::map<int, std::shared_ptr<Buffer>>> TakePendingPixels();
        // The faces queued for mip generation, taken by the recording of texture work.
        std::set<int> TakeMipmapFaces();
        // Level 0's pixels of a layer as the host last sent them, for host mip chains; null when unknown.
        std::shared_ptr<Buffer> GetBasePixels(int layer) const;

        static bool IsDepthFormat(int format);
        static bool IsUnsignedIntegerFormat(int format);
        static bool IsSignedIntegerFormat(int format);

        // Makes the image, views and sampler and takes the slot of a texture initialised while the render thread
        // had no device, then queues what it was given meanwhile; the device calls it when it starts. False (with
        // nothing made, and every later upload refused) when the format cannot be resolved or made.
        bool CreateOnDevice();

    protected:
        void Fail();
        void QueueAwaitedWork();
        void ResolveFormat();
        bool CheckImageSupport();
        void CreateImage();
        void CreateViews();
        void CreateSubresourceViews();
        void CreateSampler();
        void ApplySampling(const TextureSampling& sampling);
        void TakeSlot();
        VkImageView MakeView(VkImageViewType viewtype, int baselevel, int levels, int baselayer, int layers);

        std::atomic<uint64_t> image{0};
        std::atomic<uint64_t> sampler{0};
        bool initialized = false;
        // Initialize found no image it could make: nothing exists and uploads are refused.
        bool failed = false;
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
        TextureSampling sampling;

        std::shared_ptr<RenderTextureCore> core;
        std::shared_ptr<GPUDevice> device;
        std::array<VkComponentSwizzle, 4> swizzle = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                                     VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
        std::set<int> mipmapfaces;
        VkImageCreateInfo imageinfo{};
        bool shadow = false;
        bool rendertarget = false;
        std::map<int, std::map<int, std::shared_ptr<Buffer>>> pendingpixels;
        std::map<int, std::shared_ptr<Buffer>> basepixels; // layer -> level 0's pixels
        std::map<int, std::map<int, SubresourceState>> layouts;
        std::map<std::pair<int, int>, bool> filled;
        // Sub-rectangles given before the device existed, in order, without their texture (added when queued).
        std::vector<std::shared_ptr<SubRectUpload>> awaitedsubrects;
        bool uploaded = false;
    };
}
