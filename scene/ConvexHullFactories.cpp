/*
 * Builds ready-made convex hulls around the origin: box, cone, cylinder, sphere and wedge. Each
 * factory adds its vertices first, in a fixed numbering, then names the corners of its faces by
 * those numbers, and ends in Finish, which prepares the hull for use. Sizes are full extents and
 * are halved where the corners are placed. The round shapes return null when given too few
 * segments, so their callers must check the result.
 */
#include "scene/ConvexHull.h"

#include "scene/Face.h"

#include <cmath>
#include <initializer_list>

namespace Vornek::Core
{
    namespace
    {
        constexpr float TwoPi = 6.2831855f;
        constexpr float Pi = 3.1415927f;

        // Corners are positions in the hull's vertex list and must go round the rim of the
        // polygon, not across it. Either turning sense will do, since Finish orients the faces
        // afterwards.
        void AddPolygon(ConvexHull& hull, std::initializer_list<int> corners, int smoothinggroups = 0)
        {
            auto face = hull.AddFace();
            for (int corner : corners)
                face->AddIndice(corner);
            face->SetSmoothingGroups(smoothinggroups);
        }

        // Call it once the last vertex and face are in: the edges come from the faces, so a face
        // added later has none until BuildEdges runs again.
        std::shared_ptr<ConvexHull> Finish(const std::shared_ptr<ConvexHull>& hull)
        {
            hull->Update();
            hull->OrientFaces();
            hull->BuildEdges();
            return hull;
        }

        // The point of segment i on an ellipse of half sizes (w, d) in the plane y.
        Vec3 RingPoint(int i, int segments, float w, float y, float d)
        {
            // w and d are halved below, so callers pass the full width and depth: with w 4,
            // segment 0 lies at x 2.
            const float a = float(i) * (1.0f / float(segments)) * TwoPi;
            return Vec3(std::cos(a) * w * 0.5f, y, std::sin(a) * d * 0.5f);
        }
    }

    std::shared_ptr<ConvexHull> CreateBoxConvexHull(float width, float height, float depth)
    {
        auto hull = CreateConvexHull();
        const float x = width / 2, y = height / 2, z = depth / 2;
        // Vertices 0 to 3 are the bottom and 4 to 7 the top; vertex n + 4 sits right above vertex
        // n.
        hull->AddVertex(-x, -y, -z);
        hull->AddVertex(x, -y, -z);
        hull->AddVertex(x, -y, z);
        hull->AddVertex(-x, -y, z);
        hull->AddVertex(-x, y, -z);
        hull->AddVertex(x, y, -z);
        hull->AddVertex(x, y, z);
        hull->AddVertex(-x, y, z);
        AddPolygon(*hull, {3, 2, 1, 0});
        AddPolygon(*hull, {4, 5, 6, 7});
        AddPolygon(*hull, {0, 3, 7, 4});
        AddPolygon(*hull, {1, 2, 6, 5});
        AddPolygon(*hull, {0, 1, 5, 4});
        AddPolygon(*hull, {6, 7, 3, 2});
        return Finish(hull);
    }

    std::shared_ptr<ConvexHull> CreateConeConvexHull(float width, float height, float depth, int segments)
    {
        if (segments < 3)
            return nullptr;
        auto hull = CreateConvexHull();
        for (int i = 0; i < segments; ++i)
        {
            const Vec3 p = RingPoint(i, segments, width, -height / 2, depth);
            hull->AddVertex(p.x, p.y, p.z);
        }
        // The apex takes index segments, right after the ring. With 4 segments the last side is
        // {3, 0, 4}, the modulo closing the ring.
        hull->AddVertex(0, height / 2, 0);
        auto base = hull->AddFace();
        for (int i = 0; i < segments; ++i)
            base->AddIndice(i);
        for (int k = 0; k < segments; ++k)
            AddPolygon(*hull, {k, (k + 1) % segments, segments}, 1);
        return Finish(hull);
    }

