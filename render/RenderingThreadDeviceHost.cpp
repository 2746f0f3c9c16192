// The rendering thread manager's side of GPUDeviceHost.h: what the device and its textures ask of the thread
// that runs them.

#include "render/vulkan/GPUDeviceHost.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/EventId.h"
#include "render/RenderThreadResult.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"

#include <utility>

namespace Vornek::Render
{
    std::shared_ptr<GPUDevice> GetGPUDevice()
    {
        Core::GameEngine* engine = Core::PeekGameEngine();
        // Null comes back without an engine or a rendering thread, and also while the thread has
        // no device, so callers must test the result.
        if (!engine || !engine->renderingthread)
            return nullptr;
        return engine->renderingthread->device;
    }

    void AdoptGPUDevice(std::shared_ptr<GPUDevice> device)
    {
        if (Core::GameEngine* engine = Core::GetGameEngine(); engine && engine->renderingthread)
            engine->renderingthread->device = std::move(device);
    }

    void ReportRendererFailure(const WString& message)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->renderingthread)
        {
            // The thread is told to stop before the result is posted, so Update's loop of repeated
            // frames ends.
            engine->renderingthread->Stop();
            auto result = std::make_shared<RenderThreadResult>();
            // The 0 tells failure from success: RenderFrame raises the same event with 1 and the
            // device's name after the first frame with an initialized device. Here the text is the
            // failure message.
            result->events.emplace_back(EVENT_STARTRENDERER, nullptr, 0, iVec2(), iVec2(), nullptr, message);
            engine->renderingthread->PostResult(std::move(result));
        }
    }

    // The object joins releasedobjects, which keeps it alive until no visibility list still to
    // come can name it. RetireReleased then moves it to retiring, or drops it at once if there is
    // no device. Without a rendering thread the reference simply ends with this call.
    void RetireAfterSubmittedFrames(std::shared_ptr<Object> object)
    {
        if (Core::GameEngine* engine = Core::PeekGameEngine(); engine && engine->renderingthread)
            engine->renderingthread->releasedobjects.push_back(std::move(object));
    }

    void AwaitGPUDevice(std::weak_ptr<RenderTexture> texture)
    {
        // Held weakly, so waiting for a device does not keep a texture alive.
        if (Core::GameEngine* engine = Core::PeekGameEngine(); engine && engine->renderingthread)
            engine->renderingthread->awaitingdevice.push_back(std::move(texture));
    }

    std::vector<std::shared_ptr<RenderTexture>> TakeTexturesAwaitingDevice()
    {
        std::vector<std::shared_ptr<RenderTexture>> live;
        Core::GameEngine* engine = Core::PeekGameEngine();
        if (!engine || !engine->renderingthread)
            return live;
        // The exchange empties the waiting list as it is read, so each entry is handed out once
        // and a second call returns nothing new. Textures destroyed while waiting fail to lock and
        // are skipped: of three entries with one expired, two are returned, in the order they were
        // added.
        for (const auto& texture : std::exchange(engine->renderingthread->awaitingdevice, {}))
            if (auto held = texture.lock())
                live.push_back(std::move(held));
        return live;
    }
}
