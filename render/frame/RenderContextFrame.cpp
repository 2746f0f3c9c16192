// The frame of a render context: acquire, record, submit, read back and present.

#include "render/frame/RenderContext.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/Print.h"
#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/RenderCamera.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/ImageReadBack.h"
#include "render/frame/VkRenderer.h"
#include "render/vulkan/FrameSlotCopies.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PassStages.h"
#include "render/vulkan/PresentFences.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/TwinTrace.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        constexpr uint64_t AcquireTimeout = 3000000000ull;

        // The render objects released since the last frame ride along with this frame's commands: they are freed
        // when its fence has signalled, after every frame that could have used them, on the render thread.
        void RetireReleasedObjects(GPUCommandBuffer& commands)
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            if (!engine || !engine->renderingthread)
                return;
            for (auto& object : std::exchange(engine->renderingthread->retiring, {}))
                commands.AddResource(std::move(object));
        }

        Core::RenderingThreadManager* Manager()
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            return engine ? engine->renderingthread.get() : nullptr;
        }

        void WaitForFence(VkDevice device, VkFence fence)
        {
            const VkResult waited = vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
            if (waited != VK_SUCCESS)
                RuntimeError(WString("vkWaitForFences returned error " + std::to_string(int(waited))));
        }
    }

    VkResult RenderContext::Acquire()
    {
        imageindex = 0;
        const VkSemaphore available = frames[size_t(currentframe)].imageavailable;
        if (heldimage)
        {
            const VkResult ready =
                vkAcquireNextImageKHR(device->device, swapchain, 0, available, VK_NULL_HANDLE, &imageindex);
            if (ready != VK_NOT_READY && ready != VK_TIMEOUT)
                return ready;
            // No image is free yet: the held frame goes now rather than waiting behind the presentation engine.
            if (IsTwinTraceOn())
                ReportTwinCall(this, "RenderContext::PresentHeldForImage");
            PresentHeldFrame();
        }
        return vkAcquireNextImageKHR(device->device, swapchain, AcquireTimeout, available, VK_NULL_HANDLE,
                                     &imageindex);
    }

    bool RenderContext::Submit(const std::vector<CameraPass>& passes)
    {
        Assert(!released);
        submitted = false;
        capturerecorded = false;
        targetcaptures.clear();
        drawncameras.clear();
        if (!IsReady())
            return false;
        if (!swapchain || rebuild)
            if (!CreateSwapChain())
                return false;

        WaitForFence(device->device, frames[size_t(currentframe)].fence);
        Core::RenderingThreadManager* manager = Manager();
        if (manager)
            manager->gpuretired.CountFinished(frames[size_t(currentframe)].submission);
        VkResult acquired = Acquire();
        if (acquired == VK_ERROR_OUT_OF_DATE_KHR || acquired == VK_ERROR_SURFACE_LOST_KHR)
        {
            // Rebuilt once; the new frame slots are all free.
            if (!CreateSwapChain())
                return false;
            acquired = Acquire();
        }
        if (acquired == VK_ERROR_DEVICE_LOST || acquired == VK_ERROR_OUT_OF_HOST_MEMORY ||
            acquired == VK_ERROR_OUT_OF_DEVICE_MEMORY)
            CheckVkResult(acquired);
        if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR)
            return false; // no image: nothing waits on the acquire semaphore, and the fence stays signalled
        if (acquired == VK_SUBOPTIMAL_KHR)
            rebuild = true;

        // One command buffer: the transfers' closing barrier orders them before the drawing. A second buffer would
        // cost a submission's worth of driver work every frame (lavapipe ends a binning scene per command buffer).
        FrameSlot& slot = frames[size_t(currentframe)];
        slot.commands->Reset();
        slot.commands->Begin();
        RecordTransfers(*slot.commands, slot.commands);
        RetireReleasedObjects(*slot.commands);
        RecordFrame(slot.commands, passes);
        slot.commands->End();

        auto buffer = VkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
        buffer.commandBuffer = slot.commands->GetHandle();
        auto wait = VkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
        wait.semaphore = slot.imageavailable;
        wait.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        std::array<VkSemaphoreSubmitInfo, 2> signals{};
        VkSemaphoreSubmitInfo& signal = signals[0];
        signal = VkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
        signal.semaphore = renderfinished[imageindex];
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        // The frame slot's copies are free again once the frame's commands are done.
        FrameSlotCopies* copies = device->framecopies.get();
        if (copies)
            signals[1] = copies->SignalInfo();
        auto submit = VkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
        submit.waitSemaphoreInfoCount = 1;
        submit.pWaitSemaphoreInfos = &wait;
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &buffer;
        submit.signalSemaphoreInfoCount = copies ? 2 : 1;
        submit.pSignalSemaphoreInfos = signals.data();
        CheckVkResult(vkResetFences(device->device, 1, &slot.fence));
        CheckVkResult(vkQueueSubmit2(device->graphicsqueue, 1, &submit, slot.fence));
        if (copies)
            copies->Submitted();
        if (manager)
        {
            manager->gpuretired.CountSubmission();
            slot.submission = manager->gpuretired.CountSubmitted();
        }
        submitted = true;
        // The frame shows the clear colour as it stands.
        refreshpending = false;
        ++framessubmitted;
        device->RaiseValidationMessages();
        return true;
    }

    void RenderContext::TransitionImage(VkCommandBuffer commands, VkImageLayout newlayout,
                                        VkPipelineStageFlags2 srcstage, VkAccessFlags2 srcaccess,
                                        VkPipelineStageFlags2 dststage, VkAccessFlags2 dstaccess)
    {
        auto barrier = VkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
        barrier.srcStageMask = srcstage;
        barrier.srcAccessMask = srcaccess;
        barrier.dstStageMask = dststage;
        barrier.dstAccessMask = dstaccess;
        barrier.oldLayout = imagelayouts[imageindex];
        barrier.newLayout = newlayout;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = swapchainimages[imageindex];
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        auto dependency = VkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
        dependency.imageMemoryBarrierCount = 1;
        dependency.pImageMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(commands, &dependency);
        imagelayouts[imageindex] = newlayout;
    }

    void RenderContext::RecordFrame(const std::shared_ptr<GPUCommandBuffer>& commands,
                                    const std::vector<CameraPass>& passes)
    {
        ReportFrame(size_t(std::count_if(passes.begin(), passes.end(),
                                         [](const CameraPass& pass) { return !pass.target; })));
        const VkCommandBuffer handle = commands->GetHandle();
        RecordShadows(commands);
        constexpr VkPipelineStageFlags2 output = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
        constexpr VkAccessFlags2 attachment =
            VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
        // The acquire semaphore is waited for at the colour output stage, so the transition chains after it.
        TransitionImage(handle, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, output, 0, output, attachment);
        if (currentworld)
        {
            currentworld->RunHooks(RenderWorld::RenderHook, VkRenderer{device->device, device->instance, handle},
                                   *commands);
            if (Core::RenderingThreadManager* manager = Manager())
                currentworld->RecordEnvironment(*commands, *GetFullscreenPass(),
                                                manager->shaders[Core::RenderingThreadManager::SHADER_IBLFILTER]);
            // After the shadow maps and the world's maps, which the captures are lit with.
            RecordProbes(commands);
        }
        // Cameras drawing into texture buffers come first, so the window's cameras may show what they drew.
        std::vector<CameraPass> drawn;
        for (const CameraPass& pass : passes)
            if (pass.target)
                RecordTargetPass(commands, pass);
            else
                drawn.push_back(pass);
        // A window no camera draws into shows the context's clear colour.
        if (drawn.empty())
        {
            CameraPass cleared;
            cleared.clearcolor = clearcolor;
            drawn.push_back(cleared);
        }
        // A camera's depth is written back only for a later window camera that draws without clearing it.
        const auto loadsdepth = [](const CameraPass& pass) { return pass.batches && !pass.cleardepth; };
        for (size_t n = 0; n < drawn.size(); ++n)
        {
            if (n > 0) // passes write the same attachments one after another
                TransitionImage(handle, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, output,
                                VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, output, attachment);
            const bool keepdepth = std::any_of(drawn.begin() + std::ptrdiff_t(n + 1), drawn.end(), loadsdepth);
            RecordPass(commands, drawn[n], keepdepth);
        }
        VkPipelineStageFlags2 laststage = output;
        VkAccessFlags2 lastaccess = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
        if (!captures.empty())
        {
            RecordCaptureCopy(commands);
            laststage = VK_PIPELINE_STAGE_2_COPY_BIT;
            lastaccess = 0;
        }
        TransitionImage(handle, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, laststage, lastaccess,
                        VK_PIPELINE_STAGE_2_NONE, 0);
    }

    void RenderContext::RecordPass(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                                   bool keepdepth)
    {
        if (RecordPostEffectPass(commands, pass))
            return;
        constexpr VkPipelineStageFlags2 tests =
            VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
        if (pass.batches)
            commands->TransitionLayout(depthtexture, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, tests,
                                       VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                           VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                       0, 0, 1);
        PassAttachments attachments{imageviews[imageindex], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                    swapchaininfo.imageFormat, depthtexture->GetCore()->view,
                                    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        attachments.keepdepth = keepdepth;
        attachments.depthtexture = depthtexture;
        AttachCameraBuffers(*commands, pass, attachments, false);
        RecordPassInto(commands, pass, attachments);
    }

    VkRect2D RenderContext::RecordPassInto(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                                           const PassAttachments& attachments)
    {
        const bool window = attachments.width <= 0 || attachments.height <= 0;
        const int width = window ? size.x : attachments.width;
        const int height = window ? size.y : attachments.height;
        // The part of the camera's viewport inside the target; an empty viewport covers it all.
        const bool whole = pass.viewport[2] <= 0 || pass.viewport[3] <= 0;
        const int64_t left = whole ? 0 : pass.viewport[0], top = whole ? 0 : pass.viewport[1];
        const int64_t right = whole ? width : left + pass.viewport[2], bottom = whole ? height : top + pass.viewport[3];
        const int x = int(std::clamp<int64_t>(left, 0, width)), y = int(std::clamp<int64_t>(top, 0, height));
        const int w = int(std::clamp<int64_t>(right, 0, width)) - x;
        const int h = int(std::clamp<int64_t>(bottom, 0, height)) - y;
        if (w <= 0 || h <= 0)
            return {};

        // Colour, then the refraction pass's second target or the extra buffers up to the last one the camera has.
        std::array<VkRenderingAttachmentInfo, 8> colors{};
        uint32_t colorcount = 1;
        for (size_t n = 0; n < colors.size(); ++n)
        {
            const VkImageView view = n == 0                         ? attachments.color
                                     : n == 1 && attachments.second ? attachments.second
                                                                    : attachments.extras[n - 1];
            if (!view)
            {
                // A gap below the last attachment is skipped by the pass.
                colors[n] = PassAttachment(VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
                continue;
            }
            colorcount = uint32_t(n + 1);
            // Slot 1 always starts empty (the refraction pass's second target: no normal, no strength), and so do
            // the extra buffers where nothing is drawn.
            const bool cleared = pass.clearcolorbuffer || n == 1;
            VkClearValue clear{};
            // A camera may ask for one slot to start from zeros instead of its clear colour.
            const bool zeroclear = pass.camera && pass.camera->GetZeroClearSlot() == int(n);
            if (n == 0 && !zeroclear)
                clear.color = {{pass.clearcolor.x, pass.clearcolor.y, pass.clearcolor.z, pass.clearcolor.w}};
            colors[n] = PassAttachment(view, n == 0 ? attachments.colorlayout : VK_IMAGE_LAYOUT_GENERAL,
                                       cleared ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD, clear);
        }
        VkClearValue far{};
        far.depthStencil = {1.0f, 0};
        auto depth = PassAttachment(attachments.depth, attachments.depthlayout,
                                    pass.cleardepth ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD, far);
        const VkRect2D area{{x, y}, {uint32_t(w), uint32_t(h)}};
        const VkCommandBuffer handle = commands->GetHandle();
        drawformat = attachments.colorformat;
        drawsecondformat = attachments.second ? attachments.secondformat : VK_FORMAT_UNDEFINED;
        drawnbatches = attachments.batches;
        for (size_t n = 0; n < drawextraformats.size(); ++n)
            drawextraformats[n] = attachments.extras[n] ? attachments.extraformats[n] : VK_FORMAT_UNDEFINED;
        drawmasked = attachments.masked;
        drawsamples = std::max(attachments.samples, 1);
        drawwireframe = pass.camera && pass.camera->IsWireframe();
        drawfogless = pass.camera && !pass.camera->HasFog();
        drawdepth = attachments.depthtexture;
        const bool pyramid = pass.batches && pass.camera && pass.camera->HasPyramid() && attachments.depthtexture &&
                             attachments.batches != PassBatches::Refracting;
        // The refraction pass tests against the scene's finished depth and has no pre-pass of its own.
        const bool prepass = pass.batches && pass.camera && pass.camera->HasDepthPrepass() &&
                             attachments.batches != PassBatches::Refracting;
        drawdepthstage = prepass ? DepthStage::Prepass : DepthStage::Single;
        if (prepass)
        {
            ReportPass("depth", colorcount, &depth);
            BeginPass(handle, area, colorcount, colors.data(), &depth);
            RecordCamera(commands, pass, area, width, height);
            vkCmdEndRendering(handle);
            // The colour pass tests against the depth the pre-pass wrote.
            commands->MemoryBarrier(DepthTests, DepthReadWrite, DepthTests, DepthReadWrite);
            depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
            drawdepthstage = DepthStage::OverPrepass;
        }
        // The depth pyramid and history are built from what the passes leave.
        if (!attachments.keepdepth && !pyramid)
            depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Only the last pass over multisampled attachments resolves them.
        if (attachments.samples > 1)
            SetResolves(colors[0], depth, attachments);
        ReportPass(attachments.batches == PassBatches::Refracting ? "refraction" : "colour", colorcount,
                   pass.batches ? &depth : nullptr);
        BeginPass(handle, area, colorcount, colors.data(), pass.batches ? &depth : nullptr);
        if (pass.batches)
        {
            RecordCamera(commands, pass, area, width, height);
            if (pass.camera && DrawsFromUploadedList(pass))
                drawncameras.push_back(pass.camera);
        }
        vkCmdEndRendering(handle);
        drawdepthstage = DepthStage::Single;
        drawsamples = 1;
        drawdepth.reset();
        // The colour pass writes no depth over the pre-pass's, so the depth after it is the pre-pass's.
        if (pyramid)
            RecordCameraPyramid(*commands, *pass.camera, attachments.depthtexture);
        return area;
    }

    void RenderContext::SetResolves(VkRenderingAttachmentInfo& color, VkRenderingAttachmentInfo& depth,
                                    const PassAttachments& attachments)
    {
        if (attachments.colorresolve)
        {
            color.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            color.resolveImageView = attachments.colorresolve;
            color.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
        }
        if (attachments.depthresolve)
        {
            depth.resolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
            depth.resolveImageView = attachments.depthresolve;
            depth.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
        }
    }

    void RenderContext::RecordCaptureCopy(const std::shared_ptr<GPUCommandBuffer>& commands)
    {
        TransitionImage(commands->GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                        VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT);
        const auto format = TextureFormat(swapchaininfo.imageFormat);
        capturereadback = ImageReadBack::Record(*commands, device, swapchainimages[imageindex], format, size.x, size.y,
                                                0);
        if (!capturereadback)
        {
            Print("Error: A frame of format " + std::to_string(int(format)) + " cannot be captured.");
            captures.pop_front();
            return;
        }
        capturerecorded = true;
    }

    void RenderContext::ReadCapture()
    {
        WaitForFence(device->device, frames[size_t(currentframe)].fence);
        FrameCapture capture = captures.front();
        captures.pop_front();
        capture.pixmap = std::exchange(capturereadback, nullptr)->Read();
        // A framebuffer gone by now gets nothing.
        capture.owner = owner.lock();
        if (capture.owner)
            finishedcaptures.push_back(std::move(capture));
    }

    void RenderContext::ReadTargetCaptures()
    {
        if (targetcaptures.empty())
            return;
        WaitForFence(device->device, frames[size_t(currentframe)].fence);
        for (TargetCapture& capture : std::exchange(targetcaptures, {}))
        {
            RenderBuffer& target = *capture.target;
            if (target.captures.empty())
                continue;
            FrameCapture read = target.captures.front();
            target.captures.pop_front();
            // The request reads back the first colour attachment; a texture buffer gone by now gets nothing.
            read.owner = target.owner.lock();
            if (!read.owner || !capture.copy)
                continue;
            read.pixmap = capture.copy->Read();
            finishedcaptures.push_back(std::move(read));
        }
    }

    void RenderContext::Present()
    {
        if (!submitted)
            return;
        submitted = false;
        if (capturerecorded && !captures.empty())
            ReadCapture();
        capturerecorded = false;
        ReadTargetCaptures();
        // The frame before is drawn first on the queue: presenting it now waits no longer than it needs, while
        // this frame is drawn after it.
        PresentHeldFrame();
        heldimage = imageindex;
        heldframe = framessubmitted;
        currentframe = (currentframe + 1) % FramesInFlight;
        device->RaiseValidationMessages();
    }

    void RenderContext::PresentHeldFrame()
    {
        if (!heldimage)
            return;
        const uint32_t image = *std::exchange(heldimage, std::nullopt);
        const VkResult presented = QueuePresent(image, heldframe);
        if (presented == VK_ERROR_DEVICE_LOST)
            CheckVkResult(presented);
        device->RaiseValidationMessages();
    }

    VkResult RenderContext::QueuePresent(uint32_t image, uint64_t frame)
    {
        if (IsTwinTraceOn())
            ReportTwinCall(this, "RenderContext::QueuePresent", TwinArguments(unsigned(frame), image));
        auto info = VkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &renderfinished[image];
        info.swapchainCount = 1;
        info.pSwapchains = &swapchain;
        info.pImageIndices = &image;
        auto fenceinfo = VkStruct<VkSwapchainPresentFenceInfoEXT>(VK_STRUCTURE_TYPE_SWAPCHAIN_PRESENT_FENCE_INFO_EXT);
        const VkFence fence = presentfences ? presentfences->Take(PresentWaitTimeout) : VK_NULL_HANDLE;
        if (fence)
        {
            fenceinfo.swapchainCount = 1;
            fenceinfo.pFences = &fence;
            info.pNext = &fenceinfo;
        }
        const VkResult presented = vkQueuePresentKHR(device->presentqueue, &info);
        lastpresented = frame;
        lastpresentedimage = image;
        // Only these leave the presentation unqueued; an out-of-date or lost surface still signals its fence.
        if (fence && (presented == VK_ERROR_OUT_OF_HOST_MEMORY || presented == VK_ERROR_OUT_OF_DEVICE_MEMORY))
            presentfences->GiveBack(fence);
        // An out-of-date or lost surface is rebuilt before the next frame. Its wait on the semaphore happens all
        // the same.
        if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR ||
            presented == VK_ERROR_SURFACE_LOST_KHR)
            rebuild = true;
        return presented;
    }
}
