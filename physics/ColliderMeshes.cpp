// Collider: the display meshes (a wireframe and a solid) walked from the shape's polygons.
#include "physics/Collider.h"

#include "image/Material.h"
#include "image/ShaderFamily.h"
#include "physics/BulletMath.h"
#include "physics/HullPolygons.h"
#include "physics/PhysicsShape.h"
#include "scene/Mesh.h"

#include <btBulletCollisionCommon.h>

#include <cmath>

namespace Vornek
{
    namespace
    {
        using Polygon = std::vector<Vec3>;
        using Physics::HullPolygons;

        // Support directions: rings of latitude and longitude, the poles included.
        constexpr int Rings = 12;
        // With 12 ring steps the latitudes lie 15 degrees apart, and 24 sectors also give 15
        // degree steps. That makes 11 rings of 24 directions plus the two poles, 266 in all.
        constexpr int Sectors = 24;
        constexpr float Pi = 3.14159265f;

        // The outline of a convex shape: its supporting points in many directions.
        std::vector<Vec3> SupportPoints(const btConvexShape& shape, const btTransform& place)
        {
            // Each direction yields the shape's farthest point that way, moved by place.
            // Flat-sided shapes give the same corner for many directions, so the list holds
            // duplicates; round shapes become a polyhedron whose smoothness depends on Rings and
            // Sectors.
            std::vector<Vec3> points;
            for (int ring = 0; ring <= Rings; ++ring)
            {
                const float latitude = Pi * float(ring) / float(Rings) - Pi * 0.5f;
                // At the poles the cosine of the latitude is practically 0, so every longitude
                // would give the same direction; one sample is enough there.
                for (int sector = 0; sector < (ring == 0 || ring == Rings ? 1 : Sectors); ++sector)
                {
                    const float longitude = 2 * Pi * float(sector) / float(Sectors);
                    const btVector3 direction(std::cos(latitude) * std::cos(longitude), std::sin(latitude),
                                              std::cos(latitude) * std::sin(longitude));
                    // A vector times a matrix multiplies by the transpose, which for a rotation is
                    // the inverse. This turns the direction into the shape's own frame, as the
                    // support function requires; the point found is then carried back out by
                    // place.
                    const btVector3 local = shape.localGetSupportingVertex(direction * place.getBasis());
                    points.push_back(Physics::FromBullet(place * local));
                }
            }
            return points;
        }

        // Walks compounds recursively, multiplying the parent's placement by the child's so that
        // nested children end up in collider space. A shape that is neither compound nor convex
        // adds nothing.
        void CollectPolygons(const btCollisionShape& shape, const btTransform& place, std::vector<Polygon>& polygons)
        {
            if (shape.isCompound())
            {
                const auto& compound = static_cast<const btCompoundShape&>(shape);
                for (int n = 0; n < compound.getNumChildShapes(); ++n)
                    CollectPolygons(*compound.getChildShape(n), place * compound.getChildTransform(n), polygons);
            }
            else if (shape.isConvex())
            {
                auto found = HullPolygons(SupportPoints(static_cast<const btConvexShape&>(shape), place));
                polygons.insert(polygons.end(), found.begin(), found.end());
            }
        }

        // Picks the source of polygons by collider type: stored faces and hull vertices are used
        // directly, while other types are sampled from the physics shape. An empty result is valid
        // and means there is nothing to display.
        std::vector<Polygon> PolygonsOf(Collider& collider)
        {
            std::vector<Polygon> polygons;
            switch (collider.shapetype)
            {
            case COLLIDER_COMPOUND:
                for (const auto& part : collider.subshapes)
                {
                    // Each part goes through the same choice by its own type, so a mesh inside a
                    // compound keeps its stored faces and nested compounds are flattened.
                    auto found = PolygonsOf(*part);
                    polygons.insert(polygons.end(), found.begin(), found.end());
                }
                break;
            case COLLIDER_MESH:
                // Faces with fewer than three corners are dropped because BuildMeshes reads the
                // first three points of each polygon for its normal.
                for (const auto& face : collider.physicsshape->faces)
                    if (face.size() >= 3)
                        polygons.push_back(face);
                break;
            case COLLIDER_CONVEXHULL:
                polygons = HullPolygons(std::vector<Vec3>(collider.hullvertices.begin(), collider.hullvertices.end()));
                break;
            default:
                // A type without a query shape gets null here and so yields no polygons.
                if (auto shape = collider.GetShape())
                    CollectPolygons(*shape, btTransform::getIdentity(), polygons);
            }
            return polygons;
        }

        // Created on first use and then shared by the display meshes of all colliders, so changing
        // its colour or shader changes them together.
        std::shared_ptr<Material> DisplayMaterial()
        {
            static std::shared_ptr<Material> material;
            if (!material)
            {
                material = CreateMaterial();
                material->SetShaderFamily(LoadShaderFamily(WString("Shaders/Unlit.fam"), LoadFlags(0)));
                material->SetColor(0.5f, 0.5f, 1.0f);
            }
            return material;
        }
    }

    void Collider::BuildMeshes()
    {
        // Cleared first, so that when no polygons are found both entries stay null. GetMesh then
        // returns null and tries the build again on its next call.
        meshes = {};
        const auto polygons = PolygonsOf(*this);
        if (polygons.empty())
            return;
        auto lines = CreateMesh(MESH_LINES), triangles = CreateMesh(MESH_TRIANGLES);
        // Only hulls and triangle meshes have their facecount rewritten, to one per polygon rather
        // than one per triangle. For other types the field is left as it was.
        const bool counted = shapetype == COLLIDER_CONVEXHULL || shapetype == COLLIDER_MESH;
        if (counted)
            facecount = 0;
        for (const auto& polygon : polygons)
        {
            // One normal, from the first three corners, is used for the whole polygon, which
            // relies on the polygon being flat. Corners are not shared between polygons, so the
            // edges stay hard when shaded.
            const Vec3 normal = (polygon[1] - polygon[0]).Cross(polygon[2] - polygon[0]).Normalize();
            if (counted)
                ++facecount;
            uint32_t first = 0;
            for (size_t i = 0; i < polygon.size(); ++i)
            {
                lines->AddVertex(polygon[i]);
                // Both meshes receive the same vertices in the same order, so the index returned
                // by the triangle mesh is valid for the line mesh too. Adding a vertex to only one
                // of them would break the wireframe.
                const uint32_t c = triangles->AddVertex(polygon[i], normal);
                if (i == 0)
                    first = c;
                if (i > 0)
                    lines->AddPrimitive(c, c - 1);
                if (i + 1 == polygon.size())
                    lines->AddPrimitive(c, first);
                // A fan around the first corner, which fits convex polygons: a quad at indices 0
                // to 3 becomes the triangles (2, 0, 1) and (3, 0, 2).
                if (i > 1)
                    triangles->AddPrimitive(c, first, c - 1);
            }
        }
        for (const auto& mesh : {lines, triangles})
            mesh->SetMaterial(DisplayMaterial());
        meshes = {lines, triangles};
    }

    std::shared_ptr<Mesh> Collider::GetMesh(int primitive)
    {
        // Built only on the first request for lines (2) or triangles (3). Other values return null
        // without building anything.
        if (!meshes[0] && (primitive == 2 || primitive == 3))
            BuildMeshes();
        if (primitive == 2)
            return meshes[0];
        if (primitive == 3)
            return meshes[1];
        return nullptr;
    }
}
