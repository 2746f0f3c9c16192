#pragma once

#include "math/Vec3.h"

#include <vector>

namespace Vornek::Physics
{
    // The faces of the convex hull of the points, each wound counter-clockwise seen from outside; none for fewer
    // than four points or points that span no volume.
    std::vector<std::vector<Vec3>> HullPolygons(const std::vector<Vec3>& points);
}
