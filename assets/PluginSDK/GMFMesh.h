#pragma once

#include "assets/PluginSDK/Vertex.h"

#include <cstdint>
#include <vector>

namespace PluginSDK
{
    class GMFFile;
    class GMFMaterial;

    // A mesh of a GMF2 block: vertices, indices and the primitive they form.
    class GMFMesh
    {
    public:
        // Appends itself to the file's meshes; its index is then the new count (1-based).
        GMFMesh(GMFFile* file, int32_t primitive = 3);

        // Appends a default vertex with these fields; returns its 0-based position.
        uint32_t AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v,
            float displacement);
        // Append the indices; return the new primitive count - 1.
        int32_t AddLine(uint32_t a, uint32_t b);
        int32_t AddTriangle(uint32_t a, uint32_t b, uint32_t c);
        int32_t AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
        // The material's index, or 0 for none.
        void SetMaterial(const GMFMaterial* material);
        // Bounds from the vertex positions; false without vertices.
        bool UpdateBounds();
        // Tangents from positions and first texture coordinates, the first face touching a vertex winning; false
        // unless the primitive is 3 or 4 and mode is 0 or 1.
        bool UpdateTangents(int32_t mode);

        // minimum x, y, z; maximum x, y, z; centre x, y, z; size x, y, z; radius.
        struct Bounds
        {
            float min[3] = {0, 0, 0};
            float max[3] = {0, 0, 0};
            float center[3] = {0, 0, 0};
            float size[3] = {0, 0, 0};
            float radius = 0;
        };
        static_assert(sizeof(Bounds) == 52);

        GMFFile* file;
        int32_t index = 0;
        int32_t primitive = 3;
        Bounds bounds;
        int32_t material = 0;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        // Set by GMFFile::Load: the counts read and where the vertex and index bytes lie in the block read.
        uint32_t vertexcount = 0;
        uint32_t indexcount = 0;
        const void* vertexdata = nullptr;
        const void* indexdata = nullptr;
    };
}
