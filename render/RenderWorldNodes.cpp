// The render world's moving and modified nodes: interpolation of the nodes that moved, and the upload of the
// instance records that changed, once a frame.

#include "render/RenderWorld.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/SystemServices.h"
#include "render/RenderNode.h"
#include "render/vulkan/RenderTexture.h"

#include <algorithm>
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

    void RenderWorld::Update()
    {
        Update(motionlist.empty() && modifiednodes.empty() ? nullptr : InstanceBufferOfDevice());
    }

    void RenderWorld::Update(GPUBuffer* buffer)
    {
        time = clock ? clock() : double(Millisecs());
        double elapsed = time - tweenreference;
        if (batchdone)
        {
            if (tweenreference == 0.0)
            {
                elapsed = 0.0;
                tweenreference = time;
            }
            else
                // Pulled half-way towards the batch's arrival plus half a step, which smooths uneven arrivals.
                tweenreference = (time + tweenreference) * 0.5 + 8.333333333333334;
            batchdone = false;
        }
        tween = std::clamp(float(elapsed * 0.06), 0.0f, 1.0f);
        const Core::GameEngine* engine = Core::PeekGameEngine();
        if (!engine || !engine->multithreaded)
            tween = 1.0f;
        motionlist.Redraw(tween, buffer);
        FlushNodeUpdates(buffer);
    }

    void RenderWorld::SettleMotion()
    {
        motionlist.Settle(motionlist.empty() ? nullptr : InstanceBufferOfDevice());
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
        block[0] = uint32_t(int64_t(time - starttime));
        put(1, tween);
        put(4, ambientlight.x);
        put(5, ambientlight.y);
        put(6, ambientlight.z);
        block[7] = blockframe++;
        auto slot = [](const std::shared_ptr<RenderTexture>& map) { return map ? uint32_t(map->GetSlot()) : uint32_t(-1); };
        for (size_t map = 0; map < 7; ++map)
            block[8 + map] = slot(environment[map]);
        // The maps filtered from the background, for a world given no diffuse or specular map of its own.
        const auto filtered = FilteredEnvironment();
        block[2] = slot(filtered[1]);
        block[3] = slot(filtered[2]);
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
