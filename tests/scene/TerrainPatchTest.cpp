/*
 * Checks the built-in geometry of the terrain patches at five levels of detail. The tests read it
 * both as raw bytes from BuiltinPatchFile, decoded by Level, and as the finished mesh from
 * BuildPatchMesh. Exact counts, winding, area and border points together show that a level covers
 * its 64 x 64 square and can meet its neighbours.
 */
#include "TerrainTestSupport.h"

#include "core/Stream.h"
#include "scene/Mesh.h"
#include "scene/TerrainPatch.h"

#include <map>
#include <set>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // An unknown name gives an empty vector, so callers see a level without vertices and do not
    // crash.
    std::vector<uint8_t> Bytes(const String& name)
    {
        auto stream = BuiltinPatchFile(name);
        std::vector<uint8_t> bytes(stream ? size_t(stream->GetSize()) : 0);
        if (stream)
            stream->Read(bytes.data(), bytes.size());
        return bytes;
    }

    struct Geometry
    {
        std::vector<std::pair<int, int>> vertices;
        std::vector<int> indices;
    };

    // Levels count from 0 and file names from 1, so level 0 reads patch1. A vertex is two bytes, x
    // then z; an index is two bytes, low byte first, because 4225 vertices do not fit in one.
    Geometry Level(int level)
    {
        const std::string stem = "Source/patch" + std::to_string(level + 1);
        const auto v = Bytes(String(stem + ".vertexarray"));
        const auto i = Bytes(String(stem + ".indicearray"));
        Geometry g;
        // Written as n + 1 < size, since size - 1 would wrap around for an empty file.
        for (size_t n = 0; n + 1 < v.size(); n += 2)
            g.vertices.emplace_back(v[n], v[n + 1]);
        for (size_t n = 0; n + 1 < i.size(); n += 2)
            g.indices.push_back(i[n] | i[n + 1] << 8);
        return g;
    }
}

TEST(TerrainPatchFiles, NamesAreExact)
{
    // 65 x 65 vertices of two bytes each make 8450.
    EXPECT_EQ(BuiltinPatchFile("Source/patch1.vertexarray")->GetSize(), 8450u);
    for (const char* name : {"Source/patch6.vertexarray", "source/patch1.vertexarray", "Source/patch1.vertexarray ",
                             "Source/patch1", "Source/patch0.indicearray", ""})
        EXPECT_EQ(BuiltinPatchFile(name), nullptr) << name;
}

TEST(TerrainPatchFiles, EveryLevelHasItsCountsAndCoversThePatch)
{
    const struct
    {
        // For level 0, 64 x 64 cells with two triangles of three two-byte indices make 49152
        // bytes.
        int vertexbytes, indexbytes;
    } sizes[] = {{8450, 49152}, {2568, 13812}, {2940, 4596}, {1032, 2292}, {544, 1716}};
    for (int level = 0; level < 5; ++level)
    {
        SCOPED_TRACE(level);
        const Geometry g = Level(level);
        EXPECT_EQ(int(g.vertices.size()) * 2, sizes[level].vertexbytes);
        EXPECT_EQ(int(g.indices.size()) * 2, sizes[level].indexbytes);
        double area = 0;
        // A set, because neighbouring triangles share border points and each may count once.
        std::set<std::pair<int, int>> border;
        for (size_t t = 0; t + 2 < g.indices.size(); t += 3)
        {
            int corner[3][2];
            for (int k = 0; k < 3; ++k)
            {
                // Must stop the test before the index is used to read the vertices below.
                ASSERT_LT(g.indices[t + size_t(k)], int(g.vertices.size()));
                corner[k][0] = g.vertices[size_t(g.indices[t + size_t(k)])].first;
                corner[k][1] = g.vertices[size_t(g.indices[t + size_t(k)])].second;
            }
            // Upward winding as the terrain's own cells: (b - a) x (c - a) has a positive y.
            const long up = long(corner[1][1] - corner[0][1]) * (corner[2][0] - corner[0][0]) -
                            long(corner[1][0] - corner[0][0]) * (corner[2][1] - corner[0][1]);
            EXPECT_GT(up, 0) << "triangle " << t / 3;
            // The cross product is twice the triangle's area: corners (0, 0), (0, 1), (1, 1) give
            // 1, so 0.5 is added. Halves add up exactly in a double, which allows the exact
            // comparison with 4096.
            area += double(up) / 2.0;
            for (int k = 0; k < 3; ++k)
                if (corner[k][0] == 0 || corner[k][0] == 64 || corner[k][1] == 0 || corner[k][1] == 64)
                    border.insert({corner[k][0], corner[k][1]});
        }
        // The triangles tile the 64 x 64 square, and every border texel point is used, so neighbouring levels
        // meet without cracks.
        EXPECT_EQ(area, 4096.0);
        // Four sides of 65 points, less the four corners counted twice, make 256.
        EXPECT_EQ(border.size(), 256u);
    }
}

TEST(TerrainPatchFiles, LevelZeroSplitsEachCellAlongItsRisingDiagonal)
{
    auto mesh = BuildPatchMesh(0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->CountVertices(), 4225);
    EXPECT_EQ(mesh->CountPrimitives(), 8192u);
    EXPECT_EQ(mesh->GetBounds().min, Vec3(0, 0, 0));
    EXPECT_EQ(mesh->GetBounds().max, Vec3(64, 0, 64));
    EXPECT_EQ(mesh->vertices[0].tangent, Vec3(1, 0, 0));
    EXPECT_EQ(mesh->vertices[0].bitangent, Vec3(0, 0, -1));
    EXPECT_EQ(mesh->vertices[0].normal, Vec3(0, 1, 0));
    // Each cell's two triangles share the (x, z)-(x + 1, z + 1) edge.
    std::map<std::pair<int, int>, std::set<std::pair<int, int>>> cells;
    for (uint32_t p = 0; p < mesh->CountPrimitives(); ++p)
    {
        // 64 is the largest coordinate in the patch, so the minimum ends at the triangle's own
        // lowest corner.
        int lowx = 64, lowz = 64;
        std::set<std::pair<int, int>> corners;
        for (int k = 0; k < 3; ++k)
        {
            const Vec3 v = mesh->GetVertexPosition(mesh->GetPrimitiveVertex(p, k));
            corners.insert({int(v.x), int(v.z)});
            lowx = std::min(lowx, int(v.x));
            lowz = std::min(lowz, int(v.z));
        }
        // A split along the other diagonal would leave each triangle with just one of these two
        // corners, so both are required.
        EXPECT_TRUE(corners.count({lowx, lowz}) && corners.count({lowx + 1, lowz + 1})) << "primitive " << p;
    }
    // Levels run from 0 to 4, so 5 is the first without a mesh.
    EXPECT_EQ(BuildPatchMesh(5), nullptr);
}
