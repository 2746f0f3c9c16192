#pragma once

#include "core/Object.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Quat.h"
#include "math/Vec4.h"
#include "math/iVec4.h"

#include <atomic>
#include <memory>

namespace Vornek::Culling
{
    class CullingNode;
}

namespace Vornek::Render
{
    class RenderWorld;
    class RenderSkeleton;

    // The render-thread twin of a plain entity. Made on the main thread (its counts are written before it is
    // shared), then changed only by commands that run on the render thread. Until the renderer gives it a body each
    // operation stores its values and reports itself through the twin trace.
    class RenderNode : public Object
    {
    public:
        // The renderable count is written before the twin is shared.
        explicit RenderNode(int renderablecount = 0);
        ~RenderNode() override = default;

        virtual void SetWorld(std::shared_ptr<RenderWorld> world);
        virtual void SetRenderableCount(int count);
        // Kind 0 the global box, 1 the recursive box, 2 the local box.
        virtual void SetBounds(const Aabb& box, int kind);
        virtual void SetParent(std::shared_ptr<RenderNode> parent);
        virtual void SetHidden(bool hidden);
        virtual void SetShadows(bool shadows);
        virtual void SetOcclusionCulling(bool culling);
        virtual void SetReflection(bool reflection);
        virtual void SetRenderLayers(unsigned layers);
        virtual void SetRenderFlag(bool flag);
        virtual void SetVector(float a, float b, float c, float d);
        // The transform update of one frame: global matrix, local position, local rotation, scale, colour and the
        // velocity used for motion blur.
        virtual void SetTransform(const Mat4& matrix, const Vec3& position, const Quat& rotation, const Vec3& scale,
                                  const Vec4& color, const Vec3& velocity);
        virtual void ResetMotion();
        virtual void SetStatic(bool isStatic);
        // The skeleton that skins the node's skinned meshes (empty: none).
        virtual void SetSkeleton(std::shared_ptr<RenderSkeleton> skeleton);
        // A sprite's view mode (how the quad turns towards the camera) and its clip rectangle (x, y, width, height).
        virtual void SetViewMode(int mode);
        virtual void SetClipRegion(bool enabled, const iVec4& region);
        // Runs on the render thread as the twin's last command; the command that calls it holds the last
        // reference, so the twin is destroyed there.
        virtual void Release();

        int GetRenderableCount() const { return renderablecount; }
        // The identifier the renderer publishes; -1 while the node is not registered.
        int GetId() const { return id.load(std::memory_order_acquire); }

        std::shared_ptr<Culling::CullingNode> cullingnode;
        // Marks a sprite's twin; written before the twin is shared.
        bool sprite = false;

    protected:
        std::atomic<int> id{-1};
        int renderablecount = 0;
        std::weak_ptr<RenderWorld> world;
        std::weak_ptr<RenderNode> parent;
        Aabb bounds[3];
        bool hidden = false;
        bool shadows = false;
        bool occlusionculling = false;
        bool reflection = true;
        bool renderflag = true;
        bool isstatic = false;
        unsigned renderlayers = 1;
        Vec4 vector;
        Mat4 matrix;
        std::shared_ptr<RenderSkeleton> skeleton;
        int viewmode = 0;
        bool clipenabled = false;
        iVec4 clipregion;
    };

    // Text of a box and of a matrix for the twin trace.
    std::string TwinBoxText(const Aabb& box);
    std::string TwinMatrixText(const Mat4& matrix);
}
