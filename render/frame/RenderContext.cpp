/*
 * Builds and tears down what a window needs to reach the screen: a surface, a swap chain with a
 * view and a semaphore per image, a depth texture and the frame slots. Initialize obtains the
 * device and the surface, and CreateSwapChain then makes everything sized by that surface.
 * CreateSwapChain begins by running DestroySwapChain, so first creation and rebuild take the same
 * path. SetVSync and FollowSurfaceSize destroy nothing themselves: they raise `rebuild`, which a
 * successful CreateSwapChain clears. Release goes in the reverse order of creation, because each
 * step still needs the handles that the later ones drop.
 */
#include "render/frame/RenderContext.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/Print.h"
#include "culling/CullingContext.h"
#include "gui/Window.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/FrameSlotCopies.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PresentFences.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/TwinTrace.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        // Null without an engine, so callers test the result before using it.
        Core::RenderingThreadManager* Manager()
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            return engine ? engine->renderingthread.get() : nullptr;
        }

        // What the frame would like to do with an image: draw into it, copy out of it and copy
        // into it. CreateSwapChain masks this with what the surface supports, so the transfer bits
        // may be absent from the swap chain made.
        constexpr VkImageUsageFlags WantedImageUsage =
            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    }

    RenderContext::RenderContext() : RenderBuffer(std::make_shared<Culling::CullingContext>()) {}

    RenderContext::~RenderContext()
    {
        // A buffer already released by a command skips this. In a destructor the virtual call
        // resolves to this class's Release, never to an override in a derived class.
        if (!released)
            Release();
    }

    bool RenderContext::Initialize(std::shared_ptr<Window> target, int flags, int width, int height, bool sync)
    {
        ReportTwinCall(this, "RenderContext::Initialize",
                       TwinArguments(static_cast<const void*>(target.get()), flags, width, height, sync));
        window = std::move(target);
        size = iVec2(width, height);
        vsync = sync;
        Core::RenderingThreadManager* manager = Manager();
        // Succeeds without a device when the engine makes none. `initialized` stays false, so
        // IsReady keeps refusing and no swap chain is ever made.
        if (!manager || !manager->makesdevice)
            return true;
        // Without a window the handle is null whatever `surfacewindow` holds, which asks for a
        // headless surface.
        void* native = window ? surfacewindow : nullptr;
        if (!manager->device)
        {
            auto created = std::make_shared<GPUDevice>();
            created->settings = manager->devicesettings;
            created->settings.clipdistance = manager->deviceclipdistance;
            if (!created->CreateInstance(native, manager->deviceoption))
                return false;
            // Taken only once CreateInstance has succeeded; after a failure the context holds no
            // device at all.
            device = created;
            // The device made its first surface for this window; the context owns it from now on.
            surface = std::exchange(device->surface, VK_NULL_HANDLE);
        }
        else
        {
            device = manager->device;
            if (!device->initialized)
                return false;
            surface = device->CreateSurface(native);
            // Stays false when no surface was made, so the check below catches both a missing
            // surface and one the graphics queue cannot present to.
            VkBool32 presents = VK_FALSE;
            if (surface)
                vkGetPhysicalDeviceSurfaceSupportKHR(device->physicaldevice, device->graphicsqueuefamily, surface,
                                                     &presents);
            if (!presents)
                RuntimeError("Surface not supported.");
        }
        // A window the program never closes (held by a script or a run that ended the process) is let go by the
        // device's teardown.
        device->children.Enrol(GPUChildKind::Context, *this, +[](RenderContext& context) {
            if (!context.IsReleased())
                context.Release();
        });
        // Set last, so every early return above leaves IsReady false.
        initialized = true;
        return true;
    }

    void RenderContext::SetVSync(bool enable)
    {
        ReportTwinCall(this, "RenderContext::SetVSync", TwinArguments(enable, enable != vsync));
        if (enable == vsync)
            return;
        // Without a swap chain there is nothing to rebuild: the next one made reads the new value
        // through ChoosePresentMode.
        vsync = enable;
        if (swapchain)
            rebuild = true;
    }

    void RenderContext::Release()
    {
        // Set first, so IsReady is false during the teardown and no swap chain can be made again.
        // The steps below test the handles themselves and still run.
        released = true;
        ShowLastFrame();
        DestroySwapChain();
        // Vulkan requires a surface's swap chain to be gone before the surface. The instance is
        // reached through the device, which is therefore dropped afterwards.
        if (device && surface)
            vkDestroySurfaceKHR(device->instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
        capturereadback.reset();
        device.reset();
        // The window is the main thread's: its last reference goes back there with the next frame's result.
        if (window)
        {
            if (Core::RenderingThreadManager* manager = Manager())
                manager->mainthreadreleases.push_back(std::move(window));
            // Already empty when the manager took it; without a manager the reference ends here.
            window.reset();
        }
        RenderBuffer::Release();
        ReportTwinCall(this, "RenderContext::Release");
    }

    int RenderContext::CountColorAttachments() const
    {
        return 1;
    }

    bool RenderContext::IsReady() const
    {
        // `initialized` alone does not tell: Release drops the device and the surface of a context
        // that was once initialised.
        return initialized && !released && device && surface;
    }

    VkExtent2D RenderContext::ChooseExtent() const
    {
        // A surface with a size of its own decides, even when that size is 0 by 0. Otherwise the
        // target's size is clamped: 5000 by 600 with a maximum of 4096 by 4096 gives 4096 by 600.
        // An empty target returns before the clamp, which could raise it to the surface's minimum.
        const VkSurfaceCapabilitiesKHR& caps = surfacecapabilities;
        if (caps.currentExtent.width != 0xFFFFFFFFu)
            return caps.currentExtent;
        // The surface takes its size from the swap chain (a headless surface): the target's size, in range.
        if (size.x <= 0 || size.y <= 0)
            return {0, 0};
        return {std::clamp(uint32_t(size.x), caps.minImageExtent.width, caps.maxImageExtent.width),
                std::clamp(uint32_t(size.y), caps.minImageExtent.height, caps.maxImageExtent.height)};
    }

    VkPresentModeKHR RenderContext::ChoosePresentMode() const
    {
        // Without vsync the first mode the device lists wins, immediate before mailbox: a list of
        // FIFO and mailbox gives mailbox. FIFO needs no lookup, as Vulkan requires every
        // presentable surface to support it.
        if (!vsync)
            for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
                if (std::count(device->presentmodes.begin(), device->presentmodes.end(), wanted))
                    return wanted;
        return VK_PRESENT_MODE_FIFO_KHR;
    }

    bool RenderContext::FollowSurfaceSize(int targetwidth, int targetheight, bool querysurface)
    {
        if (!IsReady())
            return false;
        // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
        VkExtent2D extent{uint32_t(std::max(targetwidth, 0)), uint32_t(std::max(targetheight, 0))};
        if (!surfacesizeless)
        {
            // `surfacesizeless` starts false, so the given size counts only after a query here or
            // in CreateSwapChain has shown that the surface has none of its own. Until then a call
            // without `querysurface` changes nothing.
            if (!querysurface || vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicaldevice, surface,
                                                                           &surfacecapabilities) != VK_SUCCESS)
                return false;
            surfacesizeless = surfacecapabilities.currentExtent.width == 0xFFFFFFFFu;
            if (!surfacesizeless)
                extent = surfacecapabilities.currentExtent;
        }
        if (int(extent.width) == size.x && int(extent.height) == size.y)
            return false;
        // A surface reporting 1024 by 768 against a stored 800 by 600 updates the size and asks
        // for a rebuild. A minimised window stores 0 by 0, and the request stands until a swap
        // chain can be made.
        size = iVec2(int(extent.width), int(extent.height));
        rebuild = true;
        return true;
    }

    bool RenderContext::CreateSwapChain()
    {
        // The old swap chain goes first: a surface can serve only one that is not retired. This is
        // also why `oldSwapchain` is null below.
        DestroySwapChain();
        if (!IsReady())
            return false;
        CheckVkResult(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicaldevice, surface,
                                                                 &surfacecapabilities));
        surfacesizeless = surfacecapabilities.currentExtent.width == 0xFFFFFFFFu;
        const VkExtent2D extent = ChooseExtent();
        if (extent.width == 0 || extent.height == 0)
            return false; // a minimised window: nothing is drawn until it has an area again
        // The extent chosen becomes the target's size, so the depth texture made below matches the
        // images.
        size = iVec2(int(extent.width), int(extent.height));
        const VkSurfaceCapabilitiesKHR& caps = surfacecapabilities;

        // The device's record supplies what is not set here, such as the image format that the
        // views below use.
        swapchaininfo = device->swapchaininfo;
        swapchaininfo.surface = surface;
        // At least two images where the surface allows it; a maximum of 0 means no limit. A
        // minimum of 1 with no limit gives 2, a minimum of 3 gives 3, and a maximum of 1 brings it
        // down to 1.
        swapchaininfo.minImageCount = std::max(caps.minImageCount, 2u);
        if (caps.maxImageCount != 0)
            swapchaininfo.minImageCount = std::min(swapchaininfo.minImageCount, caps.maxImageCount);
        swapchaininfo.imageExtent = extent;
        swapchaininfo.imageArrayLayers = 1;
        swapchaininfo.imageUsage = WantedImageUsage & caps.supportedUsageFlags;
        swapchaininfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        swapchaininfo.queueFamilyIndexCount = 0;
        swapchaininfo.pQueueFamilyIndices = nullptr;
        swapchaininfo.preTransform = caps.currentTransform;
        swapchaininfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        // Without opaque support the lowest supported bit is taken: for binary 1100, one less is
        // 1011, and masking with its complement leaves 0100.
        if (!(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR))
            swapchaininfo.compositeAlpha = VkCompositeAlphaFlagBitsKHR(
                caps.supportedCompositeAlpha & ~(caps.supportedCompositeAlpha - 1));
        swapchaininfo.presentMode = ChoosePresentMode();
        swapchaininfo.clipped = VK_TRUE;
        swapchaininfo.oldSwapchain = VK_NULL_HANDLE;
        if (vkCreateSwapchainKHR(device->device, &swapchaininfo, nullptr, &swapchain) != VK_SUCCESS)
        {
            // The handle must be null after a failure, because the other methods take a non-null
            // one for a live swap chain.
            swapchain = VK_NULL_HANDLE;
            return false;
        }
        if (device->presentfences)
            presentfences = std::make_unique<PresentFences>(device->device);
        // Frame numbers count per swap chain here: 0 tells ShowLastFrame that nothing was
        // presented to this one, so `lastpresentedimage` is not yet meaningful.
        lastpresented = 0;

        uint32_t count = 0;
        vkGetSwapchainImagesKHR(device->device, swapchain, &count, nullptr);
        swapchainimages.resize(count);
        vkGetSwapchainImagesKHR(device->device, swapchain, &count, swapchainimages.data());
        swapchainimages.resize(count);
        // New swap-chain images have no defined contents or layout; the layout is tracked per
        // image from here on.
        imagelayouts.assign(count, VK_IMAGE_LAYOUT_UNDEFINED);
        for (VkImage image : swapchainimages)
        {
            auto info = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
            info.image = image;
            info.viewType = VK_IMAGE_VIEW_TYPE_2D;
            info.format = swapchaininfo.imageFormat;
            info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageView view = VK_NULL_HANDLE;
            if (vkCreateImageView(device->device, &info, nullptr, &view) != VK_SUCCESS)
            {
                // Views and semaphores are stored as soon as they are made, so this also frees
                // those of the earlier images.
                DestroySwapChain();
                return false;
            }
            imageviews.push_back(view);
            auto semaphoreinfo = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
            // One per image and not per frame slot: a slot's fence shows that drawing has
            // finished, not that the presentation has stopped using its semaphore.
            VkSemaphore semaphore = VK_NULL_HANDLE;
            CheckVkResult(vkCreateSemaphore(device->device, &semaphoreinfo, nullptr, &semaphore));
            renderfinished.push_back(semaphore);
        }

        auto depth = std::make_shared<RenderTexture>();
        depth->Initialize(TEXTURE_2D, TextureFormat(-1002), size.x, size.y, 1, 0, false, 1,
                          TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V), TEXTURE_NEAREST, 0);
        SetDepthAttachment(std::move(depth));

        // The copies belong to the device, so they are made once and outlive rebuilds. The device
        // gets slot 0's set before ResetTextureSet writes the global sets.
        if (!device->framecopies)
        {
            device->framecopies = std::make_shared<FrameSlotCopies>(device, FramesInFlight);
            device->descriptorset = device->framecopies->GetSet(0);
            ResetTextureSet();
        }
        CreateFrameResources();
        currentframe = 0;
        // Reached only on success: a false return above leaves a requested rebuild standing.
        rebuild = false;
        ++swapchainsmade;
        return true;
    }

    void RenderContext::DestroySwapChain()
    {
        // A held frame is drawn: it is shown (or refused by an out-of-date surface, which still waits on its
        // semaphore) and its image given back, and the waits below cover its presentation's use of the semaphore
        // (with present fences, also the presentation engine's). No error is raised here: this runs at teardown too.
        if (device && heldimage && swapchain)
            QueuePresent(*heldimage, heldframe);
        // Emptied even when nothing could be presented, since an image index means nothing to the
        // next swap chain.
        heldimage.reset();
        if (!device)
            return;
        WaitForPresentations();
        // Everything destroyed below may still be in use by submitted work until the device is
        // idle.
        device->WaitIdle();
        DestroyFrameResources();
        SetDepthAttachment(nullptr);
        for (VkSemaphore semaphore : renderfinished)
            vkDestroySemaphore(device->device, semaphore, nullptr);
        renderfinished.clear();
        // Only the views are destroyed one by one. The images belong to the swap chain and go with
        // it, so their handles are merely forgotten.
        for (VkImageView view : imageviews)
            vkDestroyImageView(device->device, view, nullptr);
        imageviews.clear();
        swapchainimages.clear();
        imagelayouts.clear();
        if (swapchain)
        {
            if (IsTwinTraceOn())
                ReportTwinCall(this, "RenderContext::DestroySwapChain");
            vkDestroySwapchainKHR(device->device, swapchain, nullptr);
        }
        swapchain = VK_NULL_HANDLE;
        presentfences.reset();
        // The submitted frame's image is gone, so there is nothing left to present from it.
        submitted = false;
    }

    size_t RenderContext::CountPresentFences() const
    {
        return presentfences ? presentfences->CountMade() : 0;
    }

    void RenderContext::WaitForPresentations()
    {
        if (!presentfences || !swapchain)
            return;
        // The outcome is only traced: after a time-out the teardown goes on all the same.
        const bool carriedout = presentfences->WaitForPending(PresentWaitTimeout);
        if (IsTwinTraceOn())
            ReportTwinCall(this, "RenderContext::WaitForPresentations",
                           TwinArguments(unsigned(lastpresented), carriedout));
    }

    void RenderContext::ShowLastFrame()
    {
        if (!device || !swapchain)
            return;
        // The exchange empties `heldimage` before the call, so the DestroySwapChain that follows
        // in Release does not queue the same image again.
        if (heldimage)
            QueuePresent(*std::exchange(heldimage, std::nullopt), heldframe);
        // A frame submitted and never presented holds its image: the one presented before it may be that one.
        if (lastpresented == 0 || (submitted && imageindex == lastpresentedimage))
            return;
        // Needs the swap chain alive, so it must come before DestroySwapChain. The result is only
        // traced, and closing continues either way.
        const bool back = WaitForImageBack(lastpresentedimage, ImageBackTimeout);
        if (IsTwinTraceOn())
            ReportTwinCall(this, "RenderContext::ShowLastFrame", TwinArguments(unsigned(lastpresented), back));
    }

    bool RenderContext::WaitForImageBack(uint32_t image, std::chrono::milliseconds timeout)
    {
        auto info = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        VkFence fence = VK_NULL_HANDLE;
        if (vkCreateFence(device->device, &info, nullptr, &fence) != VK_SUCCESS)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        bool back = false;
        // Acquired images are not given back here, so there are at most as many attempts as
        // images. With three images and image 2 wanted, the loop may receive 0 and 1 before it
        // succeeds.
        for (size_t attempt = 0; attempt < swapchainimages.size() && !back; ++attempt)
        {
            // All attempts share one deadline. Time left below zero is raised to 0, which polls
            // once; cast to unsigned it would become an enormous wait.
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                deadline - std::chrono::steady_clock::now());
            uint32_t acquired = 0;
            const VkResult result = vkAcquireNextImageKHR(device->device, swapchain,
                                                          uint64_t(std::max<int64_t>(left.count(), 0)), VK_NULL_HANDLE,
                                                          fence, &acquired);
            // A time-out also ends the loop here. A suboptimal result still hands over an image
            // and counts as success.
            if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR)
                break;
            // The acquisition's fence signals once the image is free.
            const uint64_t wait = uint64_t(std::chrono::nanoseconds(PresentWaitTimeout).count());
            // This wait has its own bound rather than the time left, so the method can take longer
            // than `timeout`. The fence is reset because the next acquisition needs it
            // unsignalled.
            if (vkWaitForFences(device->device, 1, &fence, VK_TRUE, wait) != VK_SUCCESS ||
                vkResetFences(device->device, 1, &fence) != VK_SUCCESS)
                break;
            back = acquired == image;
        }
        vkDestroyFence(device->device, fence, nullptr);
        return back;
    }

    void RenderContext::CreateFrameResources()
    {
        for (FrameSlot& slot : frames)
        {
            auto fenceinfo = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
            // Submit waits for a slot's fence before using the slot. Starting signalled lets the
            // first frame through, when no earlier submission exists to signal it.
            fenceinfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            if (vkCreateFence(device->device, &fenceinfo, nullptr, &slot.fence) != VK_SUCCESS)
                throw std::runtime_error("failed to create synchronization objects for a frame!");
            auto semaphoreinfo = VkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
            CheckVkResult(vkCreateSemaphore(device->device, &semaphoreinfo, nullptr, &slot.imageavailable));
            slot.commands = std::make_shared<GPUCommandBuffer>(device->commandpool);
        }
    }

    void RenderContext::DestroyFrameResources()
    {
        // Expects the GPU to be idle, as DestroySwapChain ensures before calling. Slots that were
        // never filled are passed over by the null tests.
        for (FrameSlot& slot : frames)
        {
            // Released here, on the render thread, with everything the frame kept alive.
            if (slot.commands)
            {
                slot.commands->Reset();
                slot.commands->Release();
                slot.commands.reset();
            }
            if (slot.fence)
                vkDestroyFence(device->device, slot.fence, nullptr);
            if (slot.imageavailable)
                vkDestroySemaphore(device->device, slot.imageavailable, nullptr);
            // Clears the destroyed handles and the submission count, so a second call finds
            // nothing to destroy and CreateFrameResources starts from empty slots.
            slot = FrameSlot{};
        }
    }
}
