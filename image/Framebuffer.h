#pragma once

#include "core/Object.h"
#include "math/iVec2.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Pixmap;
    class Window;

    namespace Render
    {
        class RenderBuffer;
    }

    // The render target a scene is drawn into. The window kind presents to a window through a RenderContext twin
    // (made by the window side's CreateFramebuffer); TextureBuffer derives from it for off-screen targets. Both can
    // read rendered frames back into pixmaps. The main-thread object keeps only the size, the window and the
    // captures; everything else is the twin's, reached by commands.
    class Framebuffer : public Object
    {
    public:
        Framebuffer() = default;
        ~Framebuffer() override;

        // Object's table; "window" is nil.
        sol::table debug(sol::this_state state) const override;
        // The window's client size for a window framebuffer (the stored size follows it), else the stored size.
        virtual iVec2 GetSize();
        virtual std::shared_ptr<Window> GetWindow();
        // Asks the twin to read back the next rendered frame; the pixmap arrives through AddCapture.
        virtual void Capture();
        // The captured pixmaps, oldest first; the list is emptied.
        virtual std::vector<std::shared_ptr<Pixmap>> GetCaptures();
        // Where the world hands the frames the render thread read back for this framebuffer.
        void AddCapture(std::shared_ptr<Pixmap> pixmap);

        // Publishes "FramebufferClass" and "CreateFramebuffer".
        static void BindClass(sol::state* lua);

        // Read-only outside the framebuffer.
        iVec2 size;
        std::shared_ptr<Window> window;
        std::shared_ptr<Render::RenderBuffer> renderbuffer;

    protected:
        // Posts the twin's release and drops it.
        void ReleaseTwin();

        std::vector<std::shared_ptr<Pixmap>> captures;
    };

    // A framebuffer presenting to the window, at its client size, with a presentation twin; it becomes the
    // window's framebuffer. Empty for no window, and, with an "Error:" line, for a resizable window while the
    // engine renders on its own thread.
    std::shared_ptr<Framebuffer> CreateFramebuffer(std::shared_ptr<Window> window);
}
