#include "image/Framebuffer.h"

#include "assets/GameEngine.h"
#include "core/Print.h"
#include "gui/Window.h"
#include "gui/WindowStyle.h"
#include "platform/VulkanSurface.h"
#include "render/RenderCommands.h"
#include "render/frame/RenderContext.h"

namespace Vornek
{
    // Apart from the framebuffer itself (which every window's type reaches): the render context and its device are
    // linked only by programs that make framebuffers.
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
        twin->owner = framebuffer;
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