    std::shared_ptr<ConvexHull> CreateCylinderConvexHull(float width, float height, float depth, int segments)
    {
        if (segments < 3)
            return nullptr;
        auto hull = CreateConvexHull();
        for (float y : {-height / 2, height / 2})
            for (int i = 0; i < segments; ++i)
            {
                const Vec3 p = RingPoint(i, segments, width, y, depth);
                hull->AddVertex(p.x, p.y, p.z);
            }
        // Vertex segments + i lies straight above vertex i. Both caps list their corners in the
        // same sense, so they rely on OrientFaces to end up facing opposite ways.
        auto bottom = hull->AddFace();
        auto top = hull->AddFace();
        for (int i = 0; i < segments; ++i)
        {
            bottom->AddIndice(i);
            top->AddIndice(segments + i);
        }
        for (int m = 0; m < segments; ++m)
        {
            // With 6 segments the last side has m 5 and next 0, which gives the corners {5, 0, 6,
            // 11}.
            const int next = (m + 1) % segments;
            AddPolygon(*hull, {m, next, segments + next, segments + m}, 1);
        }
        return Finish(hull);
    }

    std::shared_ptr<ConvexHull> CreateSphereConvexHull(float width, float height, float depth, int segments)
    {
        // With 3 segments rings would be 1, leaving no ring of vertices for the two caps to join.
        if (segments < 4)
            return nullptr;
        auto hull = CreateConvexHull();
        const int rings = segments / 2;
        hull->AddVertex(0, height / 2, 0);
        // The poles are single vertices, so only the rings between them are made: 8 segments give
        // rings at 45, 90 and 135 degrees and 26 vertices in all.
        for (int i = 1; i < rings; ++i)
        {
            const float t = float(i) / float(rings) * Pi;
            for (int j = 0; j < segments; ++j)
            {
                const float a = float(j) * (1.0f / float(segments)) * TwoPi;
                hull->AddVertex(std::sin(t) * std::cos(a) * width / 2, std::cos(t) * height / 2,
                                std::sin(t) * std::sin(a) * depth / 2);
            }
        }
        const int bottom = hull->AddVertex(0, -height / 2, 0);
        // Vertex j (0-based) of ring r (1-based).
        auto ring = [segments](int r, int j) { return 1 + (r - 1) * segments + (j % segments); };
        for (int j = 0; j < segments; ++j)
            AddPolygon(*hull, {0, ring(1, j), ring(1, j + 1)}, 1);
        for (int j = 0; j < segments; ++j)
            AddPolygon(*hull, {bottom, ring(rings - 1, j), ring(rings - 1, j + 1)}, 1);
        // When rings is 2 the caps already close the shape and this loop does nothing. The upper
        // and lower sides of a quad span the same two angles, so they are parallel and the quad is
        // flat.
        for (int r = 1; r + 1 < rings; ++r)
            for (int j = 0; j < segments; ++j)
                AddPolygon(*hull, {ring(r, j), ring(r, j + 1), ring(r + 1, j + 1), ring(r + 1, j)}, 1);
        return Finish(hull);
    }

    std::shared_ptr<ConvexHull> CreateWedgeConvexHull(float width, float height, float depth)
    {
        auto hull = CreateConvexHull();
        const float x = width / 2, y = height / 2, z = depth / 2;
        // Vertices 4 and 5 stand above 0 and 3, with nothing above 1 and 2, so {1, 2, 5, 4} is the
        // slope falling towards +x.
        hull->AddVertex(-x, -y, -z);
        hull->AddVertex(x, -y, -z);
        hull->AddVertex(x, -y, z);
        hull->AddVertex(-x, -y, z);
        hull->AddVertex(-x, y, -z);
        hull->AddVertex(-x, y, z);
        AddPolygon(*hull, {3, 2, 1, 0});
        AddPolygon(*hull, {0, 3, 5, 4});
        AddPolygon(*hull, {1, 2, 5, 4});
        AddPolygon(*hull, {0, 1, 4});
        AddPolygon(*hull, {3, 5, 2});
        return Finish(hull);
    }
}
