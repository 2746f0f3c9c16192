/*
 * Exports small scenes to glTF, either as a .gltf document with a .bin beside it or as a single
 * .glb, and inspects what was written. The file extension picks the form. Results are looked at as
 * parsed JSON, as raw bytes, through assimp's importer and through a validator whose empty problem
 * list means a valid file. The exporter mirrors the x axis, so expected x values are negated and
 * triangle indices come in reverse order to keep the winding. The fixture supplies the temporary
 * folder and the basic triangle model.
 */
#include "GltfValidator.h"
#include "MeshTestSupport.h"

#include "../support/TempFolder.h"

#include "assets/Plugin.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelExport.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gmock/gmock.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using nlohmann::json;

namespace
{
    // Reads in binary mode so that no platform translates line ends inside buffers or images. A
    // file that cannot be opened reads as an empty string.
    std::string FileBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Reads four bytes as a little-endian number, the byte order of GLB headers, so the result
    // does not depend on the machine. At least four bytes must remain from the given position.
    uint32_t Le32(const std::string& bytes, size_t at)
    {
        uint32_t value = 0;
        // Goes from the highest byte down: 02 00 00 00 gives 2. The cast to uint8_t keeps bytes of
        // 0x80 and above from being sign-extended.
        for (int n = 3; n >= 0; --n)
            value = (value << 8) | uint8_t(bytes[at + size_t(n)]);
        return value;
    }

