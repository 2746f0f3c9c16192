#pragma once

// A view volume worked out from what a view is given (its pose, projection mode, zoom, range and the target's
// size), with the corner tables of the view volume written out here: a check of the culling walk that shares
// nothing with a culling camera's own frustum, plane cache or position.

#include "culling/CullingCamera.h"
#include "culling/CullingLight.h"
#include "math/Plane.h"
#include "math/Transform.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"

#include <array>
#include <cmath>
#include <memory>

namespace Vornek::Testing
{
    class ViewOracle
    {
    public:
        // zoom: 1 / tan(half the vertical field of view) in perspective, target pixels a world unit orthographic.
        ViewOracle(const Mat4& pose, int mode, float zoom, const Vec2& range, const iVec2& size)
            : position(pose.t.xyz()), range(range), mode(mode)
        {
            const float n = range.x, f = range.y;
            std::array<Vec3, 8> local;
            if (mode == 1)
            {
                const float w = float(size.x) / zoom / 2.0f, h = float(size.y) / zoom / 2.0f;
                local = {Vec3(-w, h, n), Vec3(w, h, n), Vec3(w, -h, n), Vec3(-w, -h, n),
                         Vec3(-w, h, f), Vec3(w, h, f), Vec3(w, -h, f), Vec3(-w, -h, f)};
            }
            else
            {
                const float aspect = float(size.x) / float(size.y), k = 1.0f / zoom;
                const float hn = n * k, wn = hn * aspect, hf = f * k, wf = hf * aspect;
                local = {Vec3(-wn, -hn, n), Vec3(wn, -hn, n), Vec3(wf, -hf, f), Vec3(-wf, -hf, f),
                         Vec3(-wn, hn, n),  Vec3(wn, hn, n),  Vec3(wf, hf, f),  Vec3(-wf, hf, f)};
            }
            Vec3 centre;
            for (size_t p = 0; p < 8; ++p)
            {
                hull->vertices[p] = TransformPoint(local[p], pose, Mat4());
                centre = centre + hull->vertices[p] * 0.125f;
            }
            hull->UpdateFacePlanes();
            // Every plane faces away from the middle of the volume.
            for (const auto& face : hull->faces)
                if (face->plane.DistanceToPoint(centre) > 0.0f)
                    face->plane = Plane(-face->plane.x, -face->plane.y, -face->plane.z, -face->plane.d);
            hull->UpdateBounds();
        }

        // A camera's, or a spot light's (its zoom from its cone angle), from the culling twin's settings alone.
        static ViewOracle Of(const Culling::CullingCamera& viewer, const iVec2& size)
        {
            float zoom = viewer.zoom;
            if (const auto* light = dynamic_cast<const Culling::CullingLight*>(&viewer); light && light->descriptor.type == 1)
                zoom = 1.0f / std::tan(light->descriptor.coneangles.x * 0.017453292f);
            return ViewOracle(viewer.matrix, viewer.projectionmode, zoom, viewer.range, size);
        }

        bool SphereVisible(const Vec3& centre, float radius) const
        {
            for (const auto& face : hull->faces)
                if (face->plane.DistanceToPoint(centre) > radius)
                    return false;
            return true;
        }

        // Every corner of the box behind every plane.
        bool Contains(const Aabb& box) const
        {
            for (const auto& face : hull->faces)
                for (int corner = 0; corner < 8; ++corner)
                    if (face->plane.DistanceToPoint(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                                                    corner & 4 ? box.max.z : box.min.z) > 0.0f)
                        return false;
            return true;
        }

        bool Meets(Aabb box) const { return hull->IntersectsAabb(box); }
        float DistanceTo(const Vec3& point) const { return position.DistanceToPoint(point); }

        Vec3 position;
        Vec2 range;
        int mode = 2;

    private:
        std::shared_ptr<Core::ConvexHull> hull = Core::CreateBoxConvexHull(1.0f, 1.0f, 1.0f);
    };
}
