/*
 * Checks that a mesh saved to a scene entry loads back as the same mesh. Save given a stream puts
 * vertices and indices there as raw bytes and their offsets in the JSON entry, while a null stream
 * makes it write both as arrays inside the entry. The tests build one mesh, save it, load the
 * entry through the fixture's helper and compare the copy, in several cases after passing the JSON
 * through text as a file would. Malformed entries take the same route and must fail with a printed
 * message.
 */
#include "MeshTestSupport.h"

#include "core/Paths.h"
#include "image/Material.h"
#include "io/BufferStream.h"
#include "scenefile/Map.h"

#include <gmock/gmock.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::HasSubstr;
using nlohmann::json;

namespace
{
    class MeshSceneDataTest : public SceneTest
    {
    protected:
        // A mesh whose vertices fill every field with distinct values, NaN, -0 and infinity among them.
        static std::shared_ptr<Mesh> FullMesh()
        {
            // The fixed seed makes each call return the same mesh, so a failure repeats.
            std::mt19937 random(7);
            std::uniform_real_distribution<float> value(-10, 10);
            std::vector<Vertex> vertices(5);
            for (Vertex& v : vertices)
            {
                // Writing the vertex as a plain run of floats fills members that are not named
                // here too. With the 116-byte stride checked below that is 29 floats per vertex.
                float* fields = reinterpret_cast<float*>(&v);
                for (size_t n = 0; n < sizeof(Vertex) / sizeof(float); ++n)
                    fields[n] = value(random);
                // The loop above also wrote over these bytes, so they get known values, with both
                // ends of the byte range, 0 and 255, among them.
                v.boneindices[0] = 0, v.boneindices[1] = 255, v.boneindices[2] = 17, v.boneindices[3] = 3;
            }
            vertices[1].position.x = std::numeric_limits<float>::quiet_NaN();
            vertices[2].position.y = -0.0f;
            vertices[3].normal.z = std::numeric_limits<float>::infinity();
            return CreateMesh(MESH_TRIANGLES, vertices, {0, 1, 2, 2, 3, 4});
        }

        // The mesh starts empty and Load fills it. The result of Load goes out through the
        // reference, so a test can examine the mesh and the verdict separately. The default type 3
        // makes triangles.
        std::shared_ptr<Mesh> Read(json entry, std::shared_ptr<Stream> stream, bool& loaded, int type = 3)
        {
            auto mesh = CreateMesh(MeshPrimitives(type));
            loaded = mesh->Load(entry, stream, map);
            return mesh;
        }

        std::shared_ptr<Map> map = CreateMap();
        // Only one instance can listen at a time, and its destructor stops the listening. A second
        // one inside a test would therefore cut this member off for the rest of that test.
        PrintedLines printed;
    };

    // Compares bytes because operator== on floats would reject the NaN in vertex 1 even when it is
    // preserved, and would accept 0.0 in place of the -0.0 in vertex 2.
    bool SameBytes(const std::vector<Vertex>& a, const std::vector<Vertex>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
    }

    TEST_F(MeshSceneDataTest, TheBinaryFormKeepsEveryByte)
    {
        const auto mesh = FullMesh();
        auto data = CreateBufferStream();
        // Moves the mesh to offset 4, so an offset counted from the start of the mesh's own data
        // would show up as 0.
        data->WriteInt(42); // the block need not start with this mesh
        json entry = json::object();
        ASSERT_TRUE(mesh->Save(entry, data, map, SAVE_DEFAULT));
        EXPECT_EQ(entry["material"], 0);
        EXPECT_EQ(entry["polygonVertices"], 3);
        EXPECT_EQ(entry["vertexStride"], 116);
        EXPECT_EQ(entry["vertices"], 4);
        // Indices follow the vertices directly: 4 + 5 * 116 = 584. Six indices of 4 bytes each
        // then end the stream at 608.
        EXPECT_EQ(entry["indices"], 4 + 5 * 116);
        EXPECT_EQ(data->GetSize(), 4u + 5 * 116 + 6 * 4);

        bool loaded = false;
        const auto copy = Read(entry, data, loaded);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(SameBytes(copy->vertices, mesh->vertices));
        EXPECT_EQ(copy->indices, mesh->indices);
        // The mesh had no material, which is saved as number 0 and must load as none.
        EXPECT_EQ(copy->GetMaterial(), nullptr);

        // Saved again, the entry and the bytes are the same.
        auto again = CreateBufferStream();
        again->WriteInt(42);
        json second = json::object();
        ASSERT_TRUE(copy->Save(second, again, map, SAVE_DEFAULT));
        EXPECT_EQ(second, entry);
        EXPECT_EQ(again->GetSize(), data->GetSize());
    }

