#pragma once

// A GPU device on the software driver under the Khronos validation layer with synchronization validation. The
// device is the render thread's device for the test's duration (on a fresh rendering thread manager); at the end
// it is shut down and released, and the test fails on any validation message, on leaked GPU memory and on a device
// that is still alive. The user's folders (the pipeline cache among them) lie in a temporary folder of the test
// program, shared by its GPU tests so that pipelines the driver compiled once come from the cache afterwards.

#include "../support/TempFolder.h"

#include "../support/RecordingRenderThread.h"

#include "assets/GameEngine.h"
#include "core/Paths.h"
#include "image/ShaderFamily.h"
#include "platform/SpecialFolders.h"
#include "io/Buffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/ValidationLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Vornek::Testing
{
    // The folder the GPU tests' user folders lie in, removed when the test program ends.
    inline const TempFolder& GpuUserFolders()
    {
        static const TempFolder folder;
        return folder;
    }

    // Installs a fresh rendering thread manager and the validation settings; restores both on destruction.
    class GpuEnvironment
    {
    public:
        GpuEnvironment() : engine(Core::GetGameEngine())
        {
            previousthread = engine->renderingthread;
            previouslayers = engine->validationlayers;
            previousfeatures = engine->validationfeatures;
            engine->renderingthread = std::make_shared<Core::RenderingThreadManager>();
            engine->validationlayers = {"VK_LAYER_KHRONOS_validation"};
            engine->validationfeatures = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
            Platform::SetSpecialFolderRoot(GpuUserFolders().Path());
        }
        ~GpuEnvironment()
        {
            Platform::SetSpecialFolderRoot({});
            engine->renderingthread = previousthread;
            engine->validationlayers = previouslayers;
            engine->validationfeatures = previousfeatures;
        }
        GpuEnvironment(const GpuEnvironment&) = delete;
        GpuEnvironment& operator=(const GpuEnvironment&) = delete;

        std::shared_ptr<Core::RenderingThreadManager> Manager() const { return engine->renderingthread; }

        // Lets go of everything the render thread keeps of its frames that can hold the device, before the device
        // shuts down.
        void DropFrameState() const
        {
            Core::RenderingThreadManager& manager = *engine->renderingthread;
            manager.animationtextures = {};
            manager.animationbuffer.reset();
            manager.releasedobjects.clear();
            manager.retiring.clear();
            manager.gpuretired.Clear();
            manager.mainthreadreleases.clear();
            manager.currentrenderbuffer.reset();
            manager.currentrenderworld.reset();
        }

        // Runs the work on the render thread between its frames and waits for it.
        void RunOnRenderThread(std::function<void()> work) const
        {
            Core::RenderingThreadManager& manager = *engine->renderingthread;
            std::atomic<bool> done{false};
            manager.AddCommand([&work, &done] {
                work();
                done = true;
            });
            manager.Submit();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_TRUE(done) << "the render thread did not run the work";
        }

        // Stops the render thread drawing (its current window, world and target go) and waits for it: its frames
        // read the engine's state, which a test may put back only then.
        void StopFrames() const
        {
            RunOnRenderThread([m = engine->renderingthread.get()] { m->ClearFrameState(); });
        }

    private:
        Core::GameEngine* engine;
        std::shared_ptr<Core::RenderingThreadManager> previousthread;
        std::set<std::string> previouslayers;
        std::vector<int64_t> previousfeatures;
    };

    class GpuFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = std::make_shared<Render::GPUDevice>();
            log = device->GetValidationLog();
            ASSERT_TRUE(device->CreateInstance(nullptr, true)) << "the software driver did not open";
        }

        void TearDown() override
        {
            std::weak_ptr<Render::GPUDevice> watch = device;
            if (device)
                device->Shutdown();
            environment.Manager()->device.reset();
            device.reset();
            EXPECT_TRUE(watch.expired()) << "something still holds the device";
            EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
        }

        GpuEnvironment environment;
        std::shared_ptr<Render::GPUDevice> device;
        std::shared_ptr<Render::ValidationLog> log;
    };

    // A shipped shader family, loaded from the data folder as the engine loads it (empty when it cannot be).
    inline std::shared_ptr<ShaderFamily> LoadShippedFamily(const std::string& name)
    {
        const WString previous = CurrentDir();
        EXPECT_TRUE(ChangeDir(WString(VORNEK_DATA_DIR)));
        RecordingRenderThread renderthread;
        auto family = LoadShaderFamily(WString("Shaders/" + name + ".fam"), LOAD_UNMANAGED);
        renderthread.Run();
        ChangeDir(previous);
        return family;
    }

    // A buffer holding a copy of the bytes.
    inline std::shared_ptr<Buffer> Bytes(const std::vector<uint8_t>& bytes)
    {
        auto buffer = CreateBuffer(bytes.size());
        std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        return buffer;
    }

    // Reproducible random bytes.
    inline std::vector<uint8_t> Noise(size_t count, unsigned seed)
    {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(count);
        for (uint8_t& byte : bytes)
            byte = uint8_t(random());
        return bytes;
    }
}
