#pragma once

#include "core/Object.h"
#include "core/Prefetch.h"
#include "culling/CullingView.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Vornek::Core
{
    class IDHandle;
}

namespace Vornek::Render
{
    class RenderNode;
}

namespace Vornek::Culling
{
    class CullingCamera;
    class CullingOctreeNode;
    class CullingSurface;
    class CullingWorld;

    // The culling-thread twin of a render node and the base of every culled scene object: its transform, bounds,
    // place in the hierarchy and the octree, flags, render layers and instance id. The render twin makes it (and
    // writes its renderable count, shadow flag and, for its own initialisation, its id and back reference before
    // the node is reachable from any world, parent or cell); afterwards only commands posted to the culling thread
    // change it.
    class CullingNode : public Object
    {
    public:
        CullingNode();
        ~CullingNode() override = default;

        virtual void SetMesh(std::shared_ptr<CullingSurface> surface);
        virtual void SetReflection(bool value);
        // Stores the handle and takes its first id.
        virtual void SetIDHandle(std::shared_ptr<Core::IDHandle> handle);
        virtual void SetRenderLayers(uint32_t layers);
        // True when the node or any ancestor is hidden.
        virtual bool GetHidden() const;
        virtual void SetStatic(bool value) { isstatic = value; }
        // The render twin is gone: the node leaves its parent and is hidden for good.
        virtual void Release();
        virtual void SetUserValue(int64_t value) { uservalue = value; }
        virtual void SetHidden(bool value);
        // A change makes the holding octree cell rebuild its cached contents (it files by shadow class).
        virtual void SetShadows(bool value);
        // Switching off forgets the per-view states.
        virtual void SetOcclusionCulling(bool value);
        virtual void SetRenderableCount(int32_t count);
        virtual void SetSkeleton(int32_t id);
        // True when the previous transform was saved in the frame before the current one.
        virtual bool GetMoved() const;
        virtual void UpdatePreviousTransform();
        virtual Mat4 GetBoundsMatrix() const;
        // The rotations of the current and the previous transform, worked out from their matrices when asked (no
        // culling step reads them, and a moving node would otherwise take a quaternion apart every frame).
        Quat GetRotation() const { return matrix.GetQuaternion(); }
        Quat GetPreviousRotation() const { return prevmatrix.GetQuaternion(); }
        // Asks the memory system for what SetMatrix writes, ahead of a packed run reaching the node: the flags
        // beside the cell reference, then the transform and the saved one (together, apart from the boxes).
        void PrefetchMatrixChange() const
        {
            PrefetchLineForWrite(&octreecell);
            PrefetchLinesForWrite(&position, &movedframe + 1);
        }
        // The same for SetBounds of one box (index 0 to 2): the cell reference and the flags beside it, and the box.
        void PrefetchBoxChange(int index) const
        {
            PrefetchLineForWrite(&octreecell);
            PrefetchLinesForWrite(&bounds[index], &bounds[index] + 1);
        }
        // Asks for what a view's cull, or filing the node's drawables in its cell, reads of the node: the front of
        // the object (flags, layers, id, kids, twin, mesh and id handle) and the first lines after the base, where
        // a subclass keeps what its own cull reads (a model its levels). The walk keeps the centre of the node's own
        // box packed.
        void PrefetchCull() const { PrefetchCollect(); }
        void PrefetchCollect() const
        {
            PrefetchLines(this, &octreecell + 1);
            const auto* end = reinterpret_cast<const char*>(this) + sizeof(CullingNode);
            PrefetchLine(end);
            PrefetchLine(end + 55);
        }
        // Asks for what an octree cell reads of the node when it packs it: the front, the recursive box and the
        // first line of a subclass's own fields (a model's kept surface).
        void PrefetchPack() const
        {
            PrefetchLinesForWrite(this, &octreecell + 1);
            PrefetchLines(&bounds[1], &bounds[2]);
            PrefetchLine(reinterpret_cast<const char*>(this) + sizeof(CullingNode));
        }
        // Asks for the arrays beyond the object that a subclass's cull and filing read, in two steps: step 0 the
        // first arrays (their addresses are in the object, which should have come by then), step 1 the arrays
        // those point to (asked a step later, once the first have come). The base reads none.
        virtual void PrefetchParts(int step) const { static_cast<void>(step); }
        // Index 0 own global box, 1 recursive box (every view test), 2 local box; other indexes are ignored.
        virtual void SetBounds(const Aabb& box, int index);
        // The base's SetBounds for a run of changes: `told` holds the cell the run told last, so that the nodes of
        // one cell tell it without locking their references to it (two atomic steps on the cell's counts) each.
        void SetBoundsInRun(const Aabb& box, int index, std::shared_ptr<CullingOctreeNode>& told);
        // With keep, the previous transform is saved once per frame value, on the first change.
        virtual void SetMatrix(const Mat4& m, bool keep);
        virtual void SetWorld(std::shared_ptr<CullingWorld> world);
        // Records the node for the view and visits its kids (test: the kids' boxes still need the hull test).
        virtual void Cull(const CullingView& view, bool test, int detail);
        // Files the node's drawables in the cell's cached lists; the base passes the cell to its visible kids.
        virtual void Collect(const std::shared_ptr<CullingOctreeNode>& cell);
        // Empty: detached. Setting the same parent again moves the node to the end of the kid list.
        virtual void SetParent(std::shared_ptr<CullingNode> parent);
        virtual bool IsCulled(const CullingCamera& viewer);
        virtual void SetOcclusionState(const CullingCamera& viewer, int32_t state);

