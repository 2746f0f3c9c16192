#pragma once

#include "math/Mat4.h"
#include "math/Vec3.h"

#include <memory>
#include <vector>

namespace Vornek::Navigation
{
    // One piece of gathered obstacle geometry: triangles (three corners each, wound the engine's way) and the
    // matrix that takes them into the navigation mesh's space. The triangles are a plain copy made on the main
    // thread, so a build never reads a live mesh.
    class NavGeom
    {
    public:
        NavGeom() = default;
        NavGeom(std::shared_ptr<const std::vector<Vec3>> triangles, const Mat4& matrix)
            : triangles(std::move(triangles)), matrix(matrix)
        {
        }
        virtual ~NavGeom() = default;
        NavGeom(const NavGeom&) = default;
        NavGeom& operator=(const NavGeom&) = default;

        std::shared_ptr<const std::vector<Vec3>> triangles;
        Mat4 matrix;
    };
}
