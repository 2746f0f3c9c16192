/*
 * Produces one frame on the main thread and hands it to the render thread as queued commands.
 * World::Render first brings pending skeletons, animation data, textures and scene state up to
 * date, then posts the frame's commands, submits them and collects finished results. Those results
 * flow back through ApplyResult, which returns captures, events and buffers to the engine and
 * gives the world its statistics and visible skeletons. The commands capture shared or weak
 * pointers and copied values, so the render thread need not read the world's changing members. A
 * framebuffer without a render buffer takes a shorter path that still submits and collects.
 */
#include "scene/World.h"

#include "assets/GameEngine.h"
#include "core/Events.h"
#include "core/Print.h"
#include "gui/Window.h"
#include "image/Framebuffer.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "io/BufferPool.h"
#include "render/RenderCommands.h"
#include "render/RenderThreadResult.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/RenderContext.h"
#include "scene/AnimSkeleton.h"
#include "scene/Entity.h"
#include "scene/Mesh.h"
#include "scene/Skeleton.h"

namespace Vornek
{
    namespace
    {
        // The animation buffer's size must be a whole number of slots of this many bytes;
        // HandOverAnimationBuffer asserts it.
        constexpr uint64_t AnimationSlotBytes = 4096;

        void WritePendingSkeletons(Core::GameEngine& engine)
        {
            // Moving the list out first lets anything queued during the loop land in the engine's
            // list for a later call. The clear is needed because a moved-from container is only
            // guaranteed to be valid, not empty.
            const auto pending = std::move(engine.pendingskeletons);
            engine.pendingskeletons.clear();
            for (const auto& entry : pending)
            {
                const auto skeleton = entry.lock();
                // The list holds weak references, so a skeleton destroyed since it was queued is
                // skipped, as is one whose index is negative and thus has no place in the buffer.
                // The last argument counts 16-byte units: 64 values of 2 bytes are 128 bytes,
                // which gives 8.
                if (skeleton && skeleton->index >= 0)
                    engine.WriteAnimationBuffer(skeleton->index, skeleton->gpuData.data(),
                                                int(skeleton->gpuData.size() * sizeof(uint16_t) / 16));
            }
        }

        // The written buffer moves to the render thread; the main thread goes on writing into a copy.
        void HandOverAnimationBuffer(Core::GameEngine& engine)
        {
            // The state is a countdown of hand-overs still owed. At 2, this and the next call each
            // pass on a buffer, and after that nothing is sent until the count is raised again.
            if (engine.animationbufferstate <= 0 || !engine.animationbuffer)
                return;
            --engine.animationbufferstate;
            const auto written = engine.animationbuffer;
            const uint64_t size = written->GetSize();
            Assert(size % AnimationSlotBytes == 0);
            auto copy = engine.bufferpool ? engine.bufferpool->Acquire(size) : CreateBuffer(size);
            // The buffer obtained may have another size than the one asked for, so it is brought
            // to the exact size before the copy.
            if (copy->GetSize() != size)
                copy->Resize(size);
            // The full contents are carried over, because later writes replace single skeletons
            // and the rest must still be there in the next buffer.
            if (copy != written)
                written->CopyTo(0, copy, 0, size);
            engine.animationbuffer = copy;
            Render::AddRenderCommand([manager = engine.renderingthread, written] { manager->UploadAnimationBuffer(written); });
        }

        void UpdatePendingTextures(Core::GameEngine& engine)
        {
            // Taken out before the loop, so a texture that queues itself again during FrameUpdate
            // is handled on the next call instead of changing the list being walked.
            const auto pending = std::move(engine.pendingtextures);
            engine.pendingtextures.clear();
            for (const auto& entry : pending)
                if (const auto texture = entry.lock())
                    texture->FrameUpdate();
        }

        void PostFrameCommands(Core::GameEngine& engine, World& world, const std::shared_ptr<Framebuffer>& framebuffer,
                               const std::shared_ptr<Window>& window, const iVec2& size, bool vsync, int framerate)
        {
            const auto manager = engine.renderingthread;
            // The main thread's world and window are handed over weakly: a command still waiting on the render
            // thread must not make it the last owner, where their destructors would run (and post twin releases
            // that may come after the render thread's last batch).
            const std::weak_ptr<World> self = std::static_pointer_cast<World>(world.SharedFromThis());
            const std::weak_ptr<Window> shown = window;
            const auto twin = world.renderworld;
            const auto buffer = framebuffer->renderbuffer;
            // The counter is copied here, as the main thread goes on to increase it while the
            // command may still be waiting.
            const uint64_t framevalue = world.rendercount;
            Render::AddRenderCommand([manager, twin] { manager->DropStaleVisibility(twin); });
            Render::AddRenderCommand([manager, shown, self, twin] { manager->SetFrameState(shown, self, twin); });
            Render::AddRenderCommand([manager, buffer] { manager->SetRenderBuffer(buffer); });
            Render::AddRenderCommand([manager, framerate, size, framevalue] {
                manager->SetFrameParameters(framerate, size, framevalue);
            });
            // Only a buffer that is a RenderContext has a vsync setting; for any other kind the
            // cast gives null and no command is posted.
            if (const auto context = std::dynamic_pointer_cast<Render::RenderContext>(buffer))
                Render::AddRenderCommand([context, vsync] { context->SetVSync(vsync); });
        }

