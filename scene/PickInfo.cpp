#include "scene/PickInfo.h"

#include "scene/Entity.h"
#include "scene/Mesh.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <algorithm>
#include <array>

namespace Vornek
{
    namespace
    {
        struct Barycentric
        {
            std::array<float, 3> weights{};
            bool valid = false;
            float Smallest() const { return std::min({weights[0], weights[1], weights[2]}); }
        };

        // The barycentric coordinates of point q (projected onto the triangle's plane) in the triangle a, b, c.
        Barycentric BarycentricOf(const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c)
        {
            const Vec3 e0 = b - a, e1 = c - a, d = q - a;
            const double d00 = e0.Dot(e0), d01 = e0.Dot(e1), d11 = e1.Dot(e1);
            const double d20 = d.Dot(e0), d21 = d.Dot(e1);
            const double denominator = d00 * d11 - d01 * d01;
            Barycentric result;
            if (denominator == 0.0)
                return result;
            const double v = (d11 * d20 - d01 * d21) / denominator;
            const double w = (d00 * d21 - d01 * d20) / denominator;
            result.weights = {float(1.0 - v - w), float(v), float(w)};
            result.valid = true;
            return result;
        }

        // The corners and weights of the face's triangle that holds the point: a triangle itself, or the half of a
        // quad (a, b, c, d is the triangles a, b, c and a, c, d) in which the point lies.
        bool FaceWeights(const Mesh& mesh, uint32_t face, const Vec3& point, std::array<uint32_t, 3>& corners,
                         Barycentric& weights)
        {
            auto corner = [&](int n) { return mesh.GetPrimitiveVertex(face, n); };
            auto at = [&](uint32_t vertex) { return mesh.GetVertexPosition(vertex); };
            corners = {corner(0), corner(1), corner(2)};
            weights = BarycentricOf(point, at(corners[0]), at(corners[1]), at(corners[2]));
            if (mesh.primitivetype == MESH_QUADS)
            {
                const std::array<uint32_t, 3> other{corner(0), corner(2), corner(3)};
                const Barycentric second = BarycentricOf(point, at(other[0]), at(other[1]), at(other[2]));
                if (second.valid && (!weights.valid || second.Smallest() > weights.Smallest()))
                {
                    corners = other;
                    weights = second;
                }
            }
            return weights.valid;
        }
    }

    void PickInfo::UpdateTexCoords()
    {
        if (!mesh || face < 0 || uint32_t(face) >= mesh->CountPrimitives() || mesh->primitivetype < MESH_TRIANGLES ||
            !mesh->IsPrimitiveInRange(uint32_t(face)))
            return;
        const Vec3 local = entity ? entity->GetMatrix(true).Inverse() * position : position;
        std::array<uint32_t, 3> corners;
        Barycentric weights;
        if (!FaceWeights(*mesh, uint32_t(face), local, corners, weights))
            return;
        for (int set = 0; set < 2; ++set)
        {
            Vec2 uv;
            for (int n = 0; n < 3; ++n)
                uv += mesh->GetVertexTexCoords(corners[n], set) * weights.weights[n];
            texcoords[set] = uv;
        }
    }

    void PickInfo::BindClass(sol::state* lua)
    {
        // "texcoords" is the record's own pair of sets: scripts read and write its elements in place.
        lua->new_usertype<PickInfo>("PickInfoClass", "success", &PickInfo::success, "entity", &PickInfo::entity,
                                    "position", &PickInfo::position, "normal", &PickInfo::normal, "texcoords",
                                    &PickInfo::texcoords);
        lua->set_function("PickInfo", [] { return PickInfo(); });
        lua->set("PICK_NONE", int(PICK_NONE));
        lua->set("PICK_MESH", int(PICK_MESH));
        lua->set("PICK_COLLIDER", int(PICK_COLLIDER));
    }
}