    // A one-pixel PNG of the given colour.
    std::string Png(uint8_t r, uint8_t g, uint8_t b)
    {
        // PNG stores its numbers with the highest byte first, so 1 becomes 00 00 00 01.
        const auto be32 = [](uint32_t v) {
            return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        };
        // A chunk is length, type, body and checksum. The length counts the body alone, while the
        // checksum covers type and body, which is why the two are joined before crc32 runs.
        const auto chunk = [&](const std::string& type, const std::string& body) {
            const std::string typed = type + body;
            const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size())));
            return be32(uint32_t(body.size())) + typed + be32(crc);
        };
        // Width 1, height 1, 8 bits per sample, colour type 2 for RGB, then zeros for the
        // compression, filter and interlace methods: 13 bytes in all.
        const std::string header = be32(1) + be32(1) + std::string{8, 2, 0, 0, 0};
        // Each PNG row starts with a filter byte; 0 means the samples follow unchanged.
        const std::string raw{0, char(r), char(g), char(b)};
        // compressBound gives an upper limit for the buffer. compress then overwrites size with
        // the length really used, and the resize cuts off the unused rest so that it does not end
        // up in the chunk.
        uLongf size = compressBound(uLong(raw.size()));
        std::string packed(size, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
        packed.resize(size);
        return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
    }

    // Shared base of the export tests. Both a folder and a record of printed lines are made anew
    // for each test, so no test sees files or messages of another.
    class GltfExportTest : public SceneTest
    {
    protected:
        static std::vector<std::string> Problems(const std::string& path) { return GltfProblems(path); }

        static json Document(const std::string& path) { return json::parse(FileBytes(path)); }

        // A model with one triangle mesh of three vertices with normals and texture coordinates.
        std::shared_ptr<Model> Triangle(std::shared_ptr<Material> material = nullptr)
        {
            auto model = CreateModel(world);
            auto mesh = model->AddMesh(MESH_TRIANGLES);
            // The arguments are position, normal and texture coordinates. Having all three gives
            // the file three attributes ahead of its indices, which the accessor numbers in the
            // triangle test depend on.
            mesh->AddVertex(0, 0, 0, 0, 0, -1, 0, 0);
            mesh->AddVertex(1, 0, 0, 0, 0, -1, 1, 0);
            mesh->AddVertex(0, 1, 0, 0, 0, -1, 0, 1);
            mesh->AddPrimitive(0, 1, 2);
            if (material)
                mesh->SetMaterial(material);
            return model;
        }

        TempFolder folder;
        PrintedLines printed;
    };

    TEST_F(GltfExportTest, ALonePivotMakesAMinimalDocument)
    {
        auto pivot = CreatePivot(world);
        // Turning shadows on alone leaves the extras at null. Compare the hidden, red pivot with
        // mass in the depth-first test, whose extras hold an object.
        pivot->SetShadows(true);
        const std::string path = folder.Path("pivot.gltf");
        ASSERT_TRUE(WriteGLTF(pivot, WString(path), 0));
        const json document = Document(path);
        EXPECT_EQ(document["scene"], 0);
        EXPECT_EQ(document["scenes"], json::parse(R"([{"nodes": [0]}])"));
        EXPECT_EQ(document["nodes"], json::parse(R"([{"extras": {"vornek": null}}])"));
        EXPECT_EQ(document["asset"]["generator"], "Vornek glTF Exporter");
        // A pivot has no vertex data, and glTF does not allow a buffer of zero bytes, so the key
        // has to be left out altogether.
        EXPECT_FALSE(document.contains("buffers"));
        EXPECT_EQ(FileBytes(folder.Path("pivot.bin")), "");
        EXPECT_THAT(Problems(path), ElementsAre());

        // The same as GLB: a header, a padded JSON chunk ending in "}", and no empty binary chunk.
        const std::string glb = folder.Path("pivot.glb");
        ASSERT_TRUE(WriteGLTF(pivot, WString(glb), 0));
        const std::string bytes = FileBytes(glb);
        // A GLB starts with a 12-byte header and an 8-byte chunk header; with fewer than 20 bytes
        // the reads below would run past the end.
        ASSERT_GE(bytes.size(), 20u);
        EXPECT_EQ(bytes.substr(0, 4), "glTF");
        // The header holds the container version at byte 4 and the length of the whole file at
        // byte 8. The JSON chunk follows with its length at byte 12 and its type at byte 16.
        EXPECT_EQ(Le32(bytes, 4), 2u);
        EXPECT_EQ(Le32(bytes, 8), bytes.size());
        const uint32_t jsonlength = Le32(bytes, 12);
        EXPECT_EQ(jsonlength % 4, 0u);
        EXPECT_EQ(bytes.substr(16, 4), "JSON");
        // Header plus JSON chunk account for the whole file, which proves that no binary chunk
        // follows.
        EXPECT_EQ(bytes.size(), 20u + jsonlength);
        // The chunk length must be a multiple of four. As the last byte is the closing brace, the
        // padding lies inside the document and not behind it.
        EXPECT_EQ(bytes.back(), '}');
        EXPECT_THAT(Problems(glb), ElementsAre());
    }

    // The entity's own export entry writes it with its subtree, in either container, and fails where nothing can be
    // written.
    TEST_F(GltfExportTest, AnEntitySavesItselfAndItsSubtree)
    {
        auto root = CreatePivot(world);
        auto kid = Triangle();
        kid->SetParent(root);
        kid->name = u"kid";
        for (const char* name : {"tree.gltf", "tree.glb"})
        {
            const std::string path = folder.Path(name);
            ASSERT_TRUE(root->SaveGLTF(WString(path), 0)) << name;
            EXPECT_THAT(Problems(path), ElementsAre()) << name;
            // The importer owns the scene it returns, so it has to live as long as scene is used.
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(path, 0);
            ASSERT_TRUE(scene) << name;
            // The exported entity itself becomes the root node, with the triangle as its one
            // child.
            ASSERT_EQ(scene->mRootNode->mNumChildren, 1u) << name;
            EXPECT_EQ(std::string(scene->mRootNode->mChildren[0]->mName.C_Str()), "kid") << name;
            EXPECT_EQ(scene->mNumMeshes, 1u) << name;
        }
        // The exporter does not create missing folders; it reports failure.
        EXPECT_FALSE(root->SaveGLTF(WString(folder.Path("missing/folder/tree.glb")), 0));
        // The path can be written, as the loop above has shown, so the failure here comes from the
        // flag.
        EXPECT_FALSE(root->SaveGLTF(WString(folder.Path("tree.glb")), CompressMeshes));
    }

    TEST_F(GltfExportTest, NodesComeDepthFirstWithMirroredTransforms)
    {
        auto root = CreatePivot(world);
        auto first = CreatePivot(world), grandkid = CreatePivot(world), second = CreatePivot(world);
        // Nodes are numbered as a depth-first walk meets them: root 0, first 1, grandkid 2, second
        // 3. That is why the root's children are 1 and 3.
        first->SetParent(root);
        grandkid->SetParent(first);
        second->SetParent(root);
        first->SetPosition(1, 2, 3);
        // Mirroring x = 0 gives negative zero, which the file spells -0.0. The check looks in the
        // raw text because a parsed -0.0 compares equal to 0.0.
        second->SetPosition(0, 2, 3);
        grandkid->SetHidden(true);
        grandkid->SetMass(2);
        grandkid->SetColor(1, 0, 0, 1);
        // The engine's name is UTF-16 and the document's is UTF-8, so the comparison below also
        // covers the conversion.
        root->name = u"r\u00e9gion \u65e5\u672c";
        const std::string path = folder.Path("tree.gltf");
        ASSERT_TRUE(WriteGLTF(root, WString(path), 0));
        const std::string text = FileBytes(path);
        const json nodes = json::parse(text)["nodes"];
        ASSERT_EQ(nodes.size(), 4u);
        EXPECT_EQ(nodes[0]["children"], json({1, 3}));
        EXPECT_EQ(nodes[1]["children"], json({2}));
        EXPECT_EQ(nodes[0]["name"], "r\u00e9gion \u65e5\u672c");
        EXPECT_EQ(nodes[1]["translation"], json({-1.0, 2.0, 3.0}));
        EXPECT_THAT(text, HasSubstr("-0.0,"));
        const json& vornek = nodes[2]["extras"]["vornek"];
        EXPECT_EQ(vornek["color"], json({1.0, 0.0, 0.0, 1.0}));
        EXPECT_EQ(vornek["mass"], 2.0);
        EXPECT_EQ(vornek["hidden"], true);
        EXPECT_THAT(Problems(path), ElementsAre());
    }

    // A rotation set through the quaternion alone is written too; assimp reads back the engine's matrix, mirrored.
    TEST_F(GltfExportTest, RotationsReadBackAsTheMirroredMatrix)
    {
        auto model = Triangle();
        // Three different angles and an uneven scale make a swapped axis or a wrong rotation order
        // show up as a wrong matrix element.
        model->SetRotation(20, 30, 40);
        model->SetPosition(1, 2, 3);
        model->SetScale(1, 2, 3);
        const std::string path = folder.Path("turned.glb");
        ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
        EXPECT_THAT(Problems(path), ElementsAre());
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_TRUE(scene);
        const aiMatrix4x4 m = scene->mRootNode->mTransformation;
        // assimp's matrix is column-vector; the engine's rows are the axes. Mirroring x flips row/column 0 signs.
        const Mat4 engine = model->GetMatrix(false);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // The mirror acts on both sides of the matrix, so an element changes sign when
                // exactly one of its indices is 0: (0, 1) flips, while (0, 0) flips twice and (1,
                // 2) not at all. Reading m[column][row] does the transposing.
                const float sign = (row == 0) != (column == 0) ? -1.0f : 1.0f;
                EXPECT_NEAR(m[column][row], sign * engine[row][column], 1e-4f) << row << " " << column;
            }
        // The translation sits in assimp's last column, where the mirror turns x = 1 into -1 and
        // leaves y and z.
        EXPECT_NEAR(m[0][3], -1.0f, 1e-5f);
        EXPECT_NEAR(m[1][3], 2.0f, 1e-5f);
        EXPECT_NEAR(m[2][3], 3.0f, 1e-5f);
    }

    TEST_F(GltfExportTest, ATriangleMeshWritesItsAttributesAndReversedIndices)
    {
        auto model = Triangle();
        const std::string path = folder.Path("triangle.gltf");
        ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
        const json document = Document(path);
        const json& primitive = document["meshes"][0]["primitives"][0];
        EXPECT_EQ(primitive["mode"], 4);
        // Accessors are numbered in the order they are written: positions, normals, texture
        // coordinates, then indices as number 3. The buffer views follow the same order, so view 3
        // is the index data read below.
        EXPECT_EQ(primitive["attributes"], json({{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}));
        EXPECT_EQ(primitive["indices"], 3);
        // The x values 0 to 1 become -1 to 0 after mirroring, so minimum and maximum must be taken
        // from the mirrored positions.
        EXPECT_EQ(document["accessors"][0]["min"], json({-1.0, 0.0, 0.0}));
        EXPECT_EQ(document["accessors"][0]["max"], json({-0.0, 1.0, 0.0}));
        EXPECT_EQ(document["buffers"][0]["uri"], "triangle.bin");
        const std::string data = FileBytes(folder.Path("triangle.bin"));
        const size_t offset = document["bufferViews"][3]["byteOffset"];
        // Three 16-bit little-endian indices 2, 1, 0. Mirroring turns the triangle inside out, and
        // the reversed order turns it back.
        EXPECT_EQ(data.substr(offset, 6), std::string({2, 0, 1, 0, 0, 0}));
        EXPECT_EQ(document["buffers"][0]["byteLength"], data.size());
        EXPECT_THAT(Problems(path), ElementsAre());

        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->mNumMeshes, 1u);
        const aiMesh& mesh = *scene->mMeshes[0];
        ASSERT_EQ(mesh.mNumVertices, 3u);
        EXPECT_EQ(mesh.mVertices[1].x, -1.0f);
        // The normal points along z, which the mirror does not touch.
        EXPECT_EQ(mesh.mNormals[0].z, -1.0f);
        ASSERT_EQ(mesh.mNumFaces, 1u);
        EXPECT_EQ(mesh.mFaces[0].mIndices[0], 2u);
    }

    // Meshes the format cannot hold as given are written soundly or left out, and every file stays valid.
    TEST_F(GltfExportTest, AwkwardMeshesStayValid)
    {
        // build fills a new model and check looks at its .gltf document. The name appears in the
        // trace of a failing check.
        struct Case
        {
            const char* name;
            std::function<void(Model&)> build;
            std::function<void(const json&)> check;
        } cases[] = {
            {"lines only", [](Model& m) {
                 // Line meshes are left out of the export. The node must then have no mesh key,
                 // since it would point at nothing.
                 auto mesh = m.AddMesh(MESH_LINES);
                 mesh->AddVertex(0, 0, 0), mesh->AddVertex(1, 0, 0), mesh->AddPrimitive(0, 1);
             }, [](const json& d) {
                 EXPECT_FALSE(d.contains("meshes"));
                 EXPECT_FALSE(d["nodes"][0].contains("mesh"));
             }},
            {"no indices", [](Model& m) {
                 // With no primitives given, the vertices count as a triangle list in order and
                 // indices are made for them. Positions are accessor 0, so the three indices are
                 // accessor 1.
                 auto mesh = m.AddMesh(MESH_TRIANGLES);
                 mesh->AddVertex(0, 0, 0), mesh->AddVertex(1, 0, 0), mesh->AddVertex(0, 1, 0);
             }, [](const json& d) { EXPECT_EQ(d["accessors"][1]["count"], 3); }},
            {"empty mesh", [](Model& m) { m.AddMesh(MESH_TRIANGLES); },
             [](const json& d) { EXPECT_FALSE(d.contains("meshes")); }},
            {"one zero normal", [](Model& m) {
                 // The middle vertex gets no normal while its neighbours do. glTF demands normals
                 // of unit length, so the whole attribute is dropped rather than written with one
                 // zero entry.
                 auto mesh = m.AddMesh(MESH_TRIANGLES);
                 mesh->AddVertex(0, 0, 0, 0, 0, 1), mesh->AddVertex(1, 0, 0), mesh->AddVertex(0, 1, 0, 0, 0, 1);
                 mesh->AddPrimitive(0, 1, 2);
             }, [](const json& d) {
                 EXPECT_FALSE(d["meshes"][0]["primitives"][0]["attributes"].contains("NORMAL"));
             }},
            {"one quad", [](Model& m) {
                 // Two quad meshes use the extension, yet it must be listed once. For readers
                 // without it a quad becomes two triangles, hence six indices for four vertices.
                 for (int n = 0; n < 2; ++n)
                 {
                     auto mesh = m.AddMesh(MESH_QUADS);
                     mesh->AddVertex(0, 0, 0), mesh->AddVertex(1, 0, 0), mesh->AddVertex(1, 1, 0);
                     mesh->AddVertex(0, 1, 0), mesh->AddPrimitive(0, 1, 2, 3);
                 }
             }, [](const json& d) {
                 EXPECT_EQ(d["extensionsUsed"], json({"VORNEK_primitive_quads"}));
                 EXPECT_EQ(d["accessors"][1]["count"], 6);
             }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto model = CreateModel(world);
            c.build(*model);
            for (const char* extension : {".gltf", ".glb"})
            {
                const std::string path = folder.Path(std::string("awkward") + extension);
                ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
                // Document parses a whole file as JSON, which a GLB with its binary header is not,
                // so that form goes through the validator alone.
                if (std::string(extension) == ".gltf")
                    c.check(Document(path));
                std::vector<std::string> problems = Problems(path);
                // The engine's own quad extension is unknown to the validator; nothing else may be reported.
                std::erase_if(problems, [](const std::string& p) { return p.find("VORNEK_primitive_quads") != std::string::npos; });
                EXPECT_THAT(problems, ElementsAre()) << extension;
            }
        }
    }

    TEST_F(GltfExportTest, IndexWidthFollowsTheVertexCount)
    {
        // The highest index is 65534 in the first case and 65535 in the second. glTF keeps 65535
        // out of 16-bit indices as the restart value, so 65536 vertices already need 32 bits.
        for (uint32_t count : {65535u, 65536u})
        {
            auto model = CreateModel(world);
            auto mesh = model->AddMesh(MESH_TRIANGLES);
            // Lays the vertices out as a grid 256 wide, so no two share a position: vertex 257 is
            // at (1, 1).
            for (uint32_t n = 0; n < count; ++n)
                mesh->AddVertex(float(n % 256), float(n / 256), 0);
            // Naming the last vertex makes the highest possible index really occur. The index
            // accessor is the last one written, so back() finds it.
            mesh->AddPrimitive(0, 1, count - 1);
            const std::string path = folder.Path("wide.gltf");
            ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
            const json document = Document(path);
            // 5123 is glTF's code for unsigned 16-bit numbers and 5125 the one for unsigned
            // 32-bit.
            EXPECT_EQ(document["accessors"].back()["componentType"], count > 65535 ? 5125 : 5123);
        }
    }

    TEST_F(GltfExportTest, MaterialsAreSharedAndConverted)
    {
        auto grey = CreateMaterial();
        grey->name = u"gr\u00e9y";
        grey->SetColor(0.5f, 0.5f, 0.5f, 1);
        grey->SetAlphaMask(true);
        auto model = Triangle(grey);
        auto second = model->AddMesh(MESH_TRIANGLES);
        second->AddVertex(0, 0, 1), second->AddVertex(1, 0, 1), second->AddVertex(0, 1, 1);
        second->AddPrimitive(0, 1, 2);
        second->SetMaterial(grey);
        auto glass = CreateMaterial();
        glass->SetTransparent(true);
        auto third = model->AddMesh(MESH_TRIANGLES);
        third->AddVertex(0, 0, 2), third->AddVertex(1, 0, 2), third->AddVertex(0, 1, 2);
        third->AddPrimitive(0, 1, 2);
        third->SetMaterial(glass);

        const std::string path = folder.Path("materials.gltf");
        ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
        const json document = Document(path);
        // Two meshes use grey and one uses glass, so three references lead to two entries,
        // numbered by first use.
        ASSERT_EQ(document["materials"].size(), 2u);
        const json& primitives = document["meshes"][0]["primitives"];
        EXPECT_EQ(primitives[0]["material"], 0);
        EXPECT_EQ(primitives[1]["material"], 0);
        EXPECT_EQ(primitives[2]["material"], 1);
        EXPECT_FALSE(primitives[0].contains("materialID"));
        const json& first = document["materials"][0];
        EXPECT_EQ(first["name"], "gr\u00e9y");
        // The colour is raised to the power 1/2.2: 0.5 becomes 0.7297. The tolerance is tight
        // enough to tell this from the sRGB curve, which gives 0.7354. Alpha is passed on
        // unconverted.
        EXPECT_NEAR(first["pbrMetallicRoughness"]["baseColorFactor"][0].get<double>(), 0.7297, 1e-4);
        EXPECT_EQ(first["pbrMetallicRoughness"]["baseColorFactor"][3], 1.0);
        EXPECT_EQ(first["alphaMode"], "MASK");
        EXPECT_EQ(first["alphaCutoff"], 0.5);
        EXPECT_EQ(document["materials"][1]["alphaMode"], "BLEND");
        // glTF allows a cutoff just with the MASK mode, so a blended material must not carry one.
        EXPECT_FALSE(document["materials"][1].contains("alphaCutoff"));
        EXPECT_THAT(Problems(path), ElementsAre());
    }

    // Two textures whose files share a name in different folders keep their own images, in both forms; a texture in
    // two slots of one material is written once.
    TEST_F(GltfExportTest, SameNamedTexturesStayApart)
    {
        folder.MakeFolder("red");
        folder.MakeFolder("blue");
        folder.MakeFolder("out");
        folder.Write("red/brick.png", Png(255, 0, 0));
        folder.Write("blue/brick.png", Png(0, 0, 255));
        // Gives the texture a path and no pixels, so the exporter has to take the image from the
        // file on disk.
        auto texture = [&](const char* file) {
            auto t = std::make_shared<Texture>();
            t->path = WString(folder.Path(file));
            return t;
        };
        auto red = CreateMaterial(), blue = CreateMaterial();
        const auto redtexture = texture("red/brick.png");
        // The same texture object fills two slots of one material. Both must refer to texture 0,
        // which is why two textures are expected below and not three.
        red->SetTexture(redtexture, TEXTURE_BASE);
        red->SetTexture(redtexture, TEXTURE_OCCLUSION);
        blue->SetTexture(texture("blue/brick.png"), TEXTURE_BASE);
        auto model = Triangle(red);
        auto kid = Triangle(blue);
        kid->SetParent(model);

        const std::string path = folder.Path("out/bricks.gltf");
        ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
        const json document = Document(path);
        ASSERT_EQ(document["images"].size(), 2u);
        ASSERT_EQ(document["textures"].size(), 2u);
        const std::string first = document["images"][0]["uri"], second = document["images"][1]["uri"];
        EXPECT_NE(first, second);
        // Comparing with the source bytes shows that the file was copied as it was, not decoded
        // and encoded again.
        EXPECT_EQ(FileBytes(folder.Path("out/" + first)), Png(255, 0, 0));
        EXPECT_EQ(FileBytes(folder.Path("out/" + second)), Png(0, 0, 255));
        const json& material = document["materials"][0];
        EXPECT_EQ(material["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
        EXPECT_EQ(material["occlusionTexture"]["index"], 0);
        EXPECT_THAT(Problems(path), ElementsAre());

        const std::string glb = folder.Path("out/bricks.glb");
        ASSERT_TRUE(WriteGLTF(model, WString(glb), 0));
        EXPECT_THAT(Problems(glb), ElementsAre());
    }

    // A texture held in memory in another pixel order becomes a PNG image of the same colours, beside the document
    // or inside the container.
    TEST_F(GltfExportTest, TexturesInOtherFormatsBecomePngImages)
    {
        // The plugin is loaded before any pixel work and held until the test ends. A failed load
        // stops the test here instead of surfacing later as an export failure.
        const auto pictures = LoadPlugin(WString(std::string(VORNEK_PLUGIN_DIR) + "/FITextureLoader"), LOAD_QUIET);
        ASSERT_TRUE(pictures);
        auto pixels = CreatePixmap(2, 1, TextureFormat(44));
        pixels->WritePixel(0, 0, 0xFF0000FFu); // B8G8R8A8 in memory: blue 0xFF, green 0, red 0, alpha 0xFF
        pixels->WritePixel(1, 0, 0x80FF0000u); // red 0xFF, alpha 0x80
        auto texture = std::make_shared<Texture>();
        // The texture has pixels and no path, so there is no file to copy and the image must be
        // encoded from memory.
        texture->mipchain = {pixels};
        auto material = CreateMaterial();
        material->SetTexture(texture, TEXTURE_BASE);
        const auto model = Triangle(material);

        const std::string path = folder.Path("swizzled.gltf");
        ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
        const json document = Document(path);
        const std::string uri = document["images"][0]["uri"];
        // The last four characters of the URI are the extension; the image is then loaded back to
        // compare its pixels.
        ASSERT_EQ(uri.substr(uri.size() - 4), ".png");
        const auto written = LoadPixmap(WString(folder.Path(uri)), LOAD_UNMANAGED);
        ASSERT_TRUE(written);
        EXPECT_EQ(int(written->format), 37);
        EXPECT_EQ(written->ReadPixel(0, 0), 0xFFFF0000u); // R8G8B8A8: red 0, green 0, blue 0xFF
        // Red and blue change places between the two layouts while alpha stays in the top byte:
        // 0x80FF0000 going in comes back as 0x800000FF, the same half-transparent red.
        EXPECT_EQ(written->ReadPixel(1, 0), 0x800000FFu);
        EXPECT_THAT(Problems(path), ElementsAre());

        const std::string glb = folder.Path("swizzled.glb");
        ASSERT_TRUE(WriteGLTF(model, WString(glb), 0));
        EXPECT_THAT(Problems(glb), ElementsAre());
    }

    TEST_F(GltfExportTest, NonAsciiFileNamesAreValidUris)
    {
        auto model = Triangle();
        model->name = u"\u65e5\u672c";
        const std::string path = folder.Path("\u65e5\u672c \u00e9.gltf");
        ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
        const json document = Document(path);
        // A URI must be ASCII, so each UTF-8 byte of the file name is escaped: the first character
        // is E6 97 A5, the space 20, the accented letter C3 A9. Names inside the JSON stay as
        // plain UTF-8.
        EXPECT_EQ(document["buffers"][0]["uri"], "%E6%97%A5%E6%9C%AC%20%C3%A9.bin");
        EXPECT_EQ(document["meshes"][0]["name"], "\u65e5\u672c");
        EXPECT_THAT(Problems(path), ElementsAre());
    }

    TEST_F(GltfExportTest, TheCompressionFlagIsRefused)
    {
        const std::string path = folder.Path("draco.gltf");
        // The refusal has two parts: the call returns false, and exactly one line is printed,
        // containing the word Error with its colon.
        EXPECT_FALSE(WriteGLTF(Triangle(), WString(path), 0x100000));
        EXPECT_THAT(printed.lines, ElementsAre(HasSubstr("Error:")));
    }
}
