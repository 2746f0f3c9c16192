/*
 * Builds a repeatable grid mesh and also offers its vertices and indices separately, so different
 * exporters can be given the same geometry. GridModel stores the vertices row by row, and
 * GridIndices relies on that order: vertex (i, j) sits at i * Side + j.
 */
#pragma once

// The glTF benchmarks' model: one mesh of 10^6 triangles, a wavy grid with normals and texture coordinates.

#include "scene/Mesh.h"
#include "scene/Model.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Vornek::Benchmarks
{
    // 708 x 708 vertices, 707 x 707 cells of two triangles: 999,698 triangles.
    constexpr int Side = 708;

    inline Vertex GridVertex(int i, int j)
    {
        const float x = float(j), z = float(i);
        const float y = std::sin(z * 0.05f) * std::cos(x * 0.07f) * 4.0f;
        Vertex v;
        v.position = Vec3(x, y, z);
        v.normal = Vec3(-0.28f * std::sin(z * 0.05f) * std::sin(x * 0.07f), 1.0f,
                        0.2f * std::cos(z * 0.05f) * std::cos(x * 0.07f)).Normalize();
        // Dividing by Side rather than Side - 1 makes the largest coordinate 707/708, just short
        // of 1.
        v.texcoords = Vec4(x / Side, z / Side, 0, 0);
        return v;
    }

    inline std::vector<uint32_t> GridIndices()
    {
        std::vector<uint32_t> indices;
        for (int i = 0; i + 1 < Side; ++i)
            for (int j = 0; j + 1 < Side; ++j)
            {
                // Cell (0, 0) has corners 0, 1, 708 and 709 and gives triangles 0, 708, 1 and 1,
                // 708, 709.
                const uint32_t a = uint32_t(i * Side + j), b = a + 1, c = a + Side, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        return indices;
    }

    inline std::shared_ptr<Model> GridModel()
    {
        std::vector<Vertex> vertices;
        for (int i = 0; i < Side; ++i)
            for (int j = 0; j < Side; ++j)
                vertices.push_back(GridVertex(i, j));
        auto model = CreateModel(nullptr);
        model->AddMesh(CreateMesh(MESH_TRIANGLES, vertices, GridIndices()), 0);
        return model;
    }
}
