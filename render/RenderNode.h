#pragma once

#include "core/Object.h"
#include "core/Prefetch.h"
#include "culling/CullingCommands.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec4.h"
#include "math/iVec4.h"

#include "math/iVec2.h"
#include "render/NodeMotionState.h"
#include "render/NodeTransform.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Vornek::Core
{
    class IDHandle;
}

namespace Vornek::Culling
{
    class CullingNode;
}

namespace Vornek::Render
{
    class GPUBuffer;
    class RenderMesh;
    class RenderNodeKeptBoxes;
    class RenderWorld;
    class RenderSkeleton;

    // The render-thread twin of a plain entity. Made on the main thread (its counts are written before it is
    // shared), then changed only by commands that run on the render thread: it keeps the transform drawn between
    // the main thread's updates, its place in the hierarchy and its flags, forwards what culling needs to its culling
    // twin, and writes its 64-byte instance record into the instance buffer.
    class RenderNode : public Object
    {
    public:
        // The renderable count is written before the twin is shared.
        explicit RenderNode(int renderablecount = 0);
        // Tells the culling twin that the node is gone.
        ~RenderNode() override;

        virtual void SetWorld(std::shared_ptr<RenderWorld> world);
        virtual void SetRenderableCount(int count);
        // Kind 0 the global box, 1 the recursive box, 2 the local box; the box also goes on to the culling twin.
        virtual void SetBounds(const Aabb& box, int kind);
        // Stores the node's own box of a kind (0 to 2), as SetBounds does, without telling anyone.
        void KeepBounds(const Aabb& box, int kind) { bounds[kind] = box; }
        // The box of a kind (0 to 2) the node was last given, by SetBounds or by a box run (whose records keep the
        // boxes of moving nodes until the next run: Render::RenderNodeKeptBoxes).
        Aabb GetBounds(int kind) const;
        // Whether the point lies in the node's recursive box grown by the margin.
        virtual bool IntersectsPoint(const Vec3& point, float margin) const;
        // SetBounds' report to the twin trace (the box run of Render::RenderNodeBoxes reports through it too).
        void ReportBounds(const Aabb& box, int kind) const;
        virtual void SetParent(std::shared_ptr<RenderNode> parent);
        virtual void SetHidden(bool hidden);
        // Hidden itself, or below a hidden parent.
        virtual bool GetHidden() const;
        virtual void SetShadows(bool shadows);
        virtual void SetOcclusionCulling(bool culling);
        virtual void SetReflection(bool reflection);
        virtual void SetRenderLayers(unsigned layers);
        virtual void SetFlagBit0Clear(bool flag);
        virtual void SetOffsetScale(float a, float b, float c, float d);
        // The transform update of one frame: global matrix, local position, local rotation, scale, colour and the
        // velocity used for motion blur, and an angular velocity the node does not use.
        virtual void SetMatrix(const Mat4& matrix, const Vec3& position, const Quat& rotation, const Vec3& scale,
                               const Vec4& color, const Vec3& velocity, const Vec3& omega);
        // The transform updates of one frame, in order, each as SetMatrix; the culling twins' matrices go to
        // the culling thread in one command (render/RenderNodeCulling.cpp).
        static void SetTransforms(const std::vector<NodeTransform>& updates);
        // The same for updates that hold no share of their nodes (the world's transform list), taken a stretch at
        // a time: the sender keeps each node alive until the list is taken (a world posts its entities' twins'
        // releases behind the list), so nothing is let go.
        static void TakeHeldTransforms(std::vector<HeldNodeTransform>& updates);
        virtual void SetStatic(bool isStatic);
        // The skeleton that skins the node's skinned meshes (empty: none).
        virtual void SetSkeleton(std::shared_ptr<RenderSkeleton> skeleton);
        // A sprite's view mode (how the quad turns towards the camera) and its clip rectangle (x, y, width, height).
        virtual void SetViewMode(int mode);
        virtual void SetClipRegion(bool enabled, const iVec4& region);
        // Takes `idcount` consecutive ids from the rendering thread manager's node pool (the node's slots in the
        // instance buffer) and hands the handle to the culling twin. A node that holds enough ids keeps them, so
        // its culling twin never draws with ids that went back to the pool.
        virtual void AllocateID();
        // The node's single mesh (an entity's collider mesh), drawn by cameras that draw meshes.
        virtual void SetMesh(std::shared_ptr<RenderMesh> mesh);
        virtual void SetUserValue(int64_t value);
        // The entity was given a collider (true) or lost it (false). Given one, the node becomes renderable: the
        // culling twin takes the entity's renderable count (sent just before), and a node in a world takes its ids.
        virtual void SetRenderable(bool shown);
        // Gives the culling twin its weak reference back to this node. The creating code calls it right after
        // making the twin, on the main thread, before anything is posted about it.
        void LinkCullingTwin();
        // Sets (true) or clears bit 6 of the instance flag byte the node hands the shaders (it marks cameras and
        // brushes).
        virtual void SetFlagBit6(bool on);
        // Values kept for whoever reads them (nothing in the engine does yet); the flag rebuilds the record.
        virtual void SetAuxFlag(bool flag);
        virtual void SetAuxIndex(int32_t index);
        virtual void SetAuxCount(int32_t count);
        bool GetAuxFlag() const { return auxflag; }
        int32_t GetAuxIndex() const { return auxindex; }
        int32_t GetAuxCount() const { return auxcount; }
        // The column and row a terrain patch's record carries in place of its colour (only a node with an owner
        // has them: RenderModel keeps them).
        virtual void SetPatch(int32_t column, int32_t row);
        // A hook that does nothing, for kinds of node to fill in.
        virtual void EmptyHook() {}
        // Runs on the render thread as the twin's last command: the culling twin is released, and the rendering
        // thread manager keeps the node (in its released objects) until no visibility list can still name it.
        virtual void Release();

