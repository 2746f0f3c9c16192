#pragma once

#include "render/NodeMotionState.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class GPUBuffer;
    class RenderNode;

    // A world's nodes that moved in this render frame (a node leaves the list when it changes world or is
    // destroyed, so the list holds no references), with a packed copy of what drawing each one needs: its
    // motion state and newest matrix and, for a node whose record is its plain one (no parent, no kids, one
    // record, no skeleton or owner, nothing changed since it was last built), its id and the record's words that
    // do not move. The walk over the list draws those nodes and writes their records from the copies alone, in
    // list order, so the nodes themselves are touched only to take the drawn matrix; every other node draws
    // and writes itself.
    class NodeMotionList
    {
    public:
        // Lists the node and returns its slot. `words` (words 9, 10, 11 and 15 of its record) is null for a node
        // that draws itself.
        uint32_t Add(RenderNode* node, const NodeMotionState& state, const Mat4& target, int id,
                     const uint32_t* words);
        // The node leaves the list (nothing unless it is the one at the slot).
        void Forget(uint32_t slot, const RenderNode* node);
        // The node changed its transform again in the same frame (nothing unless it is the one at the slot).
        void Store(uint32_t slot, const RenderNode* node, const NodeMotionState& state, const Mat4& target);
        // The node draws and writes itself (a record input or its family changed).
        void DrawItself(uint32_t slot, const RenderNode* node);

        // Draws every listed node at `tween` and writes its record into the buffer (the nodes with their own
        // records write theirs; without a buffer each builds its own), then empties the list.
        void Walk(float tween, GPUBuffer* buffer);
        // Empties the list; the nodes on it are no longer moving.
        void Clear();

        size_t size() const { return nodes.size(); }
        bool empty() const { return nodes.empty(); }
        RenderNode* front() const { return nodes.front(); }
        auto begin() const { return nodes.begin(); }
        auto end() const { return nodes.end(); }

    private:
        struct Entry
        {
            NodeMotionState state;
            int32_t id = -1;
            uint32_t words[4] = {};
            bool plain = false;
        };

        bool Holds(uint32_t slot, const RenderNode* node) const;
        void WritePlainRecord(size_t index, float tween, GPUBuffer& buffer, RenderNode& node);

        std::vector<RenderNode*> nodes;
        std::vector<Entry> entries;
        // The newest matrices, read only when the tween snaps to them.
        std::vector<Mat4> targets;
    };
}
