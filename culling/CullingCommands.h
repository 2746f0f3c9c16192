#pragma once

#include <functional>

namespace Vornek
{
    class Aabb;
    class Mat4;
}

namespace Vornek::Culling
{
    class CullingNode;
    class CullingNodeChanges;

    // Adds a command to the open batch of the engine's culling thread manager; it runs on the culling thread, after
    // the commands added before it, at the start of the next culling pass. Render twins call it on the render
    // thread to keep their culling twins in step; nothing here submits. Without an engine (at process exit) the
    // command is dropped.
    void AddCullingCommand(std::function<void()> command);

    // A culling twin's new matrix (kept as a move: the previous transform is saved once a frame) or box, sent the
    // same way; the changes sent one after another run as one command (Core::CullingThreadManager::AddNodeMatrix).
    void AddCullingMatrix(CullingNode& twin, const Mat4& matrix);
    void AddCullingBox(CullingNode& twin, const Aabb& box, int kind);

    // Runs `work` with the culling thread manager's command lock held (it may be taken again inside), so the
    // changes a loop on the render thread sends take it once.
    void HoldCullingCommands(const std::function<void()>& work);
    // The same, handing `work` the run the twins' matrices and boxes go into while the lock is held (null without
    // a culling thread: the changes go nowhere), so a loop records each change straight into it.
    void HoldCullingChanges(const std::function<void(CullingNodeChanges* run)>& work);
}
