#pragma once

#include "culling/CullingNode.h"
#include "math/Plane.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "math/iVec2.h"
#include "math/iVec3.h"
#include "scene/CameraProjection.h"

#include <array>
#include <memory>

namespace Vornek::Core
{
    class ConvexHull;
}

namespace Vornek::Render
{
    class RenderCamera;
    class RenderLight;
}

namespace Vornek::Culling
{
    class CameraVisibilityList;
    class CullingBuffer;
    class CullingLight;
    class VisibilityList;

    // The culling-thread twin of a render camera, and the base of a light's twin (whose shadow views are culled
    // as cameras): projection, range, viewport, target, the frustum hull, the light-cluster grid and the settings
    // that the camera list copies. Its cull builds one view's camera list per pass: the octree walk through the
    // frustum, then the light pass with the view's light-cluster words.
    class CullingCamera : public CullingNode
    {
    public:
        CullingCamera();
        ~CullingCamera() override = default;

        virtual void SetRenderMode(int32_t mode) { rendermode = mode; }
        virtual void SetActive(bool value) { active = value; }
        virtual void SetDrawMeshes(bool value) { drawmeshes = value; }
        virtual void SetRenderTarget(std::shared_ptr<CullingBuffer> target) { rendertarget = std::move(target); }
        virtual void SetRefraction(bool value) { refraction = value; }
        virtual void SetTessellation(float value) { tessellation = value; }
        virtual void SetClearMode(int32_t mode) { clearmode = mode; }
        virtual void SetSize(int32_t, int32_t, int32_t) {}
        // All four 0: no viewport (the last one is kept).
        virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
        virtual void SetZoom(float value) { zoom = value; }
        virtual void SetProjectionMode(int32_t mode) { projectionmode = mode; }
        virtual void SetBackfaceCulling(int32_t mode) { backfaceculling = mode; }
        // Whether the view's shadows are drawn, as its camera last said.
        virtual void SetShadowRendering(bool value) { shadowrendering = value; }
        bool GetShadowRendering() const { return shadowrendering; }
        // The render twin, as camera and as node (lights are dropped from the lists once it is gone).
        virtual void SetRenderCamera(std::weak_ptr<Render::RenderCamera> twin);
        // The view's light pass: lists its lights, culls the shadow views of the lights marked for redraw and
        // lays out the view's light-cluster words.
        virtual void CullLights(VisibilityList& visibilitylist, CameraVisibilityList& list,
                                const std::shared_ptr<CullingBuffer>& buffer);
        // After a camera's light pass: culls the capture view of each probe the view lists whose capture is asked
        // for (the probe's list goes under its render twin, as a shadow view's does). Lights capture nothing.
        virtual void CullProbeCaptures(VisibilityList& visibilitylist, CameraVisibilityList& list);
        virtual void SetRange(float nearrange, float farrange) { range = Vec2(nearrange, farrange); }
        // The eight corners of the view volume in world space, in the box hull's point order.
        void BuildFrustumCorners(int mode, const Mat4& m, const Vec2& viewrange, float aspect, float viewzoom,
                                 const iVec2& size, std::array<Vec3, 8>& out) const;
        // Pixel x and y of a world point for a target of this size (x rightwards and y upwards, as in camera space;
        // the centre of the view at half the width and height), and its depth as a fraction of the far range, in
        // the space of the last light pass. A point on or behind the camera plane goes to the target's edge on its
        // side at depth 0; in front of it, a mode other than 1 and 2 raises "Invalid projection mode.".
        Vec3 Project(const Vec3& point, const iVec2& targetsize) const;
        // The world point at (x fraction, y fraction upwards, depth fraction of the far range, raised to the near
        // range) of a target of this size; a mode other than 1 and 2 keeps the fractions as camera-space x and y.
        Vec3 UnProject(const Vec3& fractions, const iVec2& targetsize) const;
        // One view's cull in one pass; empty when the render twin is gone.
        virtual std::shared_ptr<CameraVisibilityList> Cull(const std::shared_ptr<CullingWorld>& world,
                                                           const std::shared_ptr<CullingBuffer>& buffer,
                                                           VisibilityList& visibilitylist);
        using CullingNode::Cull;
        // Rebuilds the frustum for the target's size.
        virtual void UpdateProjection(const std::shared_ptr<CullingBuffer>& buffer);
        // Leaves the previous world's camera list and joins the new one's (a camera is culled in one world).
        void SetWorld(std::shared_ptr<CullingWorld> world) override;

