#pragma once

#include <functional>

namespace Vornek::Render
{
    // Adds a command to the current batch of the engine's rendering thread manager; it runs on the render thread,
    // after the commands added before it, once the frame code submits the batch. Nothing here submits. Without an
    // engine (at process exit) the command is dropped.
    void AddRenderCommand(std::function<void()> command);
}
