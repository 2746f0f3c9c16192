#pragma once

#include "core/Object.h"
#include "culling/CullingBuffer.h"
#include "image/TextureFormat.h"
#include "math/Vec4.h"
#include "math/iVec2.h"
#include "math/iVec3.h"
#include "render/frame/FrameCapture.h"

#include <vulkan/vulkan.h>

#include <array>
#include <list>
#include <memory>
#include <vector>

namespace Vornek
{
    class Framebuffer;
}

namespace Vornek::Render
{
    class GPUCommandBuffer;
    class GPUDevice;
    class RenderPipelineSettings;
    class RenderTexture;

    // The render-thread twin of a render target: up to eight colour attachments and one depth attachment (render
    // textures it holds), the dynamic-rendering records that describe them, its clear colour, its culling twin and
    // its queue of captures. A TextureBuffer drives one directly; a window's Framebuffer drives a RenderContext, the
    // presenting kind. Made on the main thread, which sets the owner right after; afterwards changed only by
    // commands on the render thread.
    class RenderBuffer : public Object
    {
    public:
        static constexpr int ColorSlots = 8;

        RenderBuffer();
        ~RenderBuffer() override;
        RenderBuffer(const RenderBuffer&) = delete;
        RenderBuffer& operator=(const RenderBuffer&) = delete;

        // Both must be greater than zero (an Assert).
        virtual void SetSize(int width, int height);
        // Queues a capture request; a pending request is read back after the next frame that draws the buffer.
        virtual void Capture(int id, std::shared_ptr<Object> extra);
        // The view of each leading colour slot (its texture's main view, or its view of the attached mip level),
        // and the rendering records that point at them.
        virtual void RefreshViews();
        // Records the attachments' move to the layouts a pass draws them in, for the given layers of mip level 0:
        // GENERAL for render targets (colour output, or depth tests for the depth texture).
        virtual void TransitionAttachments(const std::shared_ptr<GPUCommandBuffer>& commands, int baselayer,
                                           int layercount);
        // Lets the textures and the device go and marks the buffer released.
        virtual void Release();
        // The depth format, the eight colour formats (0 for an empty slot) and the number of filled slots.
        virtual void GetAttachmentFormats(RenderPipelineSettings& settings) const;
        // A colour that differs from the current one is stored and marks a refresh pending.
        virtual void SetClearColor(const Vec4& color);
        // Sizes the buffer and its culling twin and makes the attachments it lacks: the first `colorcount` colour
        // slots (format -1001 or 0: the display's colour format) and, with `withdepth`, a depth texture, each filled
        // with zeros. A depth over 1 makes volume textures, six layers cubes.
        virtual bool Initialize(TextureFormat format, int width, int height, int depth, int colorcount,
                                bool withdepth, int depthsamples, bool depthflag, int layers, int mip, bool mipmaps);
        // The number of leading filled colour slots (0 to 8).
        virtual int CountColorAttachments() const;
        // Places a render target in a colour slot (a null texture empties it); false, with nothing changed, for a
        // slot outside 0 to 7 or a texture whose level `mip` differs from the buffer's size. The view of level `mip`
        // is attached when it is above 0; `a` and `b` are kept with it.
        virtual bool SetColorAttachment(std::shared_ptr<RenderTexture> texture, int index, int mip, int a, int b);
        virtual bool SetDepthAttachment(std::shared_ptr<RenderTexture> texture);
        // The size of the depth texture, else of the first colour texture, else (0, 0).
        virtual iVec2 GetSize() const;
        // The layers (faces) a camera can draw into: the fewest of any attachment (a volume texture has one), 0
        // with none attached.
        virtual int CountLayers() const;
        // The view a pass draws into for one layer: the slot's (or the depth's) own view on a single-layer texture,
        // the view of that layer at the attached level on a layered one.
        VkImageView ColorLayerView(int index, int layer) const;
        VkImageView DepthLayerView(int layer) const;

        bool IsReleased() const { return released; }
        const std::shared_ptr<RenderTexture>& GetColorTexture(int index) const;
        const std::shared_ptr<RenderTexture>& GetDepthTexture() const { return depthtexture; }
        bool IsRefreshPending() const { return refreshpending; }

        iVec2 size;
        // Capture requests waiting for a frame, oldest first (one is read back a frame), and the captures read
        // back and waiting for the frame's result.
        std::list<FrameCapture> captures;
        // The main-thread owner, through which captures reach their framebuffer.
        std::weak_ptr<Framebuffer> owner;
        VkRenderingInfo renderinginfo{};
        int miplevel = 0;
        Vec4 clearcolor;
        const iVec2& sizeref = size;
        // The culling thread's view of the target (its size), made with the target.
        const std::shared_ptr<Culling::CullingBuffer> cullingbuffer;
        // Per colour slot: x the attached mip level, y and z the two integers given with it.
        std::array<iVec3, ColorSlots> colorsubresources{};
        std::array<std::shared_ptr<RenderTexture>, ColorSlots> colortextures;
        std::array<VkRenderingAttachmentInfo, ColorSlots> colorattachments{};
        std::array<VkImage, ColorSlots> colorimages{};
        std::array<VkImageView, ColorSlots> colorviews{};
        VkRenderingAttachmentInfo depthattachment{};
        std::shared_ptr<RenderTexture> depthtexture;
        std::vector<FrameCapture> finishedcaptures;

    protected:
        // A buffer whose culling twin is of a kind of its own (a window's context).
        explicit RenderBuffer(std::shared_ptr<Culling::CullingBuffer> twin);

        // The view a colour slot's texture is drawn through.
        VkImageView SlotView(int index) const;
        // Fills every level and layer of a texture the buffer made with zeros.
        static void ZeroFill(RenderTexture& texture, int levels);

        bool released = false;
        std::shared_ptr<GPUDevice> device;
        bool refreshpending = false;
        bool initialized = false;
        int currentframe = 0;
    };
}
