#pragma once

#include "render/RenderBuffer.h"

#include <memory>

namespace Vornek
{
    class Window;
}

namespace Vornek::Render
{
    // The render-thread twin of a window's Framebuffer: the window's swap chain and frames. Made on the main thread
    // by CreateFramebuffer; afterwards changed only by commands.
    class RenderContext : public RenderBuffer
    {
    public:
        RenderContext() = default;
        ~RenderContext() override = default;

        using RenderBuffer::Initialize;

        // Sets up presentation to the window at that size; flags and vsync are sent as 0 and false.
        virtual bool Initialize(std::shared_ptr<Window> window, int flags, int width, int height, bool vsync);
        // Switches vertical synchronisation; a change rebuilds the swap chain.
        virtual void SetVSync(bool enable);
        bool GetVSync() const { return vsync; }
        // Queues the context for deferred release on the rendering thread manager.
        void Release() override;

    protected:
        // Weak: the window is the main thread's, and its last owner must be there too.
        std::weak_ptr<Window> window;
        bool vsync = false;
    };
}
