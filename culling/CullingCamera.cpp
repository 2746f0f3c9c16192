/*
 * Keeps a view's frustum as a hull with a small cache of its planes, tests spheres and boxes
 * against it, and converts points between world and target space. Cached planes point outwards, so
 * a positive distance means outside. Two sets of state move separately: UpdateProjection rebuilds
 * the hull and planes from the node's matrix, while Project and UnProject read the snapshot that
 * SyncProjection takes of the camera matrix. A cull refreshes the frustum first, fills the view's
 * list through the octree walk and the light pass, and sorts last, once nothing more is added.
 */
#include "culling/CullingCamera.h"

#include "assets/GameEngine.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/CullingLight.h"
#include "culling/CullingOctreeNode.h"
#include "culling/CullingThreadManager.h"
#include "culling/CullingWorld.h"
#include "culling/SurfaceBatch.h"
#include "culling/VisibilityList.h"
#include "core/Print.h"
#include "math/Transform.h"
#include "render/RenderCamera.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Culling
{
    void CullingCamera::SetRenderCamera(std::weak_ptr<Render::RenderCamera> twin)
    {
        // The copy has to come first, because the next line moves from `twin` and leaves it empty.
        rendernode = twin;
        rendercamera = std::move(twin);
    }

    namespace
    {
        // A zoom this small (a field of view near 180 degrees) would give an infinite frustum.
        constexpr float SmallestZoom = 1.0e-4f;

        // Orthographic (1) and perspective (2) are the modes with a projection.
        bool Projects(int mode)
        {
            return mode == 1 || mode == 2;
        }

        // The distance to the plane of the box corner farthest in front of it (or, with farthest false, the corner
        // farthest behind it): the largest and smallest distance of any point of the box.
        float CornerDistance(const Plane& p, const Aabb& box, bool farthest)
        {
            // Each axis picks its side by the sign of the normal, so one corner answers for all
            // eight. For a plane whose distance is x - 5 and a box from x = 2 to 8, the farthest
            // corner gives 3 and the other -3: the box straddles the plane.
            const Vec3& high = farthest ? box.max : box.min;
            const Vec3& low = farthest ? box.min : box.max;
            return p.DistanceToPoint(p.x > 0.0f ? high.x : low.x, p.y > 0.0f ? high.y : low.y, p.z > 0.0f ? high.z : low.z);
        }
    }

    void OrientHullOutwards(Core::ConvexHull& hull)
    {
        // The planes must be taken from the points as they are now, before their direction is
        // judged against the centre.
        hull.UpdateFacePlanes();
        Vec3 centre;
        for (const Vec3& corner : hull.vertices)
            centre = centre + corner;
        if (!hull.vertices.empty())
            centre = centre * (1.0f / float(hull.vertices.size()));
        // The average of a convex hull's corners lies inside it, so a plane with the centre in
        // front is turned in. Negating all four terms flips the sign of every distance: 2 at the
        // centre becomes -2.
        for (const auto& face : hull.faces)
            if (face->plane.DistanceToPoint(centre) > 0.0f)
                face->plane = Plane(-face->plane.x, -face->plane.y, -face->plane.z, -face->plane.d);
        hull.UpdateBounds();
    }

    CullingCamera::CullingCamera() : frustum(Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f))
    {
        RefreshPlanes();
    }

    void CullingCamera::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        if (x == 0 && y == 0 && width == 0 && height == 0)
        {
            hasviewport = false;
            return;
        }
        viewport = Vec4(float(x), float(y), float(width), float(height));
        hasviewport = true;
    }

    void CullingCamera::SetWorld(std::shared_ptr<CullingWorld> value)
    {
        // Leaving comes before the base call, while `world` still names the old world.
        if (auto old = world.lock(); old && old != value)
            old->RemoveCamera(this);
        // Decided while `world` is still the previous one; setting the same world again therefore
        // adds no second entry to its camera list.
        const bool joins = value && world.lock() != value;
        CullingNode::SetWorld(value);
        // Lights never enter the world's camera list. The camera must already be owned by a shared
        // pointer here, or shared_from_this fails.
        if (joins && !dynamic_cast<CullingLight*>(this))
            value->cameras.push_back(std::static_pointer_cast<CullingCamera>(shared_from_this()));
    }

    // Any mode other than 1 and 2 leaves `out` untouched, so callers must pass it filled. In both
    // modes corners 0 to 3 go round one side of the volume and corner n + 4 lies opposite corner
    // n, which keeps the box hull's faces valid.
    void CullingCamera::BuildFrustumCorners(int mode, const Mat4& m, const Vec2& viewrange, float aspect,
                                            float viewzoom, const iVec2& size, std::array<Vec3, 8>& out) const
    {
        const float n = viewrange.x, f = viewrange.y;
        const float z = std::max(viewzoom, SmallestZoom);
        std::array<Vec3, 8> local;
        if (mode == 1)
        {
            const float width = hasviewport ? viewport.z : float(size.x);
            const float height = hasviewport ? viewport.w : float(size.y);
            // Zoom is pixels per world unit here: 800 by 600 at zoom 100 gives half sizes 4 and 3.
            const float w = width / z * 0.5f, h = height / z * 0.5f;
            local = {Vec3(-w, h, n), Vec3(w, h, n), Vec3(w, -h, n), Vec3(-w, -h, n),
                     Vec3(-w, h, f), Vec3(w, h, f), Vec3(w, -h, f), Vec3(-w, -h, f)};
        }
        else if (mode == 2)
        {
            const float k = 1.0f / z;
            // Half sizes grow with distance: at zoom 1 and aspect 2, a near range of 0.1 gives 0.1
            // high and 0.2 wide, a far range of 1000 gives 1000 and 2000.
            const float hn = n * k, wn = hn * aspect, hf = f * k, wf = hf * aspect;
            local = {Vec3(-wn, -hn, n), Vec3(wn, -hn, n), Vec3(wf, -hf, f), Vec3(-wf, -hf, f),
                     Vec3(-wn, hn, n),  Vec3(wn, hn, n),  Vec3(wf, hf, f),  Vec3(-wf, hf, f)};
        }
        else
            return;
        for (size_t p = 0; p < 8; ++p)
            out[p] = m * local[p];
    }

    // Later changes to zoom, range, mode or matrix do not reach Project and UnProject until this
    // runs again.
    void CullingCamera::SyncProjection()
    {
        projection.matrix = cameramatrix;
        projection.mode = projectionmode;
        projection.zoom = std::max(zoom, SmallestZoom);
        // Half the view's height at distance 1 in perspective: zoom 2 gives 0.5. The raised zoom
        // keeps the division finite.
        projection.tangent = 1.0f / projection.zoom;
        projection.range = range;
    }

    Vec3 CullingCamera::Project(const Vec3& point, const iVec2& targetsize) const
    {
        const Vec3 q = projection.ToCameraSpace(point);
        const float width = float(targetsize.x), height = float(targetsize.y);
        // On or behind the camera plane there is no projection: the point goes to the target's edge on its side at
        // depth 0 (rows count upwards, as camera-space y does).
        if (!(q.z > 0.0f))
            return Vec3(q.x >= 0.0f ? width : 0.0f, q.y >= 0.0f ? height : 0.0f, 0.0f);
        if (!Projects(projection.mode))
            RuntimeError("Invalid projection mode.");
        // Depth is linear in distance, not a depth-buffer value: 250 units with a far range of
        // 1000 gives 0.25.
        const float depth = q.z / projection.range.y;
        // A target with a side of 0 has no pixels to place the point on (the aspect would be no number).
        if (!(targetsize.x > 0 && targetsize.y > 0))
            return Vec3(0.0f, 0.0f, depth);
        const float zoom = projection.zoom;
        float x, y;
        if (projection.mode == 2)
        {
            const float aspect = width / height;
            // On an 800 by 600 target at zoom 1, camera-space (1, 0, 2) gives 1 / 2 * 0.5 / 1.333
            // + 0.5 = 0.6875, which is pixel 550.
            x = q.x / std::fabs(q.z) * 0.5f / aspect * zoom + 0.5f;
            y = q.y / std::fabs(q.z) * 0.5f * zoom + 0.5f;
        }
        else
        {
            // The orthographic target shows width / zoom by height / zoom world units centred on the camera.
            x = q.x * zoom / width + 0.5f;
            y = q.y * zoom / height + 0.5f;
        }
        return Vec3(x * width, y * height, depth);
    }

    Vec3 CullingCamera::UnProject(const Vec3& fractions, const iVec2& targetsize) const
    {
        Vec3 out(fractions.x, fractions.y, std::max(fractions.z * projection.range.y, projection.range.x));
        // In perspective a target without pixels puts the point on the view's axis, with x and y
        // both 0.
        const bool pixels = targetsize.x > 0 && targetsize.y > 0;
        const float zoom = projection.zoom;
        if (projection.mode == 2)
        {
            const float aspect = pixels ? float(targetsize.x) / float(targetsize.y) : 0.0f;
            // Reverses Project's perspective step: fraction 0.6875 at depth 2 and aspect 1.333
            // gives 0.1875 * 2 * 1.333 * 2 = 1.
            out.x = (fractions.x - 0.5f) * (2.0f / zoom) * aspect * out.z;
            out.y = pixels ? (fractions.y - 0.5f) * (2.0f / zoom) * out.z : 0.0f;
        }
        else if (projection.mode == 1)
        {
            out.x = (fractions.x - 0.5f) * float(targetsize.x) / zoom;
            out.y = (fractions.y - 0.5f) * float(targetsize.y) / zoom;
        }
        return projection.ToWorldSpace(out);
    }

    void CullingCamera::RefreshPlanes()
    {
        // The cache holds at most six planes, and none without a hull. It is a copy, so it has to
        // be refreshed after each change to the hull's planes.
        planecount = frustum ? int(std::min<size_t>(frustum->faces.size(), planes.size())) : 0;
        for (int n = 0; n < planecount; ++n)
            planes[size_t(n)] = frustum->faces[size_t(n)]->plane;
    }

    void CullingCamera::UpdateProjection(const std::shared_ptr<CullingBuffer>& buffer)
    {
        // A missing buffer counts as 0 by 0, and the aspect then falls back to 1.
        const iVec2 size = buffer ? buffer->size : iVec2();
        UpdatePreviousTransform();
        if (!frustum)
            frustum = Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f);
        std::array<Vec3, 8> corners;
        // Starting from the hull's present corners means a mode without a projection writes the
        // same points back and keeps the old frustum.
        std::copy_n(frustum->vertices.begin(), 8, corners.begin());
        const float aspect = size.y > 0 ? float(size.x) / float(size.y) : 1.0f;
        BuildFrustumCorners(projectionmode, matrix, range, aspect, zoom, size, corners);
        std::copy_n(corners.begin(), 8, frustum->vertices.begin());
        // Has to run before the planes are cached, since the tests rely on outward planes.
        OrientHullOutwards(*frustum);
        RefreshPlanes();
    }

    bool CullingCamera::SphereVisible(const Vec3& centre, float radius) const
    {
        // A sphere that just touches a plane still counts as visible, and radius 0 makes this a
        // point test. Near the frustum's edges a sphere can pass although it misses the volume.
        for (int n = 0; n < planecount; ++n)
            if (planes[size_t(n)].DistanceToPoint(centre) > radius)
                return false;
        return true;
    }

    bool CullingCamera::ContainsBox(const Aabb& box) const
    {
        for (int n = 0; n < planecount; ++n)
            if (CornerDistance(planes[size_t(n)], box, true) > 0.0f)
                return false;
        return true;
    }

    uint32_t CullingCamera::PlanesReached(const Aabb& box) const
    {
        uint32_t reached = 0;
        // A box reaching in front of planes 0 and 2 gives binary 101, which is 5.
        for (int n = 0; n < planecount; ++n)
            reached |= uint32_t(CornerDistance(planes[size_t(n)], box, true) > 0.0f) << n;
        return reached;
    }

    bool CullingCamera::OutsideBox(const Aabb& box) const
    {
        // If even the corner farthest behind the plane is in front of it, the whole box is.
        for (int n = 0; n < planecount; ++n)
            if (CornerDistance(planes[size_t(n)], box, false) > 0.0f)
                return true;
        return false;
    }

    bool CullingCamera::IntersectsBox(const Aabb& box) const
    {
        // Wholly in front of one plane: out (a separating plane); wholly behind every plane: in. Only boxes
        // across the boundary need the hull's exact test.
        bool inside = true;
        for (int n = 0; n < planecount; ++n)
        {
            const Plane& p = planes[size_t(n)];
            if (CornerDistance(p, box, false) > 0.0f)
                return false;
            inside = inside && CornerDistance(p, box, true) <= 0.0f;
        }
        return inside || IntersectsBoxAcross(box);
    }

    bool CullingCamera::IntersectsBoxAcross(const Aabb& box) const
    {
        // The hull's own test, whose first steps (its box, then the box's centre and corners against its faces,
        // the point tests of SphereVisible) settle most boxes, run on the plane cache. Without a hull no plane
        // separates anything.
        if (!frustum)
            return true;
        if (!frustum->bounds.IntersectsAabb(box, 0.0f))
            return false;
        // The shortcuts hold only when the cache has every face; with some left out, a point
        // behind all cached planes could still be outside the hull.
        if (planecount == int(frustum->faces.size()))
        {
            if (!SphereVisible(box.center, box.radius))
                return false;
            if (SphereVisible(box.center, 0.0f))
                return true;
            // The bits of `corner` choose maximum or minimum for x, y and z: corner 5 (binary 101)
            // is maximum x, minimum y, maximum z.
            for (int corner = 0; corner < 8; ++corner)
                if (SphereVisible(Vec3(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                                     corner & 4 ? box.max.z : box.min.z),
                                0.0f))
                    return true;
        }
        // Left for boxes with neither centre nor corner inside, such as one whose edge alone cuts
        // through the frustum.
        return frustum->IntersectsAabb(box);
    }

    std::shared_ptr<CameraVisibilityList> CullingCamera::Cull(const std::shared_ptr<CullingWorld>& cullworld,
                                                              const std::shared_ptr<CullingBuffer>& buffer,
                                                              VisibilityList& visibilitylist)
    {
        // Runs before the twin is checked, so the frustum is up to date even when no list comes
        // back.
        UpdateProjection(buffer);
        std::shared_ptr<Render::RenderCamera> twin = rendercamera.lock();
        if (!twin)
            return nullptr;
        auto* light = dynamic_cast<CullingLight*>(this);
        // A reference into the map: a newly made list is stored there at once, and an existing one
        // is cleared and filled again.
        std::shared_ptr<CameraVisibilityList>& list = visibilitylist.cameralists[CameraListKey{serial, twin}];
        if (!list)
            list = Core::CullingThreadManager::CreateCameraVisibilityList();
        list->Clear();
        list->camera = std::static_pointer_cast<CullingCamera>(shared_from_this());
        list->rendermode = rendermode;
        const bool probe = light && light->descriptor.type == 0;
        if ((active && !light) || probe)
        {
            list->gridsize = clustergrid;
            // One word per cluster plus word 0: a 16 by 8 by 24 grid takes 3073 words.
            list->lightgrid.assign(size_t(clustergrid.x) * size_t(clustergrid.y) * size_t(clustergrid.z) + 1, 0u);
        }
        // With no render layers the walk and light passes are skipped, but the view still gets its
        // list, without nodes.
        if (renderlayers != 0)
        {
            if (cullworld && cullworld->octree)
            {
                list->nodes.reserve(recordednodes);
                list->lighthandles.reserve(recordedhandles);
                CullingView view{list, list->batchmaps, cullworld, buffer, *this, twin, light,
                                 matrix.GetTranslation(), projectionmode};
                cullworld->octree->Cull(view, true, true, -1);
            }
            if (!light || probe)
                CullLights(visibilitylist, *list, buffer);
            if (!light)
                CullProbeCaptures(visibilitylist, *list);
        }
        recordednodes = list->nodes.size();
        recordedhandles = list->lighthandles.size();
        for (int pass = 0; pass < 3; ++pass)
            for (auto& entry : list->batchmaps[size_t(pass)])
            {
                entry.second->pass = pass;
                entry.second->Sort();
            }
        // Nearest first; objects at equal distance keep the order they were recorded in.
        std::stable_sort(list->sortedobjects.begin(), list->sortedobjects.end(),
                         [](const SortedObject& a, const SortedObject& b) { return a.distance < b.distance; });
        // Numbered only after sorting, so the index is the final place: distances 7, 2 and 5 get
        // indexes 2, 0 and 1.
        for (size_t n = 0; n < list->sortedobjects.size(); ++n)
            list->sortedobjects[n].index = int32_t(n);
        return list;
    }
}
