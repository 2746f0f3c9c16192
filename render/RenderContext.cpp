/*
 * Records a context's window, size and vsync setting and reports each call through the twin trace,
 * with the arguments where it has any.
 */
#include "render/RenderContext.h"

#include "render/TwinTrace.h"

namespace Vornek::Render
{
    bool RenderContext::Initialize(std::shared_ptr<Window> window, int flags, int width, int height, bool vsync)
    {
        this->window = window;
        this->width = width;
        this->height = height;
        this->vsync = vsync;
        ReportTwinCall(this, "RenderContext::Initialize",
                       TwinArguments(static_cast<const void*>(window.get()), flags, width, height, vsync));
        return true;
    }

    void RenderContext::Release()
    {
        released = true;
        window.reset();
        ReportTwinCall(this, "RenderContext::Release");
    }

    void RenderContext::SetVSync(bool enable)
    {
        // Reported before vsync is overwritten, because the second argument compares the new value
        // with the old one.
        ReportTwinCall(this, "RenderContext::SetVSync", TwinArguments(enable, enable != vsync));
        vsync = enable;
    }
}
