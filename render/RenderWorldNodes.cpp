// The render world's moving and modified nodes: interpolation of the nodes that moved, and the upload of the
// instance records that changed, once a frame.

#include "render/RenderWorld.h"

#include "core/SystemServices.h"
#include "render/RenderNode.h"
#include "render/RenderTexture.h"

#include <cstring>

namespace Vornek::Render
{
    void RenderWorld::UpdateMotion(float tween)
    {
        for (const auto& node : motionlist)
            node->Update(tween);
    }

    void RenderWorld::UpdateNodes(float tween)
    {
        // The nodes live apart on the heap: the walk asks for each one some nodes ahead, and for its record's
        // storage once the node itself has come, so their reads overlap instead of waiting one after another.
        constexpr size_t NodesAhead = 8, RecordsAhead = 4;
        GPUBuffer* const buffer = motionlist.empty() ? nullptr : InstanceBufferOfDevice();
        const size_t count = motionlist.size();
        for (size_t n = 0; n < count; ++n)
        {
            if (n + NodesAhead < count)
                motionlist[n + NodesAhead]->PrefetchMotion(0);
            if (n + RecordsAhead < count)
                motionlist[n + RecordsAhead]->PrefetchMotion(1);
            // Let go of the list's reference while the node is in the cache.
            const std::shared_ptr<RenderNode> node = std::move(motionlist[n]);
            node->UpdateAndUpload(tween, buffer);
        }
        motionlist.clear();
        FlushNodeUpdates();
    }

    void RenderWorld::ClearMotionList()
    {
        for (const auto& node : motionlist)
            node->moving = false;
        motionlist.clear();
    }

    void RenderWorld::FlushNodeUpdates()
    {
        // Building and writing a record marks nothing, so the list stays as it is until it is emptied (keeping its
        // room for the next frame).
        GPUBuffer* const buffer = modifiednodes.empty() ? nullptr : InstanceBufferOfDevice();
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
        block[16] = uint32_t(-1);
        block[23] = uint32_t(parametercount);
        put(22, parameter);
        return block;
    }
}
