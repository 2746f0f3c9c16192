#include "render/RenderingThreadManager.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/IDSystem.h"
#include "core/Print.h"
#include "core/Mutex.h"
#include "core/SystemServices.h"
#include "io/Buffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/frame/RenderBuffer.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingFrame.h"
#include "culling/CullingThreadManager.h"
#include "culling/VisibilityList.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/RenderCamera.h"
#include "render/RenderLight.h"
#include "render/RenderMaterial.h"
#include "render/RenderSkeleton.h"
#include "render/frame/RenderContext.h"
#include "render/RenderThreadResult.h"
#include "render/RenderWorld.h"
#include "render/vulkan/TwinTrace.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vornek::Core
{
    namespace
    {
        constexpr size_t InstanceRecords = 1;

        std::string Address(const void* object)
        {
            return Render::TwinText(object);
        }
    }

    RenderingThreadManager::RenderingThreadManager() : nodeids(std::make_shared<IDSystem>(NodeIdCapacity))
    {
        Assert(nodeids->Allocate(2) == 0);
        // Raised once, when the worker starts (the system may refuse it without a privilege).
        workerPriority = 1;
    }

    void RenderingThreadManager::BeginUpdate()
    {
        ThreadManager::BeginUpdate();
        // The nodes reach their newest transforms before the batch's commands change them again.
        if (currentrenderworld && framevalue > 1)
        {
            currentrenderworld->SettleMotion();
            for (const auto& other : currentrenderworld->GetSubWorlds())
                other->SettleMotion();
        }
    }

    void RenderingThreadManager::EndUpdate()
    {
        if (currentrenderworld)
            currentrenderworld->batchdone = true;
        batchobjects.clear();
        ThreadManager::EndUpdate();
    }

    bool RenderingThreadManager::HasQueuedBatch() const
    {
        Mutex::Scope guard(*queueMutex);
        return !queue.empty();
    }

    bool RenderingThreadManager::Update(bool wait)
    {
        // The hooks run only around batches: a frame without one draws on from where the last batch left the nodes.
        if ((HasQueuedBatch() || stop) && !ThreadManager::Update(wait))
        {
            // No frame follows.
            PresentHeldFrame(currentrenderbuffer);
            return false;
        }
        RenderFrame();
        pacer.Wait(framerate);
        // Frames follow one another without waiting for a batch, paced only by the frame-rate limit and the
        // presentation. A frame that drew nothing (no world, no target, no list for it yet) is not repeated until
        // a batch comes: the next would draw nothing either.
        while (!stop && !isInline && drewframe && !HasQueuedBatch())
        {
            RenderFrame();
            pacer.Wait(framerate);
        }
        return !stop;
    }

    void RenderingThreadManager::AddNodeBox(const std::shared_ptr<Render::RenderNode>& twin, const Aabb& box,
                                            int kind)
    {
        Mutex::Scope guard(*commandMutex);
        nodeboxes.Add(twin, box, kind);
        // A manager that replaces AddCommand may never close the run: a long one goes as a command of its own.
        if (nodeboxes.size() >= MostBoxesInARun)
            AddCommand(nodeboxes.Close());
    }

    ThreadManager::Command RenderingThreadManager::TakeRun()
    {
        return nodeboxes.empty() ? Command() : nodeboxes.Close();
    }

    void RenderingThreadManager::PostResult(std::shared_ptr<Object> result)
    {
        if (auto later = std::dynamic_pointer_cast<Render::RenderThreadResult>(result))
        {
            Mutex::Scope guard(*resultsMutex);
            if (!results.empty())
                if (auto waiting = std::dynamic_pointer_cast<Render::RenderThreadResult>(results.back());
                    waiting && waiting->SameWorld(*later))
                {
                    waiting->Merge(*later);
                    return;
                }
        }
        ThreadManager::PostResult(std::move(result));
    }

    void RenderingThreadManager::ReleaseDevice()
    {
        makesdevice = false;
        if (const auto ending = std::exchange(device, nullptr))
            ending->TearDown();
    }

    void RenderingThreadManager::RenderFrame()
    {
        ++framecount;
        drewframe = false;
        if (!currentrenderworld || !currentrenderbuffer)
        {
            // Nothing is drawn; the twins' culling commands still run (and the culling passes stop), and
            // references that must go back to the main thread still do.
            SendCulling();
            EndPresentation();
            if (!mainthreadreleases.empty())
            {
                auto result = std::make_shared<Render::RenderThreadResult>();
                result->releases = std::move(mainthreadreleases);
                mainthreadreleases.clear();
                PostResult(std::move(result));
            }
            return;
        }
        const uint64_t framestart = Millisecs();
        auto result = std::make_shared<Render::RenderThreadResult>();
        result->world = currentrenderworld->world;
        // Geometry and materials made by this frame's batches take their draw ranges and indices before the culling
        // thread is sent the batch, so the pass made from it already draws them.
        FlushMeshData();
        UploadMaterials();
        // An inline culling thread culls inside the send: the frame then draws the pass made from its own batch.
        const bool cullsinline = culling && culling->IsInline();
        if (cullsinline)
            SendCulling();
        TakeVisibility(*result);
        if (!cullsinline)
            SendCulling();
        ++currentrenderworld->framecount;
        currentrenderworld->frame = framevalue;
        currentrenderworld->Update();
        // Sub-worlds are not drawn between updates: their moving nodes stand at their newest transforms.
        for (const auto& other : currentrenderworld->GetSubWorlds())
            other->UpdateNodes(1.0f);
        UploadAnimationTexture();
        if (auto context = std::dynamic_pointer_cast<Render::RenderContext>(currentrenderbuffer))
        {
            drewframe = DrawContext(*context);
            if (drewframe)
                ++currentrenderworld->frameratecount;
            result->captures = std::move(context->finishedcaptures);
            context->finishedcaptures.clear();
        }
        if (currentrenderworld->IsRecordingStats())
        {
            Render::RenderStats& stats = currentrenderworld->GetStats();
            stats.rendertime = int32_t(Millisecs() - framestart);
            currentrenderworld->UpdateFrameRate(framestart);
            result->stats = stats;
            result->stats.videomemory = device ? device->videomemory : 0;
        }
        EndPresentation();
        result->releases = std::move(mainthreadreleases);
        mainthreadreleases.clear();
        if (firstframe && device && device->initialized)
        {
            firstframe = false;
            result->events.emplace_back(EVENT_STARTRENDERER, nullptr, 1, iVec2(), iVec2(), nullptr, device->name);
        }
        PostResult(std::move(result));
    }

    void RenderingThreadManager::RetireReleased()
    {
        RetireReleased(releasedobjects.size());
        releasedstamps.clear();
    }

    void RenderingThreadManager::RetireReleased(size_t count)
    {
        count = std::min(count, releasedobjects.size());
        const auto end = releasedobjects.begin() + std::ptrdiff_t(count);
        // Without a device no frame can still use them, and no frame would ever let them go.
        if (device)
            retiring.insert(retiring.end(), std::make_move_iterator(releasedobjects.begin()),
                            std::make_move_iterator(end));
        releasedobjects.erase(releasedobjects.begin(), end);
        for (auto& stamp : releasedstamps)
            stamp.count = stamp.count > count ? stamp.count - count : 0;
    }

    void RenderingThreadManager::RetireReleasedBefore(uint64_t batch)
    {
        size_t count = 0;
        while (!releasedstamps.empty() && releasedstamps.front().batch <= batch)
        {
            count = releasedstamps.front().count;
            releasedstamps.pop_front();
        }
        if (count > 0)
            RetireReleased(count);
    }

    void RenderingThreadManager::SendCulling()
    {
        if (!culling)
            return;
        const uint64_t batch =
            Culling::SendCullingData(*culling, int64_t(framevalue), currentrenderworld, currentrenderbuffer, windowsize);
        // What was released so far went with this batch (its culling twins' releases were in it).
        const size_t count = releasedobjects.size();
        if (count > 0 && (releasedstamps.empty() || releasedstamps.back().count < count))
            releasedstamps.push_back({count, batch});
    }

    void RenderingThreadManager::TakeVisibility(Render::RenderThreadResult& result)
    {
        if (!culling)
        {
            // No list can name what was released.
            RetireReleased();
            return;
        }
        auto list = Culling::TakeOldestVisibilityList(*culling);
        if (!list)
            return;
        // Objects released in the batches the pass ran after (or before them) can no longer be named by a list
        // still to come.
        RetireReleasedBefore(list->batchserial);
        Render::RenderWorld& world = *currentrenderworld;
        world.ids = list->ids;
        if (!currentrenderbuffer || list->buffer != currentrenderbuffer->cullingbuffer)
        {
            // Made for another target: nothing of it is used, and nothing is drawn until a list for this one comes.
            world.visibilitylist.reset();
            return;
        }
        world.visibilitylist = list;
        result.newframe = true;
        if (world.ids && !world.ids->empty())
            result.ids = std::move(world.ids);
        world.ids.reset();
        world.GetStats().cullingtime = list->stats.cullingtime;
        for (const auto& [key, cameralist] : list->cameralists)
            if (key.camera)
                key.camera->cullingmatrix = cameralist->matrix;
        // The statistics and serial of the first camera's list (not a light's).
        for (const auto& [key, cameralist] : list->cameralists)
            if (key.camera && !dynamic_cast<Render::RenderLight*>(key.camera.get()))
            {
                world.GetStats().Clear();
                world.GetStats() += list->stats;
                listserial = cameralist->serial;
                break;
            }
        UploadVisibility(*list);
    }

    void RenderingThreadManager::UploadVisibility(const Culling::VisibilityList& list)
    {
        if (!device)
            return;
        constexpr size_t InstanceWords = 0, LightGrid = 3, DrawRecords = 6;
        auto upload = [this](size_t index, const void* data, uint64_t bytes) {
            Render::GPUBuffer& buffer = *device->buffers[index];
            if (buffer.GetSize() < bytes)
                buffer.Reserve(uint64_t(double(bytes) * 1.3));
            buffer.Write(data, 0, bytes);
        };
        upload(InstanceWords, list.instancedata.data(), list.instancedata.size() * sizeof(uint16_t));
        upload(LightGrid, list.lightgrid.data(), list.lightgrid.size() * sizeof(uint32_t));
        upload(DrawRecords, list.drawcommands.data(), list.drawcommands.size() * sizeof(Culling::DrawCommand));
    }

    bool RenderingThreadManager::DrawContext(Render::RenderContext& context)
    {
        if (!context.IsReady())
            return false;
        // Only a single-threaded engine has resizable windows (CreateFramebuffer refuses them otherwise).
        const Core::GameEngine* engine = Core::PeekGameEngine();
        context.FollowSurfaceSize(windowsize.x, windowsize.y, !engine || !engine->multithreaded);
        Render::RenderWorld& world = *currentrenderworld;
        const auto& list = world.visibilitylist;
        context.visibilitylist = list;
        // Nothing is drawn or presented before a list made for this target has come.
        if (!list || list->buffer != context.cullingbuffer)
            return false;
        context.animationslots = {GetAnimationSlot(false), GetAnimationSlot(true)};
        // The sub-worlds' cameras draw in the same frame, each from its own list of the one visibility list.
        auto cameras = world.GetCameras();
        for (const auto& other : world.GetSubWorlds())
            for (auto& camera : other->GetCameras())
                cameras.push_back(std::move(camera));
        std::sort(cameras.begin(), cameras.end(),
                  [](const auto& a, const auto& b) { return Render::RenderCamera::DrawsBefore(*a, *b); });
        std::vector<Render::CameraPass> passes;
        for (const auto& camera : cameras)
        {
            if (camera->IsHidden() || camera->IsReleased())
                continue;
            auto cameralist = list->Find(camera.get());
            if (!cameralist)
                continue;
            // A camera with a texture buffer of its own draws into it, and only with what it sees.
            const auto& target = camera->GetRenderTarget();
            const bool own = target && target.get() != &context;
            if (own && target->IsReleased())
                continue;
            // A camera not drawn every frame leaves the picture in its buffer as it stands (the buffer is still
            // captured). The window's images keep nothing from frame to frame, so its cameras always draw.
            if (own && !camera->IsDrawnThisFrame())
            {
                Render::CameraPass kept;
                kept.target = target;
                kept.keep = true;
                passes.push_back(std::move(kept));
                continue;
            }
            const iVec4& viewport = camera->GetViewport();
            Render::CameraPass pass;
            pass.clearcolor = camera->GetClearColor();
            pass.clearcolorbuffer = (camera->GetClearMode() & 1) != 0;
            pass.cleardepth = (camera->GetClearMode() & 2) != 0;
            pass.viewport = {viewport.x, viewport.y, viewport.z, viewport.w};
            if (own)
            {
                camera->UpdateProjection(*target);
                pass.target = target;
            }
            else
                camera->UpdateProjection(context);
            camera->PrepareRenderTargets(context, *cameralist);
            pass.camera = camera;
            pass.list = std::move(cameralist);
            pass.batches = true;
            passes.push_back(pass);
        }
        PrepareShadowMaps(context);
        context.AddFreshTargets(world.PrepareEnvironment());
        world.FlushNodeUpdates();
        for (const auto& other : world.GetSubWorlds())
            other->FlushNodeUpdates();
        if (device && device->buffers[InstanceRecords])
        {
            const auto block = world.FillWorldBlock();
            device->buffers[InstanceRecords]->Write(block.data(), 0, sizeof(block));
        }
        // A window no camera draws into shows nothing new.
        if (passes.empty())
            return false;
        // Held only while the frame is recorded, so a released world is not kept alive by a window.
        context.SetCurrentWorld(currentrenderworld);
        const bool submitted = context.Submit(passes);
        context.SetCurrentWorld(nullptr);
        if (!submitted)
            return false;
        for (const auto& camera : context.GetDrawnCameras())
            camera->MarkRendered();
        context.Present();
        return true;
    }

    void RenderingThreadManager::EndPresentation()
    {
        const auto context = std::dynamic_pointer_cast<Render::RenderContext>(currentrenderbuffer);
        if (context && context->HoldsFrame() && !HoldsPresentation(*context))
            context->PresentHeldFrame();
    }

    bool RenderingThreadManager::HoldsPresentation(const Render::RenderContext& context)
    {
        if (presenttiming != PresentTiming::Overlapped)
            return presenttiming == PresentTiming::Deferred;
        // Held back while the worker is busy with the next frame and nothing else paces the frames: a sleep
        // until a deadline or a wait for the display's refresh leaves the frame time to be drawn, and holding it
        // would only show it a frame later.
        const VkPresentModeKHR mode = context.GetPresentMode();
        if (isInline || stop || framerate > 0 || mode == VK_PRESENT_MODE_FIFO_KHR ||
            mode == VK_PRESENT_MODE_FIFO_RELAXED_KHR)
            return false;
        Mutex::Scope guard(*queueMutex);
        return !queue.empty();
    }

    void RenderingThreadManager::PresentHeldFrame(const std::shared_ptr<Render::RenderBuffer>& buffer)
    {
        if (const auto context = std::dynamic_pointer_cast<Render::RenderContext>(buffer))
            context->PresentHeldFrame();
    }

    void RenderingThreadManager::UploadAnimationBuffer(std::shared_ptr<Buffer> buffer)
    {
        animationbuffer = std::move(buffer);
        animationchanged = animationbuffer != nullptr;
        Render::ReportTwinCall(this, "RenderingThreadManager::UploadAnimationBuffer",
                               Render::TwinArguments(static_cast<const void*>(animationbuffer.get()),
                                                     unsigned(animationbuffer ? animationbuffer->GetSize() : 0)));
    }

    void RenderingThreadManager::SetRenderBuffer(std::shared_ptr<Render::RenderBuffer> buffer)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetRenderBuffer", Address(buffer.get()));
        if (buffer == currentrenderbuffer)
            return;
        // A window that is no longer drawn shows its last frame.
        PresentHeldFrame(currentrenderbuffer);
        if (device)
            device->WaitIdle();
        currentrenderbuffer = std::move(buffer);
    }

    void RenderingThreadManager::SetFrameState(std::weak_ptr<Window> window, std::weak_ptr<World> world,
                                               std::shared_ptr<Render::RenderWorld> renderworld)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetFrameState",
                               Render::TwinArguments(!window.expired(), !world.expired(),
                                                     static_cast<const void*>(renderworld.get())));
        currentwindow = std::move(window);
        currentworld = std::move(world);
        currentrenderworld = std::move(renderworld);
    }

    void RenderingThreadManager::ClearFrameState()
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::ClearFrameState");
        currentwindow.reset();
        currentworld.reset();
        currentrenderworld.reset();
        PresentHeldFrame(currentrenderbuffer);
        currentrenderbuffer.reset();
    }

    void RenderingThreadManager::SetFrameParameters(int limit, const iVec2& size, uint64_t value)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetFrameParameters",
                               Render::TwinArguments(limit, size.x, size.y, unsigned(value)));
        framerate = limit;
        windowsize = size;
        framevalue = value;
    }

    void RenderingThreadManager::DropStaleVisibility(std::shared_ptr<Render::RenderWorld> renderworld)
    {
        const bool stale = renderworld && renderworld != currentrenderworld;
        Render::ReportTwinCall(this, "RenderingThreadManager::DropStaleVisibility",
                               Render::TwinArguments(static_cast<const void*>(renderworld.get()), stale));
        if (stale)
            renderworld->ReleaseVisibility();
    }

    void RenderingThreadManager::SetShader(ShaderSlot slot, std::shared_ptr<Render::RenderShader> shader)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetShader",
                               Render::TwinArguments(int(slot), static_cast<const void*>(shader.get())));
        shaders[size_t(slot)] = std::move(shader);
    }

    void RenderingThreadManager::SetRefraction(std::shared_ptr<Render::RenderPostEffect> effect)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetRefraction", Address(effect.get()));
        refraction = std::move(effect);
    }

    void RenderingThreadManager::SetGammaEffect(std::shared_ptr<Render::RenderPostEffect> effect)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetGammaEffect", Address(effect.get()));
        gammaeffect = std::move(effect);
    }

    void RenderingThreadManager::SetDefaultMaterial(std::shared_ptr<Render::RenderMaterial> material)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetDefaultMaterial", Address(material.get()));
        defaultmaterial = std::move(material);
        // Surfaces without a material of their own are drawn with it.
        if (culling && defaultmaterial)
            culling->AddCommand([culling = std::weak_ptr<CullingThreadManager>(culling),
                                 twin = defaultmaterial->cullingmaterial,
                                 family = defaultmaterial->GetSettings().shaderfamily] {
                if (const auto manager = culling.lock())
                    manager->SetDefaults(twin, family);
            });
    }

    void RenderingThreadManager::ReportNodeIdsFull(int32_t count)
    {
        if (nodeidsfull)
            return;
        nodeidsfull = true;
        Print("Error: The instance id pool is full (" + std::to_string(NodeIdCapacity) + " ids): a node that needs " +
              std::to_string(count) + " is not drawn.");
    }

    void RenderingThreadManager::RecycleBuffer(std::shared_ptr<Buffer> buffer)
    {
        if (buffer)
            bufferpool.push_back(std::move(buffer));
    }

    std::shared_ptr<Buffer> RenderingThreadManager::RequestBuffer(int size)
    {
        const auto match = std::find_if(bufferpool.begin(), bufferpool.end(), [size](const auto& buffer) {
            return buffer->GetSize() == uint64_t(std::max(size, 0));
        });
        if (match == bufferpool.end())
            return CreateBuffer(uint64_t(std::max(size, 0)));
        auto buffer = std::move(*match);
        bufferpool.erase(match);
        return buffer;
    }

    std::shared_ptr<Render::RenderMaterial> RenderingThreadManager::GetDefaultMaterial()
    {
        if (!defaultmaterial)
        {
            auto material = std::make_shared<Render::RenderMaterial>();
            material->Initialize();
            SetDefaultMaterial(std::move(material));
        }
        return defaultmaterial;
    }

    void RenderingThreadManager::SetFullscreenQuad(std::shared_ptr<Render::RenderMesh> mesh)
    {
        Render::ReportTwinCall(this, "RenderingThreadManager::SetFullscreenQuad", Address(mesh.get()));
        fullscreenquad = std::move(mesh);
    }
}
