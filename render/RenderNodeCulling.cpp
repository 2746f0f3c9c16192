#include "render/RenderNode.h"

#include "assets/GameEngine.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "culling/CullingCommands.h"
#include "culling/CullingNodeChanges.h"
#include "culling/CullingNode.h"
#include "culling/CullingSurface.h"
#include "render/RenderMesh.h"
#include "render/RenderNodeKeptBoxes.h"
#include "render/RenderSkeleton.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/TwinTrace.h"

#include <algorithm>

namespace Vornek::Render
{
    // The culling-side half of the render node: each operation forwards what the culling thread needs by a posted
    // command, so the culling thread never reads a member of the render node.

    RenderNode::~RenderNode()
    {
        if (keptboxes)
            keptboxes->Drop(*this);
        LeaveMotionList();
        if (cullingnode)
            Culling::AddCullingCommand([twin = cullingnode] { twin->Release(); });
    }

    template <class TransformUpdate>
    void RenderNode::TakeTransformRange(const std::vector<TransformUpdate>& updates, size_t first, size_t last,
                                        Culling::CullingNodeChanges* run, std::shared_ptr<RenderWorld>& held)
    {
        // The nodes live apart on the heap: each is asked for some updates ahead, first the node, then its packed
        // motion. A packed node names the world it is packed in; for the others, nodes of one world follow each
        // other, so the world is locked once for them.
        constexpr size_t NodesAhead = 16, MotionAhead = 8;
        const auto holds = [&held](const RenderNode& node) {
            return held && !node.world.owner_before(held) && !held.owner_before(node.world);
        };
        const size_t count = updates.size();
        for (size_t n = first; n < last; ++n)
        {
            if (n + NodesAhead < count)
                updates[n + NodesAhead].node->PrefetchTransform(0, nullptr);
            if (n + MotionAhead < count)
            {
                const RenderNode& ahead = *updates[n + MotionAhead].node;
                ahead.PrefetchTransform(1, ahead.packedworld);
            }
            const TransformUpdate& update = updates[n];
            RenderNode& node = *update.node;
            // A packed node's world lives while it is packed (see RenderNode::SetMatrix).
            RenderWorld* renderworld = node.packedworld;
            if (node.packedslot == NoSlot)
            {
                if (!holds(node))
                    held = node.world.lock();
                renderworld = held.get();
            }
            if (run)
                run->AddMatrix(*node.cullingnode, update.matrix);
            node.TakeTransform(renderworld, update.matrix, update.position, update.rotation, update.scale,
                               update.color, update.velocity);
        }
    }

    void RenderNode::SetTransforms(const std::vector<NodeTransform>& updates)
    {
        // Taking a transform posts nothing else to the culling thread, so the matrices go in one packed run, taken
        // under one lock.
        Culling::HoldCullingChanges([&updates](Culling::CullingNodeChanges* run) {
            std::shared_ptr<RenderWorld> held;
            TakeTransformRange(updates, 0, updates.size(), run, held);
        });
    }

    void RenderNode::TakeHeldTransforms(std::vector<HeldNodeTransform>& updates)
    {
        // A stretch of updates at a time, each under one hold of the culling changes: a stretch is short enough
        // for its nodes to stay cached and for the culling thread never to wait long for the lock, and long
        // enough that the lock is taken rarely.
        constexpr size_t Stretch = 64;
        std::shared_ptr<RenderWorld> held;
        for (size_t first = 0; first < updates.size(); first += Stretch)
        {
            const size_t last = std::min(first + Stretch, updates.size());
            Culling::HoldCullingChanges(
                [&](Culling::CullingNodeChanges* run) { TakeTransformRange(updates, first, last, run, held); });
        }
    }

    void RenderNode::SendCullingWorld(const std::shared_ptr<RenderWorld>& renderworld)
    {
        Culling::AddCullingCommand([twin = cullingnode, value = renderworld ? renderworld->cullingworld : nullptr] {
            twin->SetWorld(value);
        });
    }

    void RenderNode::SendCullingParent(const std::shared_ptr<RenderNode>& node)
    {
        Culling::AddCullingCommand([twin = cullingnode, value = node ? node->cullingnode : nullptr] {
            twin->SetParent(value);
        });
    }

    void RenderNode::SendCullingSkeleton()
    {
        PostToCullingNode([index = skeleton ? skeleton->index : -1](Culling::CullingNode& twin) { twin.SetSkeleton(index); });
    }

    void RenderNode::AllocateID()
    {
        if (idhandle && idhandle->GetCount() >= idcount)
            return;
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine || !engine->renderingthread)
            return;
        // A copy on the motion list carries the old id.
        TakeMotion();
        Core::RenderingThreadManager& manager = *engine->renderingthread;
        // Lists the culling thread made before it ran the new handle's hand-over may name the old ids, and lists
        // take no share of a node's handle: the old one is kept as a released twin is.
        if (idhandle)
            manager.releasedobjects.push_back(std::move(idhandle));
        idhandle = manager.nodeids->AllocateHandle(idcount);
        id.store(idhandle ? idhandle->GetID() : -1, std::memory_order_release);
        if (!idhandle)
        {
            // Not drawn: the culling twin keeps no ids, so no list names a record this node cannot write.
            manager.ReportNodeIdsFull(idcount);
            return;
        }
        manager.nodeidsfull = false;
        Culling::AddCullingCommand([twin = cullingnode, handle = idhandle] { twin->SetIDHandle(handle); });
    }

    void RenderNode::LinkCullingTwin()
    {
        if (auto self = weak_from_this().lock())
            cullingnode->rendernode = std::static_pointer_cast<RenderNode>(self);
    }

    void RenderNode::SetMesh(std::shared_ptr<RenderMesh> value)
    {
        mesh = std::move(value);
        Culling::AddCullingCommand([twin = cullingnode, surface = mesh ? mesh->cullingsurface : nullptr] {
            twin->SetMesh(surface);
        });
        ReportTwinCall(this, "RenderNode::SetMesh", TwinText(static_cast<const void*>(mesh.get())));
    }

    void RenderNode::SetUserValue(int64_t value)
    {
        uservalue = value;
        PostToCullingNode([value](Culling::CullingNode& twin) { twin.SetUserValue(value); });
    }
}
