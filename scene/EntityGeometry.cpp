// Entity: colliders made from the subtree's model geometry.
#include "scene/Entity.h"

#include "image/Material.h"
#include "math/Transform.h"
#include "physics/Collider.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"

namespace Vornek
{
    namespace
    {
        // The meshes of a visible model's first level; none for other entities.
        const std::vector<std::shared_ptr<Mesh>>* FirstLevelMeshes(const Entity& entity)
        {
            // The result points into the model's own list, so it must not outlive a change to the
            // first level.
            const auto* model = dynamic_cast<const Model*>(&entity);
            if (!model || model->GetHidden(false) || model->lods.empty() || !model->lods[0])
                return nullptr;
            return &model->lods[0]->meshes;
        }

        // A material can keep its surfaces out of picks; they stay out of colliders too.
        bool Collides(const Mesh& mesh)
        {
            const auto material = mesh.GetMaterial();
            return !material || material->pickable;
        }

        // Hands out a copy of a triangle mesh because GatherGeometry transforms the result in
        // place, which would otherwise move the model's own vertices. Null for primitives other
        // than triangles and quads.
        std::shared_ptr<Mesh> AsTriangles(const std::shared_ptr<Mesh>& mesh)
        {
            if (mesh->primitivetype == MESH_TRIANGLES)
                return mesh->Copy();
            if (mesh->primitivetype == MESH_QUADS)
                return Mesh::ConvertPrimitives(mesh, MESH_TRIANGLES);
            return nullptr;
        }
    }

    // Adds to the list and never clears it. With separate set, each mesh becomes its own entry;
    // otherwise all are merged into the first entry.
    void Entity::GatherGeometry(std::vector<std::shared_ptr<Mesh>>& meshes, std::shared_ptr<Entity> root,
                                bool separate, bool recursive)
    {
        // Without a root the geometry comes out in world space.
        const Mat4 space = root ? root->globalmatrix : Mat4();
        if (const auto* list = FirstLevelMeshes(*this))
            for (const auto& mesh : *list)
            {
                if (!mesh || !Collides(*mesh))
                    continue;
                auto triangles = AsTriangles(mesh);
                if (!triangles)
                    continue;
                if (separate)
                {
                    // From this entity's space to the root's. With no rotation or scale, a root at
                    // x = 10 and an entity at x = 12 shift the vertices by 2. The root's own
                    // meshes are already in the right space.
                    if (root.get() != this)
                        triangles->Transform(space.Inverse() * globalmatrix);
                    meshes.push_back(std::move(triangles));
                    continue;
                }
                // An empty list, or one whose first entry is null, is replaced by a single new
                // mesh that later kids find and extend.
                if (meshes.empty() || !meshes.front())
                    meshes.assign(1, CreateMesh(MESH_TRIANGLES));
                triangles->AppendTo(meshes.front(), globalmatrix, space);
            }
        // Kids are visited even if this entity is hidden or no model, since each is tested for
        // itself. Walking a copy keeps the loop independent of changes to the list.
        if (recursive)
            for (const auto& kid : std::vector(kidlist))
                kid->GatherGeometry(meshes, root, separate, true);
    }

    // Unlike GatherGeometry this leaves quads whole, as polygons with four corners.
    void Entity::CollectPolygons(std::vector<std::vector<Vec3>>& polygons, const Mat4& space, bool recursive) const
    {
        if (const auto* list = FirstLevelMeshes(*this))
            for (const auto& mesh : *list)
            {
                // The primitive type doubles as the corner count in the loop below, so this drops
                // points and lines, which have no area.
                if (!mesh || mesh->primitivetype <= MESH_LINES || !Collides(*mesh))
                    continue;
                const uint32_t count = mesh->CountPrimitives();
                for (uint32_t primitive = 0; primitive < count; ++primitive)
                {
                    if (!mesh->IsPrimitiveInRange(primitive))
                        continue;
                    std::vector<Vec3> polygon;
                    for (int corner = 0; corner < mesh->primitivetype; ++corner)
                        polygon.push_back(TransformPoint(
                            mesh->GetVertexPosition(mesh->GetPrimitiveVertex(primitive, corner)), globalmatrix, space));
                    polygons.push_back(std::move(polygon));
                }
            }
        if (recursive)
            for (const auto& kid : kidlist)
                kid->CollectPolygons(polygons, space, true);
    }

    // Makes one convex hull per mesh, in this entity's space. The old collider is removed first,
    // so a failed build leaves the entity without one.
    bool Entity::BuildHullCollider(bool recursive, float tolerance)
    {
        SetCollider(nullptr);
        std::vector<std::shared_ptr<Mesh>> meshes;
        GatherGeometry(meshes, Self(), true, recursive);
        std::vector<std::shared_ptr<Collider>> hulls;
        for (const auto& mesh : meshes)
            if (auto hull = CreateConvexHullCollider(mesh, tolerance))
                hulls.push_back(std::move(hull));
        if (hulls.empty())
            return false;
        // A lone hull is used directly; only several need a compound around them.
        auto made = hulls.size() == 1 ? hulls.front() : CreateCompoundCollider(hulls);
        if (!made)
            return false;
        SetCollider(made);
        return true;
    }

    // Passing its own global matrix as the target space yields polygons relative to this entity.
    // When no collider can be made, null replaces the old one and the result is false.
    bool Entity::BuildMeshCollider(int recursive, int optimize)
    {
        std::vector<std::vector<Vec3>> polygons;
        CollectPolygons(polygons, globalmatrix, recursive != 0);
        auto made = CreateMeshCollider(polygons, optimize != 0);
        const bool any = made != nullptr;
        SetCollider(std::move(made));
        return any;
    }
}
