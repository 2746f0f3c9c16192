#pragma once

// A view volume worked out from what a view is given (its pose, projection mode, zoom, range and the target's
// size), with its corners, planes and tests written out here: a check of the culling walk that shares nothing with a
// culling camera's frustum, plane cache or position, nor with the convex hulls they are made of. A box meets the
// volume unless a separating axis (a world axis, a face normal of the volume, or a cross product of a world axis and
// an edge of the volume) holds the two apart.

#include "culling/CullingCamera.h"
#include "culling/CullingLight.h"
#include "math/Aabb.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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
            // Corner (x, y, z), each 0 or 1: the low or high side across, up and along the view.
            const auto half = [&](float depth, bool up) {
                if (mode == 1)
                    return (up ? float(size.y) : float(size.x)) / zoom / 2.0f;
                const float h = depth / zoom;
                return up ? h : h * float(size.x) / float(size.y);
            };
            for (int c = 0; c < 8; ++c)
            {
                const float z = (c & 4) ? f : n;
                const float x = ((c & 1) ? 1.0f : -1.0f) * half(z, false);
                const float y = ((c & 2) ? 1.0f : -1.0f) * half(z, true);
                corners[size_t(c)] = Along(pose, Vec3(x, y, z));
            }
            Vec3 centre;
            for (const Vec3& corner : corners)
                centre = centre + corner * 0.125f;
            // Each face by three of its corners: x low and high, y low and high, z near and far.
            const int faces[6][3] = {{0, 2, 4}, {1, 3, 5}, {0, 1, 4}, {2, 3, 6}, {0, 1, 2}, {4, 5, 6}};
            for (size_t face = 0; face < 6; ++face)
            {
                const Vec3 &a = corners[size_t(faces[face][0])], &b = corners[size_t(faces[face][1])],
                           &c = corners[size_t(faces[face][2])];
                Vec3 normal = Cross(b - a, c - a);
                const float length = std::sqrt(Dot(normal, normal));
                normal = normal * (1.0f / length);
                float d = -Dot(normal, a);
                if (Dot(normal, centre) + d > 0.0f)
                {
                    normal = normal * -1.0f;
                    d = -d;
                }
                normals[face] = normal;
                offsets[face] = d;
            }
            // Edge directions: across, up, and the four edges from near to far.
            edges = {corners[1] - corners[0], corners[2] - corners[0], corners[4] - corners[0], corners[5] - corners[1],
                     corners[6] - corners[2], corners[7] - corners[3]};
        }

        // A camera's, or a spot light's (its zoom from its cone angle), from the culling twin's settings alone.
        static ViewOracle Of(const Culling::CullingCamera& viewer, const iVec2& size)
        {
            float zoom = viewer.zoom;
            if (const auto* light = dynamic_cast<const Culling::CullingLight*>(&viewer); light && light->descriptor.type == 1)
                zoom = 1.0f / std::tan(light->descriptor.coneangles.x * 0.017453292f);
            return ViewOracle(viewer.matrix, viewer.projectionmode, zoom, viewer.range, size);
        }

        // Not wholly in front of any face plane.
        bool SphereVisible(const Vec3& centre, float radius) const
        {
            for (size_t face = 0; face < 6; ++face)
                if (Dot(normals[face], centre) + offsets[face] > radius)
                    return false;
            return true;
        }

        // Every corner of the box behind every plane.
        bool Contains(const Aabb& box) const
        {
            for (size_t face = 0; face < 6; ++face)
                for (int corner = 0; corner < 8; ++corner)
                    if (Dot(normals[face], BoxCorner(box, corner)) + offsets[face] > 0.0f)
                        return false;
            return true;
        }

        bool Meets(const Aabb& box) const
        {
            std::vector<Vec3> axes{Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
            axes.insert(axes.end(), normals.begin(), normals.end());
            for (const Vec3& edge : edges)
                for (const Vec3& world : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)})
                {
                    const Vec3 axis = Cross(world, edge);
                    if (Dot(axis, axis) > 1.0e-12f * Dot(edge, edge))
                        axes.push_back(axis);
                }
            for (const Vec3& axis : axes)
            {
                float low = 1e30f, high = -1e30f, boxlow = 1e30f, boxhigh = -1e30f;
                for (const Vec3& corner : corners)
                {
                    low = std::min(low, Dot(axis, corner));
                    high = std::max(high, Dot(axis, corner));
                }
                for (int corner = 0; corner < 8; ++corner)
                {
                    const float along = Dot(axis, BoxCorner(box, corner));
                    boxlow = std::min(boxlow, along);
                    boxhigh = std::max(boxhigh, along);
                }
                if (boxhigh < low || boxlow > high)
                    return false;
            }
            return true;
        }

        float DistanceTo(const Vec3& point) const
        {
            const Vec3 d = point - position;
            return std::sqrt(Dot(d, d));
        }

        Vec3 position;
        Vec2 range;
        int mode = 2;

    private:
        static float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
        static Vec3 Cross(const Vec3& a, const Vec3& b)
        {
            return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        }
        static Vec3 BoxCorner(const Aabb& box, int corner)
        {
            return Vec3(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                        corner & 4 ? box.max.z : box.min.z);
        }
        // A point of the pose's space in world space: its rows are the axes, the last the place.
        static Vec3 Along(const Mat4& pose, const Vec3& local)
        {
            return pose.t.xyz() + pose.i.xyz() * local.x + pose.j.xyz() * local.y + pose.k.xyz() * local.z;
        }

        std::array<Vec3, 8> corners;
        std::array<Vec3, 6> normals;
        std::array<float, 6> offsets{};
        std::array<Vec3, 6> edges;
    };
}
