// A render node's 64-byte instance record: what the shaders read of the node by its id, packed from the drawn
// matrix, the colour and the node's flags, and written into the instance buffer.

#include "render/RenderNode.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "math/ScalarMath.h"
#include "render/NodeRecordPacking.h"
#include "render/RenderSkeleton.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUDevice.h"

#include <cmath>
#include <cstring>

namespace Vornek::Render
{
    namespace
    {
        constexpr int InstanceBuffer = 1;
        constexpr uint64_t RecordBytes = 64;

        enum InstanceFlag : uint32_t
        {
            FLAG_STATIC = 0x02,
            FLAG_OWNED = 0x08,
            FLAG_CLIPPED = 0x20,
            FLAG_SPRITE = 0x80,
        };

        uint32_t PackByte(float value)
        {
            return uint32_t(int64_t(value)) & 0xFFu;
        }

        // Offset x and y wrap into [0, 1) as bytes of 1/255; scales as bytes of 1/15.9375.
        uint32_t PackOffsetScale(const Vec4& offsetscale)
        {
            return PackByte(Mod(offsetscale.x, 1.0f) * 255.0f) | PackByte(Mod(offsetscale.y, 1.0f) * 255.0f) << 8 |
                   PackByte(std::fabs(offsetscale.z * 15.9375f)) << 16 |
                   PackByte(std::fabs(offsetscale.w * 15.9375f)) << 24;
        }

        uint32_t Low16Pair(int low, int high)
        {
            return (uint32_t(low) & 0xFFFFu) | (uint32_t(high) & 0xFFFFu) << 16;
        }
    }

    void RenderNode::BuildInstanceData()
    {
        TakeMotion();
        if (instancedata.size() < size_t(idcount) * 16)
            instancedata.resize(size_t(idcount) * 16, 0.0f);
        uint32_t flagbits = (flags & ~1u) | (renderflag ? 0u : 1u);
        if (isstatic)
            flagbits |= FLAG_STATIC;
        if (sprite)
            flagbits |= FLAG_SPRITE;

        uint32_t words[16];
        int32_t skeletonword = skeleton ? skeleton->index : -1;
        if (sprite)
            skeletonword = viewmode;
        // An owner that has no ids yet (its world has not placed it) is left out until it has.
        const auto owner = GetOwner();
        const int32_t ownerid = owner ? owner->GetId() : -1;
        if (ownerid >= 0)
        {
            flagbits |= FLAG_OWNED;
            skeletonword = ownerid;
        }
        words[9] = uint32_t(skeletonword);
        words[10] = PackOffsetScale(vector);
        words[11] = 0;
        words[15] = (flagbits & 0xFFu) << 24;
        PlacePlainRecord(words, rendermatrix, rendercolour);
        updated = true;
        // Kinds of node with records of their own clear this after building theirs.
        plainrecord = !skeleton && !owner && idcount == 1 && instancedata.size() == 16 && !clipenabled;
        if (clipenabled)
        {
            // The region takes word 9, so the shaders learn that it is there, and a clipped sprite's view mode,
            // from the flag byte and the word's low byte.
            words[9] = Low16Pair(clipregion.x, clipregion.y);
            words[11] = Low16Pair(clipregion.x + clipregion.z, clipregion.y + clipregion.w);
            words[15] |= FLAG_CLIPPED << 24;
            if (sprite)
                words[15] |= uint32_t(viewmode) & 0xFFu;
        }
        if (ownerid >= 0)
        {
            const iVec2 cell = GetPatch();
            words[3] = uint32_t(cell.x);
            words[7] = uint32_t(cell.y);
        }
        std::memcpy(instancedata.data(), words, sizeof(words));
        if (plainrecord)
        {
            plainwords[0] = words[9];
            plainwords[1] = words[10];
            plainwords[2] = words[11];
            plainwords[3] = words[15];
        }
    }

    GPUBuffer* InstanceBufferOfDevice()
    {
        const auto device = GetGPUDevice();
        return device ? device->buffers[InstanceBuffer].get() : nullptr;
    }

    void RenderNode::UploadInstanceData()
    {
        if (id.load(std::memory_order_relaxed) < 0 || world.expired())
            return;
        UploadInstanceData(InstanceBufferOfDevice());
    }

    void RenderNode::UploadInstanceData(GPUBuffer* buffer)
    {
        const int first = id.load(std::memory_order_relaxed);
        if (first < 0 || world.expired())
            return;
        BuildInstanceData();
        if (!buffer)
            return;
        const uint64_t bytes = instancedata.size() * 4;
        const uint64_t offset = uint64_t(first) * RecordBytes;
        if (buffer->GetSize() < offset + bytes)
            buffer->Reserve(uint64_t(double(offset + bytes) * 1.3));
        buffer->Write(instancedata.data(), offset, bytes);
        WriteExtraRecords(*buffer);
    }

    void RenderNode::WriteExtraRecords(GPUBuffer&)
    {
    }
}
