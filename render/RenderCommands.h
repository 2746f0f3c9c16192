#pragma once

#include <functional>
#include <memory>

namespace Vornek
{
    class Aabb;
}

namespace Vornek::Render
{
    class RenderNode;

    // Adds a command to the current batch of the engine's rendering thread manager; it runs on the render thread,
    // after the commands added before it, once the frame code submits the batch. Nothing here submits. Without an
    // engine (at process exit) the command is dropped.
    void AddRenderCommand(std::function<void()> command);

    // The twin's RenderNode::SetBounds, sent the same way; boxes sent one after another run as one command
    // (Core::RenderingThreadManager::AddNodeBox).
    void AddRenderNodeBox(const std::shared_ptr<RenderNode>& twin, const Aabb& box, int kind);
}