        // The entry for a view, made at 0 when absent.
        int32_t& OcclusionState(uint64_t viewer) { return occlusionstates[viewer]; }
        // Whether the node is offered to a view at all (renderable, shown, layers and shadow/reflection filters);
        // the frustum test is the caller's.
        bool Eligible(const CullingView& view) const;

        // Process-wide, in creation order: keys the per-view occlusion states (an address could be reused by a
        // later view) and orders a view's list in its visibility list.
        const uint64_t serial;

        // What every view's walk reads of each offered node, kept together at the front of the object.
        int32_t renderablecount = 0;
        bool hidden = false;
        bool shadows = false;
        bool reflection = true;
        bool occlusionculling = false;
        uint32_t renderlayers = 1;
        int32_t id = 0;
        // The view's distance to the centre of the node's own box, written by whatever hands the node to its cull.
        float distance = 0.0f;
        int32_t skeleton = -1;
        bool isstatic = false;
        std::vector<std::shared_ptr<CullingNode>> kids;
        std::weak_ptr<Render::RenderNode> rendernode;
        std::shared_ptr<CullingSurface> mesh;
        std::shared_ptr<Core::IDHandle> idhandle;
        // Beside the transform, with the two flags below: what a change of the node's matrix or boxes reads.
        std::weak_ptr<CullingOctreeNode> octreecell;
        // The node told its cell that its boxes changed, and the cell has not packed it since (see TellCell).
        bool toldcell = false;
        // The class replaces SetMatrix or SetBounds: a run of changes calls them through the class (the others
        // take the base's own, without reading the object's type, whose line the node's counts share).
        bool ownschanges = false;

        int64_t uservalue = 0;
        std::weak_ptr<CullingWorld> world;
        // The boxes, then the transform and the saved one together: a run of matrices or of one kind of box
        // writes only the lines of its own fields.
        Aabb bounds[3];
        Vec3 position;
        Mat4 matrix;
        Vec3 prevposition;
        Mat4 prevmatrix;
        int64_t movedframe = 0;
        // Per view (by the view's serial): 0 visible, 1 occluded, any other non-zero value also keeps it out.
        std::map<uint64_t, int32_t> occlusionstates;
        int32_t lightprojection = 0;
        std::weak_ptr<CullingNode> parent;

    protected:
        // Tells the holding octree cell that what its walk reads of this node changed; false without a cell.
        bool TellCell();
        // What TellCell tells the node itself first: a subclass that keeps what it derives for its cell's pack
        // forgets it.
        virtual void WalkFactsChanged() {}
    };

    // The culling thread manager's current frame value (0 without an engine).
    int64_t CurrentCullingFrame();
}
