/*
 * Keeps the main-thread half of a render target and talks to its twin by posting render commands.
 * A capture is a round trip: Capture posts the request, AddCapture stores the pixmap that comes
 * back, and GetCaptures hands the list over.
 */
#include "image/Framebuffer.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "gui/Window.h"
#include "gui/WindowStyle.h"
#include "image/Pixmap.h"
#include "platform/VulkanSurface.h"
#include "render/RenderCommands.h"
#include "render/frame/RenderBuffer.h"
#include "render/frame/RenderContext.h"
#include "scripting/sol/sol.h"

namespace Vornek
{
    Framebuffer::~Framebuffer()
    {
        window.reset();
        ReleaseTwin();
    }

    void Framebuffer::ReleaseTwin()
    {
        if (!renderbuffer)
            return;
        // Moving empties the member, so a second call posts nothing, while the command's own
        // pointer keeps the twin alive until Release has run.
        std::shared_ptr<Render::RenderBuffer> twin = std::move(renderbuffer);
        Render::AddRenderCommand([twin] { twin->Release(); });
    }

    sol::table Framebuffer::debug(sol::this_state state) const
    {
        // "window" stays nil until windows reach scripts.
        return Object::debug(state);
    }

    iVec2 Framebuffer::GetSize()
    {
        if (window)
            size = window->ClientSize();
        return size;
    }

    std::shared_ptr<Window> Framebuffer::GetWindow()
    {
        return window;
    }

    void Framebuffer::Capture()
    {
        if (!renderbuffer)
            return;
        const auto twin = renderbuffer;
        Render::AddRenderCommand([twin] { twin->Capture(0, nullptr); });
    }

    std::vector<std::shared_ptr<Pixmap>> Framebuffer::GetCaptures()
    {
        std::vector<std::shared_ptr<Pixmap>> taken;
        // Swapping with an empty list returns the pixmaps and clears the member in one step.
        taken.swap(captures);
        return taken;
    }

    void Framebuffer::AddCapture(std::shared_ptr<Pixmap> pixmap)
    {
        if (pixmap)
            captures.push_back(std::move(pixmap));
    }
}