        // The skeletons the render thread saw, in identifier order, for the world's next fan-out.
        std::vector<std::shared_ptr<Animation::AnimSkeleton>> VisibleSkeletons(const Core::GameEngine& engine,
                                                                             const std::set<uint16_t>* identifiers)
        {
            std::vector<std::shared_ptr<Animation::AnimSkeleton>> list;
            if (!identifiers)
                return list;
            // A std::set iterates in ascending order, which gives the identifier order.
            // Identifiers that are no longer in the table, whose skeleton has expired or which
            // have no animSkeleton are left out, so the list can be shorter than the set.
            for (const uint16_t id : *identifiers)
            {
                const auto found = engine.skeletontable.find(int(id));
                if (found == engine.skeletontable.end())
                    continue;
                if (const auto skeleton = found->second.lock(); skeleton && skeleton->animSkeleton)
                    list.push_back(skeleton->animSkeleton);
            }
            return list;
        }

        void ApplyToWorld(Core::GameEngine& engine, World& world, Render::RenderThreadResult& result)
        {
            // With recording off the statistics are reset to defaults, so old figures do not
            // linger after RecordStats(false).
            world.renderstats = world.recordstats ? result.stats : Render::RenderStats();
            const bool seen = result.ids && !result.ids->empty();
            // Taken in by the world's next fan-out, after its outstanding batches are collected: the world's
            // animation threads may be reading the current list right now.
            if (seen || result.newframe)
                world.SetAnimatedSkeletons(VisibleSkeletons(engine, result.ids.get()));
        }

        void ApplyResult(Core::GameEngine& engine, Render::RenderThreadResult& result)
        {
            // The world is locked before the releases are dropped and stays locked to the end, so
            // it cannot vanish halfway through. If it is already gone, captures, events and
            // buffers are still processed and only the world's own part is skipped.
            const auto world = result.world.lock();
            // Clearing the list here means that objects whose last reference it holds are
            // destroyed on the thread that collects the results.
            result.releases.clear();
            for (const auto& capture : result.captures)
                if (capture.owner)
                    capture.owner->AddCapture(capture.pixmap);
            for (const Event& event : result.events)
                EmitEvent(event, true);
            if (engine.bufferpool)
                for (auto& buffer : result.buffers)
                    engine.bufferpool->Release(std::move(buffer));
            if (world)
                ApplyToWorld(engine, *world, result);
        }
    }

    // Applies results in the order in which they were received and passes over objects of other
    // types. Render calls it on both of its paths after submitting.
    void World::CollectRenderResults()
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine || !engine->renderingthread)
            return;
        std::vector<std::shared_ptr<Object>> results;
        engine->renderingthread->GetResults(results);
        for (const auto& entry : results)
            if (const auto result = std::dynamic_pointer_cast<Render::RenderThreadResult>(entry))
                ApplyResult(*engine, *result);
    }

    // The order of the steps matters: skeletons are written before the animation buffer is handed
    // over, and the mesh upload and moved entities come before the frame's commands are posted.
    void World::Render(std::shared_ptr<Framebuffer> framebuffer, bool vsync, int framerate)
    {
        Assert(framebuffer);
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine || !engine->renderingthread)
            return;
        RedrawInterfaces();
        WritePendingSkeletons(*engine);
        // Has to follow WritePendingSkeletons, or the skeletons just written would miss the buffer
        // that goes out with this frame.
        HandOverAnimationBuffer(*engine);
        BuildDefaultMaterial();
        UpdatePendingTextures(*engine);
        InitEnvironment();
        RefreshTerrains();
        // Must run before the counter is raised, because BuildRenderResources itself returns at
        // once when rendercount is not 0.
        if (rendercount == 0)
            BuildRenderResources();
        ++rendercount;
        DiscardTerrainEdits();
        FlushOctree();
        UpdateDirectionalLights(framebuffer);

        // Without a render buffer there is nothing to draw into, so the render thread's frame
        // state is cleared and the remaining steps are skipped. The frame has been counted by
        // then, so the first-render resources are not built again.
        if (!framebuffer->renderbuffer)
        {
            Render::AddRenderCommand([manager = engine->renderingthread] { manager->ClearFrameState(); });
            engine->renderingthread->Submit();
            // Results keep coming while a window has no swap chain; they are applied, not left to pile up.
            CollectRenderResults();
            return;
        }

        RefreshMovedShadows();
        for (const auto& other : subworlds)
            other->RefreshMovedShadows();
        Mesh::UploadModified();
        SyncMovedEntities();
        const auto window = framebuffer->GetWindow();
        // Loads the shared shaders only once a frame will really be drawn; later calls return at
        // once.
        BuildFullscreenResources();
        Assert(window != nullptr);
        PostFrameCommands(*engine, *this, framebuffer, window, window->ClientSize(), vsync, framerate);
        engine->renderingthread->Submit();
        CollectRenderResults();
        // Comes after the results are collected, so the visible skeletons just reported are
        // already with the world when the animation data is sent.
        if (engine->multithreaded)
            SendAnimationData();
    }
}