        // Frustum tests with the planes of the last projection update (the hull's own tests give the same answers).
        bool SphereVisible(const Vec3& centre, float radius) const;
        bool ContainsBox(const Aabb& box) const;
        // Bit n for each plane n the box's farthest corner lies in front of (none: ContainsBox).
        uint32_t PlanesReached(const Aabb& box) const;
        bool IntersectsBox(const Aabb& box) const;
        // The rest of IntersectsBox for a box no plane separates and not behind every plane (across the view's
        // boundary).
        bool IntersectsBoxAcross(const Aabb& box) const;
        // True when the box lies wholly in front of one plane (a box across a corner of the view may still miss it).
        bool OutsideBox(const Aabb& box) const;
        // The planes those tests use, turned outwards (the first PlaneCount() of them).
        const std::array<Plane, 6>& Planes() const { return planes; }
        int PlaneCount() const { return planecount; }

        bool active = true;
        float tessellation = 0.0f;
        int32_t backfaceculling = -1;
        std::shared_ptr<CullingBuffer> rendertarget;
        iVec3 clustergrid{16, 8, 24};
        bool hasviewport = false;
        Vec4 viewport;
        bool refraction = false;
        std::weak_ptr<Render::RenderCamera> rendercamera;
        float zoom = 1.0f;
        bool drawmeshes = false;
        int32_t clearmode = 1;
        Vec2 range{0.1f, 1000.0f};
        Mat4 cameramatrix;
        int32_t projectionmode = 2;
        std::shared_ptr<Core::ConvexHull> frustum;
        int32_t rendermode = 15;
        bool shadowrendering = true;
        // The projection the light binning works with (matrix, mode, zoom and range of the last light pass).
        CameraProjection projection;

    protected:
        struct NoFrustumYet
        {
        };
        // For twins whose projection makes the frustum when it first places it: no hull and no planes until then
        // (every plane test passes, as with no plane to separate).
        explicit CullingCamera(NoFrustumYet) {}

        // Takes the hull's planes, turned outwards, into the plane cache (none without a hull).
        void RefreshPlanes();
        void SyncProjection();
        // Culls a light's view (its shadow view, or a probe's capture) for this view against a target of the
        // shadow size, under the light's render twin; the twin, or empty when the light's twin or view is gone.
        std::shared_ptr<Render::RenderLight> CullLightView(CullingLight& light, const std::shared_ptr<CullingWorld>& world,
                                                           VisibilityList& visibilitylist);

        std::array<Plane, 6> planes{};
        int planecount = 0;
        // How many nodes and id handles the last cull recorded: the next list is sized for as many (a list of
        // thousands made afresh each pass would be new memory each time).
        size_t recordednodes = 0;
        size_t recordedhandles = 0;
    };

    // Lays out a view's light-cluster words from its cluster map and directional lights: word 0 the offset of the
    // directional block, word 1 + cluster index the offset of the cluster's record (all bits set without lights),
    // the records in cluster order, the directional block, zero words up to a multiple of 4.
    void LayOutLightGrid(CameraVisibilityList& list);

    // Points every face plane of a closed hull away from its centre (hulls whose points are written in place can
    // come out turned in) and refreshes its box.
    void OrientHullOutwards(Core::ConvexHull& hull);
}
