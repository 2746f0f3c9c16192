// Clear-only frames a second at 1280 x 720 in a window on the X server: the engine's frame (the rendering thread
// manager run on the calling thread: batch, camera clear pass, transfers, submission and presentation) against a
// bare Vulkan loop on the same device (acquire, clear, present) with the same size, image count and present mode
// (immediate where the surface offers it, so neither waits for a display refresh). Run under xvfb-run.
#include "assets/GameEngine.h"
#include "gui/Display.h"
#include "gui/Window.h"
#include "platform/VulkanSurface.h"
#include "render/RenderCamera.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/VulkanResult.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace Vornek;
using namespace Vornek::Render;

namespace
{
    // Both benchmarks take the window, the swap chain and the cleared area from this one size, so
    // their frame rates compare the same number of pixels.
    constexpr int Width = 1280;
    constexpr int Height = 720;

    std::shared_ptr<Window> MakeWindow()
    {
        return CreateWindow("clear", 0, 0, Width, Height, GetDisplays().at(0), WINDOW_TITLEBAR);
    }

    // A fresh rendering thread manager, run on the calling thread, for as long as it lives.
    class InlineRenderThread
    {
    public:
        // Swaps a new manager into the engine and remembers the one it displaced, so a benchmark's
        // own rendering state lasts only as long as this object. Inline mode is set before the
        // engine can see the manager.
        InlineRenderThread() : engine(Core::GetGameEngine()), previous(engine->renderingthread)
        {
            manager = std::make_shared<Core::RenderingThreadManager>();
            manager->SetInline(true);
            engine->renderingthread = manager;
        }
        // Empties the manager's frame state and its lists of held objects while its device still
        // exists, then shuts the device down, and only then hands the engine its previous manager
        // back. The null check covers a run that ended before the manager had a device.
        ~InlineRenderThread()
        {
            manager->ClearFrameState();
            manager->releasedobjects.clear();
            manager->retiring.clear();
            manager->gpuretired.Clear();
            manager->mainthreadreleases.clear();
            if (manager->device)
                manager->device->Shutdown();
            manager->device.reset();
            engine->renderingthread = previous;
        }

        // Declared before previous because members are initialised in declaration order and
        // previous is read through engine.
        Core::GameEngine* engine;
        std::shared_ptr<Core::RenderingThreadManager> previous, manager;
    };

    void BM_EngineClearFrames(benchmark::State& state)
    {
        // First local, so it is destroyed last: the context, camera, world and window are gone
        // before the manager is emptied and its device shut down.
        InlineRenderThread thread;
        auto window = MakeWindow();
        auto world = std::make_shared<RenderWorld>();
        auto camera = std::make_shared<RenderCamera>();
        camera->Initialize(world, {});
        camera->SetClearColor(Vec4(0.1f, 0.2f, 0.3f, 1.0f));
        auto context = std::make_shared<RenderContext>();
        // Has to be filled in before Initialize. A null window gives a null surface window here,
        // and the test below then stops before Initialize is called.
        context->surfacewindow = window ? Platform::SurfaceWindowOf(window->GetHandle()) : nullptr;
        if (!window || !context->Initialize(window, 0, Width, Height, false))
        {
            state.SkipWithError("no window or no device");
            return;
        }
        auto manager = thread.manager;
        uint64_t frame = 0;
        // One engine frame: queue the state as a command, submit, collect the results. The command
        // captures by reference, so world, context and frame must outlive it. The number is
        // incremented before use, so the first frame is 1, and the results are dropped when each
        // call ends.
        auto one = [&] {
            manager->AddCommand([&] {
                manager->SetFrameState({}, {}, world);
                manager->SetRenderBuffer(context);
                manager->SetFrameParameters(0, iVec2(Width, Height), ++frame);
            });
            manager->Submit();
            std::vector<std::shared_ptr<Object>> results;
            manager->GetResults(results);
        };
        // An untimed frame, so that first-use costs stay out of the measurement.
        one();
        for (auto _ : state)
            one();
        state.counters["images"] = context->CountImages();
        state.counters["swapchains"] = context->CountSwapChainsMade();
        // Counts buffers whose size exceeds their allocated size. The comparison binds tighter
        // than &&, so an empty slot adds 0 and, for example, a size of 4096 over an allocation of
        // 1024 adds 1.
        int grown = 0;
        for (const auto& buffer : manager->device->buffers)
            grown += buffer && buffer->GetSize() > buffer->GetAllocatedSize();
        state.counters["grown"] = grown;
        state.counters["mode"] = double(context->GetPresentMode());
        // kIsRate divides by the elapsed time, which is wall time here: 3000 iterations in 3
        // seconds report 1000.
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        // Released only after the counters above have read from it, and while the manager and its
        // device are still alive. The list is cleared afterwards so that it also drops whatever
        // the release put there.
        context->Release();
        manager->mainthreadreleases.clear();
    }

