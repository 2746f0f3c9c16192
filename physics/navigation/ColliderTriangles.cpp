/*
 * Flattens a collider into one growing list of triangle corners by switching on its shape type,
 * with compounds recursing into their parts. Box-like shapes and hulls pass through a step that
 * corrects the winding against the solid's centre, while mesh faces keep the winding they came
 * with.
 */
#include "physics/navigation/ColliderTriangles.h"

#include "math/Mat4.h"
#include "math/Triangle.h"
#include "physics/Collider.h"
#include "physics/HullPolygons.h"

#include <array>

namespace Vornek::Navigation
{
    namespace
    {
        // A triangle of a closed convex solid around centre, turned to face outward.
        void AddOutward(std::vector<Vec3>& out, const Vec3& centre, const Vec3& a, const Vec3& b, const Vec3& c)
        {
            const Vec3 middle = (a + b + c) * (1.0f / 3.0f);
            // The centre must lie inside the solid: a normal pointing away from it has a
            // non-negative dot product. Otherwise swapping b and c reverses the winding.
            if (Triangle(a, b, c).GetNormal().Dot(middle - centre) >= 0)
                out.insert(out.end(), {a, b, c});
            else
                out.insert(out.end(), {a, c, b});
        }

        void AddBox(std::vector<Vec3>& out, const Vec3& size, const Mat4& placement)
        {
            std::array<Vec3, 8> corner;
            // The bits of n choose the signs of x, y and z: corner 5 is at +x, -y, +z.
            for (int n = 0; n < 8; ++n)
                corner[size_t(n)] = placement * Vec3((n & 1 ? 0.5f : -0.5f) * size.x, (n & 2 ? 0.5f : -0.5f) * size.y,
                                                     (n & 4 ? 0.5f : -0.5f) * size.z);
            const Vec3 centre = placement * Vec3(0, 0, 0);
            // Each row walks round its face, so corners 0-1-2 and 2-3-0 split it along one
            // diagonal. Rows may run either way, since AddOutward settles the winding.
            static constexpr int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
            for (const auto& face : faces)
            {
                AddOutward(out, centre, corner[size_t(face[0])], corner[size_t(face[1])], corner[size_t(face[2])]);
                AddOutward(out, centre, corner[size_t(face[2])], corner[size_t(face[3])], corner[size_t(face[0])]);
            }
        }

        // A hull by its own faces, so a sloped side (a ramp) stays a slope agents can walk.
        void AddHull(std::vector<Vec3>& out, const std::vector<Vec3>& corners)
        {
            // Keeps the average below from dividing by zero.
            if (corners.empty())
                return;
            Vec3 centre;
            for (const auto& corner : corners)
                centre = centre + corner;
            centre = centre * (1.0f / float(corners.size()));
            // Fans each face from its first corner: five corners give triangles 0-1-2, 0-2-3 and
            // 0-3-4, and fewer than three give none.
            for (const auto& face : Physics::HullPolygons(corners))
                for (size_t n = 2; n < face.size(); ++n)
                    AddOutward(out, centre, face[0], face[n - 1], face[n]);
        }

        void AddFaces(std::vector<Vec3>& out, const std::vector<std::vector<Vec3>>& faces)
        {
            // No centre test here, because a mesh need not be convex or closed.
            for (const auto& face : faces)
                for (size_t n = 2; n < face.size(); ++n)
                    out.insert(out.end(), {face[0], face[n - 1], face[n]});
        }

        void AddCollider(std::vector<Vec3>& out, const Collider& collider)
        {
            switch (collider.shapetype)
            {
            case COLLIDER_BOX:
            case COLLIDER_CYLINDER:
            case COLLIDER_CONE:
            case COLLIDER_SPHERE:
            case COLLIDER_CAPSULE:
            case COLLIDER_CHAMFERCYLINDER:
                // The scale stays 1 because AddBox already applies the size to the corners.
                AddBox(out, collider.size, Mat4(collider.offset, collider.rotation, Vec3(1, 1, 1)));
                break;
            case COLLIDER_CONVEXHULL:
                AddHull(out, std::vector<Vec3>(collider.hullvertices.begin(), collider.hullvertices.end()));
                break;
            case COLLIDER_MESH:
                AddFaces(out, collider.faces);
                break;
            case COLLIDER_COMPOUND:
                // Null parts are skipped, and nested compounds unfold through the same call.
                for (const auto& part : collider.subshapes)
                    if (part)
                        AddCollider(out, *part);
                break;
            default:
                break;
            }
        }
    }

    std::vector<Vec3> ColliderTriangles(const Collider& collider)
    {
        std::vector<Vec3> out;
        AddCollider(out, collider);
        return out;
    }
}