    // The text form reads back what it writes: the fields it carries survive, the others keep their defaults.
    TEST_F(MeshSceneDataTest, TheTextFormReadsWhatItWrites)
    {
        auto mesh = FullMesh();
        mesh->SetVertexPosition(1, 1, 2, 3); // no NaN in a JSON number
        // Replaces the infinity, which JSON cannot express either. The -0.0 in vertex 2 stays,
        // since a JSON number can carry it.
        mesh->SetVertexNormal(3, 0, 0, 1);
        json entry = json::object();
        ASSERT_TRUE(mesh->Save(entry, nullptr, map, SAVE_DEFAULT));
        ASSERT_TRUE(entry["vertices"].is_array());
        bool loaded = false;
        // Dumping and parsing again gives Load the number types that a file on disk would give,
        // not the ones Save happened to store.
        const auto copy = Read(json::parse(entry.dump()), nullptr, loaded);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(copy->vertices.size(), mesh->vertices.size());
        for (size_t n = 0; n < mesh->vertices.size(); ++n)
        {
            const Vertex& a = mesh->vertices[n];
            const Vertex& b = copy->vertices[n];
            // Compared as bits because -0.0 == 0.0 is true, so a lost sign would go unnoticed.
            EXPECT_EQ(std::bit_cast<uint32_t>(a.position.y), std::bit_cast<uint32_t>(b.position.y));
            EXPECT_EQ(a.normal.z, b.normal.z);
            EXPECT_EQ(a.texcoords.x, b.texcoords.x);
            EXPECT_EQ(a.texcoords.y, b.texcoords.y);
            EXPECT_EQ(a.tangent.x, b.tangent.x);
            EXPECT_EQ(a.bitangent.z, b.bitangent.z);
            EXPECT_EQ(a.boneweights.w, b.boneweights.w);
            EXPECT_EQ(a.displacement, b.displacement);
            EXPECT_EQ(std::memcmp(a.boneindices, b.boneindices, 4), 0);
            // The source colors are random values, and 1 is the default: color is a field the text
            // form does not carry.
            EXPECT_EQ(b.color.x, 1.0f);
        }
        EXPECT_EQ(copy->indices, mesh->indices);
        json second = json::object();
        ASSERT_TRUE(copy->Save(second, nullptr, map, SAVE_DEFAULT));
        // Compares text because json's == treats 1 and 1.0 as equal, and likewise 0.0 and -0.0.
        EXPECT_EQ(second.dump(), entry.dump());

        // Bone indices a file gives outside the byte range are clamped into it.
        json odd = entry;
        // Expected results in order: -3 rises to 0, 2.9 loses its fraction and becomes 2, 1e24
        // drops to 255, and 255 stays. A direct cast of -3 or 1e24 to a byte type would be
        // undefined in C++.
        odd["vertices"][0]["boneIndices"] = {-3, 2.9, 1e24, 255};
        const auto clamped = Read(json::parse(odd.dump()), nullptr, loaded);
        ASSERT_TRUE(loaded);
        EXPECT_THAT(clamped->vertices[0].boneindices, testing::ElementsAre(0, 2, 255, 255));
    }

