#pragma once

#include <memory>

namespace Vornek
{
    class Framebuffer;
    class Pixmap;
}

namespace Vornek::Render
{
    // A frame read back from a render target, on its way to the target's capture list; a request while the pixmap
    // is empty.
    struct FrameCapture
    {
        std::shared_ptr<Pixmap> pixmap;
        std::shared_ptr<Framebuffer> framebuffer;
    };
}