        // Motion and the instance record (render thread). The main thread's transforms arrive at most 60 times a
        // second; between two of them the node is drawn at `tween` (0 to 1) of the way from the previous to the
        // newest one. Update runs for the nodes that moved, parents before their kids.
        virtual void Update(float tween);
        // Update for a node of the world's motion walk, which takes it off the motion list: its record is written
        // at once into the instance buffer (which may be null) instead of being listed for the next upload; kids
        // are updated and listed as by Update.
        void UpdateAndUpload(float tween, GPUBuffer* buffer);
        // Asks the memory system for what the motion walk will read of the node, ahead of the walk reaching it:
        // `stage` 0 for the node itself, 1 (once the node is cached) for its record's storage.
        void PrefetchMotion(int stage) const;
        // The same for a transform update: `stage` 0 for the node's first members, 1 (once they are cached) for
        // its packed motion in the given world (its own, or null), or the rest of the node.
        void PrefetchTransform(int stage, const RenderWorld* renderworld) const;
        // A packed node's motion, handed back by its world's motion list (the node draws itself from now on).
        void Unpacked(const NodeMotionState& state, const Mat4& target, int64_t stamp, const Mat4& drawn,
                      const Vec4& colour);
        // The node was listed to draw itself in its world's walk, at the slot.
        void Listed(uint32_t slot) { motionslot = slot; }
        // Previous transform := newest one, drawn as it is.
        virtual void ResetInterpolation();
        // The same without asking for a new record, and the culling twin takes the drawn matrix.
        virtual void SyncTransform();
        // Fills the node's first 64-byte instance record from its drawn matrix, colour and flags.
        virtual void BuildInstanceData();
        // Builds the records and writes them into the instance buffer at id x 64 (nothing without id or world).
        // Kinds of node change the record through BuildInstanceData.
        virtual void UploadInstanceData();
        // The same into the given instance buffer (the world's upload finds it once for all its nodes); builds the
        // records even without a buffer.
        void UploadInstanceData(GPUBuffer* buffer);
        // Marks the node for the world's next upload of instance records.
        void Invalidate();
        // The record the node built itself last (the motion walk writes a plain record straight into the
        // instance buffer).
        const std::vector<float>& GetInstanceData() const { return instancedata; }
        // The matrix the node was drawn at last, and the newest one the main thread sent.
        Mat4 GetRenderMatrix() const;
        Mat4 GetTargetMatrix() const;
        // Whether the node's motion lives in its world's packed arrays.
        bool IsPacked() const { return packedslot != NoSlot; }
        const std::list<std::shared_ptr<RenderNode>>& GetKids() const { return kids; }
        // The node whose id the record carries in place of the skeleton's slot (a terrain patch's terrain), and the
        // two integers the record then holds in place of the colour.
        virtual std::shared_ptr<RenderNode> GetOwner() const { return nullptr; }
        virtual iVec2 GetPatch() const { return {}; }

