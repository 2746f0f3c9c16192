/*
 * Keeps the render side's state of a render target: its size, six colour slots, a depth texture
 * and a queue of capture requests. Initialize passes the size on to the culling twin as a command,
 * and the attachment setters hold shares of the textures. Capture queues requests until Release
 * marks the target released and lets go of the textures and waiting requests.
 */
#include "render/RenderBuffer.h"

#include "culling/CullingCommands.h"
#include "render/RenderTexture.h"
#include "render/TwinTrace.h"

namespace Vornek::Render
{
    // The posted command holds its own share of the culling twin and copies of the size, so it
    // doesn't depend on this object when it runs.
    bool RenderBuffer::Initialize(TextureFormat colorformat, int width, int height, int layers, int samples,
                                  bool cube, int depthformat, bool mipmaps, int miplevels, int flags, bool srgb)
    {
        this->colorformat = colorformat;
        this->width = width;
        this->height = height;
        ReportTwinCall(this, "RenderBuffer::Initialize",
                       TwinArguments(int(colorformat), width, height, layers, samples, cube, depthformat, mipmaps,
                                     miplevels, flags, srgb));
        // Cameras drawing into the buffer are culled for its size; a window's context sizes its twin each frame.
        Culling::AddCullingCommand([twin = cullingbuffer, width, height] { twin->SetSize(width, height); });
        return true;
    }

    bool RenderBuffer::SetColorAttachment(std::shared_ptr<RenderTexture> texture, int index, int miplevel, int face,
                                          int layer)
    {
        // Reported before the range check, so a refused call is traced too, and before the move
        // empties the pointer.
        ReportTwinCall(this, "RenderBuffer::SetColorAttachment",
                       TwinArguments(static_cast<const void*>(texture.get()), index, miplevel, face, layer));
        // Slots 0 to 5 pass; index 6 returns false and leaves the slots as they were.
        if (index < 0 || index >= ColorSlots)
            return false;
        colorattachments[index] = std::move(texture);
        return true;
    }

    bool RenderBuffer::SetDepthAttachment(std::shared_ptr<RenderTexture> texture, int miplevel, int face)
    {
        ReportTwinCall(this, "RenderBuffer::SetDepthAttachment",
                       TwinArguments(static_cast<const void*>(texture.get()), miplevel, face));
        // A null texture clears the depth attachment.
        depthattachment = std::move(texture);
        return true;
    }

    void RenderBuffer::Capture(int mode, std::shared_ptr<Object> extra)
    {
        ReportTwinCall(this, "RenderBuffer::Capture", TwinArguments(mode, static_cast<const void*>(extra.get())));
        // A released target takes no new requests, so the list emptied by Release stays empty.
        if (!released)
            captures.push_back(FrameCapture{});
    }

    void RenderBuffer::Release()
    {
        released = true;
        captures.clear();
        colorattachments = {};
        depthattachment.reset();
        ReportTwinCall(this, "RenderBuffer::Release");
    }
}
