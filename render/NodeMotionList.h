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
    // list order, without touching the nodes; every other node draws and writes itself.
    // A node drawn from its copy finds its drawn matrix and colour here until it takes them (it moves again, its
    // record is rebuilt, it is read, it gains a kid, it changes world); the next walk hands them to the nodes
    // that have not taken them.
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
        // Whether the node is at the slot, waiting for the walk.
        bool Holds(uint32_t slot, const RenderNode* node) const;

        // The matrix and colour a walk drew the node at from its copy, if the node has not taken them since
        // (false and nothing written otherwise).
        bool Drawn(uint32_t slot, const RenderNode* node, Mat4& matrix, Vec4& colour) const;
        // The same, and the list lets go of them.
        bool TakeDrawn(uint32_t slot, const RenderNode* node, Mat4& matrix, Vec4& colour);
        // The list lets go of them unread (the node draws itself anew).
        void DropDrawn(uint32_t slot, const RenderNode* node);

        // Draws every listed node at `tween` and writes its record into the buffer (the nodes with their own
        // records write theirs; without a buffer each builds its own), then empties the list.
        void Walk(float tween, GPUBuffer* buffer);
        // Empties the list; the nodes on it are no longer moving.
        void Clear();

        size_t size() const { return listed.nodes.size(); }
        bool empty() const { return listed.nodes.empty(); }
        RenderNode* front() const { return listed.nodes.front(); }
        auto begin() const { return listed.nodes.begin(); }
        auto end() const { return listed.nodes.end(); }

    private:
        struct Entry
        {
            NodeMotionState state;
            int32_t id = -1;
            uint32_t words[4] = {};
            bool plain = false;
        };

        // The copies one walk draws from: the nodes, their motion and newest matrices.
        struct Listing
        {
            std::vector<RenderNode*> nodes;
            std::vector<Entry> entries;
            std::vector<Mat4> targets;
        };

        // The listing that holds the node's drawn matrix, or null.
        const Listing* DrawnIn(uint32_t slot, const RenderNode* node) const;
        static void Draw(const Entry& entry, const Mat4& target, float tween, Mat4& matrix, Vec4& colour);
        // The nodes of the last walk that have not taken their drawn matrices get them now.
        void HandOverDrawn();
        // Draws the plain entries from `first` on into the buffer's host copy up to the next entry that draws
        // itself, which is returned (or the end).
        size_t WritePlainRun(size_t first, float tween, GPUBuffer& buffer);
        void WriteSelfDrawn(size_t index, float tween, GPUBuffer* buffer);
        static void ClearListing(Listing& listing);

        // This frame's listing; while walking, the slots before `walked` are done.
        Listing listed;
        size_t walked = 0;
        bool walking = false;
        float walktween = 1.0f;
        // The highest id of a plain entry listed, for one reservation of the buffer per walk.
        int32_t highestid = -1;
        // The last walk's listing: its nodes drawn from their copies (null where a node drew itself or took its
        // drawn matrix since), how many of them are left, and the tween they were drawn at.
        Listing drawn;
        size_t drawnleft = 0;
        float drawntween = 1.0f;
    };
}
