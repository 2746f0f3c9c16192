#pragma once

#include "core/Object.h"
#include "culling/CullingBuffer.h"
#include "image/TextureFormat.h"
#include "render/FrameCapture.h"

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
    class RenderTexture;

    // The render-thread twin of a render target. A TextureBuffer drives one directly; a window's Framebuffer drives
    // a RenderContext, the presenting kind. Made on the main thread, which sets the back reference right after;
    // afterwards changed only by commands.
    class RenderBuffer : public Object
    {
    public:
        // The culling thread's view of the target (its size), made with the target.
        const std::shared_ptr<Culling::CullingBuffer> cullingbuffer = std::make_shared<Culling::CullingBuffer>();

        static constexpr int ColorSlots = 6;

        RenderBuffer() = default;
        ~RenderBuffer() override = default;

        // Sets the target's size and defaults. The trailing values are sent as CreateTextureBuffer gives them:
        // one layer, no multisampling, no cube, no depth format of its own, no mipmaps, one level, no flags and
        // no sRGB view.
        virtual bool Initialize(TextureFormat colorformat, int width, int height, int layers, int samples, bool cube,
                                int depthformat, bool mipmaps, int miplevels, int flags, bool srgb);
        // Stores the texture's image in colour slot index when its level size matches the buffer's size.
        virtual bool SetColorAttachment(std::shared_ptr<RenderTexture> texture, int index, int miplevel, int face,
                                        int layer);
        virtual bool SetDepthAttachment(std::shared_ptr<RenderTexture> texture, int miplevel, int face);
        // Reads the next rendered frame back into a new Pixmap of the target's size and queues it, with the back
        // reference, among the render results.
        virtual void Capture(int mode, std::shared_ptr<Object> extra);
        // Destroys the target's image views and marks it released.
        virtual void Release();

        int GetBufferWidth() const { return width; }
        int GetBufferHeight() const { return height; }
        // The texture in colour slot index (null outside 0 .. 5 or for an empty slot), and the depth texture.
        std::shared_ptr<RenderTexture> GetColorAttachment(int index) const
        {
            return index >= 0 && index < ColorSlots ? colorattachments[size_t(index)] : nullptr;
        }
        const std::shared_ptr<RenderTexture>& GetDepthAttachment() const { return depthattachment; }
        bool IsReleased() const { return released; }
        // The main-thread owner, through which captures reach their framebuffer.
        std::weak_ptr<Framebuffer> framebuffer;
        // Capture requests waiting for a frame, oldest first (one is read back a frame), and the captures read
        // back and waiting for the frame's result.
        std::list<FrameCapture> captures;
        std::vector<FrameCapture> finishedcaptures;

    protected:
        TextureFormat colorformat = TEXTURE_RGBA;
        int width = 0;
        int height = 0;
        bool released = false;
        std::array<std::shared_ptr<RenderTexture>, ColorSlots> colorattachments;
        std::shared_ptr<RenderTexture> depthattachment;
    };
}
