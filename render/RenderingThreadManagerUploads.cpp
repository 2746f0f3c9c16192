// The render thread's id pools and the uploads of changed materials and meshes.

#include "render/RenderingThreadManager.h"

#include "core/IDSystem.h"
#include "core/Print.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"

namespace Vornek::Core
{
    namespace
    {
        // Lives in the released objects; when they are emptied (a newer visibility list was taken) it hands its
        // object on to wait for the frames in flight.
        class FrameGate : public Object
        {
        public:
            FrameGate(std::weak_ptr<RenderingThreadManager> manager, std::shared_ptr<Object> object)
                : manager(std::move(manager)), object(std::move(object))
            {
            }
            ~FrameGate() override
            {
                if (const auto owner = manager.lock())
                    owner->gpuretired.Retire(std::move(object));
            }

        private:
            std::weak_ptr<RenderingThreadManager> manager;
            std::shared_ptr<Object> object;
        };
    }

    std::shared_ptr<IDSystem> RenderingThreadManager::CreateMaterialIDs()
    {
        auto ids = std::make_shared<IDSystem>();
        ids->Allocate(1);
        return ids;
    }

    void RenderingThreadManager::RetireAfterUse(std::shared_ptr<Object> object)
    {
        if (!object)
            return;
        auto self = std::static_pointer_cast<RenderingThreadManager>(SharedFromThis());
        releasedobjects.push_back(std::make_shared<FrameGate>(self, std::move(object)));
    }

    void RenderingThreadManager::UploadMaterials()
    {
        std::set<std::shared_ptr<Render::RenderMaterial>> changed;
        changed.swap(pendingmaterials);
        for (const auto& material : changed)
            material->UpdateRecord();
    }

    void RenderingThreadManager::FlushMeshData()
    {
        std::map<const Render::RenderMesh*, std::weak_ptr<Render::RenderMesh>> queued;
        queued.swap(pendingmeshes);
        for (const auto& entry : queued)
            if (const auto mesh = entry.second.lock())
                mesh->UploadQueued();
    }
}
