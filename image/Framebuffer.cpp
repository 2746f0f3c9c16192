#include "image/Framebuffer.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "gui/Window.h"
#include "gui/WindowStyle.h"
#include "image/Pixmap.h"
#include "platform/VulkanSurface.h"
#include "render/RenderBuffer.h"
#include "render/RenderCommands.h"
#include "render/RenderContext.h"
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
        taken.swap(captures);
        return taken;
    }

    void Framebuffer::AddCapture(std::shared_ptr<Pixmap> pixmap)
    {
        if (pixmap)
            captures.push_back(std::move(pixmap));
    }

    std::shared_ptr<Framebuffer> CreateFramebuffer(std::shared_ptr<Window> window)
    {
        if (!window)
            return nullptr;
        const auto* engine = Core::GetGameEngine();
        if ((window->GetStyle() & WINDOW_RESIZABLE) && engine && engine->multithreaded)
        {
            Print("Error: Cannot create a framebuffer on a resizable window when multithreading is enabled.");
            return nullptr;
        }
        auto framebuffer = std::make_shared<Framebuffer>();
        auto twin = std::make_shared<Render::RenderContext>();
        twin->framebuffer = framebuffer;
        twin->surfacewindow = Platform::SurfaceWindowOf(window->GetHandle());
        framebuffer->renderbuffer = twin;
        framebuffer->window = window;
        window->SetFramebuffer(framebuffer);
        const iVec2 size = framebuffer->size;
        // The command holds the window weakly: a window dropped before it runs is never kept (nor destroyed) by
        // the render thread. A live one is held by the twin until its release hands it back to the main thread.
        Render::AddRenderCommand([twin, weak = std::weak_ptr<Window>(window), size] {
            if (auto target = weak.lock())
                twin->Initialize(std::move(target), 0, size.x, size.y, false);
        });
        return framebuffer;
    }
}