    // The same work by hand: one swap chain, two frames in flight, each acquiring an image, clearing it in a
    // dynamic-rendering pass and presenting it.
    void BM_BareVulkanClearFrames(benchmark::State& state)
    {
        InlineRenderThread thread;
        auto window = MakeWindow();
        auto device = std::make_shared<GPUDevice>();
        if (!window || !device->CreateInstance(Platform::SurfaceWindowOf(window->GetHandle()), true))
        {
            state.SkipWithError("no window or no device");
            return;
        }
        const VkDevice vk = device->device;
        VkSurfaceKHR surface = device->surface;
        VkSurfaceCapabilitiesKHR caps;
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicaldevice, surface, &caps);
        // A copy, so the edits below leave the device's own description alone. Fields not set
        // here, such as the image format used again for the views, keep the device's values.
        auto info = device->swapchaininfo;
        info.surface = surface;
        // At least two images: a surface minimum of 1 becomes 2, a minimum of 3 stays 3. The
        // driver may create more, which is why the real count is queried after creation.
        info.minImageCount = std::max(caps.minImageCount, 2u);
        info.imageExtent = {uint32_t(Width), uint32_t(Height)};
        info.imageArrayLayers = 1;
        info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                          VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        const auto& modes = device->presentmodes;
        // FIFO is the fallback because Vulkan requires every surface that can present to support
        // it.
        info.presentMode = std::count(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR)
                               ? VK_PRESENT_MODE_IMMEDIATE_KHR
                               : VK_PRESENT_MODE_FIFO_KHR;
        info.clipped = VK_TRUE;
        VkSwapchainKHR swapchain = VK_NULL_HANDLE;
        CheckVkResult(vkCreateSwapchainKHR(vk, &info, nullptr, &swapchain));
        uint32_t count = 0;
        vkGetSwapchainImagesKHR(vk, swapchain, &count, nullptr);
        std::vector<VkImage> images(count);
        vkGetSwapchainImagesKHR(vk, swapchain, &count, images.data());
        std::vector<VkImageView> views(count);
        // One semaphore per image, not per frame slot: presentation may still be waiting on it
        // after the slot's fence has signalled, and getting the same image back is what shows it
        // can be used again.
        std::vector<VkSemaphore> finished(count);
        // Remembers which images have been through a frame, since a new image has no present
        // layout to transition from.
        std::vector<bool> presented(count, false);
        for (uint32_t n = 0; n < count; ++n)
        {
            auto viewinfo = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
            viewinfo.image = images[n];
            viewinfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
            viewinfo.format = info.imageFormat;
            viewinfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            CheckVkResult(vkCreateImageView(vk, &viewinfo, nullptr, &views[n]));
            auto semaphore = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
            CheckVkResult(vkCreateSemaphore(vk, &semaphore, nullptr, &finished[n]));
        }
        // One set per frame in flight, picked by slot, while views, finished and presented are
        // picked by image index.
        std::array<VkFence, 2> fences{};
        std::array<VkSemaphore, 2> acquired{};
        std::array<VkCommandBuffer, 2> commands{};
        auto allocate = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocate.commandPool = device->commandpool->pool;
        allocate.commandBufferCount = 2;
        CheckVkResult(vkAllocateCommandBuffers(vk, &allocate, commands.data()));
        for (int slot = 0; slot < 2; ++slot)
        {
            auto fence = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
            // Created signalled so that each slot's first wait returns at once; unsignalled, it
            // would wait forever for a submission that never happened.
            fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            CheckVkResult(vkCreateFence(vk, &fence, nullptr, &fences[size_t(slot)]));
            auto semaphore = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
            CheckVkResult(vkCreateSemaphore(vk, &semaphore, nullptr, &acquired[size_t(slot)]));
        }

