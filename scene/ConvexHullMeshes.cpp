/*
 * Turns a hull's faces into display meshes: a point mesh of vertices and edges, one merged
 * triangle mesh, and one triangle mesh per material. Both merges copy the faces' own meshes and
 * leave out hidden faces. Each merged face records where its vertices start, so that its copies
 * can be found again when a vertex moves.
 */
#include "scene/ConvexHull.h"

#include "math/Mat4.h"
#include "scene/Edge.h"
#include "scene/Face.h"
#include "scene/Mesh.h"

namespace Vornek::Core
{
    namespace
    {
        // One visible face is enough to show an edge. Empty entries are skipped, and an edge
        // without faces stays out.
        bool HasVisibleFace(const Edge& edge)
        {
            for (const auto& face : edge.faces)
                if (face && !face->hidden)
                    return true;
            return false;
        }
    }

    void ConvexHull::BuildMeshes(int argument)
    {
        for (const auto& face : faces)
        {
            // Without the reset a face hidden since the last build would keep its old place. A
            // face that already has a mesh keeps it, whatever the argument.
            face->facemeshoffset = -1;
            if (!face->mesh)
                face->BuildMesh(argument);
        }
        pointmesh = CreateMesh(MESH_POINTS);
        facemesh = CreateMesh(MESH_TRIANGLES);
        for (const Vec3& v : vertices)
            pointmesh->AddVertex(v, Vec3(), Vec2(), 1.0f);
        // The shown edges follow the vertices as further points, two per edge.
        for (const auto& edge : edges)
            if (HasVisibleFace(*edge))
            {
                pointmesh->AddIndex(uint32_t(edge->index0));
                pointmesh->AddIndex(uint32_t(edge->index1));
            }
        for (const auto& face : faces)
        {
            if (face->hidden || !face->mesh)
                continue;
            // Read before appending: two faces of 4 vertices get offsets 0 and 4.
            face->facemeshoffset = facemesh->CountVertices();
            face->mesh->AppendTo(facemesh, Mat4());
        }
    }

    void ConvexHull::ClearMaterialMeshes()
    {
        materialmeshes.clear();
        for (const auto& face : faces)
        {
            face->materialmeshindex = -1;
            face->materialmeshoffset = -1;
        }
    }

    int32_t ConvexHull::FindMaterialMesh(const std::shared_ptr<Material>& material) const
    {
        // Materials are compared by pointer, so two objects with equal settings still give two
        // meshes.
        for (size_t n = 0; n < materialmeshes.size(); ++n)
            if (materialmeshes[n]->GetMaterial() == material)
                return int32_t(n);
        return -1;
    }

    void ConvexHull::BuildMaterialMeshes()
    {
        ClearMaterialMeshes();
        for (const auto& face : faces)
        {
            // A face needs its own mesh to join; BuildMeshes makes the missing ones.
            if (face->hidden || !face->mesh)
                continue;
            int32_t index = FindMaterialMesh(face->material);
            if (index < 0)
            {
                auto mesh = CreateMesh(MESH_TRIANGLES);
                mesh->SetMaterial(face->material);
                materialmeshes.push_back(mesh);
                index = int32_t(materialmeshes.size()) - 1;
            }
            // Taken after the push_back, which may move the list's elements. Faces with materials
            // A, B, A and 4 vertices each get indices 0, 1, 0 and offsets 0, 0, 4.
            const auto& mesh = materialmeshes[size_t(index)];
            face->materialmeshindex = index;
            face->materialmeshoffset = mesh->CountVertices();
            face->mesh->AppendTo(mesh, Mat4());
        }
    }
}
