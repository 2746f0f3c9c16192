/*
 * Applies the submitted commands and then culls the current world into one visibility list.
 * Commands set the world, the target buffer and the batch serial; Update runs them through the
 * base class and calls Pass, which culls, stamps, builds and posts the list. Matrix and box
 * changes take another path: they gather in one open run under the command lock until TakeRun
 * closes it into a single command.
 */
#include "culling/CullingThreadManager.h"

#include "core/Mutex.h"
#include "core/SystemServices.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/CullingMaterial.h"
#include "culling/CullingWorld.h"
#include "culling/VisibilityList.h"

namespace Vornek::Core
{
    namespace
    {
        constexpr uint64_t ShortestPass = 30;
    }

    CullingThreadManager::CullingThreadManager()
        : time{[] { return Millisecs(); }, [](int milliseconds) { Sleep(milliseconds); }}
    {
    }

    std::shared_ptr<Culling::CameraVisibilityList> CullingThreadManager::CreateCameraVisibilityList()
    {
        return std::make_shared<Culling::CameraVisibilityList>();
    }

    void CullingThreadManager::SetTarget(int64_t value, std::shared_ptr<Culling::CullingWorld> target,
                                         std::shared_ptr<Culling::CullingBuffer> targetbuffer, uint64_t serial)
    {
        if (serial != 0)
            ranbatch = serial;
        frame = value;
        world = std::move(target);
        buffer = std::move(targetbuffer);
    }

    void CullingThreadManager::SetDefaults(std::shared_ptr<Culling::CullingMaterial> material,
                                           std::weak_ptr<Render::RenderShaderFamily> pipeline)
    {
        defaultmaterial = std::move(material);
        defaultpipeline = std::move(pipeline);
    }

    void CullingThreadManager::AddNodeMatrix(Culling::CullingNode& twin, const Mat4& matrix)
    {
        Mutex::Scope guard(*commandMutex);
        nodechanges.AddMatrix(twin, matrix);
    }

    void CullingThreadManager::AddNodeBox(Culling::CullingNode& twin, const Aabb& box, int kind)
    {
        Mutex::Scope guard(*commandMutex);
        nodechanges.AddBox(twin, box, kind);
    }

    ThreadManager::Command CullingThreadManager::TakeRun()
    {
        // Takes no lock here although the run is guarded by the command lock, so the caller must
        // hold it. An empty run gives an empty command.
        return nodechanges.empty() ? Command() : nodechanges.Close();
    }

    bool CullingThreadManager::Update(bool wait)
    {
        if (!ThreadManager::Update(wait))
            return false;
        const uint64_t start = time.now();
        // Without a world or a buffer no list is posted, but a worker still waits out the rest of
        // its time below.
        if (world && buffer)
            Pass();
        if (!isInline)
        {
            // A pass of 12 ms sleeps 18 more; one of 30 ms or longer does not sleep. The
            // comparison comes first because the unsigned difference would wrap.
            const uint64_t elapsed = time.now() - start;
            if (elapsed < ShortestPass)
                time.sleep(int(ShortestPass - elapsed));
        }
        return true;
    }

    void CullingThreadManager::Pass()
    {
        const uint64_t start = time.now();
        // Hold the world for the pass: a command of the next batch may replace it.
        const auto current = world;
        // Cull creates a list only where none is set, so a leftover one must go for this pass to
        // start empty.
        current->visibilitylist.reset();
        // Sub-worlds get the current world as parent, so their views land in its list.
        for (const auto& subworld : current->subworlds)
            subworld->Cull(buffer, current);
        // With no parent the world fills its own list, and creates it even when it has no cameras,
        // so the list taken next is not null.
        current->Cull(buffer, nullptr);
        auto list = std::move(current->visibilitylist);
        // The views' culling only: the build below is not counted.
        list->stats.cullingtime = int32_t(time.now() - start);
        list->batchserial = ranbatch;
        if (passhook)
            passhook();
        list->Build();
        // Handed over: nothing on this thread refers to the list once it is posted.
        PostResult(std::move(list));
    }
}
