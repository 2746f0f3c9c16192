#pragma once

// An independent view of a convex polyhedron, built from its vertex positions alone: every plane through three
// vertices that has all vertices on one side is a supporting plane, and a point is inside when it lies behind all of
// them. Double precision, brute force, no use of the hull's faces.

#include "math/Vec3.h"

#include <array>
#include <cmath>
#include <vector>

namespace Vornek::Testing
{
    struct OraclePlane
    {
        std::array<double, 3> n;
        double d;
        double Distance(const std::array<double, 3>& p) const { return n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + d; }
    };

    class HullOracle
    {
    public:
        explicit HullOracle(const std::vector<Vec3>& vertices)
        {
            for (const Vec3& v : vertices)
                points.push_back({double(v.x), double(v.y), double(v.z)});
            const size_t count = points.size();
            for (size_t a = 0; a < count; ++a)
                for (size_t b = a + 1; b < count; ++b)
                    for (size_t c = b + 1; c < count; ++c)
                        TryPlane(points[a], points[b], points[c]);
        }

        // The largest signed distance of the point to a supporting plane: inside at most 0.
        double Depth(const Vec3& p) const
        {
            const std::array<double, 3> q{p.x, p.y, p.z};
            double worst = -1e300;
            for (const OraclePlane& plane : planes)
                worst = std::max(worst, plane.Distance(q));
            return worst;
        }

        // Whether the segment meets the polyhedron, by clipping it against every supporting plane.
        bool SegmentGap(const Vec3& a, const Vec3& b, double& gap) const
        {
            // The smallest depth over a fine walk along the segment: good enough as an oracle with a margin.
            gap = 1e300;
            for (int step = 0; step <= 2000; ++step)
            {
                const float t = float(step) / 2000.0f;
                gap = std::min(gap, Depth(a + (b - a) * t));
            }
            return gap <= 0;
        }

        // Separating-axis test against an axis-aligned box: the smallest separation over the candidate axes
        // (supporting-plane normals, box axes, and their cross products with the polyhedron's edge directions);
        // negative when they overlap.
        double BoxSeparation(const Vec3& low, const Vec3& high) const
        {
            std::vector<std::array<double, 3>> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            for (const OraclePlane& plane : planes)
                axes.push_back(plane.n);
            for (size_t a = 0; a < points.size(); ++a)
                for (size_t b = a + 1; b < points.size(); ++b)
                {
                    const std::array<double, 3> e{points[b][0] - points[a][0], points[b][1] - points[a][1],
                                                  points[b][2] - points[a][2]};
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        std::array<double, 3> unit{0, 0, 0};
                        unit[size_t(axis)] = 1;
                        std::array<double, 3> c{e[1] * unit[2] - e[2] * unit[1], e[2] * unit[0] - e[0] * unit[2],
                                                e[0] * unit[1] - e[1] * unit[0]};
                        const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
                        if (length > 1e-9)
                            axes.push_back({c[0] / length, c[1] / length, c[2] / length});
                    }
                }
            double best = -1e300;
            for (const auto& axis : axes)
            {
                double hullmin = 1e300, hullmax = -1e300;
                for (const auto& p : points)
                {
                    const double s = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
                    hullmin = std::min(hullmin, s);
                    hullmax = std::max(hullmax, s);
                }
                double boxmin = 0, boxmax = 0;
                for (int k = 0; k < 3; ++k)
                {
                    const double lo = axis[size_t(k)] * low[k], hi = axis[size_t(k)] * high[k];
                    boxmin += std::min(lo, hi);
                    boxmax += std::max(lo, hi);
                }
                best = std::max(best, std::max(boxmin - hullmax, hullmin - boxmax));
            }
            return best;
        }

        size_t CountPlanes() const { return planes.size(); }

    private:
        void TryPlane(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c)
        {
            const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const std::array<double, 3> v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length < 1e-9)
                return;
            for (double& x : n)
                x /= length;
            OraclePlane plane{n, -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2])};
            int front = 0, back = 0;
            for (const auto& p : points)
            {
                const double distance = plane.Distance(p);
                front += distance > 1e-6;
                back += distance < -1e-6;
            }
            if (front && back)
                return;
            if (front)
                plane = OraclePlane{{-n[0], -n[1], -n[2]}, -plane.d};
            planes.push_back(plane);
        }

        std::vector<std::array<double, 3>> points;
        std::vector<OraclePlane> planes;
    };
}
