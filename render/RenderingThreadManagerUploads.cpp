// The render thread's id pools and the uploads of changed materials and meshes.

#include "render/RenderingThreadManager.h"

#include "core/IDSystem.h"
#include "core/Print.h"
#include "io/Buffer.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"

#include <algorithm>
#include <utility>

namespace Vornek::Core
{
    namespace
    {
        // One row of the animation texture: 256 bones of two half-float RGBA texels.
        constexpr uint64_t AnimationRowBytes = 4096;
        // 4096 bytes at 8 bytes a texel (four 16-bit halves) make 512 texels, two for each of 256
        // bones.
        constexpr int AnimationRowTexels = 512;
        constexpr int AnimationFormat = 97; // VK_FORMAT_R16G16B16A16_SFLOAT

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
                // The weak reference keeps a gate that sits in the manager's own list from owning
                // the manager. Once the manager is going, the lock fails and the object is simply
                // released with the gate.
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
        // Holds the first id for good, so no material is given the reserved index 0.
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
        // Emptied before the walk: a material queued again while records are written waits for the
        // next upload and cannot disturb the loop.
        changed.swap(pendingmaterials);
        for (const auto& material : changed)
            material->UpdateRecord();
    }

    void RenderingThreadManager::FlushMeshData()
    {
        // Taken out whole, so a mesh queued during the walk waits for the next flush. Entries
        // whose mesh has died are skipped.
        auto queued = std::exchange(pendingmeshes, {});
        for (const auto& entry : queued)
            if (const auto mesh = entry.second.lock())
                mesh->UploadQueued();
    }

    void RenderingThreadManager::UploadAnimationTexture()
    {
        // The flag stays set while the device or the buffer is missing, so a later call still
        // uploads.
        if (!animationchanged || !device || !animationbuffer)
            return;
        animationchanged = false;
        // Only whole rows count: 10000 bytes give 2 rows, and less than 4096 bytes uploads
        // nothing.
        const uint64_t rows = animationbuffer->GetSize() / AnimationRowBytes;
        if (rows == 0)
            return;
        // A texture is as tall as the device allows: skeletons in slots beyond it keep their bind pose.
        const auto limit = uint64_t(std::max<uint32_t>(device->limits.maxImageDimension2D, 1));
        const int height = int(std::min(rows, limit));
        for (auto& texture : animationtextures)
            if (texture && texture->GetMipmapHeight(0) != height)
            {
                // A change of height drops both textures, so after this upload the previous slot
                // is -1 until the next upload makes the other one.
                texture->Retire();
                texture.reset();
            }
        // The index starts at 1, so uploads write texture 0, then 1, then 0 again.
        animationindex = 1 - animationindex;
        auto& texture = animationtextures[size_t(animationindex)];
        if (!texture)
        {
            // Reached only when a texture is made, which keeps the warning from repeating with
            // every upload.
            if (rows > limit)
                Print("Warning: " + std::to_string(rows) + " skeleton slots exceed the GPU's texture height of " +
                      std::to_string(limit) + "; the skeletons beyond it cannot be posed.");
            texture = std::make_shared<Render::RenderTexture>();
            if (!texture->Initialize(TEXTURE_2D, TextureFormat(AnimationFormat), AnimationRowTexels, height, 1, 0,
                                     false, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST, 0))
            {
                // The index has already moved on, so GetAnimationSlot(false) gives -1 until a
                // later upload succeeds.
                texture.reset();
                return;
            }
        }
        auto data = animationbuffer;
        if (uint64_t(height) < rows)
        {
            // Cuts the data to the texture's rows: with 20000 rows and a limit of 16384, the first
            // 67108864 bytes are copied.
            data = CreateBuffer(uint64_t(height) * AnimationRowBytes);
            animationbuffer->CopyTo(0, data, 0, data->GetSize());
        }
        texture->SetPixels(std::move(data), 0, 0);
    }

    int RenderingThreadManager::GetAnimationSlot(bool previous) const
    {
        const auto& texture = animationtextures[size_t(previous ? 1 - animationindex : animationindex)];
        return texture ? texture->GetSlot() : -1;
    }
}
