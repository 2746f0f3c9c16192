#pragma once

#include <functional>

namespace Vornek::Culling
{
    // Adds a command to the open batch of the engine's culling thread manager; it runs on the culling thread, after
    // the commands added before it, at the start of the next culling pass. Render twins call it on the render
    // thread to keep their culling twins in step; nothing here submits. Without an engine (at process exit) the
    // command is dropped.
    void AddCullingCommand(std::function<void()> command);
}
