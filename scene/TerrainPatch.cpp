#include "scene/TerrainPatch.h"

#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "scene/Mesh.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Vornek
{
    namespace
    {
        constexpr int PatchEdge = 64;

        // The sizes each level's files must have: vertices and triangles.
        constexpr std::array<std::pair<int, int>, 5> LevelCounts{
            {{4225, 8192}, {1284, 2302}, {1470, 766}, {516, 382}, {272, 286}}};

        // One level's geometry before it becomes bytes. Triangles wind so that (b - a) x (c - a) points up, as the
        // terrain's own cell triangles do.
        class PatchBuilder
        {
        public:
            int Vertex(int x, int z)
            {
                const auto key = std::make_pair(x, z);
                if (auto found = lookup.find(key); found != lookup.end())
                    return found->second;
                const int index = int(positions.size());
                positions.push_back(key);
                lookup.emplace(key, index);
                return index;
            }

            void Triangle(int a, int b, int c)
            {
                const auto [ax, az] = positions[size_t(a)];
                const auto [bx, bz] = positions[size_t(b)];
                const auto [cx, cz] = positions[size_t(c)];
                // The y of (b - a) x (c - a) in x-z coordinates.
                const long up = long(bz - az) * long(cx - ax) - long(bx - ax) * long(cz - az);
                if (up < 0)
                    std::swap(b, c);
                indices.insert(indices.end(), {uint16_t(a), uint16_t(b), uint16_t(c)});
            }

            // A convex cell polygon (corners in order round the cell) as a fan from its first vertex.
            void Fan(const std::vector<int>& polygon)
            {
                for (size_t i = 1; i + 1 < polygon.size(); ++i)
                    Triangle(polygon[0], polygon[i], polygon[i + 1]);
            }

            // The same polygon around a new vertex at its centre: two more triangles and one more vertex.
            void CentreFan(const std::vector<int>& polygon, int cx, int cz)
            {
                const int centre = Vertex(cx, cz);
                for (size_t i = 0; i < polygon.size(); ++i)
                    Triangle(centre, polygon[i], polygon[(i + 1) % polygon.size()]);
            }

            std::vector<std::pair<int, int>> positions;
            std::vector<uint16_t> indices;

        private:
            std::map<std::pair<int, int>, int> lookup;
        };

        // Level 0: every lattice point once, each cell split along its (x, z)-(x + 1, z + 1) diagonal.
        void FullGrid(PatchBuilder& patch)
        {
            for (int z = 0; z <= PatchEdge; ++z)
                for (int x = 0; x <= PatchEdge; ++x)
                    patch.Vertex(x, z);
            for (int z = 0; z < PatchEdge; ++z)
                for (int x = 0; x < PatchEdge; ++x)
                {
                    const int a = patch.Vertex(x, z), b = patch.Vertex(x + 1, z);
                    const int c = patch.Vertex(x + 1, z + 1), d = patch.Vertex(x, z + 1);
                    patch.Triangle(c, b, a);
                    patch.Triangle(a, d, c);
                }
        }

        // The corners and edge points of one coarse cell, in order round it. Edges on the patch border keep every
        // texel point, so a coarse patch meets a full-detail neighbour without cracks.
        std::vector<int> CellOutline(PatchBuilder& patch, int x0, int z0, int step)
        {
            const int x1 = x0 + step, z1 = z0 + step;
            std::vector<int> outline;
            auto edge = [&](int ax, int az, int bx, int bz) {
                const bool border = (az == bz && (az == 0 || az == PatchEdge)) || (ax == bx && (ax == 0 || ax == PatchEdge));
                const int pieces = border ? step : 1;
                for (int i = 0; i < pieces; ++i)
                    outline.push_back(patch.Vertex(ax + (bx - ax) * i / pieces, az + (bz - az) * i / pieces));
            };
            edge(x0, z0, x1, z0);
            edge(x1, z0, x1, z1);
            edge(x1, z1, x0, z1);
            edge(x0, z1, x0, z0);
            return outline;
        }

        // The outline rotated to start at a corner that lies on no subdivided edge, so the fan has no flat triangles.
        std::vector<int> FromInnerCorner(const PatchBuilder& patch, std::vector<int> outline)
        {
            auto inner = [&](int vertex) {
                const auto [x, z] = patch.positions[size_t(vertex)];
                return x != 0 && x != PatchEdge && z != 0 && z != PatchEdge;
            };
            for (size_t i = 0; i < outline.size(); ++i)
                if (inner(outline[i]))
                {
                    std::rotate(outline.begin(), outline.begin() + long(i), outline.end());
                    break;
                }
            return outline;
        }

        // A coarse level: a grid of cells `step` texels wide, border edges at full detail, and as many cells given a
        // centre vertex as the level's triangle count asks; unused vertices pad the vertex count.
        void CoarseGrid(PatchBuilder& patch, int step, int triangles, int vertices)
        {
            const int cells = PatchEdge / step;
            const int border = 4 * cells * (step - 1);
            const int centred = (triangles - 2 * cells * cells - border) / 2;
            for (int n = 0, cz = 0; cz < cells; ++cz)
                for (int cx = 0; cx < cells; ++cx, ++n)
                {
                    auto outline = FromInnerCorner(patch, CellOutline(patch, cx * step, cz * step, step));
                    // Spread the centred cells evenly over the patch.
                    const bool centre = centred > 0 && (n * centred) / (cells * cells) != ((n + 1) * centred) / (cells * cells);
                    if (centre)
                        patch.CentreFan(outline, cx * step + step / 2, cz * step + step / 2);
                    else
                        patch.Fan(outline);
                }
            while (int(patch.positions.size()) < vertices)
                patch.positions.emplace_back(0, 0);
        }

        struct PatchFiles
        {
            std::vector<uint8_t> vertices;
            std::vector<uint8_t> indices;
        };

        PatchFiles MakeLevel(int level)
        {
            PatchBuilder patch;
            if (level == 0)
                FullGrid(patch);
            else
                CoarseGrid(patch, 2 << (level - 1), LevelCounts[size_t(level)].second, LevelCounts[size_t(level)].first);
            PatchFiles files;
            for (const auto& [x, z] : patch.positions)
                files.vertices.insert(files.vertices.end(), {uint8_t(x), uint8_t(z)});
            for (uint16_t index : patch.indices)
                files.indices.insert(files.indices.end(), {uint8_t(index & 0xFF), uint8_t(index >> 8)});
            return files;
        }

        const std::map<String, std::vector<uint8_t>>& Files()
        {
            static const std::map<String, std::vector<uint8_t>> files = [] {
                std::map<String, std::vector<uint8_t>> made;
                for (int level = 0; level < 5; ++level)
                {
                    PatchFiles level_files = MakeLevel(level);
                    const String stem = String("Source/patch") + String(std::to_string(level + 1));
                    made.emplace(stem + String(".vertexarray"), std::move(level_files.vertices));
                    made.emplace(stem + String(".indicearray"), std::move(level_files.indices));
                }
                return made;
            }();
            return files;
        }
    }

    std::shared_ptr<Stream> BuiltinPatchFile(const String& name)
    {
        const auto& files = Files();
        const auto found = files.find(name);
        if (found == files.end())
            return nullptr;
        auto buffer = CreateBuffer(found->second.size());
        buffer->Poke(0, found->second.data(), found->second.size());
        return CreateBufferStream(buffer);
    }

    std::shared_ptr<Mesh> BuildPatchMesh(int level)
    {
        const String stem = String("Source/patch") + String(std::to_string(level + 1));
        auto indexfile = BuiltinPatchFile(stem + String(".indicearray"));
        auto vertexfile = BuiltinPatchFile(stem + String(".vertexarray"));
        if (!indexfile || !vertexfile)
            return nullptr;
        std::vector<uint32_t> indices(size_t(indexfile->GetSize() / 2));
        for (auto& index : indices)
        {
            const uint32_t low = indexfile->ReadByte();
            index = low | (uint32_t(indexfile->ReadByte()) << 8);
        }
        std::vector<Vertex> vertices(size_t(vertexfile->GetSize() / 2));
        for (auto& vertex : vertices)
        {
            const float x = float(vertexfile->ReadByte());
            vertex.position = Vec3(x, 0.0f, float(vertexfile->ReadByte()));
            vertex.normal = Vec3(0.0f, 1.0f, 0.0f);
            vertex.tangent = Vec3(1.0f, 0.0f, 0.0f);
            vertex.bitangent = Vec3(0.0f, 0.0f, -1.0f);
        }
        auto mesh = CreateMesh(MESH_TRIANGLES, vertices, indices);
        if (mesh)
            mesh->Upload();
        return mesh;
    }
}
