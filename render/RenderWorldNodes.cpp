// The render world's moving and modified nodes: interpolation of the nodes that moved, and the upload of the
// instance records that changed, once a frame.

#include "render/RenderWorld.h"

#include "core/SystemServices.h"
#include "render/RenderNode.h"
#include "render/vulkan/RenderTexture.h"

#include <cstring>

namespace Vornek::Render
{
    RenderWorld::~RenderWorld()
    {
        motionlist.UnpackAll();
    }

    void RenderWorld::UpdateMotion(float tween)
    {
        motionlist.ListPackedNodes();
        for (const auto& node : motionlist)
            node->Update(tween);
    }

    void RenderWorld::UpdateNodes(float tween)
    {
        UpdateNodes(tween, motionlist.empty() && modifiednodes.empty() ? nullptr : InstanceBufferOfDevice());
    }

    void RenderWorld::UpdateNodes(float tween, GPUBuffer* buffer)
    {
        motionlist.Walk(tween, buffer);
        FlushNodeUpdates(buffer);
    }

    void RenderWorld::ClearMotionList()
    {
        motionlist.Clear();
    }

    void RenderWorld::FlushNodeUpdates()
    {
        FlushNodeUpdates(modifiednodes.empty() ? nullptr : InstanceBufferOfDevice());
    }

    void RenderWorld::FlushNodeUpdates(GPUBuffer* buffer)
    {
        // Building and writing a record marks nothing, so the list stays as it is until it is emptied (keeping its
        // room for the next frame).
        for (const auto& node : modifiednodes)
        {
            // Written already by UpdateNodes.
            if (!node->modified)
                continue;
            node->modified = false;
            node->UploadInstanceData(buffer);
        }
        modifiednodes.clear();
    }

    std::array<uint32_t, 32> RenderWorld::FillWorldBlock()
    {
        std::array<uint32_t, 32> block{};
        auto put = [&block](size_t word, float value) { std::memcpy(&block[word], &value, 4); };
        block[0] = uint32_t(int64_t(double(Millisecs()) - starttime));
        put(1, 1.0f);
        put(4, ambientlight.x);
        put(5, ambientlight.y);
        put(6, ambientlight.z);
        block[7] = blockframe++;
        const auto filtered = FilteredEnvironment();
        for (size_t map = 0; map < 7; ++map)
        {
            const auto& shown = environment[map] ? environment[map] : filtered[map];
            block[8 + map] = shown ? uint32_t(shown->GetSlot()) : uint32_t(-1);
        }
        put(15, iblintensity);
        block[16] = blocknode ? uint32_t(blocknode->GetId()) : uint32_t(-1);
        put(17, blockvector.x);
        put(18, blockvector.y);
        put(19, blockvector.z);
        put(20, blockpair.x);
        put(21, blockpair.y);
        put(22, blockvalue);
        block[23] = uint32_t(blockcount);
        return block;
    }
}
