#include "render/NodeMotionList.h"

#include "render/GPUBuffer.h"
#include "render/RenderNode.h"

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
        Entry& entry = entries.emplace_back();
        entry.state = state;
        entry.id = id;
        entry.plain = words != nullptr && id >= 0;
        if (entry.plain)
            std::memcpy(entry.words, words, sizeof(entry.words));
        targets.push_back(target);
        nodes.push_back(node);
        return uint32_t(nodes.size() - 1);
    }

    void NodeMotionList::Store(uint32_t slot, const RenderNode* node, const NodeMotionState& state,
                               const Mat4& target)
    {
        if (!Holds(slot, node))
            return;
        entries[slot].state = state;
        targets[slot] = target;
    }

    void NodeMotionList::DrawItself(uint32_t slot, const RenderNode* node)
    {
        if (Holds(slot, node))
            entries[slot].plain = false;
    }

    void NodeMotionList::Forget(uint32_t slot, const RenderNode* node)
    {
        if (Holds(slot, node))
            nodes[slot] = nullptr;
    }

    bool NodeMotionList::Holds(uint32_t slot, const RenderNode* node) const
    {
        // A node listed by a world that is gone, or by another world, finds someone else (or nothing) there.
        return slot < nodes.size() && nodes[slot] == node;
    }

    void NodeMotionList::Walk(float tween, GPUBuffer* buffer)
    {
        // The copies are read in order; the nodes live apart on the heap, so each is asked for some entries
        // ahead (only the drawn matrix of a plain one, all the walk reads of one that draws itself).
        constexpr size_t NodesAhead = 8, RecordsAhead = 4;
        const size_t count = nodes.size();
        for (size_t n = 0; n < count; ++n)
        {
            if (n + NodesAhead < count && nodes[n + NodesAhead])
            {
                if (buffer && entries[n + NodesAhead].plain)
                    nodes[n + NodesAhead]->PrefetchDrawn();
                else
                    nodes[n + NodesAhead]->PrefetchMotion(0);
            }
            if (n + RecordsAhead < count && nodes[n + RecordsAhead] && !(buffer && entries[n + RecordsAhead].plain))
                nodes[n + RecordsAhead]->PrefetchMotion(1);
            RenderNode* const node = nodes[n];
            if (!node)
                continue;
            nodes[n] = nullptr;
            if (buffer && entries[n].plain)
                WritePlainRecord(n, tween, *buffer, *node);
            else
                node->UpdateAndUpload(tween, buffer);
        }
        Clear();
    }

    void NodeMotionList::WritePlainRecord(size_t index, float tween, GPUBuffer& buffer, RenderNode& node)
    {
        const Entry& entry = entries[index];
        Mat4 matrix;
        Vec4 colour;
        if (tween == 1.0f || std::isnan(tween))
        {
            matrix = targets[index];
            colour = entry.state.colour;
        }
        else
            entry.state.Blend(tween, matrix, colour);

        uint32_t words[16];
        words[9] = entry.words[0];
        words[10] = entry.words[1];
        words[11] = entry.words[2];
        words[15] = entry.words[3];
        RenderNode::PlacePlainRecord(words, matrix, colour);
        const uint64_t offset = uint64_t(entry.id) * RecordBytes;
        if (buffer.GetSize() < offset + RecordBytes)
            buffer.Reserve(uint64_t(double(offset + RecordBytes) * 1.3));
        buffer.Write(words, offset, RecordBytes);
        node.FinishMotion(matrix, colour);
    }

    void NodeMotionList::Clear()
    {
        for (const auto& node : nodes)
            if (node)
                node->moving = false;
        nodes.clear();
        entries.clear();
        targets.clear();
    }
}