        int GetRenderableCount() const { return renderablecount; }
        // The identifier the renderer publishes; -1 while the node is not registered.
        int GetId() const { return id.load(std::memory_order_acquire); }

    protected:
        static constexpr uint32_t NoSlot = UINT32_MAX;
        // Read by every transform update, so kept together at the start of the node: a packed node's update
        // reads nothing else of it and writes nothing of it (its frame stamp is kept with its packed motion), and
        // what it reads (the slot, the static flag, the world it is packed in, the culling twin's address) comes
        // first, in the node's first line. `packedslot` is the node's slot in its world's packed motion arrays
        // (NoSlot while its motion is its own), `motionslot` its place among the world's nodes that draw
        // themselves.
        uint32_t packedslot = NoSlot;
        uint32_t motionslot = 0;
        bool updated = false;
        bool isstatic = false;
        // The record last built is the plain one the packed walk may write.
        bool plainrecord = false;
        // The world whose arrays hold the node's motion while `packedslot` is set. It lives as long: a world
        // hands its packed nodes their motion back before it goes, so a packed node's update needs no lock of
        // `world`.
        RenderWorld* packedworld = nullptr;

    public:
        std::shared_ptr<Culling::CullingNode> cullingnode;

    protected:
        std::weak_ptr<RenderWorld> world;
        int64_t framestamp = 0;

    public:
        std::shared_ptr<Core::IDHandle> idhandle;
        // Consecutive ids the node takes (cameras, lights and terrain take more).
        int idcount = 1;
        // Marks a sprite's twin; written before the twin is shared.
        bool sprite = false;

        // Instance flag bits the shaders read (bit 6 belongs to cameras).
        uint32_t flags = 0;
        // On the world's list of modified nodes.
        bool modified = false;

    protected:
        // Records the node keeps beside its own in the instance buffer, written after them (a camera's post-effect
        // values).
        virtual void WriteExtraRecords(GPUBuffer& buffer);
        // Subclasses make a culling twin of their own kind; its renderable count is written here, before it is
        // shared.
        RenderNode(int renderablecount, std::shared_ptr<Culling::CullingNode> twin);

