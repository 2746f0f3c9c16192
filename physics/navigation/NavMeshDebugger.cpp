/*
 * Turns Detour's debug drawing calls into engine meshes. Each begin opens a mesh, the vertex calls
 * fill it, and end adds the primitives and moves it to the list of finished meshes, so the calls
 * must come in that order. The colours and sizes passed in are ignored; one material serves all
 * the meshes.
 */
#include "physics/navigation/NavMeshDebugger.h"

#include "image/Material.h"
#include "scene/Mesh.h"

namespace Vornek::Navigation
{
    void NavMeshDebugger::depthMask(bool) {}
    void NavMeshDebugger::texture(bool) {}

    void NavMeshDebugger::begin(duDebugDrawPrimitives prim, float)
    {
        kind = prim;
        const MeshPrimitives type = prim == DU_DRAW_POINTS ? MESH_POINTS : prim == DU_DRAW_LINES ? MESH_LINES
                                                                                               : MESH_TRIANGLES;
        currentmesh = CreateMesh(type);
        // A material that is already set is kept, so this default is made at most once.
        if (!material)
        {
            material = CreateMaterial();
            material->SetColor(0, 1, 1, 0.5f);
            material->SetShadow(false);
            material->SetMetalness(0);
            material->SetRoughness(1);
        }
        currentmesh->SetMaterial(material);
    }

    void NavMeshDebugger::Add(float x, float y, float z)
    {
        if (currentmesh)
            currentmesh->AddVertex(x, y, z);
    }

    // The untextured overloads lift their points, by 0.25 here and by 0.5 in the next, which keeps
    // the drawing clear of the surface below.
    void NavMeshDebugger::vertex(const float x, const float y, const float z, unsigned int) { Add(x, y + 0.25f, z); }
    void NavMeshDebugger::vertex(const float* pos, unsigned int) { Add(pos[0], pos[1] + 0.5f, pos[2]); }
    void NavMeshDebugger::vertex(const float* pos, unsigned int, const float*) { Add(pos[0], pos[1], pos[2]); }
    void NavMeshDebugger::vertex(const float x, const float y, const float z, unsigned int, const float, const float)
    {
        Add(x, y, z);
    }

    void NavMeshDebugger::end()
    {
        // Moving the mesh out leaves currentmesh empty, so vertices sent before the next begin are
        // dropped. Points and empty meshes are discarded.
        auto mesh = std::move(currentmesh);
        if (!mesh || kind == DU_DRAW_POINTS || mesh->CountVertices() == 0)
            return;
        const uint32_t count = uint32_t(mesh->CountVertices());
        // Leftover vertices form no primitive: seven vertices drawn as triangles give two, and the
        // last is ignored.
        if (kind == DU_DRAW_LINES)
            for (uint32_t n = 0; n + 1 < count; n += 2)
                mesh->AddPrimitive(n, n + 1);
        else if (kind == DU_DRAW_TRIS)
            for (uint32_t n = 0; n + 2 < count; n += 3)
                mesh->AddPrimitive(n, n + 1, n + 2);
        else
            for (uint32_t n = 0; n + 3 < count; n += 4)
            {
                // Splits the quad along the diagonal from its first to its third corner, keeping
                // the winding in both halves.
                mesh->AddPrimitive(n, n + 1, n + 2);
                mesh->AddPrimitive(n + 2, n + 3, n);
            }
        mesh->UpdateBounds();
        meshes.push_back(std::move(mesh));
    }

    void NavMeshDebugger::Clear() { meshes.clear(); }
}
