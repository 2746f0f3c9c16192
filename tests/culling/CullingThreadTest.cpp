#include "CullingTestSupport.h"

#include "../support/RecordingRenderThread.h"

#include "render/RenderModel.h"
#include "render/RenderWorld.h"
#include "render/vulkan/RenderTexture.h"
#include "scene/Camera.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // A culling thread with a worker, installed as the engine's, whose passes can be held in the middle.
    class PausableCullingThread
    {
    public:
        PausableCullingThread() : manager(std::make_shared<Core::CullingThreadManager>())
        {
            Core::GameEngine* engine = Core::GetGameEngine();
            previous = engine->cullingthread;
            engine->cullingthread = manager;
            manager->SetTimeSource({[] { return uint64_t(0); }, [](int) {}});
            manager->SetPassHook([this] {
                std::unique_lock lock(mutex);
                paused = true;
                changed.notify_all();
                changed.wait(lock, [this] { return !holding; });
                paused = false;
            });
        }
        ~PausableCullingThread()
        {
            Release();
            manager->Finish();
            Core::GetGameEngine()->cullingthread = previous;
        }

        void Hold()
        {
            std::lock_guard lock(mutex);
            holding = true;
        }
        // Waits until a pass stands at the hook.
        void WaitPaused()
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return paused; });
        }
        void Release()
        {
            std::lock_guard lock(mutex);
            holding = false;
            changed.notify_all();
        }
        std::shared_ptr<Culling::VisibilityList> WaitList()
        {
            for (int tries = 0; tries < 2000; ++tries)
            {
                if (auto list = manager->GetResult(true))
                    return std::dynamic_pointer_cast<Culling::VisibilityList>(list);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return nullptr;
        }

        std::shared_ptr<Core::CullingThreadManager> manager;

    private:
        std::shared_ptr<Core::CullingThreadManager> previous;
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool paused = false;
    };
}

// The render thread keeps changing the scene while the culling thread is in the middle of a pass: it sets an
// environment map, sends a mesh's new upload and lets a child model go. Every change reaches the culling side as a
// command of the next batch, so the pass in progress reads nothing the render thread writes (ThreadSanitizer
// checks this run).
TEST(CullingThreadPause, RenderSideChangesDuringAPassReachTheCullingSideByCommandOnly)
{
    RecordingRenderThread render;
    PausableCullingThread culling;
    DrawableMaterial fallback;
    culling.manager->AddCommand([&] { culling.manager->SetDefaults(fallback.material, fallback.family); });
    auto world = CreateWorld();
    auto camera = CreateCamera(world);
    camera->SetPosition(Vec3(0.0f, 0.0f, -10.0f));
    auto parent = CreateBox(world, 2.0f);
    auto child = CreateBox(world, 1.0f);
    child->SetParent(parent);
    child->SetPosition(Vec3(1.0f, 0.0f, 0.0f));
    auto mesh = parent->lods[0]->meshes[0];
    auto buffer = std::make_shared<Culling::CullingBuffer>(640, 480);
    const auto frame = [&](int64_t number) {
        world->FlushOctree();
        world->SyncMovedEntities();
        render.Run();
        culling.manager->AddCommand([&, number, target = world->renderworld->cullingworld] {
            culling.manager->SetTarget(number, target, buffer);
        });
        culling.manager->Submit();
    };

    frame(1);
    ASSERT_TRUE(culling.WaitList());

    culling.Hold();
    frame(2);
    culling.WaitPaused();
    // The render thread's side of the changes, while the pass stands still.
    auto renderworld = world->renderworld;
    renderworld->SetSkyMesh(mesh->GetRenderMesh());
    renderworld->SetEnvironmentMap(std::make_shared<Render::RenderTexture>(), 0);
    Culling::SurfaceDrawRange range;
    range.indexcount = 36;
    range.vertexcount = 24;
    mesh->GetRenderMesh()->SendCullingDrawRange(range);
    const int childid = child->GetRenderNodeId();
    ASSERT_GT(childid, 1);
    child->SetParent(nullptr);
    child.reset();
    render.Run();
    culling.Release();
    ASSERT_TRUE(culling.WaitList());

    frame(3);
    const auto list = culling.WaitList();
    ASSERT_TRUE(list);
    auto view = list->Find(camera->GetRenderCamera().get());
    ASSERT_TRUE(view);
    // The new upload and the sky arrived with the next batch; the child is gone from the view.
    EXPECT_TRUE(mesh->GetRenderMesh()->cullingsurface->hasdata);
    EXPECT_EQ(world->renderworld->cullingworld->skysurface, mesh->GetRenderMesh()->cullingsurface);
    for (const auto& [serial, batch] : view->batchmaps[0])
        for (uint16_t id : batch->ids)
            EXPECT_NE(id, childid);
    EXPECT_FALSE(view->batchmaps[0].empty());
}
