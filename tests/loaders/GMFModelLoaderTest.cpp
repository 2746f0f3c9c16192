// GMF2 blocks written with the plug-in SDK's own writer (the blocks plug-ins hand the engine), read into model
// assets.
#include "tests/loaders/LoaderTestSupport.h"

#include "assets/PluginSDK/GMFFile.h"
#include "assets/PluginSDK/GMFLod.h"
#include "assets/PluginSDK/GMFMaterial.h"
#include "assets/PluginSDK/GMFMesh.h"
#include "assets/PluginSDK/GMFNode.h"
#include "assets/PluginSDK/MemWriter.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "loaders/GMFModelLoader.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using PluginSDK::GMFFile;
using PluginSDK::GMFNode;

namespace
{
    // Saves the file through the SDK's in-memory writer and copies the bytes out, because the
    // writer and its buffer end with this function. A failed save is recorded as a test failure
    // but does not stop here, so the caller still gets whatever was written.
    Bytes Written(GMFFile& file)
    {
        PluginSDK::MemWriter writer;
        EXPECT_TRUE(file.Save(writer));
        const auto* data = static_cast<const uint8_t*>(writer.GetData());
        return Bytes(data, data + writer.GetSize());
    }

    // A triangle mesh of one quad's two triangles.
    PluginSDK::GMFMesh* Square(GMFFile& file)
    {
        // Passing the file to the constructor is enough to have the mesh written; the tests never
        // add it separately. The same holds for nodes and materials.
        auto* mesh = new PluginSDK::GMFMesh(&file, 3);
        // The first three numbers are the position. The corners run round the unit square, so
        // vertex 2 is (1, 1, 0), and both triangles share the diagonal from 0 to 2. Tests rely on
        // there being four vertices and six indices.
        mesh->AddVertex(0, 0, 0, 0, 0, -1, 0, 0, 1);
        mesh->AddVertex(1, 0, 0, 0, 0, -1, 1, 0, 1);
        mesh->AddVertex(1, 1, 0, 0, 0, -1, 1, 1, 1);
        mesh->AddVertex(0, 1, 0, 0, 0, -1, 0, 1, 1);
        mesh->AddTriangle(0, 1, 2);
        mesh->AddTriangle(0, 2, 3);
        return mesh;
    }

    class GmfLoaderTest : public ImageAssetTest
    {
    protected:
        // Gives each call a new ModelBase for the loader to fill, and turns a refused load into
        // null so that tests can check for failure with one comparison.
        std::shared_ptr<ModelBase> Load(const Bytes& bytes)
        {
            auto base = std::make_shared<ModelBase>();
            return loader.Load(StreamOf(bytes, "model.gmf"), base, LOAD_DEFAULT) ? base : nullptr;
        }

        Core::GMFModelLoader loader;
    };
}

TEST_F(GmfLoaderTest, OneRootHoldsTheOtherNodesBelowTheirParents)
{
    GMFFile file;
    // Root and hand both refer to this one mesh by its index, so the file holds it once while two
    // nodes use it.
    auto* mesh = Square(file);
    auto* root = new GMFNode(&file, 1);
    root->name = u"body";
    root->AddLod()->AddMesh(mesh->index);
    auto* arm = new GMFNode(&file, 0);
    arm->name = u"arm";
    arm->SetParent(root);
    arm->SetPosition(1, 2, 3);
    auto* hand = new GMFNode(&file, 1);
    hand->name = u"hand";
    hand->SetParent(arm);
    hand->AddLod()->AddMesh(mesh->index);
    hand->SetColor(1, 0, 0, 1);

    // A single root becomes the base's model itself rather than a child of an added one, which is
    // why the name is checked directly on the model below.
    auto base = Load(Written(file));
    ASSERT_NE(base, nullptr);
    auto model = std::dynamic_pointer_cast<Model>(base->model);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name, WString(u"body"));
    ASSERT_EQ(model->kids.size(), 1u);
    const auto armentity = model->kids[0];
    EXPECT_EQ(armentity->name, WString(u"arm"));
    EXPECT_EQ(armentity->GetPosition(), Vec3(1, 2, 3));
    ASSERT_EQ(armentity->kids.size(), 1u);
    auto handmodel = std::dynamic_pointer_cast<Model>(armentity->kids[0]);
    ASSERT_NE(handmodel, nullptr);
    EXPECT_EQ(handmodel->color, Vec4(1, 0, 0, 1));
    ASSERT_EQ(handmodel->lods.size(), 1u);
    // Using at() makes an empty mesh list throw, which the test reports as a failure, instead of
    // reading past the end. Six indices in threes give the two primitives expected next.
    const auto loaded = handmodel->lods[0]->meshes.at(0);
    EXPECT_EQ(loaded->CountPrimitives(), 2u);
    EXPECT_EQ(loaded->GetVertexPosition(2), Vec3(1, 1, 0));
    EXPECT_EQ(loaded->bounds.max, Vec3(1, 1, 0));
}

