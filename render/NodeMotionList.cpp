#include "render/NodeMotionList.h"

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
        constexpr uint64_t RecordBytes = 64;
    }

    uint32_t NodeMotionList::Add(RenderNode* node, const NodeMotionState& state, const Mat4& target,
                                 int id, const uint32_t* words)
    {
        // Filled in place, without zeroing the entry first: this runs for every moving node.
        const bool plain = words != nullptr && id >= 0;
        Entry& entry = listed.entries.emplace_back(Entry{state, id, {}, plain});
        if (plain)
        {
            std::memcpy(entry.words, words, sizeof(entry.words));
            highestid = std::max(highestid, id);
        }
        listed.targets.push_back(target);
        listed.nodes.push_back(node);
        return uint32_t(listed.nodes.size() - 1);
    }

    void NodeMotionList::Store(uint32_t slot, const RenderNode* node, const NodeMotionState& state,
                               const Mat4& target)
    {
        if (!Holds(slot, node))
            return;
        listed.entries[slot].state = state;
        listed.targets[slot] = target;
    }

    void NodeMotionList::DrawItself(uint32_t slot, const RenderNode* node)
    {
        if (Holds(slot, node))
            listed.entries[slot].plain = false;
    }

    void NodeMotionList::Forget(uint32_t slot, const RenderNode* node)
    {
        if (Holds(slot, node))
            listed.nodes[slot] = nullptr;
    }

    bool NodeMotionList::Holds(uint32_t slot, const RenderNode* node) const
    {
        // A node listed by a world that is gone, or by another world, finds someone else (or nothing) there.
        return slot >= walked && slot < listed.nodes.size() && listed.nodes[slot] == node;
    }

    const NodeMotionList::Listing* NodeMotionList::DrawnIn(uint32_t slot, const RenderNode* node) const
    {
        // In a walk, the nodes it drew from their copies so far are still in this frame's listing.
        if (walking && slot < walked && listed.nodes[slot] == node)
            return &listed;
        if (slot < drawn.nodes.size() && drawn.nodes[slot] == node)
            return &drawn;
        return nullptr;
    }

    bool NodeMotionList::Drawn(uint32_t slot, const RenderNode* node, Mat4& matrix, Vec4& colour) const
    {
        const Listing* const holder = DrawnIn(slot, node);
        if (!holder)
            return false;
        Draw(holder->entries[slot], holder->targets[slot], holder == &drawn ? drawntween : walktween, matrix,
             colour);
        return true;
    }

    bool NodeMotionList::TakeDrawn(uint32_t slot, const RenderNode* node, Mat4& matrix, Vec4& colour)
    {
        if (!Drawn(slot, node, matrix, colour))
            return false;
        DropDrawn(slot, node);
        return true;
    }

    void NodeMotionList::DropDrawn(uint32_t slot, const RenderNode* node)
    {
        if (const Listing* const holder = DrawnIn(slot, node))
        {
            (holder == &drawn ? drawn : listed).nodes[slot] = nullptr;
            --drawnleft;
        }
    }

    void NodeMotionList::Draw(const Entry& entry, const Mat4& target, float tween, Mat4& matrix, Vec4& colour)
    {
        if (tween == 1.0f || std::isnan(tween))
        {
            matrix = target;
            colour = entry.state.colour;
        }
        else
            entry.state.Blend(tween, matrix, colour);
    }

    void NodeMotionList::Walk(float tween, GPUBuffer* buffer)
    {
        HandOverDrawn();
        walking = true;
        walktween = tween;
        walked = 0;
        if (buffer && highestid >= 0)
        {
            const uint64_t end = (uint64_t(highestid) + 1) * RecordBytes;
            if (buffer->GetSize() < end)
                buffer->Reserve(uint64_t(double(end) * 1.3));
        }
        const size_t count = listed.nodes.size();
        for (size_t n = 0; n < count;)
        {
            if (buffer && listed.entries[n].plain)
                n = WritePlainRun(n, tween, *buffer);
            else
                WriteSelfDrawn(n++, tween, buffer);
        }
        walking = false;
        walked = 0;
        // What was drawn from the copies stays with them until the nodes take it.
        std::swap(listed, drawn);
        drawntween = tween;
        ClearListing(listed);
        highestid = -1;
    }

    size_t NodeMotionList::WritePlainRun(size_t first, float tween, GPUBuffer& buffer)
    {
        char* const records = buffer.GetMirror()->Data();
        const size_t count = listed.nodes.size();
        // As Draw decides it, once for the run.
        const bool settled = tween == 1.0f || std::isnan(tween);
        // Records of consecutive ids make one dirty range.
        int64_t runstart = -1, runend = -1;
        size_t n = first;
        for (; n < count && listed.entries[n].plain; ++n)
        {
            if (!listed.nodes[n])
                continue;
            const Entry& entry = listed.entries[n];
            uint32_t words[16];
            words[9] = entry.words[0];
            words[10] = entry.words[1];
            words[11] = entry.words[2];
            words[15] = entry.words[3];
            if (settled)
                PlacePlainRecord(words, listed.targets[n], entry.state.colour);
            else
            {
                Mat4 matrix;
                Vec4 colour;
                entry.state.Blend(tween, matrix, colour);
                PlacePlainRecord(words, matrix, colour);
            }
            std::memcpy(records + uint64_t(entry.id) * RecordBytes, words, RecordBytes);
            if (entry.id != runend)
            {
                if (runstart >= 0)
                    buffer.MarkDirty(uint64_t(runstart) * RecordBytes, uint64_t(runend - runstart) * RecordBytes);
                runstart = entry.id;
            }
            runend = int64_t(entry.id) + 1;
            ++drawnleft;
        }
        if (runstart >= 0)
            buffer.MarkDirty(uint64_t(runstart) * RecordBytes, uint64_t(runend - runstart) * RecordBytes);
        walked = n;
        return n;
    }

    void NodeMotionList::WriteSelfDrawn(size_t index, float tween, GPUBuffer* buffer)
    {
        // The nodes live apart on the heap, so the ones that draw themselves are asked for some entries ahead
        // (first the node, then its record's storage).
        constexpr size_t NodesAhead = 8, RecordsAhead = 4;
        const size_t count = listed.nodes.size();
        const auto selfdrawn = [&](size_t n) {
            return n < count && listed.nodes[n] && !(buffer && listed.entries[n].plain);
        };
        if (selfdrawn(index + NodesAhead))
            listed.nodes[index + NodesAhead]->PrefetchMotion(0);
        if (selfdrawn(index + RecordsAhead))
            listed.nodes[index + RecordsAhead]->PrefetchMotion(1);
        walked = index + 1;
        RenderNode* const node = listed.nodes[index];
        if (!node)
            return;
        listed.nodes[index] = nullptr;
        node->UpdateAndUpload(tween, buffer);
    }

    void NodeMotionList::HandOverDrawn()
    {
        if (drawnleft > 0)
            for (size_t n = 0; n < drawn.nodes.size(); ++n)
                if (RenderNode* const node = drawn.nodes[n])
                {
                    Mat4 matrix;
                    Vec4 colour;
                    Draw(drawn.entries[n], drawn.targets[n], drawntween, matrix, colour);
                    node->KeepDrawn(matrix, colour);
                }
        ClearListing(drawn);
        drawnleft = 0;
    }

    void NodeMotionList::Clear()
    {
        ClearListing(listed);
        highestid = -1;
    }

    void NodeMotionList::ClearListing(Listing& listing)
    {
        listing.nodes.clear();
        listing.entries.clear();
        listing.targets.clear();
    }
}