        // Posts a change of the culling twin to the culling thread (render/RenderNodeCulling.cpp).
        // One command holding the change, not a change wrapped in a command.
        template <class Change>
        void PostToCullingNode(Change change) const
        {
            Culling::AddCullingCommand([twin = cullingnode, change = std::move(change)] { change(*twin); });
        }
        void SendCullingWorld(const std::shared_ptr<RenderWorld>& renderworld);
        void SendCullingParent(const std::shared_ptr<RenderNode>& node);
        void SendCullingSkeleton();
        // SetMatrix without the culling twin's part.
        // Previous transform := newest one (the node's drawn matrix and colour with it).
        void SettleMotion();
        // The updates from `first` to `last` of SetTransforms, their matrices recorded into `run` (null without a
        // culling thread); `held` keeps the world of the last unpacked node.
        template <class TransformUpdate>
        static void TakeTransformRange(const std::vector<TransformUpdate>& updates, size_t first, size_t last,
                                       Culling::CullingNodeChanges* run, std::shared_ptr<RenderWorld>& held);
        // With the node's world locked by the caller (null without one).
        void TakeTransform(RenderWorld* renderworld, const Mat4& matrix, const Vec3& position, const Quat& rotation,
                           const Vec3& scale, const Vec4& color, const Vec3& velocity);
        void ApplyTransform(const Mat4& matrix, const Vec3& position, const Quat& rotation, const Vec3& scale,
                            const Vec4& color);
        void ApplyTransform(RenderWorld* renderworld, const Mat4& matrix, const Vec3& position,
                            const Quat& rotation, const Vec3& scale, const Vec4& color);
        void RegisterMoving(RenderWorld& renderworld);
        // Invalidate with the node's world already at hand.
        void Invalidate(RenderWorld& renderworld);
        void Reparent(const std::shared_ptr<RenderNode>& newparent);
        // The interpolation of Update, then the kids' Update.
        void Smooth(float tween);
        // Leaves the parent's kids.
        void Detach();
        // Takes the node off its world's motion list (it changes world or is destroyed).
        void LeaveMotionList();
        // Whether the node is on its world's motion list, waiting for the walk.
        bool IsListed(const RenderWorld& renderworld) const;
        // A packed node takes its motion back from its world's arrays before anything reads or changes it
        // (nothing for other nodes); if it was waiting for the walk, it is listed to draw itself. Kinds of node
        // with records of their own are never packed, so they read `rendermatrix` as it is.
        void TakeMotion();
        // The same with the node's world at hand (or null).
        void TakeMotion(RenderWorld* renderworld);

        // The drawn matrix and colour; for a packed node TakeMotion brings them up to date.
        Mat4 rendermatrix;
        Vec4 rendercolour = Vec4(1.0f);
        std::atomic<int> id{-1};
        bool renderable = false;
        NodeMotionState motion;
        Mat4 targetmatrix;
        std::vector<float> instancedata = std::vector<float>(16, 0.0f);
        std::list<std::shared_ptr<RenderNode>> kids;
        int renderablecount = 0;
        std::weak_ptr<RenderNode> parent;
        bool hidden = false;
        bool shadows = false;
        bool occlusionculling = false;
        bool reflection = true;
        bool renderflag = true;
        unsigned renderlayers = 1;
        // Texture offset (x, y) and scale (z, w) of a sprite's record.
        Vec4 vector = Vec4(0, 0, 1, 1);
        std::shared_ptr<RenderSkeleton> skeleton;
        int viewmode = 0;
        bool clipenabled = false;
        iVec4 clipregion;
        std::shared_ptr<RenderMesh> mesh;
        int64_t uservalue = 0;
        // Words 9, 10, 11 and 15 of the plain record last built, kept beside the motion state so the node is
        // packed without reading the record's own storage.
        uint32_t plainwords[4] = {};
        // Last: the motion walk reads the members above it (render/RenderNodeMotion.cpp).
        Aabb bounds[3];
        // The store that holds boxes of the node newer than `bounds` (the last box run's), or null.
        RenderNodeKeptBoxes* keptboxes = nullptr;
        friend class RenderNodeKeptBoxes;
        bool auxflag = false;
        int32_t auxindex = 0;
        int32_t auxcount = 1;
    };

    // The render thread's device's instance buffer (the nodes' records by id), or null.
    GPUBuffer* InstanceBufferOfDevice();

    // Text of a box and of a matrix for the twin trace.
    std::string TwinBoxText(const Aabb& box);
    std::string TwinMatrixText(const Mat4& matrix);
}
