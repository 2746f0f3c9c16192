/*
 * Builds mesh geometry and derives bounds and tangents from it. A mesh enters its file's list on
 * construction, and the Add methods then append to `vertices` and `indices` without checking one
 * against the other. UpdateBounds and UpdateTangents read only those two vectors and run only when
 * called, so they belong after the last change to the geometry.
 */
#include "assets/PluginSDK/GMFMesh.h"

#include "assets/PluginSDK/GMFFile.h"

#include <algorithm>
#include <cmath>

namespace PluginSDK
{
    namespace
    {
        struct Vec3
        {
            float x, y, z;
        };

        Vec3 operator-(const Vec3& a, const Vec3& b)
        {
            return {a.x - b.x, a.y - b.y, a.z - b.z};
        }

        Vec3 operator*(float s, const Vec3& v)
        {
            return {s * v.x, s * v.y, s * v.z};
        }

        // A vector of length zero comes back as it is, since dividing by its length would give
        // NaN.
        Vec3 Normalize(const Vec3& v)
        {
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : v;
        }

        Vec3 PositionOf(const Vertex& vertex)
        {
            return {vertex.position[0], vertex.position[1], vertex.position[2]};
        }
    }

    GMFMesh::GMFMesh(GMFFile* file, int32_t primitive) : file(file), primitive(primitive)
    {
        file->meshes.push_back(this);
        index = static_cast<int32_t>(file->meshes.size());
    }

    uint32_t GMFMesh::AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v,
        float displacement)
    {
        Vertex vertex;
        vertex.position[0] = x, vertex.position[1] = y, vertex.position[2] = z;
        vertex.normal[0] = nx, vertex.normal[1] = ny, vertex.normal[2] = nz;
        vertex.texcoords[0] = u, vertex.texcoords[1] = v;
        vertex.displacement = displacement;
        vertices.push_back(vertex);
        return static_cast<uint32_t>(vertices.size() - 1);
    }

    int32_t GMFMesh::AddLine(uint32_t a, uint32_t b)
    {
        indices.insert(indices.end(), {a, b});
        // The divisor is at least 1, so a primitive of 0 cannot divide by zero. The subtraction
        // follows the cast to a signed type: one line in a mesh of primitive 3 gives 2 / 3 - 1 =
        // -1, not a huge unsigned number.
        return static_cast<int32_t>(indices.size() / std::max(primitive, 1)) - 1;
    }

    int32_t GMFMesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c)
    {
        indices.insert(indices.end(), {a, b, c});
        return static_cast<int32_t>(indices.size() / std::max(primitive, 1)) - 1;
    }

    int32_t GMFMesh::AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        indices.insert(indices.end(), {a, b, c, d});
        return static_cast<int32_t>(indices.size() / std::max(primitive, 1)) - 1;
    }

    void GMFMesh::SetMaterial(const GMFMaterial* chosen)
    {
        material = chosen ? chosen->index : 0;
    }

    bool GMFMesh::UpdateBounds()
    {
        if (vertices.empty())
            return false;
        for (int axis = 0; axis < 3; ++axis)
        {
            // Starts from a real vertex; starting from 0 would pull the origin into the box of a
            // mesh that lies away from it.
            bounds.min[axis] = bounds.max[axis] = vertices.front().position[axis];
            for (const Vertex& vertex : vertices)
            {
                bounds.min[axis] = std::min(bounds.min[axis], vertex.position[axis]);
                bounds.max[axis] = std::max(bounds.max[axis], vertex.position[axis]);
            }
            bounds.size[axis] = bounds.max[axis] - bounds.min[axis];
            bounds.center[axis] = bounds.min[axis] + bounds.size[axis] * 0.5f;
        }
        const float* size = bounds.size;
        // Half the box's diagonal: a size of 2, 2, 1 has the diagonal 3 and so the radius 1.5.
        bounds.radius = std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]) * 0.5f;
        return true;
    }

    bool GMFMesh::UpdateTangents(int32_t mode)
    {
        if ((primitive != 3 && primitive != 4) || (mode != 0 && mode != 1))
            return false;
        std::vector<bool> done(vertices.size(), false);
        const std::size_t step = static_cast<std::size_t>(primitive);
        // Leftover indices that form no whole face are ignored: 7 indices with primitive 3 make
        // two faces.
        for (std::size_t first = 0; first + step <= indices.size(); first += step)
        {
            const uint32_t a = indices[first];
            const uint32_t b = indices[first + 1];
            const uint32_t c = indices[first + 2];
            // The range test must come before `done` and `vertices` are indexed with these values.
            if (a == b || b == c || a == c || a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
                continue;
            if (done[a] && done[b] && done[c])
                continue;
            const Vertex& va = vertices[a];
            const Vertex& vb = vertices[b];
            const Vertex& vc = vertices[c];
            const Vec3 e1 = PositionOf(vb) - PositionOf(va);
            const Vec3 e2 = PositionOf(vc) - PositionOf(va);
            const float du1 = vb.texcoords[0] - va.texcoords[0];
            const float dv1 = vb.texcoords[1] - va.texcoords[1];
            const float du2 = vc.texcoords[0] - va.texcoords[0];
            const float dv2 = vc.texcoords[1] - va.texcoords[1];
            const float det = du1 * dv2 - du2 * dv1;
            // The texture coordinates span no area, so they give no direction. The corners stay
            // open for a later face.
            if (det == 0)
                continue;
            // Solving the edges for the u direction divides by `det`, but normalising removes its
            // magnitude, so only the sign is kept. With du1 = 1, dv1 = 0, du2 = 0, dv2 = 1, `det`
            // is 1 and the tangent runs along e1; mirrored to du1 = -1, `det` is -1 and the
            // tangent turns to -e1.
            const float s = 1.0f / det >= 0 ? 1.0f : -1.0f;
            const Vec3 sum = dv2 * e1 - dv1 * e2;
            const Vec3 tangent = Normalize(s * sum);
            for (const uint32_t corner : {a, b, c})
            {
                if (done[corner])
                    continue;
                Vertex& vertex = vertices[corner];
                vertex.tangent[0] = tangent.x, vertex.tangent[1] = tangent.y, vertex.tangent[2] = tangent.z;
                done[corner] = true;
            }
        }
        return true;
    }
}
