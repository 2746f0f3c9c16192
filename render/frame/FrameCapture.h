#pragma once

#include <memory>

namespace Vornek
{
    class Framebuffer;
    class Object;
    class Pixmap;
}

namespace Vornek::Render
{
    // One capture request, and once read back one captured image on its way to its target's owner: a request while
    // the pixmap is empty. The id and the extra object are those given with the request. Copies share the
    // pointed-to objects.
    struct FrameCapture
    {
        std::shared_ptr<Pixmap> pixmap;
        std::shared_ptr<Framebuffer> owner;
        int id = 0;
        std::shared_ptr<Object> extra;
    };
}