    // Every integer of an entry written in the float form (116.0, 4e0) is that integer: the binary form reads the
    // same arrays, and the text form's indices are the same vertex numbers.
    TEST_F(MeshSceneDataTest, IntegersWrittenWithAZeroFractionAreThoseIntegers)
    {
        const auto mesh = FullMesh();
        auto data = CreateBufferStream();
        data->WriteInt(42);
        json entry = json::object();
        ASSERT_TRUE(mesh->Save(entry, data, map, SAVE_DEFAULT));
        json floats = entry;
        int rewritten = 0;
        for (auto& [key, value] : floats.items())
            if (value.is_number_integer())
                value = value.get<double>(), ++rewritten;
        // Guards the test itself: if the loop rewrote nothing, the load below would succeed
        // without having met a float.
        EXPECT_GE(rewritten, 6) << floats.dump();
        bool loaded = false;
        const auto copy = Read(json::parse(floats.dump()), data, loaded);
        ASSERT_TRUE(loaded) << floats.dump();
        EXPECT_TRUE(SameBytes(copy->vertices, mesh->vertices));
        EXPECT_EQ(copy->indices, mesh->indices);

        json text = json::object();
        ASSERT_TRUE(mesh->Save(text, nullptr, map, SAVE_DEFAULT));
        for (auto& index : text["indices"])
            index = index.get<double>();
        // Confirms that the indices really are in float form, as the first one, 0, now prints as
        // 0.0.
        ASSERT_EQ(text["indices"].dump().substr(0, 4), "[0.0");
        const auto fromtext = Read(json::parse(text.dump()), nullptr, loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(fromtext->indices, mesh->indices);
    }

    // Hostile entries fail with an error line, at once, without allocating what the file claims.
    TEST_F(MeshSceneDataTest, HostileEntriesFailFast)
    {
        // Ten bytes are too few for a single vertex, and hold at most two 4-byte indices.
        auto block = CreateBufferStream();
        block->Write("0123456789", 10);
        const auto start = std::chrono::steady_clock::now();
        // The entry is JSON text, and the message is a part of the error line that must be printed
        // last. The count 4611686018427387904 is 2^62: times 4 bytes it wraps to 0 in 64 bits, so
        // a size check on the wrapped product would let it pass.
        struct Case
        {
            const char* entry;
            const char* message;
        } cases[] = {
            {R"({"vertices": 0, "vertexCount": 4294967295})", "exceeds the data block"},
            {R"({"vertices": 18446744073709551615, "vertexCount": 1})", "exceeds the data block"},
            {R"({"vertices": 8, "vertexCount": 1})", "exceeds the data block"},
            {R"({"vertices": 0, "vertexCount": -1})", "Invalid mesh vertex array"},
            {R"({"vertices": 0, "vertexCount": 0, "vertexStride": 112})", "Invalid mesh vertex stride"},
            {R"({"indices": 0})", "Invalid mesh index array"},
            {R"({"indices": 0, "indiceCount": 2, "indiceSize": 2})", "Invalid mesh index size"},
            {R"({"indices": 4, "indiceCount": 2})", "exceeds the data block"},
            {R"({"indices": 0, "indiceCount": 4611686018427387904})", "exceeds the data block"},
            {R"({"indices": [0, 1, 5], "vertices": [{}, {}, {}]})", "Indice out of range"},
            {R"({"indices": [0, 1, -1], "vertices": [{}, {}, {}]})", "Indice out of range"},
            {R"({"indices": [0, 1], "vertices": [{}, {}, {}]})", "Invalid mesh indices array size"},
            {R"({"indices": [0, "1", 2]})", "type must be number, but is string"},
        };
        for (const Case& c : cases)
        {
            // Drops the lines of the previous case, so that the last line can only come from this
            // one.
            printed.lines.clear();
            // Starts as true so that the expected false must come from Load.
            bool loaded = true;
            Read(json::parse(c.entry), block, loaded);
            EXPECT_FALSE(loaded) << c.entry;
            ASSERT_FALSE(printed.lines.empty()) << c.entry;
            EXPECT_THAT(printed.lines.back(), HasSubstr(c.message)) << c.entry;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

        // Without a data stream the binary form cannot be read.
        bool loaded = true;
        // The count is 0, so no bytes would be needed, yet the missing stream alone must make the
        // load fail.
        Read(json::parse(R"({"vertices": 0, "vertexCount": 0})"), nullptr, loaded);
        EXPECT_FALSE(loaded);
    }

    // A path below the application folder is stored relative to it, another path is stored whole,
    // and a material without a path gets a number in the map's list.
    TEST_F(MeshSceneDataTest, MaterialsAreWrittenByPathOrByNumber)
    {
        auto mesh = FullMesh();
        auto data = CreateBufferStream();
        auto inside = CreateMaterial();
        inside->path = AppDir() + u"/Materials/brick.mat";
        mesh->SetMaterial(inside);
        json entry = json::object();
        ASSERT_TRUE(mesh->Save(entry, data, map, SAVE_DEFAULT));
        EXPECT_EQ(entry["material"], "Materials/brick.mat");

        auto elsewhere = CreateMaterial();
        // The application folder occurs in the middle of this path. Only a leading match may be
        // cut off, so the path must come out whole.
        elsewhere->path = WString(u"/data") + AppDir() + u"/brick.mat";
        mesh->SetMaterial(elsewhere);
        ASSERT_TRUE(mesh->Save(entry, data, map, SAVE_DEFAULT));
        EXPECT_EQ(entry["material"], (WString(u"/data") + AppDir() + u"/brick.mat").ToUtf8String());

        auto unnamed = CreateMaterial();
        mesh->SetMaterial(unnamed);
        ASSERT_TRUE(mesh->Save(entry, data, map, SAVE_DEFAULT));
        EXPECT_EQ(entry["material"], 1);
        EXPECT_EQ(map->savedmaterials.size(), 1u);

        // A number refers to the scene's loaded materials; one outside them leaves the mesh without a material.
        map->materials = {unnamed};
        bool loaded = false;
        auto copy = Read(entry, data, loaded);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(copy->GetMaterial(), unnamed);
        entry["material"] = 2;
        copy = Read(entry, data, loaded);
        EXPECT_EQ(copy->GetMaterial(), nullptr);
    }
}
