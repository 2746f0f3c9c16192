/*
 * Runs Bullet's hull computer over the points and walks its edge rings to give each face as a list
 * of corners.
 */
#include "physics/HullPolygons.h"

#include "physics/BulletMath.h"

#include <LinearMath/btConvexHullComputer.h>

namespace Vornek::Physics
{
    std::vector<std::vector<Vec3>> HullPolygons(const std::vector<Vec3>& points)
    {
        std::vector<std::vector<Vec3>> polygons;
        btConvexHullComputer hull;
        // The size test comes first, so points[0] is not reached with an empty vector.
        if (points.size() < 4 || hull.compute(&points[0].x, int(sizeof(Vec3)), int(points.size()), 0, 0) < 0)
            return polygons;
        for (int f = 0; f < hull.faces.size(); ++f)
        {
            const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
            const btConvexHullComputer::Edge* edge = start;
            std::vector<Vec3> polygon;
            // A face's edges form a closed ring; testing after the step adds each edge's target
            // once, so four edges give four corners.
            do
            {
                polygon.push_back(FromBullet(hull.vertices[edge->getTargetVertex()]));
                edge = edge->getNextEdgeOfFace();
            } while (edge != start);
            polygons.push_back(std::move(polygon));
        }
        return polygons;
    }
}
