#pragma once

#include <memory>
#include <vector>

namespace Vornek
{
    class Object;
    class WString;
}

namespace Vornek::Render
{
    class GPUDevice;
    class RenderTexture;

    // What the device and its textures ask of the thread that runs them. The rendering thread manager answers
    // (RenderingThreadDeviceHost.cpp), so the Vulkan objects never include it; without an engine or a rendering
    // thread each call does nothing (or finds no device).

    // The device of the rendering thread manager, or null before one exists.
    std::shared_ptr<GPUDevice> GetGPUDevice();
    // Makes a device that opens its instance the rendering thread's device.
    void AdoptGPUDevice(std::shared_ptr<GPUDevice> device);
    // Stops the rendering thread and posts EVENT_STARTRENDERER with the message to the main thread.
    void ReportRendererFailure(const WString& message);
    // Keeps an object the GPU may still read until the frames submitted so far have finished.
    void RetireAfterSubmittedFrames(std::shared_ptr<Object> object);
    // Notes a texture initialised while no device could make its image; `TakeTexturesAwaitingDevice` hands the
    // live ones over (in the order noted) and forgets them.
    void AwaitGPUDevice(std::weak_ptr<RenderTexture> texture);
    std::vector<std::shared_ptr<RenderTexture>> TakeTexturesAwaitingDevice();
}
