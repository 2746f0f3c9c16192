/*
 * Collects the nodes that move during a frame and draws them at a tween between their previous and
 * newest transforms. Packed nodes wait in `moving` and are written straight from the slot arrays
 * by WritePacked; the rest wait in `listed` and upload themselves from WriteListed. Walk and
 * Settle finish through EndFrame, while Redraw keeps both lists for another pass. Listing a node
 * sets `walkedtween` to NaN, which tells Redraw and Settle that the records are out of date.
 */
#include "render/NodeMotionList.h"

#include "core/Prefetch.h"
#include "io/Buffer.h"
#include "render/NodeRecordPacking.h"
#include "render/RenderNode.h"
#include "render/vulkan/GPUBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vornek::Render
{
    namespace
    {
        // Sixteen 32-bit words, the `words` array in WritePacked; the record with id 3 starts at
        // byte 192.
        constexpr uint64_t RecordBytes = 64;
    }

    NodeMotionList::~NodeMotionList()
    {
        UnpackAll();
    }

    void NodeMotionList::UnpackAll()
    {
        for (uint32_t slot = 0; slot < owners.size(); ++slot)
            if (owners[slot])
                Unpack(slot);
    }

    uint32_t NodeMotionList::Add(RenderNode* node)
    {
        walkedtween = std::numeric_limits<float>::quiet_NaN();
        listed.push_back(node);
        return uint32_t(listed.size() - 1);
    }

    void NodeMotionList::Forget(uint32_t slot, const RenderNode* node)
    {
        // Blanked rather than erased, since the slots other nodes hold are indices into this
        // vector.
        if (Holds(slot, node))
            listed[slot] = nullptr;
    }

    bool NodeMotionList::Holds(uint32_t slot, const RenderNode* node) const
    {
        // A node listed by a world that is gone, or by another world, finds someone else (or nothing) there.
        return slot >= walked && slot < listed.size() && listed[slot] == node;
    }

    uint32_t NodeMotionList::Pack(RenderNode* node, const NodeMotionState& state, const Mat4& target,
                                  int64_t framestamp, int id, const uint32_t* words)
    {
        uint32_t slot;
        if (!freeslots.empty())
        {
            slot = freeslots.back();
            freeslots.pop_back();
        }
        else
        {
            // The four arrays grow together so that one slot indexes them all. Growth may move
            // them, so a reference from Target doesn't outlive a Pack.
            slot = uint32_t(owners.size());
            motions.emplace_back();
            targets.emplace_back();
            records.emplace_back();
            owners.push_back(nullptr);
        }
        PackedMotion& packed = motions[slot];
        packed.state = state;
        packed.framestamp = framestamp;
        packed.drawntween = 1.0f;
        packed.moving = false;
        targets[slot].matrix = target;
        PackedRecord& record = records[slot];
        record.id = id;
        std::memcpy(record.words, words, sizeof(record.words));
        owners[slot] = node;
        ListMoving(slot);
        return slot;
    }

    bool NodeMotionList::Unpack(uint32_t slot)
    {
        RenderNode* const node = owners[slot];
        if (!node)
            return false;
        Mat4 matrix;
        Vec4 colour;
        Drawn(slot, matrix, colour);
        PackedMotion& packed = motions[slot];
        node->Unpacked(packed.state, targets[slot].matrix, packed.framestamp, matrix, colour);
        owners[slot] = nullptr;
        const bool wasmoving = packed.moving;
        packed.moving = false;
        if (wasmoving)
        {
            // Its entry in this frame's moving slots stays until the walk: the slot is free after it.
            ++stalemoving;
            // Reused at once, the slot would be in `moving` twice, and the old entry would pass
            // for the new owner's.
            freeafterwalk.push_back(slot);
        }
        else
            freeslots.push_back(slot);
        return wasmoving;
    }

    void NodeMotionList::Drawn(uint32_t slot, Mat4& matrix, Vec4& colour) const
    {
        const PackedMotion& packed = motions[slot];
        Draw(packed.state, targets[slot].matrix, packed.drawntween, matrix, colour);
    }

    void NodeMotionList::PrefetchPacked(uint32_t slot) const
    {
        PrefetchLinesForWrite(&motions[slot], &motions[slot] + 1);
        PrefetchLineForWrite(&targets[slot]);
    }

    void NodeMotionList::Draw(const NodeMotionState& state, const Mat4& target, float tween, Mat4& matrix,
                              Vec4& colour)
    {
        // At 1 the stored matrix is copied instead of blended. NaN, which WalkedTween gives before
        // a walk, counts as the newest state too.
        if (tween == 1.0f || std::isnan(tween))
        {
            matrix = target;
            colour = state.colour;
        }
        else
            state.Blend(tween, matrix, colour);
    }

    void NodeMotionList::Walk(float tween, GPUBuffer* buffer)
    {
        Walk(tween, buffer, false);
    }

    void NodeMotionList::Redraw(float tween, GPUBuffer* buffer)
    {
        // NaN never equals itself: a first walk always runs.
        if (tween == walkedtween)
            return;
        Walk(tween, buffer, true);
        // Set after the walk, because ListPackedNodes may call Add inside it, which resets the
        // value to NaN.
        walkedtween = tween;
    }

    void NodeMotionList::Settle(GPUBuffer* buffer)
    {
        // Only a Redraw leaves a number here, so 1 means the records already hold the newest
        // transforms. An empty list still needs Clear: two stale entries in `moving` give a size
        // of 0 while their slots wait to be freed.
        if (walkedtween == 1.0f || empty())
            Clear();
        else
            Walk(1.0f, buffer, false);
    }

    void NodeMotionList::Walk(float tween, GPUBuffer* buffer, bool keep)
    {
        if (buffer)
            WritePacked(tween, *buffer, keep);
        else
            // Each node builds its own record.
            ListPackedNodes();
        WriteListed(tween, buffer, keep);
        if (keep)
            walked = 0;
        else
            EndFrame();
    }

    // Every call inside is inlined (the blend, the slerp, the record's packing): the walk runs for every moving
    // node each frame, and the steps of one node then overlap with the next's instead of waiting on each call's
    // results. The maths and the bytes written are the same.
    __attribute__((flatten)) void NodeMotionList::WritePacked(float tween, GPUBuffer& buffer, bool keep)
    {
        if (moving.size() == stalemoving)
            return;
        // With a highest id of 99 the walk needs 100 * 64 = 6400 bytes; for a smaller buffer it
        // asks for 8320, leaving room for higher ids.
        const uint64_t end = (uint64_t(highestid) + 1) * RecordBytes;
        if (buffer.GetSize() < end)
            buffer.Reserve(uint64_t(double(end) * 1.3));
        char* const bytes = buffer.GetMirror()->Data();
        // As Draw decides it, once for the walk.
        const bool settled = tween == 1.0f || std::isnan(tween);
        // Records of consecutive ids make one dirty range.
        int64_t runstart = -1, runend = -1;
        for (const uint32_t slot : moving)
        {
            PackedMotion& packed = motions[slot];
            if (!packed.moving)
                continue;
            packed.moving = keep;
            packed.drawntween = tween;
            const NodeMotionState& state = packed.state;
            const PackedRecord& record = records[slot];
            // Pack saved words 9, 10, 11 and 15. PlacePlainRecord has to fill the other twelve, as
            // the array starts uninitialised and is copied whole.
            uint32_t words[16];
            words[9] = record.words[0];
            words[10] = record.words[1];
            words[11] = record.words[2];
            words[15] = record.words[3];
            if (settled)
                PlacePlainRecord(words, targets[slot].matrix, state.colour);
            else
            {
                Mat4 matrix;
                Vec4 colour;
                state.Blend(tween, matrix, colour);
                PlacePlainRecord(words, matrix, colour);
            }
            std::memcpy(bytes + uint64_t(record.id) * RecordBytes, words, RecordBytes);
            // Ids 4, 5, 6, 9 give one range of 192 bytes at 256 and, after the loop, one of 64 at
            // 576. Ids are not sorted, so 5 then 4 makes two ranges.
            if (record.id != runend)
            {
                if (runstart >= 0)
                    buffer.MarkDirty(uint64_t(runstart) * RecordBytes, uint64_t(runend - runstart) * RecordBytes);
                runstart = record.id;
            }
            runend = int64_t(record.id) + 1;
        }
        if (runstart >= 0)
            buffer.MarkDirty(uint64_t(runstart) * RecordBytes, uint64_t(runend - runstart) * RecordBytes);
    }

    void NodeMotionList::WriteListed(float tween, GPUBuffer* buffer, bool keep)
    {
        // The nodes live apart on the heap, so they are asked for some entries ahead (first the node, then its
        // record's storage). A node listed during the walk is walked too.
        constexpr size_t NodesAhead = 8, RecordsAhead = 4;
        // Indexed, with the size read again on each pass, because an Add during an update may
        // reallocate the vector.
        for (size_t index = 0; index < listed.size(); ++index)
        {
            if (index + NodesAhead < listed.size() && listed[index + NodesAhead])
                listed[index + NodesAhead]->PrefetchMotion(0);
            if (index + RecordsAhead < listed.size() && listed[index + RecordsAhead])
                listed[index + RecordsAhead]->PrefetchMotion(1);
            walked = index + 1;
            RenderNode* const node = listed[index];
            if (!node)
                continue;
            if (!keep)
                listed[index] = nullptr;
            node->UpdateAndUpload(tween, buffer);
        }
    }

    void NodeMotionList::ListPackedNodes()
    {
        for (size_t n = 0; n < moving.size(); ++n)
        {
            const uint32_t slot = moving[n];
            // Fetched first because Unpack clears the owner. The total stays the same: three
            // moving and one listed become three stale and four listed.
            RenderNode* const node = owners[slot];
            if (motions[slot].moving && Unpack(slot))
                node->Listed(Add(node));
        }
    }

    void NodeMotionList::Clear()
    {
        // The flags outlast `moving`. One left set would make MovePacked take the node for listed
        // and not list it again.
        for (const uint32_t slot : moving)
            motions[slot].moving = false;
        EndFrame();
    }

    // Expects the moving flags to be down already. The lists are emptied but the slot arrays stay,
    // so packed nodes remain packed.
    void NodeMotionList::EndFrame()
    {
        walkedtween = std::numeric_limits<float>::quiet_NaN();
        moving.clear();
        stalemoving = 0;
        highestid = -1;
        freeslots.insert(freeslots.end(), freeafterwalk.begin(), freeafterwalk.end());
        freeafterwalk.clear();
        listed.clear();
        walked = 0;
    }
}