TEST_F(GmfLoaderTest, TwoRootsHangBelowANewEmptyModel)
{
    GMFFile file;
    (new GMFNode(&file, 0))->name = u"a";
    (new GMFNode(&file, 0))->name = u"b";
    auto base = Load(Written(file));
    ASSERT_NE(base, nullptr);
    // Neither node has a parent, so both must end up as children of the added model, in the order
    // they were created.
    ASSERT_EQ(base->model->kids.size(), 2u);
    EXPECT_EQ(base->model->kids[0]->name, WString(u"a"));
    EXPECT_EQ(base->model->kids[1]->name, WString(u"b"));
}

TEST_F(GmfLoaderTest, MaterialBlocksNameTexturesBySlotAndNamesLoadMaterialFiles)
{
    project.Write("Materials/Stone/stone.mat", "diffuse=0.5,0.5,0.5,1\n");
    GMFFile file;
    auto* data = new PluginSDK::GMFMaterial(&file);
    // The number in each key is the slot and the value is an index into the file's textures. Slot
    // 0 asks for texture 1, so mixing up slot and index would show. The string "0" is not taken as
    // a number, 1.0 counts as 1, and index 2 is past the two textures that exist. texture20 has no
    // expectation of its own; it must only not make the load fail.
    const std::string json = R"({"material": {"texture0": 1, "texture20": 0, "texture1": "0", "texture2": 1.0, "texture3": 2}})";
    data->SetData(json.data(), json.size());
    auto* named = new PluginSDK::GMFMaterial(&file);
    named->name = u"C:\\Art\\stone.mat";
    auto* mesh = Square(file);
    mesh->SetMaterial(data);
    auto* other = Square(file);
    other->SetMaterial(named);
    auto* node = new GMFNode(&file, 1);
    auto* lod = node->AddLod();
    // The order of these two calls decides the checks below: meshes[0] has the JSON material and
    // meshes[1] the one known only by name.
    lod->AddMesh(mesh->index);
    lod->AddMesh(other->index);
    // Two textures whose levels lie inside the block (filled in below).
    for (int t = 0; t < 2; ++t)
    {
        PluginSDK::GMFTexture texture;
        texture.header.width = texture.header.height = 4;
        texture.header.format = TEXTURE_RGBA;
        texture.mipmaps.resize(1);
        // One 4 by 4 RGBA level takes 4 * 4 * 4 = 64 bytes.
        texture.mipmaps[0].size = 64;
        file.AddTexture(texture);
    }
    Bytes bytes = Written(file);
    // The levels' bytes go after the block; each entry's address points at them in the stream's own buffer.
    const size_t levels = bytes.size();
    // Room for two levels of 64 bytes. It has to be added before the stream is made, since the
    // addresses written later point into the stream's buffer and not into this array.
    bytes.resize(levels + 128, 0x7f);
    auto stream = StreamOf(bytes, "model.gmf");
    auto* buffer = reinterpret_cast<uint8_t*>(std::dynamic_pointer_cast<BufferStream>(stream)->data->Data());
    // After the magic, the version and the metadata text come the texture count and the textures' offset.
    const size_t counts = 8 + std::strlen(reinterpret_cast<const char*>(buffer + 8)) + 1;
    uint64_t textures;
    // The offset lies 8 bytes after the texture count. The metadata text has any length, so the
    // position need not be aligned: two characters would put the count at 8 + 2 + 1 = 11 and the
    // offset at 19. Hence memcpy and not a cast pointer.
    std::memcpy(&textures, buffer + counts + 8, 8);
    for (int t = 0; t < 2; ++t)
    {
        const uint64_t address = uint64_t(uintptr_t(buffer + levels + 64 * t));
        // Each record is a 44-byte header and one 24-byte level entry with the address 16 bytes
        // into it. Texture 0 has its address at 60 and texture 1 at 68 + 60 = 128 from the start
        // of the textures. The fixed stride holds only while each texture has exactly one level.
        std::memcpy(buffer + textures + t * (44 + 24) + 44 + 16, &address, 8);
    }
    // The fixture's Load would build another stream from the bytes, without the patched addresses,
    // so the loader is called directly here.
    auto base = std::make_shared<ModelBase>();
    ASSERT_TRUE(loader.Load(stream, base, LOAD_DEFAULT)) << testing::PrintToString(PrintedLines::Lines());
    ASSERT_EQ(base->textures.size(), 2u);
    const auto meshes = std::dynamic_pointer_cast<Model>(base->model)->lods.at(0)->meshes;
    ASSERT_EQ(meshes.size(), 2u);
    ASSERT_NE(meshes[0]->material, nullptr);
    EXPECT_EQ(meshes[0]->material->GetTexture(0), base->textures[1]);
    EXPECT_EQ(meshes[0]->material->GetTexture(1), nullptr);
    EXPECT_EQ(meshes[0]->material->GetTexture(2), base->textures[1]) << "1.0 is the texture 1";
    EXPECT_EQ(meshes[0]->material->GetTexture(3), nullptr) << "there is no texture 2";
    // A Windows path names the file by its last part, found under the current folder.
    ASSERT_NE(meshes[1]->material, nullptr);
    EXPECT_EQ(meshes[1]->material->GetColor(), Vec4(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(GmfLoaderTest, BlocksThatBreakTheirOwnNumbersFailWithOneLine)
{
    // build changes an empty file into the broken one, and line is the complete message expected
    // for it.
    struct Case
    {
        const char* what;
        std::function<void(GMFFile&)> build;
        const char* line;
    };
    // Numbers in the messages count from 1, so mesh 1 is the first mesh. Apart from the first
    // case, each adds a node, or the file would fail for having none.
    const Case cases[] = {
        {"no nodes", [](GMFFile& f) { Square(f); }, "Error: GMF file has no nodes."},
        {"index past the vertices",
         [](GMFFile& f) {
             // Four vertices allow indices 0 to 3.
             Square(f)->indices[4] = 9;
             new GMFNode(&f, 0);
         },
         "Error: Invalid GMF mesh 1."},
        {"indices not whole triangles",
         [](GMFFile& f) {
             // A seventh index leaves one over after two triangles.
             Square(f)->indices.push_back(0);
             new GMFNode(&f, 0);
         },
         "Error: Invalid GMF mesh 1."},
        {"primitive size",
         [](GMFFile& f) {
             Square(f)->primitive = 7;
             new GMFNode(&f, 0);
         },
         "Error: Invalid GMF mesh 1."},
        {"parent outside the nodes", [](GMFFile& f) { (new GMFNode(&f, 0))->parent = 5; },
         "Error: Invalid GMF parent of node 1."},
        {"cycle",
         [](GMFFile& f) {
             // An ordinary root comes first, so the cycle starts at the second node and the
             // message must name node 2.
             new GMFNode(&f, 0);
             auto* a = new GMFNode(&f, 0);
             auto* b = new GMFNode(&f, 0);
             a->SetParent(b);
             b->SetParent(a);
         },
         "Error: GMF node 2 is its own ancestor."},
        {"texture level whose address is not in the block",
         [](GMFFile& f) {
             PluginSDK::GMFTexture texture;
             texture.header.width = texture.header.height = 4;
             texture.header.format = TEXTURE_RGBA;
             texture.mipmaps.resize(1);
             texture.mipmaps[0].size = 64;
             // Size and format agree with each other, which leaves the address as the only thing
             // wrong.
             texture.mipmaps[0].data = 0x1000;
             f.AddTexture(texture);
             new GMFNode(&f, 0);
         },
         "Error: Invalid GMF texture 1."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Several cases expect the same line, so one left over from an earlier case could let a
        // later one pass.
        PrintedLines::Clear();
        GMFFile file;
        c.build(file);
        EXPECT_EQ(Load(Written(file)), nullptr);
        EXPECT_THAT(PrintedLines::Lines(), testing::Contains(c.line));
    }
    // Mesh, material and level numbers outside their lists are ignored.
    GMFFile odd;
    auto* mesh = Square(odd);
    mesh->material = 9;
    auto* node = new GMFNode(&odd, 1);
    // The file has no mesh 4, so only the mesh added next may remain in the LOD.
    node->AddLod()->AddMesh(4);
    node->lods[0]->AddMesh(mesh->index);
    auto base = Load(Written(odd));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Model>(base->model)->lods.at(0)->meshes.size(), 1u);
}

TEST_F(GmfLoaderTest, OtherBytesAreRefusedWithoutAMessage)
{
    // Nothing at all, a magic that is too short, and a full-length start with a different magic.
    for (const Bytes& bytes : {Bytes{}, FileBuilder().Text("GMF").bytes, FileBuilder().Text("GMF1xxxxxxxx").bytes})
        EXPECT_EQ(Load(bytes), nullptr);
    // This check has to stay ahead of the shortened block below, for which only the failure is
    // tested and not whether a line is printed.
    EXPECT_THAT(PrintedLines::Lines(), testing::IsEmpty());
    // A block cut short fails as the container reader finds it.
    GMFFile file;
    new GMFNode(&file, 0);
    const Bytes whole = Written(file);
    EXPECT_EQ(Load(Bytes(whole.begin(), whole.end() - 10)), nullptr);
}
