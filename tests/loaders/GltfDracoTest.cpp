// Draco-compressed glTF meshes: Debian's compressed sample decodes to the counts its accessors declare and to the
// shape of the uncompressed sample; a stream or extension record that does not fit is refused with an error line.
#include "GltfFixture.h"

#include "../scene/MeshTestSupport.h"
#include "../support/TempFolder.h"

#include "scene/Lod.h"
#include "scene/Model.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // The next constant is built from this one, so their order in the file matters.
    const std::string samples = std::string(VORNEK_ASSIMP_MODELS) + "/glTF2/";
    const std::string compressed = samples + "draco/2CylinderEngine.gltf";

    // The box starts inside out, so the first vertex replaces both corners. If no vertex is added
    // it stays that way.
    struct Totals
    {
        uint64_t vertices = 0;
        uint64_t triangles = 0;
        Vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    };

    // What the scene's mesh instances declare: POSITION counts and index counts of every primitive of every node.
    void Declared(const nlohmann::json& document, int node, Totals& totals)
    {
        const nlohmann::json& record = document["nodes"][size_t(node)];
        // The check must come before the lookup, since reading a missing key from a const JSON
        // object is undefined. A mesh used by two nodes is counted twice, just as the walk over
        // the loaded entities counts it.
        if (record.contains("mesh"))
            for (const auto& primitive : document["meshes"][record["mesh"].get<size_t>()]["primitives"])
            {
                totals.vertices += document["accessors"][primitive["attributes"]["POSITION"].get<size_t>()]["count"].get<uint64_t>();
                // Three indices make a triangle, so 8250 indices count as 2750.
                totals.triangles += document["accessors"][primitive["indices"].get<size_t>()]["count"].get<uint64_t>() / 3;
            }
        // A node without children yields an empty array, which ends the recursion.
        for (const auto& child : record.value("children", nlohmann::json::array()))
            Declared(document, child.get<int>(), totals);
    }

    // Adds up what was really loaded, to be set against the declared totals. Only the first LOD
    // counts, as further ones would add to the same model's numbers. Entities that are no Model
    // add nothing themselves, but their kids are still visited.
    void Loaded(const std::shared_ptr<Entity>& entity, Totals& totals)
    {
        if (const auto model = std::dynamic_pointer_cast<Model>(entity); model && !model->lods.empty())
            for (const auto& mesh : model->lods[0]->meshes)
            {
                totals.vertices += mesh->vertices.size();
                totals.triangles += mesh->CountPrimitives();
                const Mat4 matrix = entity->GetMatrix(true);
                for (const Vertex& vertex : mesh->vertices)
                {
                    // With w at 1 the matrix's translation applies too, so vertices from different
                    // nodes can go into one common box.
                    const Vec4 p = matrix.Transform(Vec4(vertex.position.x, vertex.position.y, vertex.position.z, 1));
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        totals.low[axis] = std::min(totals.low[axis], p[axis]);
                        totals.high[axis] = std::max(totals.high[axis], p[axis]);
                    }
                }
            }
        for (const auto& kid : entity->kids)
            Loaded(kid, totals);
    }

    std::string FileBytes(const std::string& path)
    {
        // Binary mode and the stream buffer iterators keep every byte, including line ends and
        // blanks. A file that cannot be opened gives an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    class GltfDracoTest : public SceneTest
    {
    protected:
        PrintedLines printed;
        TempFolder folder;
    };

    TEST_F(GltfDracoTest, CompressedSampleDecodesToItsDeclaredCountsAndTheUncompressedShape)
    {
        // Stops here if the sample is missing, because parsing the empty string read in its place
        // would throw.
        ASSERT_TRUE(std::filesystem::exists(compressed));
        const nlohmann::json document = nlohmann::json::parse(FileBytes(compressed));
        Totals declared;
        // Starts from the scene the document names, or from scene 0 if it names none.
        for (const auto& node : document["scenes"][document.value("scene", 0)]["nodes"])
            Declared(document, node.get<int>(), declared);
        // Without this, a document that declares nothing would match a load that produced nothing.
        ASSERT_GT(declared.triangles, 0u);

        const auto base = LoadGltfBase(compressed);
        ASSERT_TRUE(base);
        Totals ours, plain;
        Loaded(base->model, ours);
        EXPECT_EQ(ours.vertices, declared.vertices);
        EXPECT_EQ(ours.triangles, declared.triangles);
        // The counts alone do not show whether the loader complained on the way, so any line that
        // mentions Draco fails the test.
        EXPECT_THAT(printed.lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("Draco"))));
        EXPECT_THAT(printed.lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("KHR_draco"))));

        // The uncompressed sample (another export of the same engine, with more triangles) has the same bounds
        // within a small fraction of the model's size: the quantised positions decoded into place.
        const auto uncompressed = LoadGltfBase(samples + "2CylinderEngine-glTF-Binary/2CylinderEngine.glb");
        ASSERT_TRUE(uncompressed);
        Loaded(uncompressed->model, plain);
        EXPECT_TRUE(Near(ours.low, plain.low, 0.5f) && Near(ours.high, plain.high, 0.5f))
            << ours.low.x << "," << ours.low.y << "," << ours.low.z << " .. " << ours.high.x << "," << ours.high.y
            << "," << ours.high.z << " uncompressed " << plain.low.x << "," << plain.low.y << "," << plain.low.z
            << " .. " << plain.high.x << "," << plain.high.y << "," << plain.high.z;
    }

    // The sample's first compressed primitive (2019 points, 2750 triangles) in a file of the test's own, once as it
    // is and then with one thing changed that the loader must refuse.
    TEST_F(GltfDracoTest, StreamsAndRecordsThatDoNotFitAreRefusedWithAnErrorLine)
    {
        const nlohmann::json sample = nlohmann::json::parse(FileBytes(compressed));
        const nlohmann::json& firstview = sample["bufferViews"][0];
        // The stream is cut from the front of the binary file below, which is only right while the
        // first view starts at byte 0.
        ASSERT_EQ(firstview["byteOffset"], 0);
        const std::string stream =
            FileBytes(samples + "draco/2CylinderEngine.bin").substr(0, firstview["byteLength"].get<size_t>());

        // Builds a complete file for each case. The change runs after everything is in place and
        // before the file is packed, so it can alter both the JSON and the binary data.
        const auto make = [&](const std::function<void(GltfFixture&)>& change) {
            GltfFixture file;
            file.View(stream);
            // The accessors are numbered in the order they are made: normals 0, positions 1,
            // indices 2. The cases below use these numbers, so the order must stay. The compressed
            // stream is the only data put into the file; 5126 is float and 5123 unsigned short.
            const int normals = file.Accessor(-1, 5126, "VEC3", 2019);
            const int positions = file.Accessor(-1, 5126, "VEC3", 2019);
            const int indices = file.Accessor(-1, 5123, "SCALAR", 8250);
            // These are attribute ids inside the Draco stream, not accessor numbers, although the
            // two happen to be equal here.
            nlohmann::json draco = {{"bufferView", 0}, {"attributes", {{"NORMAL", 0}, {"POSITION", 1}}}};
            file.Scene({file.Node({{"mesh", file.Mesh({{"NORMAL", normals}, {"POSITION", positions}}, indices,
                                                      {{"extensions", {{"KHR_draco_mesh_compression", draco}}}})}})});
            change(file);
            return file.Glb();
        };
        // The return type is spelled out as a reference; a plain deduced type would return a copy,
        // and the changes would never reach the document.
        const auto& primitive = [](GltfFixture& file) -> nlohmann::json& {
            return file.document["meshes"][0]["primitives"][0];
        };

        // The unchanged file has to load first, which ties each later refusal to the one thing
        // changed.
        const auto good = LoadGltfBase(folder.Write("good.glb", make([](GltfFixture&) {})));
        ASSERT_TRUE(good);
        Totals totals;
        Loaded(good->model, totals);
        EXPECT_EQ(totals.vertices, 2019u);
        EXPECT_EQ(totals.triangles, 2750u);

        struct Case
        {
            const char* name;
            std::function<void(GltfFixture&)> change;
            const char* error;
        };
        // The changes are measured against the good file. An offset of 4096 with the length kept
        // pushes the view's end past the buffer, 2000 and 9000 contradict the 2019 points and 8250
        // indices in the stream, and mode 0 means points in glTF.
        const Case cases[] = {
            {"bytes that are no Draco stream",
             [](GltfFixture& file) { std::fill(file.binary.begin(), file.binary.begin() + 64, 'x'); },
             "Error: Draco-compressed mesh does not decode"},
            {"a stream cut short", [](GltfFixture& file) { file.document["bufferViews"][0]["byteLength"] = 600; },
             "Error: Draco-compressed mesh does not decode"},
            {"a view that does not exist",
             [&](GltfFixture& file) { primitive(file)["extensions"]["KHR_draco_mesh_compression"]["bufferView"] = 9; },
             "Error: Buffer view 9 does not exist."},
            {"a view past its buffer",
             [](GltfFixture& file) { file.document["bufferViews"][0]["byteOffset"] = 4096; },
             "Error: Buffer view 0 lies outside its buffer's data."},
            {"an attribute id the stream lacks",
             [&](GltfFixture& file) {
                 // The good file uses ids 0 and 1, so 7 matches nothing.
                 primitive(file)["extensions"]["KHR_draco_mesh_compression"]["attributes"]["NORMAL"] = 7;
             },
             "Error: Draco-compressed mesh has no attribute 7 for NORMAL."},
            {"an attribute id that is no integer",
             [&](GltfFixture& file) {
                 // The text "0" must not be converted to the valid id 0; it is reported as -1.
                 primitive(file)["extensions"]["KHR_draco_mesh_compression"]["attributes"]["NORMAL"] = "0";
             },
             "Error: Draco-compressed mesh has no attribute -1 for NORMAL."},
            {"an accessor that does not exist", [&](GltfFixture& file) { primitive(file)["attributes"]["NORMAL"] = 40; },
             "Error: Accessor 40 does not exist."},
            {"fewer points declared", [](GltfFixture& file) { file.document["accessors"][1]["count"] = 2000; },
             "Error: Draco-compressed POSITION has 2019 values where its accessor declares 2000."},
            {"more indices declared", [](GltfFixture& file) { file.document["accessors"][2]["count"] = 9000; },
             "Error: Draco-compressed mesh has 8250 indices where its accessor declares 9000."},
            {"points instead of triangles", [&](GltfFixture& file) { primitive(file)["mode"] = 0; },
             "Error: Mesh \"mesh0\" is Draco-compressed but not made of triangles."},
        };
        for (const Case& c : cases)
        {
            // The first two cases expect the same message, so lines from the one before must not
            // count.
            printed.lines.clear();
            EXPECT_FALSE(LoadGltfBase(folder.Write("bad.glb", make(c.change)))) << c.name;
            // Only the start is compared, as some of the expected texts stop before the end of the
            // sentence. A failed case does not keep the remaining ones from running.
            EXPECT_THAT(printed.lines, ::testing::Contains(::testing::StartsWith(c.error))) << c.name;
        }
    }
}