        int slot = 0;
        auto one = [&] {
            // Until this fence signals, the GPU may still be using the slot's command buffer and
            // acquire semaphore, so neither may be reused earlier.
            vkWaitForFences(vk, 1, &fences[size_t(slot)], VK_TRUE, UINT64_MAX);
            // The swap chain chooses the image, independently of the slot: slot 0 may receive
            // image 2 and then uses acquired[0] and commands[0] with views[2] and finished[2].
            uint32_t index = 0;
            vkAcquireNextImageKHR(vk, swapchain, UINT64_MAX, acquired[size_t(slot)], VK_NULL_HANDLE, &index);
            VkCommandBuffer cb = commands[size_t(slot)];
            vkResetCommandBuffer(cb, 0);
            auto begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
            vkBeginCommandBuffer(cb, &begin);
            auto barrier = VkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
            // Matches the stage at which the submission waits for the acquire semaphore, so the
            // layout change cannot start before the image is available.
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
            // UNDEFINED lets the old contents be discarded, which is harmless as the whole image
            // is cleared.
            barrier.oldLayout = presented[index] ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR : VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = images[index];
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            auto dependency = VkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
            dependency.imageMemoryBarrierCount = 1;
            // Holds a pointer to barrier, so the second vkCmdPipelineBarrier2 records the fields
            // as changed by then.
            dependency.pImageMemoryBarriers = &barrier;
            vkCmdPipelineBarrier2(cb, &dependency);
            auto color = VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
            color.imageView = views[index];
            color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            // The load operation does the clearing, so the pass needs no draw between begin and
            // end. The colour equals the engine camera's.
            color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            color.clearValue.color = {{0.1f, 0.2f, 0.3f, 1.0f}};
            auto rendering = VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
            rendering.renderArea = {{0, 0}, {uint32_t(Width), uint32_t(Height)}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = 1;
            rendering.pColorAttachments = &color;
            vkCmdBeginRendering(cb, &rendering);
            vkCmdEndRendering(cb);
            // Only the fields that differ are rewritten; image, range and source stage carry over.
            // No destination stage or access is needed, because the semaphore signalled by the
            // submission orders the presentation.
            barrier.srcAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_NONE;
            barrier.dstAccessMask = 0;
            barrier.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
            vkCmdPipelineBarrier2(cb, &dependency);
            vkEndCommandBuffer(cb);
            presented[index] = true;
            VkPipelineStageFlags wait = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            auto submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
            submit.waitSemaphoreCount = 1;
            submit.pWaitSemaphores = &acquired[size_t(slot)];
            submit.pWaitDstStageMask = &wait;
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &cb;
            submit.signalSemaphoreCount = 1;
            submit.pSignalSemaphores = &finished[index];
            // Reset only right before the submission that signals it again, as a reset fence with
            // no submission would block the slot's next wait.
            vkResetFences(vk, 1, &fences[size_t(slot)]);
            vkQueueSubmit(device->graphicsqueue, 1, &submit, fences[size_t(slot)]);
            auto present = VkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
            present.waitSemaphoreCount = 1;
            present.pWaitSemaphores = &finished[index];
            present.swapchainCount = 1;
            present.pSwapchains = &swapchain;
            present.pImageIndices = &index;
            vkQueuePresentKHR(device->presentqueue, &present);
            // Alternates 0, 1, 0, so the CPU gets at most two frames ahead of the GPU.
            slot = 1 - slot;
        };
        one();
        for (auto _ : state)
            one();
        state.counters["images"] = double(count);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);

        // Up to two frames may still be running, and nothing they use may be freed or destroyed
        // before they end.
        vkDeviceWaitIdle(vk);
        vkFreeCommandBuffers(vk, device->commandpool->pool, 2, commands.data());
        for (int n = 0; n < 2; ++n)
        {
            vkDestroyFence(vk, fences[size_t(n)], nullptr);
            vkDestroySemaphore(vk, acquired[size_t(n)], nullptr);
        }
        for (uint32_t n = 0; n < count; ++n)
        {
            vkDestroySemaphore(vk, finished[n], nullptr);
            vkDestroyImageView(vk, views[n], nullptr);
        }
        // Goes after the views made on its images. The images belong to the swap chain and are
        // destroyed with it.
        vkDestroySwapchainKHR(vk, swapchain, nullptr);
    }
}

// Wall time is what counts, since time blocked on a fence or an image uses hardly any CPU time.
BENCHMARK(BM_EngineClearFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_BareVulkanClearFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
