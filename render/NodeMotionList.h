#pragma once

#include "render/NodeMotionState.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class GPUBuffer;
    class RenderNode;

    // A world's moving nodes. A node whose record is its plain one (no parent, no kids, one record, no skeleton or
    // owner, not static, nothing changed since it was last built) keeps its motion here, packed: its previous and
    // newest transform, its newest matrix, its id and the record's words that do not move live in arrays indexed by
    // a slot the node holds, and its transform updates write only there. Each frame the walk draws the packed nodes
    // that moved and writes their records from the arrays alone, in the order they moved, without touching the
    // nodes. Every other moving node is listed and draws and writes itself.
    // A packed node takes its motion back (it is unpacked) whenever anything else of it is read or changed: its
    // record's inputs, its family, its world, its static flag, its drawn matrix for a record of its own; the next
    // frame it moves with a plain record it is packed again. A world that goes away hands its packed nodes their
    // motion back.
    class NodeMotionList
    {
    public:
        NodeMotionList() = default;
        NodeMotionList(const NodeMotionList&) = delete;
        NodeMotionList& operator=(const NodeMotionList&) = delete;
        ~NodeMotionList();

        // Nodes that draw themselves: listed for this frame's walk, at the returned slot.
        uint32_t Add(RenderNode* node);
        // The node leaves the listing (nothing unless it is the one at the slot).
        void Forget(uint32_t slot, const RenderNode* node);
        // Whether the node is listed at the slot, waiting for the walk.
        bool Holds(uint32_t slot, const RenderNode* node) const;

        // The node's motion moves into the arrays (listed as moving in this frame); returns its packed slot.
        // `framestamp` is its render frame stamp (RenderNode::SetMatrix), `words` words 9, 10, 11 and 15 of its
        // plain record.
        uint32_t Pack(RenderNode* node, const NodeMotionState& state, const Mat4& target, int64_t framestamp,
                      int id, const uint32_t* words);
        // A packed node's transform update in the render frame of `stamp`: its first in that frame keeps the
        // newest transform as the one to interpolate from. It is drawn at the new matrix until the walk draws it.
        // False, and nothing changed, for an update after the walk of its frame drew the node.
        bool MovePacked(uint32_t slot, int64_t stamp, const Mat4& matrix, const Vec3& position, const Quat& rotation,
                        const Vec3& scale, const Vec4& colour)
        {
            PackedMotion& packed = motions[slot];
            const bool first = packed.framestamp != stamp;
            if (!first && !packed.moving)
                return false;
            NodeMotionState& state = packed.state;
            if (first)
                state.Settle();
            packed.framestamp = stamp;
            state.position = position;
            state.rotation = rotation;
            state.scale = scale;
            state.colour = colour;
            targets[slot].matrix = matrix;
            packed.drawntween = 1.0f;
            if (!packed.moving)
                ListMoving(slot);
            return true;
        }
        // Whether the packed node waits for the walk in this frame.
        bool IsMoving(uint32_t slot) const { return motions[slot].moving; }
        // The packed node's motion back to it (RenderNode::Unpacked); the slot is free afterwards. Returns whether
        // it was waiting for the walk (it is then to be listed as a node that draws itself).
        bool Unpack(uint32_t slot);
        // Every packed node takes its motion back (its world goes away).
        void UnpackAll();
        // The packed node's drawn matrix and colour, and its newest matrix.
        void Drawn(uint32_t slot, Mat4& matrix, Vec4& colour) const;
        const Mat4& Target(uint32_t slot) const { return targets[slot].matrix; }
        // Asks the memory system for what a transform update of the packed node writes.
        void PrefetchPacked(uint32_t slot) const;

        // Draws every moving node at `tween` and writes its record into the buffer (the listed nodes write their
        // own; without a buffer every node builds its own), then empties the listing.
        void Walk(float tween, GPUBuffer* buffer);
        // The same, but the nodes stay moving: frames between two batches draw them again at a later tween. A walk
        // at the tween of the walk before, with nothing moved since, writes the same records and is skipped.
        void Redraw(float tween, GPUBuffer* buffer);
        // Snaps every moving node to its newest transform (writing the records a walk at 1 writes, unless the last
        // walk was at 1 and nothing moved since), then empties the listing.
        void Settle(GPUBuffer* buffer);
        // The tween of the last walk since a node last moved (NaN when none).
        float WalkedTween() const { return walkedtween; }
        // Empties the listing; the nodes on it are no longer moving.
        void Clear();
        // The packed nodes that wait for the walk are unpacked and listed: every moving node draws itself.
        void ListPackedNodes();

        // Moving nodes, packed or listed.
        size_t size() const { return listed.size() + moving.size() - stalemoving; }
        bool empty() const { return size() == 0; }
        // The listed nodes (after ListPackedNodes, every moving node).
        RenderNode* front() const { return listed.front(); }
        auto begin() const { return listed.begin(); }
        auto end() const { return listed.end(); }
        // Slots the arrays hold, taken or free.
        size_t PackedCapacity() const { return owners.size(); }

    private:
        // What a transform update writes, a line-aligned pair of cache lines per node.
        struct alignas(64) PackedMotion
        {
            NodeMotionState state;
            int64_t framestamp = 0;
            // The tween it was drawn at last (1: its newest matrix).
            float drawntween = 1.0f;
            bool moving = false;
        };
        struct alignas(64) PackedTarget
        {
            Mat4 matrix;
        };
        // What the walk reads of a packed node beside its motion: its id and the record's words that do not move.
        struct PackedRecord
        {
            int32_t id = -1;
            uint32_t words[4] = {};
        };

        // Inline: every packed node's first transform update of a frame lists it.
        void ListMoving(uint32_t slot)
        {
            walkedtween = std::numeric_limits<float>::quiet_NaN();
            motions[slot].moving = true;
            moving.push_back(slot);
            highestid = std::max(highestid, records[slot].id);
        }
        static void Draw(const NodeMotionState& state, const Mat4& target, float tween, Mat4& matrix,
                         Vec4& colour);
        void WritePacked(float tween, GPUBuffer& buffer, bool keep);
        void WriteListed(float tween, GPUBuffer* buffer, bool keep);
        void Walk(float tween, GPUBuffer* buffer, bool keep);
        // Frees the slots given up while they waited for the walk, now that no moving entry names them.
        void EndFrame();

        // The packed arrays, by slot.
        std::vector<PackedMotion> motions;
        std::vector<PackedTarget> targets;
        std::vector<PackedRecord> records;
        std::vector<RenderNode*> owners;
        std::vector<uint32_t> freeslots;
        // This frame's moving packed slots, in the order they moved; slots given up since (`stalemoving` of them)
        // are skipped and freed once the frame's walk is done.
        std::vector<uint32_t> moving;
        std::vector<uint32_t> freeafterwalk;
        size_t stalemoving = 0;
        // The highest id of a moving packed node, for one reservation of the buffer per walk.
        int32_t highestid = -1;

        // The nodes that draw themselves, listed this frame; while walking, the slots before `walked` are done.
        std::vector<RenderNode*> listed;
        size_t walked = 0;
        float walkedtween = std::numeric_limits<float>::quiet_NaN();
    };
}
