/*
 * Checks the glTF loader against small models that each test builds in memory, writes to a
 * temporary folder and loads back from disk. A test usually fills a GltfFixture, passes its text
 * or GLB bytes to LoadBytes, and then compares meshes, materials and nodes with values worked out
 * by hand from the input. The loader mirrors the x axis, so expected positions have x negated and
 * triangles come out with their corners reversed. Printed lines gather in one list for a whole
 * test and are part of what is checked, so a loop that examines them per case has to clear the
 * list before each load.
 */
#include "GltfFixture.h"

#include "../scene/MeshTestSupport.h"
#include "../support/TempFolder.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Stream.h"
#include "image/DdsWriter.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "image/ShaderFamily.h"
#include "loaders/GLTFModelLoader.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
    // Puts the current folder back when it goes.
    struct CurrentFolder
    {
        // Read when the object is made, so an instance has to exist before the test calls
        // ChangeDir; made later, it would only restore the folder already changed to.
        WString previous = CurrentDir();
        // A local of the test body is destroyed before the members of the test fixture, so the
        // process has left the temporary folder by the time that folder's own object goes.
        ~CurrentFolder() { ChangeDir(previous); }
    };

    // Gives the tests a world from SceneTest, a folder for their files and the list of printed
    // lines. Loads through the helpers make a new loader each time, so nothing a loader holds on
    // to passes from one call to the next.
    class GltfLoaderTest : public SceneTest
    {
    protected:
        // Loads the file through the glTF loader alone; the asset it filled, or empty when the load failed.
        std::shared_ptr<ModelBase> LoadFile(const std::string& path, LoadFlags flags = LOAD_DEFAULT)
        {
            // The loader fills an object the caller made rather than returning one. When loading
            // fails the partly filled object is dropped, and the caller sees only an empty
            // pointer.
            auto base = std::make_shared<ModelBase>();
            const auto stream = ReadFile(WString(path));
            // An unreadable file gives the same empty result as a refused one, so a test that
            // cares about the reason must look at the printed lines as well.
            if (!stream)
                return nullptr;
            // Made for this one call. A test about what a loader remembers between models has to
            // keep a loader of its own instead.
            Core::GLTFModelLoader loader;
            return loader.Load(stream, base, flags) ? base : nullptr;
        }
        std::shared_ptr<ModelBase> LoadBytes(const std::string& bytes, const std::string& name = "model.gltf",
                                             LoadFlags flags = LOAD_DEFAULT)
        {
            // Write returns the path of the file it made. Loading through a real file also gives
            // the loader a folder in which relative buffer and image names can be found.
            return LoadFile(folder.Write(name, bytes), flags);
        }
        bool PrintedError() const
        {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test: a line with "Error: " further along does not count.
            for (const std::string& line : printed.lines)
                if (line.rfind("Error: ", 0) == 0)
                    return true;
            return false;
        }

        // The first mesh of the first level of detail. An entity that is not a model, or a model
        // without levels or meshes, gives an empty pointer, which lets a test assert that a node
        // received no mesh.
        static std::shared_ptr<Mesh> FirstMesh(const std::shared_ptr<Entity>& entity)
        {
            // The cast of an empty entity is empty too, so the check below covers a null argument
            // as well.
            const auto model = std::dynamic_pointer_cast<Model>(entity);
            if (!model || model->lods.empty() || model->lods[0]->meshes.empty())
                return nullptr;
            return model->lods[0]->meshes[0];
        }

        // Holds the models and whatever they refer to by relative name, such as buffer files and
        // shader families.
        TempFolder folder;
        // Lines add up over the whole test. PrintedError therefore answers for everything since
        // the start or since the last clear, not just for the latest load.
        PrintedLines printed;
    };

    // One document goes through both containers and has to give the same mesh, so a difference
    // between the text and the binary path shows up under the name of the file that failed.
    TEST_F(GltfLoaderTest, PositionsAreMirroredAndTrianglesReversedInBothContainers)
    {
        GltfFixture file;
        file.Triangle();
        // Gltf and Glb both work on a finished copy of the document, so producing the first does
        // not change what the second contains.
        for (const auto& [bytes, name] : {std::pair{file.Gltf(), "a.gltf"}, std::pair{file.Glb(), "a.glb"}})
        {
            const auto base = LoadBytes(bytes, name);
            ASSERT_TRUE(base) << name;
            // With a single root in the scene, that node itself becomes the model and its name
            // arrives as the model's name; no extra parent is put above it.
            EXPECT_EQ(base->model->name, WString(u"triangle"));
            const auto mesh = FirstMesh(base->model);
            ASSERT_TRUE(mesh);
            EXPECT_EQ(mesh->primitivetype, MESH_TRIANGLES);
            // Negating x turns the winding round, so the corners 0, 1, 2 have to be stored as 2,
            // 1, 0 for the face to keep pointing the same way.
            EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{2, 1, 0}));
            // Vertex 1 is (1, 0, 0) in the file. The vertices keep their order; only the indices
            // are reversed.
            EXPECT_EQ(mesh->GetVertexPosition(1), Vec3(-1, 0, 0));
            // Normals made from the faces point along +z in glTF space, which mirroring keeps.
            EXPECT_TRUE(Near(mesh->GetVertexNormal(0), Vec3(0, 0, 1))) << name;
        }
    }

    // Strips, fans and loops are unrolled into plain lists, so a loaded mesh has one of three
    // kinds here whatever the file used. Points and lines have no facing and keep their index
    // order.
    TEST_F(GltfLoaderTest, PrimitiveModesBecomeListsOfTheirKind)
    {
        struct Case
        {
            int mode;
            std::vector<uint16_t> indices;
            MeshPrimitives kind;
            std::vector<uint32_t> expected;
        };
        const Case cases[] = {
            {4, {0, 1, 2, 3}, MESH_TRIANGLES, {2, 1, 0}}, // an incomplete last triangle is dropped
            {5, {0, 1, 2, 3}, MESH_TRIANGLES, {2, 1, 0, 3, 1, 2}},
            {6, {0, 1, 2, 3}, MESH_TRIANGLES, {2, 1, 0, 3, 2, 0}},
            {0, {0, 1, 2}, MESH_POINTS, {0, 1, 2}},
            {1, {0, 1, 2}, MESH_LINES, {0, 1}},
            {2, {0, 1, 2}, MESH_LINES, {0, 1, 1, 2, 2, 0}},
            {3, {0, 1, 2}, MESH_LINES, {0, 1, 1, 2}},
        };
        for (const Case& c : cases)
        {
            GltfFixture file;
            // Four vertices, because the triangle cases use indices up to 3.
            const int positions = file.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3", 3);
            // The mode goes in through the extra members of the primitive, next to the attributes
            // and indices that Mesh adds.
            const int mesh = file.Mesh({{"POSITION", positions}}, file.Indices(c.indices), {{"mode", c.mode}});
            file.Scene({file.Node({{"mesh", mesh}})});
            const auto base = LoadBytes(file.Glb(), "modes.glb");
            ASSERT_TRUE(base) << c.mode;
            const auto loaded = FirstMesh(base->model);
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->primitivetype, c.kind) << c.mode;
            EXPECT_EQ(loaded->indices, c.expected) << c.mode;
        }
    }

    // Two primitives without ordinary indices: one is a plain vertex list with colours and
    // weights, the other takes its indices from a quad extension.
    TEST_F(GltfLoaderTest, UnindexedTrianglesQuadsColoursAndWeights)
    {
        GltfFixture file;
        // Eighteen floats are six positions, of which only x is set, so the vertices lie on a line
        // at x = 0 to 5. Only the order of the indices matters for them, not the shape of the
        // faces.
        std::vector<float> six(18, 0.0f);
        for (int n = 0; n < 6; ++n)
            six[size_t(n) * 3] = float(n);
        // No index accessor is given, so the six vertices form two triangles in file order. The
        // weights are four floats per vertex: vertex 0 has 0.2, 0.2, 0.1, 0, vertex 1 has only
        // zeros and vertex 2 has a single 2 in its third place.
        const int unindexed = file.Mesh({{"POSITION", file.Floats(six, "VEC3", 3)},
                                         {"COLOR_0", file.Floats(std::vector<float>(18, 0.5f), "VEC3", 3)},
                                         {"WEIGHTS_0", file.Floats({0.2f, 0.2f, 0.1f, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                                   "VEC4", 4)}});
        // The -1 leaves the ordinary indices out, and the extension names an index accessor of its
        // own. Six indices hold one whole quad; the remaining two are dropped, so four are
        // expected below.
        const int quads =
            file.Mesh({{"POSITION", file.Floats(std::vector<float>(12, 0.0f), "VEC3", 3)}}, -1,
                      {{"extensions", {{"VORNEK_primitive_quads", {{"indices", file.Indices({0, 1, 2, 3, 0, 2})}}}}}});
        file.Scene({file.Node({{"mesh", unindexed}}), file.Node({{"mesh", quads}})});
        const auto base = LoadBytes(file.Gltf());
        ASSERT_TRUE(base);
        // Two roots: an unnamed root holds them.
        ASSERT_EQ(base->model->kids.size(), 2u);
        EXPECT_TRUE(base->model->name.empty());
        const auto triangles = FirstMesh(base->model->kids[0]);
        ASSERT_TRUE(triangles);
        // Each generated triangle n, n+1, n+2 becomes n, n+2, n+1. That has the same winding as
        // the 2, 1, 0 of an indexed triangle, merely starting from another corner.
        EXPECT_EQ(triangles->indices, (std::vector<uint32_t>{0, 2, 1, 3, 5, 4}));
        // The file gives three colour components; the fourth, alpha, is filled in as 1.
        EXPECT_EQ(triangles->GetVertexColor(0), Vec4(0.5f, 0.5f, 0.5f, 1));
        // The weights are divided by their sum and scaled to 255: the sum is 0.5, so 0.2 becomes
        // 0.4 and then 102, and 0.1 becomes 0.2 and then 51.
        EXPECT_EQ(triangles->vertices[0].boneweights, Vec4(102, 102, 51, 0));
        // All-zero weights stay zero rather than dividing by their sum.
        EXPECT_EQ(triangles->vertices[1].boneweights, Vec4(0, 0, 0, 0));
        // A lone weight of 2 is more than the whole; dividing by the sum brings it to 1, stored as
        // 255.
        EXPECT_EQ(triangles->vertices[2].boneweights, Vec4(0, 0, 255, 0));
        // The weights by themselves make the mesh count as skinned: the file has neither a joints
        // attribute nor a skin.
        EXPECT_TRUE(triangles->GetSkinned());
        const auto quad = FirstMesh(base->model->kids[1]);
        ASSERT_TRUE(quad);
        EXPECT_EQ(quad->primitivetype, MESH_QUADS);
        EXPECT_EQ(quad->indices, (std::vector<uint32_t>{3, 0, 1, 2}));
    }

    // Goes through the four combinations of given and absent normals and tangents. Tangents from
    // the file survive only together with the file's normals, since a tangent belongs to the
    // normal it was made for.
    TEST_F(GltfLoaderTest, TangentsAndNormalsAreComputedOnlyWhenTheFileLeavesThemOut)
    {
        struct Case
        {
            const char* what;
            bool normals, tangents;
            // In the engine's mirrored space, that is, after x has been negated.
            Vec3 tangent;
        };
        // Texture coordinates grow along the file's +x, the engine's -x: a computed tangent points there.
        const Case cases[] = {
            {"both given", true, true, Vec3(0, 0, 1)},
            {"tangents computed", true, false, Vec3(-1, 0, 0)},
            {"new normals bring new tangents", false, true, Vec3(-1, 0, 0)},
            {"neither given", false, false, Vec3(-1, 0, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            GltfFixture file;
            nlohmann::json attributes = {{"POSITION", file.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3)},
                                         {"TEXCOORD_0", file.Floats({0, 0, 1, 0, 0, 1}, "VEC2", 2)}};
            // Given normals point along +z, the same way as those computed from the face, so the
            // normal check below holds for all four cases.
            if (c.normals)
                attributes["NORMAL"] = file.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
            // The given tangent (0, 0, 1) lies along the normal, which no computation from these
            // texture coordinates would yield. Finding it in the mesh proves that the file's value
            // was kept, and finding (-1, 0, 0) proves that it was replaced. Its x is 0, so
            // mirroring leaves it alone.
            if (c.tangents)
                attributes["TANGENT"] = file.Floats({0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, "VEC4", 4);
            file.Scene({file.Node({{"mesh", file.Mesh(attributes, file.Indices({0, 1, 2}))}})});
            const auto base = LoadBytes(file.Glb(), "model.glb");
            ASSERT_TRUE(base);
            const auto mesh = FirstMesh(base->model);
            ASSERT_TRUE(mesh);
            for (uint32_t v = 0; v < 3; ++v)
            {
                EXPECT_EQ(mesh->GetVertexTangent(v), c.tangent) << v;
                EXPECT_GT(mesh->GetVertexNormal(v).z, 0.99f) << v;
            }
        }
    }

    // Covers block-wise reading of vertex data with a stride, where a mistake would show only past
    // the first block or in the last one.
    TEST_F(GltfLoaderTest, LargeInterleavedMeshesReadEveryVertex)
    {
        // Positions, normals and texture coordinates interleaved in one view, over more vertices than the loader
        // reads at a time, and an odd count so that the last block is partial.
        constexpr uint32_t count = 5001;
        // Eight floats per vertex: three of position, three of normal, two of texture coordinates.
        // That makes 32 bytes, with the normal at byte 12 and the texture coordinates at byte 24.
        // The x of a position is the vertex number, so a vertex read from the wrong place is
        // recognised at once.
        std::vector<float> interleaved;
        for (uint32_t n = 0; n < count; ++n)
            interleaved.insert(interleaved.end(), {float(n), float(n % 7), 1, 0, 0, 1, float(n) / count, 0.5f});
        GltfFixture file;
        // The stride has to be given, because without it the elements would count as tightly
        // packed and the accessors would read each other's data.
        const int view = file.View(GltfFixture::Bytes(interleaved), 32);
        // Three accessors share the one view and differ in type and starting offset.
        const int positions = file.Accessor(view, 5126, "VEC3", count);
        const int normals = file.Accessor(view, 5126, "VEC3", count, 12);
        const int texcoords = file.Accessor(view, 5126, "VEC2", count, 24);
        // 5001 is 3 times 1667, so the triangles use up the vertices exactly. The indices are 32
        // bits wide here, while the fixture's Indices helper writes 16-bit ones, so the accessor
        // is made by hand.
        std::vector<uint32_t> indices;
        for (uint32_t n = 0; n + 2 < count; n += 3)
            indices.insert(indices.end(), {n, n + 1, n + 2});
        const int indexaccessor = file.Accessor(file.View(GltfFixture::Bytes(indices)), 5125, "SCALAR", indices.size());
        file.Scene({file.Node({{"mesh", file.Mesh({{"POSITION", positions}, {"NORMAL", normals},
                                                   {"TEXCOORD_0", texcoords}}, indexaccessor)}})});
        const auto base = LoadBytes(file.Glb(), "model.glb");
        ASSERT_TRUE(base);
        const auto mesh = FirstMesh(base->model);
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->CountVertices(), int(count));
        // The samples are the first vertex, the neighbours on both sides of 2048 and of 4096, and
        // the last vertex. A read that restarts at a wrong offset shows in the first vertex after
        // such an edge.
        for (uint32_t n : {0u, 2047u, 2048u, 4095u, 4096u, count - 1})
        {
            SCOPED_TRACE(n);
            EXPECT_EQ(mesh->GetVertexPosition(n), Vec3(-float(n), float(n % 7), 1));
            EXPECT_EQ(mesh->GetVertexNormal(n), Vec3(0, 0, 1));
            // The expected value repeats the expression that made the input, so the floats can be
            // compared exactly.
            EXPECT_EQ(mesh->GetVertexTexCoords(n), Vec2(float(n) / count, 0.5f));
        }
        EXPECT_EQ(mesh->CountPrimitives(), count / 3);
        // Element 3000 is the first stored corner of triangle 1000, which has the vertices 3000,
        // 3001 and 3002; reversal puts 3002 first.
        EXPECT_EQ(mesh->indices[3 * 1000], 3002u);
        // The largest x in the file, 5000, becomes the smallest after mirroring, so the bounds
        // have to come from the converted positions.
        EXPECT_EQ(mesh->bounds.min, Vec3(-float(count - 1), 0, 1));
    }

    // A node whose scale flips the handedness needs its faces turned once more. The turned mesh is
    // made once and shared by the nodes that need it, while the plain node keeps the usual one.
    TEST_F(GltfLoaderTest, MirroringNodesShareOneReversedCopy)
    {
        GltfFixture file;
        file.Triangle();
        // The mesh that Triangle made. The node it made as well stays in the document, but the
        // Scene call below replaces the list of roots and leaves that node out.
        const int mesh = 0;
        const int plain = file.Node({{"mesh", mesh}});
        // One negative factor flips the winding whichever axis it is on, so this node and the next
        // need the same reversed indices although their transforms differ.
        const int left = file.Node({{"mesh", mesh}, {"scale", {-1, 1, 1}}});
        const int right = file.Node({{"mesh", mesh}, {"scale", {1, -1, 1}}});
        file.Scene({plain, left, right});
        const auto base = LoadBytes(file.Glb(), "mirror.glb");
        ASSERT_TRUE(base);
        // The children follow the order of the scene's roots: plain, left, right.
        const auto a = FirstMesh(base->model->kids[0]), b = FirstMesh(base->model->kids[1]),
                   c = FirstMesh(base->model->kids[2]);
        ASSERT_TRUE(a && b && c);
        EXPECT_NE(a, b);
        EXPECT_EQ(b, c);
        // The usual import gives 2, 1, 0; reversing that for the mirrored nodes returns to the
        // file's own 0, 1, 2.
        EXPECT_EQ(b->indices, (std::vector<uint32_t>{0, 1, 2}));
    }

    // Follows a parent and child through the loader: names, transforms, custom properties and the
    // printed outline of the tree.
    TEST_F(GltfLoaderTest, NodeTransformsAndExtrasAreApplied)
    {
        GltfFixture file;
        // The child is added first because the parent refers to it by its index.
        const int child = file.Node({{"name", "Head"}, {"translation", {1, 2, 3}}});
        const int root = file.Node({{"name", "Body"},
                                    {"rotation", {0.7071068, 0, 0, 0.7071068}},
                                    {"children", {child}},
                                    {"extras", {{"user", {{"health", 5}}}}}});
        file.Scene({root});
        const auto base = LoadBytes(file.Gltf(), "nodes.gltf", LOAD_DUMP_INFO);
        ASSERT_TRUE(base);
        // The match is exact, so the load may print nothing besides these two lines. Each node has
        // a line of its own, and a child is indented by two spaces.
        EXPECT_THAT(printed.lines, ElementsAre("Node: \"Body\"", "  Node: \"Head\""));
        EXPECT_EQ(base->model->name, WString(u"Body"));
        const Quat q = base->model->GetQuaternion();
        EXPECT_NEAR(q.x, -0.7071068f, 1e-6f);
        EXPECT_NEAR(q.w, 0.7071068f, 1e-6f);
        // Members under "user" in a node's extras become properties of the entity, here the number
        // 5 under "health".
        EXPECT_EQ(double(base->model->properties["health"]), 5.0);
        ASSERT_EQ(base->model->kids.size(), 1u);
        // Mirroring applies to node positions as well as to vertices: (1, 2, 3) becomes (-1, 2,
        // 3).
        EXPECT_TRUE(Near(base->model->kids[0]->GetPosition(), Vec3(-1, 2, 3)));
    }

    // Covers metallic-roughness factors, alpha modes and defaults, and shows that neither an
    // unsupported extension setting, an image that is not there nor a malformed material stops the
    // model from loading.
    TEST_F(GltfLoaderTest, MaterialsTakeFactorsModesAndNoticesOnce)
    {
        GltfFixture file;
        file.Triangle();
        // The second and third materials both ask for a rotated texture, which should be mentioned
        // once. The fourth entry is a string in place of an object and should cost an error line
        // but not the load.
        file.document["materials"] = {
            {{"name", "grey"},
             {"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.5, 0.5, 1}}, {"roughnessFactor", 0.25}}},
             {"alphaMode", "BLEND"},
             {"doubleSided", true}},
            {{"alphaMode", "MASK"},
             {"normalTexture", {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"rotation", 1}}}}}}}},
            {{"occlusionTexture", {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"rotation", 1}}}}}}}},
            "not an object"};
        file.document["textures"] = {{{"source", 0}}};
        // No such image is written to the folder, so the two materials that use it load without
        // their texture file.
        file.document["images"] = {{{"uri", "missing%20image.png"}}};
        file.document["meshes"][0]["primitives"][0]["material"] = 0;
        const auto base = LoadBytes(file.Gltf());
        ASSERT_TRUE(base);
        // The malformed entry still takes up a place, so the positions in this list stay equal to
        // the material indices that primitives use.
        ASSERT_EQ(base->materials.size(), 4u);
        const auto& grey = base->materials[0];
        EXPECT_EQ(grey->name, WString(u"grey"));
        // The colour factor is raised to the power 2.2 on import: 0.5 becomes about 0.2176. Alpha
        // is not converted and stays 1.
        EXPECT_NEAR(grey->GetColor().x, 0.2176f, 1e-4f);
        EXPECT_EQ(grey->GetColor().w, 1.0f);
        EXPECT_EQ(grey->GetRoughness(), 0.25f);
        // The file gives no metallic factor, and the value then is 1.
        EXPECT_EQ(grey->GetMetalness(), 1.0f);
        EXPECT_TRUE(grey->GetTransparent());
        EXPECT_FALSE(grey->GetShadow());
        EXPECT_FALSE(grey->GetBackFaceCulling());
        EXPECT_TRUE(base->materials[1]->GetAlphaMask());
        EXPECT_EQ(FirstMesh(base->model)->material, grey);
        // Counting rather than merely finding the line is what shows that the second rotated
        // texture did not print it again.
        EXPECT_EQ(std::count(printed.lines.begin(), printed.lines.end(),
                             "Rotation in KHR_texture_transform glTF extension is not supported"),
                  1);
        EXPECT_THAT(printed.lines, Contains("Error: Material must be object."));
    }

    // Samplers reach the textures: a glTF texture's wrapping (repeat, clamp, mirrored) and filters become its
    // texture's sampling; numbers a sampler leaves out keep what the texture had, a texture without a sampler keeps
    // the loader's, and a second sampler asked of one image is reported once and the first stays.
    TEST_F(GltfLoaderTest, SamplersGiveTheirTexturesWrappingAndFilters)
    {
        GltfFixture file;
        file.Triangle();
        std::vector<uint8_t> dds;
        // A two by two image is enough, since only the sampling state is examined and not the
        // pixels. Embedding it as a data URI avoids a second file.
        ASSERT_TRUE(BuildDdsFile(TEXTURE_2D, {CreatePixmap(2, 2, TEXTURE_RGBA)}, 1, 0, dds));
        const std::string uri = "data:image/vnd-ms.dds;base64," + Base64Encode(dds.data(), int(dds.size()));
        // The same data is listed three times on purpose: each entry becomes a texture of its own,
        // so three different samplings can exist side by side.
        file.document["images"] = {{{"uri", uri}}, {{"uri", uri}}, {{"uri", uri}}};
        // The first sampler sets mirrored and clamped wrapping with nearest filters. The second
        // leaves out wrapS, and the third leaves out wrapT and magFilter and is there to disagree
        // with the first.
        file.document["samplers"] = {{{"wrapS", 33648}, {"wrapT", 33071}, {"magFilter", 9728}, {"minFilter", 9984}},
                                     {{"wrapT", 33648}, {"magFilter", 9729}, {"minFilter", 9987}},
                                     {{"wrapS", 33071}, {"minFilter", 9729}}};
        // Textures 0, 3 and 4 all use image 0, but the last two ask for sampler 2. Texture 2 names
        // no sampler at all.
        file.document["textures"] = {{{"source", 0}, {"sampler", 0}},
                                     {{"source", 1}, {"sampler", 1}},
                                     {{"source", 2}},
                                     {{"source", 0}, {"sampler", 2}},
                                     {{"source", 0}, {"sampler", 2}}};
        file.document["materials"] = {{{"pbrMetallicRoughness",
                                        {{"baseColorTexture", {{"index", 0}}}, {"metallicRoughnessTexture", {{"index", 1}}}}},
                                       {"normalTexture", {{"index", 2}}},
                                       {"occlusionTexture", {{"index", 3}}},
                                       {"emissiveTexture", {{"index", 4}}}}};
        const auto base = LoadBytes(file.Gltf());
        ASSERT_TRUE(base);
        ASSERT_EQ(base->materials.size(), 1u);
        const auto& material = base->materials[0];
        struct Case
        {
            int slot;
            std::array<TextureWrap, 2> wrap;
            TextureFilter magfilter, minfilter;
            TextureMipmapFilter mipmaps;
        };
        // Slot 1 is the normal texture, the one without a sampler, so it shows the state the
        // loader gives when the file asks for nothing.
        const auto& plain = material->GetTexture(1);
        ASSERT_TRUE(plain);
        // Derived from the clamp and filter state rather than copied from the texture's sampling,
        // so that the case for slot 1 compares two separate sources. It also supplies the expected
        // wrapS for slot 2, whose sampler omits it.
        const TextureSampling loaded = TextureSampling::Of(plain->clamp, plain->filter);
        const Case cases[] = {
            {0, {TEXTURE_WRAP_MIRROR, TEXTURE_WRAP_CLAMP}, TEXTURE_NEAREST, TEXTURE_NEAREST, TEXTURE_MIPMAP_NEAREST},
            {2, {loaded.wrap[0], TEXTURE_WRAP_MIRROR}, TEXTURE_LINEAR_FILTER, TEXTURE_LINEAR_FILTER, TEXTURE_MIPMAP_LINEAR},
            {1, {loaded.wrap[0], loaded.wrap[1]}, loaded.magfilter, loaded.minfilter, loaded.mipmaps},
        };
        for (const Case& test : cases)
        {
            SCOPED_TRACE(test.slot);
            const auto& texture = material->GetTexture(test.slot);
            ASSERT_TRUE(texture);
            EXPECT_EQ(texture->sampling.wrap[0], test.wrap[0]);
            EXPECT_EQ(texture->sampling.wrap[1], test.wrap[1]);
            EXPECT_EQ(texture->sampling.magfilter, test.magfilter);
            EXPECT_EQ(texture->sampling.minfilter, test.minfilter);
            EXPECT_EQ(texture->sampling.mipmaps, test.mipmaps);
            // The clamp state follows the wrapping.
            EXPECT_EQ(texture->clamp[0], test.wrap[0] == TEXTURE_WRAP_CLAMP);
            // The older clamp flags have to agree with the wrapping; mirrored wrapping counts as
            // not clamped.
            EXPECT_EQ(texture->clamp[1], test.wrap[1] == TEXTURE_WRAP_CLAMP);
        }
        // Image 0 keeps its first sampler for the occlusion and emission textures too.
        EXPECT_EQ(material->GetTexture(5), material->GetTexture(0));
        // Sampler 2 would have made this clamped, so mirrored proves that the later request did
        // not overwrite the first.
        EXPECT_EQ(material->GetTexture(0)->sampling.wrap[0], TEXTURE_WRAP_MIRROR);
        // Two textures ask for the differing sampler, yet one line is expected.
        EXPECT_EQ(std::count(printed.lines.begin(), printed.lines.end(),
                             "Warning: glTF textures of one image ask for different samplers; the first is used"),
                  1);
    }

    // The loader keeps the shader families its materials used: the next model finds them in the asset cache even
    // after the first model is gone, so each family file is read once per loader, not once per model.
    TEST_F(GltfLoaderTest, ShaderFamiliesAreReadOncePerLoader)
    {
        // Has to come before ChangeDir, since it records the folder to return to.
        const CurrentFolder restore;
        // The shader families are looked up as "Shaders/..." from the current folder, so the test
        // makes its temporary folder the current one and supplies the files itself.
        ASSERT_TRUE(ChangeDir(WString(folder.Path())));
        folder.Write("Shaders/PBR.fam", R"({"shaderfamily": {}})");
        folder.Write("Shaders/Unlit.fam", R"({"shaderfamily": {}})");
        GltfFixture file;
        file.Triangle();
        // The first and third materials should share one family, and the unlit one should get
        // another.
        file.document["materials"] = {{{"name", "lit"}},
                                      {{"name", "flat"}, {"extensions", {{"KHR_materials_unlit", nlohmann::json::object()}}}},
                                      {{"name", "lit too"}}};
        const WString path(folder.Write("families.gltf", file.Gltf()));
        // One loader serves the three loads below. The LoadBytes helper would make a new one each
        // time and lose what is being tested.
        Core::GLTFModelLoader loader;
        const auto load = [&] {
            auto base = std::make_shared<ModelBase>();
            EXPECT_TRUE(loader.Load(ReadFile(path), base, LOAD_DEFAULT));
            return base;
        };
        // Weak pointers, so that the test does not keep the families alive itself. After the block
        // the first model is gone as well, and a family that still exists is held by something
        // other than that model.
        std::weak_ptr<ShaderFamily> lit, flat;
        {
            const auto first = load();
            ASSERT_EQ(first->materials.size(), 3u);
            lit = first->materials[0]->GetShaderFamily();
            flat = first->materials[1]->GetShaderFamily();
            EXPECT_EQ(first->materials[2]->GetShaderFamily(), lit.lock());
        }
        // Checked before the second load, which could otherwise create the families anew and hide
        // that they had been released.
        ASSERT_FALSE(lit.expired());
        ASSERT_FALSE(flat.expired());
        EXPECT_NE(lit.lock(), flat.lock());
        const auto second = load();
        EXPECT_EQ(second->materials[0]->GetShaderFamily(), lit.lock());
        EXPECT_EQ(second->materials[1]->GetShaderFamily(), flat.lock());
        // Two models have been loaded by now, with three materials each, and each family file may
        // have been announced once.
        for (const char* family : {"Shaders/PBR.fam", "Shaders/Unlit.fam"})
            EXPECT_EQ(std::count(printed.lines.begin(), printed.lines.end(),
                                 "Loading shader family \"" + std::string(family) + "\""),
                      1)
                << family;
        // Reloading the family's file changes the one object every model shares.
        folder.Write("Shaders/PBR.fam", R"({"shaderfamily": {"edited": true}})");
        // Reload changes the existing object in place, so the pointer compared below stays the
        // same while its document gains the new member.
        ASSERT_TRUE(lit.lock()->Reload(LOAD_DEFAULT));
        const auto third = load();
        EXPECT_EQ(third->materials[0]->GetShaderFamily(), lit.lock());
        EXPECT_TRUE(third->materials[0]->GetShaderFamily()->GetDocument().contains("edited"));
    }

    // Specular-glossiness materials take the specular-glossiness family with their diffuse colour as it stands, their
    // specular colour and their glossiness as roughness. A family file that cannot be read leaves its materials on
    // the default family, reported once per load, and the model loads; so does a missing family named in extras.
    TEST_F(GltfLoaderTest, MaterialsWhoseFamilyCannotBeReadTakeTheDefaultFamily)
    {
        const CurrentFolder restore;
        ASSERT_TRUE(ChangeDir(WString(folder.Path())));
        // The specular-glossiness family is left out on purpose; its file is written further down
        // for the second half of the test.
        folder.Write("Shaders/PBR.fam", R"({"shaderfamily": {"default": true}})");
        folder.Write("Shaders/Unlit.fam", R"({"shaderfamily": {"unlit": true}})");
        GltfFixture file;
        file.Triangle();
        const nlohmann::json specgloss = {{"KHR_materials_pbrSpecularGlossiness",
                                           {{"diffuseFactor", {0.5, 0.25, 1, 0.75}},
                                            {"specularFactor", {0.04, 0.5, 1}},
                                            {"glossinessFactor", 0.75}}}};
        // Two materials share the family that cannot be read, so a warning per material would be
        // counted twice. The last one names a family file that does not exist either.
        file.document["materials"] = {{{"name", "glossy"}, {"extensions", specgloss}},
                                      {{"name", "glossy too"}, {"extensions", specgloss}},
                                      {{"name", "flat"}, {"extensions", {{"KHR_materials_unlit", nlohmann::json::object()}}}},
                                      {{"name", "named"}, {"extras", {{"vornek", {{"shaderfamily", "./Missing.fam"}}}}}}};
        file.document["meshes"][0]["primitives"][0]["material"] = 0;
        const std::string path = folder.Write("glossy.gltf", file.Gltf());
        // Compares by file name alone, so it does not matter in what form the family keeps the
        // folder part of its path.
        const auto familyname = [](const std::shared_ptr<Material>& material) {
            const auto family = material->GetShaderFamily();
            return family ? std::filesystem::path(family->GetPath().ToUtf8String()).filename().string() : "none";
        };

        const auto fallen = LoadFile(path);
        ASSERT_TRUE(fallen);
        ASSERT_EQ(fallen->materials.size(), 4u);
        EXPECT_EQ(familyname(fallen->materials[0]), "PBR.fam");
        EXPECT_EQ(familyname(fallen->materials[1]), "PBR.fam");
        EXPECT_EQ(familyname(fallen->materials[2]), "Unlit.fam");
        EXPECT_EQ(familyname(fallen->materials[3]), "PBR.fam");
        // A family that cannot be read is worth a warning but not an error, since the model still
        // loads.
        EXPECT_FALSE(PrintedError()) << ::testing::PrintToString(printed.lines);
        // One warning in total: the two glossy materials share it, and the family named in extras
        // adds no line with this prefix.
        EXPECT_EQ(std::count_if(printed.lines.begin(), printed.lines.end(),
                                [](const std::string& line) { return line.rfind("Warning: ", 0) == 0; }),
                  1);
        EXPECT_THAT(printed.lines, Contains("Warning: Shader family \"Shaders/SpecularGloss.fam\" cannot be read; its "
                                            "materials use \"Shaders/PBR.fam\""));
        const auto& glossy = fallen->materials[0];
        // Taken over unchanged, unlike the base colour of a metallic-roughness material, whose 0.5
        // becomes about 0.2176.
        EXPECT_EQ(glossy->GetColor(), Vec4(0.5f, 0.25f, 1.0f, 0.75f));
        EXPECT_EQ(glossy->specularcolor, Vec4(0.04f, 0.5f, 1.0f, 1.0f));
        // Roughness is one minus glossiness: 1 - 0.75 = 0.25. These values hold even though the
        // material fell back to the default family.
        EXPECT_EQ(glossy->GetRoughness(), 0.25f);
        EXPECT_EQ(FirstMesh(fallen->model)->material, glossy);

        folder.Write("Shaders/SpecularGloss.fam", R"({"shaderfamily": {"specular": true}})");
        // The first load's warning would otherwise still be in the list and fail the last check.
        printed.lines.clear();
        // LoadFile makes a new loader, and the earlier failure to read the family must not stand
        // in its way now that the file exists.
        const auto found = LoadFile(path);
        ASSERT_TRUE(found);
        EXPECT_EQ(familyname(found->materials[0]), "SpecularGloss.fam");
        EXPECT_EQ(found->materials[1]->GetShaderFamily(), found->materials[0]->GetShaderFamily());
        EXPECT_THAT(printed.lines, ::testing::Not(Contains(HasSubstr("Warning: "))));
    }

    // Malformed and hostile files: each is refused with an error line, never read past its data.
    TEST_F(GltfLoaderTest, MalformedFilesFailWithAnErrorLine)
    {
        struct Case
        {
            const char* what;
            // Changes one thing in an otherwise loadable triangle, so that a refusal can be put
            // down to that change.
            std::function<void(GltfFixture&)> spoil;
        };
        // The numbers are chosen against a position view of 36 bytes, three vertices of 12. A
        // count of 4 needs 48 bytes, and an offset of 40 starts behind the end. The count 2^62
        // times 12 is a multiple of 2^64, so a plain 64-bit product would wrap to 0 and appear to
        // fit. A stride of 4 is shorter than the 12 bytes of one position.
        const Case cases[] = {
            {"accessor count past its view", [](GltfFixture& f) { f.document["accessors"][0]["count"] = 4; }},
            {"count overflowing 64 bits",
             [](GltfFixture& f) { f.document["accessors"][0]["count"] = uint64_t(1) << 62; }},
            {"offset past the view", [](GltfFixture& f) { f.document["accessors"][0]["byteOffset"] = 40; }},
            {"view past the buffer", [](GltfFixture& f) { f.document["bufferViews"][0]["byteLength"] = 4000; }},
            {"stride shorter than an element", [](GltfFixture& f) { f.document["bufferViews"][0]["byteStride"] = 4; }},
            {"missing view", [](GltfFixture& f) { f.document["accessors"][0]["bufferView"] = 9; }},
            {"missing buffer", [](GltfFixture& f) { f.document["bufferViews"][0]["buffer"] = 3; }},
            {"index out of range",
             [](GltfFixture& f) { f.document["meshes"][0]["primitives"][0]["indices"] = f.Indices({0, 1, 3}); }},
            {"positions of two components", [](GltfFixture& f) { f.document["accessors"][0]["type"] = "VEC2"; }},
            {"unknown component type", [](GltfFixture& f) { f.document["accessors"][0]["componentType"] = 5130; }},
            {"negative count", [](GltfFixture& f) { f.document["accessors"][0]["count"] = -1; }},
            {"node cycle", [](GltfFixture& f) { f.document["nodes"][0]["children"] = {0}; }},
            {"missing child", [](GltfFixture& f) { f.document["nodes"][0]["children"] = {7}; }},
            {"missing mesh", [](GltfFixture& f) { f.document["nodes"][0]["mesh"] = 5; }},
            {"missing scene", [](GltfFixture& f) { f.document["scene"] = 2; }},
            {"buffer without length", [](GltfFixture& f) { f.document["buffers"] = {{{"uri", "x.bin"}}}; }},
            {"buffer file outside the folder",
             [](GltfFixture& f) { f.document["buffers"] = {{{"byteLength", 36}, {"uri", "../x.bin"}}}; }},
            {"buffer from the network",
             [](GltfFixture& f) { f.document["buffers"] = {{{"byteLength", 36}, {"uri", "http://127.0.0.1/x.bin"}}}; }},
            {"buffer by absolute path",
             [](GltfFixture& f) { f.document["buffers"] = {{{"byteLength", 36}, {"uri", "/etc/passwd"}}}; }},
            {"unknown data URI",
             [](GltfFixture& f) { f.document["buffers"] = {{{"byteLength", 36}, {"uri", "data:text/plain,abc"}}}; }},
            {"mesh not an object", [](GltfFixture& f) { f.document["meshes"][0] = 3; }},
            {"unknown mode", [](GltfFixture& f) { f.document["meshes"][0]["primitives"][0]["mode"] = 9; }},
        };
        for (const Case& c : cases)
        {
            GltfFixture file;
            file.Triangle();
            // Written here because Finished adds a buffer entry only when the document has none;
            // the cases about buffers then replace this one and their version reaches the file as
            // it stands.
            file.document["buffers"] = {{{"byteLength", file.binary.size()}}};
            c.spoil(file);
            // Cleared per case, or one case's error line would satisfy the check for those after
            // it.
            printed.lines.clear();
            EXPECT_FALSE(LoadBytes(file.Glb(), "bad.glb")) << c.what;
            EXPECT_TRUE(PrintedError()) << c.what;
        }
    }

    // Exporters write integers in the float form ("byteLength": 36.0, "count": 3.0e0), which JSON allows: wherever
    // glTF expects an integer, a number without a fraction is that integer. A fraction that is not zero is not an
    // integer: a required member with one is refused with an error line, and so are the byte offsets and strides of
    // views and accessors, which taken as left out would read other bytes than the file meant; any other optional
    // member with one counts as left out (no mesh, no texture).
    TEST_F(GltfLoaderTest, IntegersWrittenWithAZeroFractionAreThoseIntegers)
    {
        // What a changed number should lead to: the whole textured triangle, a failed load with an
        // error line, a model without a mesh, or the triangle with its material but no texture.
        enum Outcome
        {
            TRIANGLE,
            REFUSED,
            NO_MESH,
            UNTEXTURED
        };
        struct Case
        {
            // A JSON pointer to the member whose number is replaced.
            const char* pointer;
            // Text and not a number, because the spelling itself is under test: 3 and 3.0e0 would
            // be the same value once parsed.
            const char* number;
            Outcome outcome;
        };
        // The written forms equal the values they replace: 3.6e1 is 36 and 0.3e1 is 3. Among the
        // refused ones, 2.9999 and 1e-9 show that nothing is rounded to the nearest integer, and
        // 1e300 has no fraction but is far too large for a 64-bit integer.
        const Case cases[] = {
            {"/buffers/0/byteLength", "42.0", TRIANGLE},
            {"/bufferViews/0/buffer", "0.0", TRIANGLE},
            {"/bufferViews/0/byteOffset", "0.0", TRIANGLE},
            {"/bufferViews/1/byteOffset", "3.6e1", TRIANGLE},
            {"/bufferViews/0/byteLength", "36.0", TRIANGLE},
            {"/bufferViews/0/byteStride", "12.0", TRIANGLE},
            {"/accessors/0/bufferView", "0.0", TRIANGLE},
            {"/accessors/0/byteOffset", "0.0", TRIANGLE},
            {"/accessors/0/componentType", "5126.0", TRIANGLE},
            {"/accessors/0/count", "3.0e0", TRIANGLE},
            {"/accessors/1/count", "0.3e1", TRIANGLE},
            {"/accessors/1/componentType", "5123.00", TRIANGLE},
            {"/meshes/0/primitives/0/attributes/POSITION", "0.0", TRIANGLE},
            {"/meshes/0/primitives/0/indices", "1.0", TRIANGLE},
            {"/meshes/0/primitives/0/mode", "4.0", TRIANGLE},
            {"/meshes/0/primitives/0/material", "0.0", TRIANGLE},
            {"/nodes/0/mesh", "0.0", TRIANGLE},
            {"/scenes/0/nodes/0", "0.0", TRIANGLE},
            {"/scene", "-0.0", TRIANGLE},
            {"/textures/0/source", "0.0", TRIANGLE},
            {"/materials/0/pbrMetallicRoughness/baseColorTexture/index", "0E0", TRIANGLE},
            {"/buffers/0/byteLength", "42.5", REFUSED},
            {"/bufferViews/0/byteOffset", "0.5", REFUSED},
            {"/bufferViews/0/buffer", "0.5", REFUSED},
            {"/accessors/0/count", "3.5", REFUSED},
            {"/accessors/0/count", "2.9999", REFUSED},
            {"/accessors/0/byteOffset", "1e-9", REFUSED},
            {"/buffers/0/byteLength", "1e300", REFUSED},
            {"/nodes/0/mesh", "0.5", NO_MESH},
            {"/textures/0/source", "0.25", UNTEXTURED},
            {"/materials/0/pbrMetallicRoughness/baseColorTexture/index", "0.5", UNTEXTURED},
        };
        std::vector<uint8_t> dds;
        ASSERT_TRUE(BuildDdsFile(TEXTURE_2D, {CreatePixmap(2, 2, TEXTURE_RGBA)}, 1, 0, dds));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.pointer) + " = " + c.number);
            // Views in this order: positions (0 to 36), indices (36 to 42).
            GltfFixture file;
            // The helpers number views and accessors in the order of the calls, so positions get 0
            // and indices 1, which the pointers in the table rely on.
            const int positions = file.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
            const int indices = file.Indices({0, 1, 2});
            file.Scene({file.Node({{"mesh", file.Mesh({{"POSITION", positions}}, indices, {{"mode", 4}})}})});
            // 42 bytes: 36 of positions and 6 of indices. Setting it here gives the table a member
            // to point at and stops Finished from writing its own.
            file.document["buffers"] = {{{"byteLength", file.binary.size()}}};
            file.document["bufferViews"][1]["byteOffset"] = 36;
            // The fixture leaves out a stride that is not given and an accessor offset of 0. Both
            // are spelled out with their neutral values so that the table can replace them without
            // changing what is read.
            file.document["bufferViews"][0]["byteStride"] = 12;
            file.document["accessors"][0]["byteOffset"] = 0;
            file.document["images"] = {{{"uri", "data:image/vnd-ms.dds;base64," + Base64Encode(dds.data(), int(dds.size()))}}};
            file.document["textures"] = {{{"source", 0}}};
            file.document["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
            file.document["meshes"][0]["primitives"][0]["material"] = 0;
            // Indexing with a JSON pointer creates members that do not exist, so a mistyped
            // pointer would add a stray member and leave the real one alone. This check catches
            // that.
            ASSERT_TRUE(file.document.contains(nlohmann::json::json_pointer(c.pointer)));
            // The number goes into the text as written: the JSON library would write its own form of it.
            file.document[nlohmann::json::json_pointer(c.pointer)] = "@number@";
            std::string text = file.Finished().dump();
            // The search includes the quotes that dump puts round the placeholder. The ten
            // characters replaced are the eight of the placeholder and both quotes, which leaves a
            // bare number in the text.
            const size_t at = text.find("\"@number@\"");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, 10, c.number);
            printed.lines.clear();
            // This overload takes the edited text and works out padding and chunk lengths from it,
            // so a replacement of another length still gives a well-formed container.
            const auto base = LoadBytes(file.Glb(text), "written.glb");
            if (c.outcome == REFUSED)
            {
                EXPECT_FALSE(base);
                EXPECT_TRUE(PrintedError());
                continue;
            }
            ASSERT_TRUE(base) << ::testing::PrintToString(printed.lines);
            // Holds for the cases without mesh or texture too: an optional member that counts as
            // left out is not an error.
            EXPECT_FALSE(PrintedError());
            const auto mesh = FirstMesh(base->model);
            if (c.outcome == NO_MESH)
            {
                EXPECT_FALSE(mesh);
                continue;
            }
            ASSERT_TRUE(mesh);
            ASSERT_EQ(mesh->vertices.size(), 3u);
            EXPECT_EQ(mesh->GetVertexPosition(1), Vec3(-1, 0, 0));
            ASSERT_EQ(mesh->CountPrimitives(), 1u);
            // Corner 0 of the reversed triangle 2, 1, 0; it shows that the indices were read and
            // not generated.
            EXPECT_EQ(mesh->GetPrimitiveVertex(0, 0), 2u);
            ASSERT_EQ(mesh->material, base->materials.at(0));
            // Only two outcomes are left at this point, so the texture has to exist for the one
            // and be absent for the other.
            EXPECT_EQ(mesh->material->GetTexture(0) != nullptr, c.outcome == TRIANGLE);
        }
    }

    // A file that does not look like glTF 2.0 is turned down without an error line, in contrast to
    // one that does and is broken.
    TEST_F(GltfLoaderTest, ContainersThatAreNotGltfAreDeclinedQuietly)
    {
        GltfFixture file;
        file.Triangle();
        const std::string glb = file.Glb();
        // The third entry joins two strings because a literal passed as a C string would end at
        // its first zero byte. The cut GLB keeps 30 bytes, which is the 12-byte header, the 8-byte
        // chunk header and 10 bytes of JSON, so the lengths it declares are larger than the file.
        const std::string cases[] = {"", "glTF", std::string("glTF") + std::string(16, '\0'), "\xEF\xBB\xBF{}",
                                     "solid cube", glb.substr(0, 30), R"({"asset": {"version": "2.1"}})", "  \n [1]"};
        for (const std::string& bytes : cases)
        {
            printed.lines.clear();
            EXPECT_FALSE(LoadBytes(bytes, "other.gltf")) << bytes;
            EXPECT_FALSE(PrintedError()) << bytes;
        }
        // Leading white space is fine; a JSON syntax error is reported.
        EXPECT_TRUE(LoadBytes(" \r\n\t" + file.Gltf()));
        // Starts as a glTF document would and then breaks off, so this one counts as a damaged
        // glTF file and gets an error line.
        EXPECT_FALSE(LoadBytes("{\"asset\": "));
        EXPECT_TRUE(PrintedError());
    }

    // Goes through the places a buffer can come from, first mixing two of them in one model and
    // then trying a container without binary data and the second media type.
    TEST_F(GltfLoaderTest, BuffersComeFromTheBinaryChunkFilesAndDataUris)
    {
        GltfFixture file;
        file.Triangle();
        // Positions in the binary chunk, normals in a file beside the model whose name needs percent-decoding.
        const std::string normals = GltfFixture::Bytes(std::vector<float>{0, 0, 1, 0, 0, 1, 1, 0, 0});
        // Written under its real name with a space; the document refers to it as %20, so the file
        // is found only if the loader decodes the name.
        folder.Write("side data.bin", normals);
        // The first buffer has no uri and therefore means the binary chunk; the second names the
        // file. Finished leaves both alone because the list already exists.
        file.document["buffers"] = {{{"byteLength", file.binary.size()}},
                                    {{"byteLength", normals.size()}, {"uri", "side%20data.bin"}}};
        // Becomes view 2, after the two that Triangle made, and the accessor below likewise
        // becomes number 2. Without a byteOffset it starts at the beginning of the second buffer.
        file.document["bufferViews"].push_back({{"buffer", 1}, {"byteLength", normals.size()}});
        file.document["accessors"].push_back({{"bufferView", 2}, {"componentType", 5126}, {"type", "VEC3"}, {"count", 3}});
        file.document["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 2;
        const auto base = LoadBytes(file.Glb(), "mixed.glb");
        ASSERT_TRUE(base);
        const auto mesh = FirstMesh(base->model);
        EXPECT_EQ(mesh->GetVertexPosition(2), Vec3(0, 1, 0));
        // The third normal is (1, 0, 0) in the side file, and normals are mirrored like positions.
        EXPECT_EQ(mesh->GetVertexNormal(2), Vec3(-1, 0, 0));

        // A GLB without a binary chunk is a valid file; so is the other data URI media type.
        GltfFixture empty;
        // A node with a name and nothing else: the binary buffer stays empty, so the fixture
        // writes neither a buffer entry nor a binary chunk.
        empty.Scene({empty.Node({{"name", "pivot"}})});
        EXPECT_TRUE(LoadBytes(empty.Glb(), "json-only.glb"));
        // With the list gone, Gltf writes a new one whose only entry holds the binary data as a
        // data URI. The entry for the side file has to be put back afterwards, since view 2 still
        // refers to buffer 1.
        file.document.erase("buffers");
        nlohmann::json document = nlohmann::json::parse(file.Gltf());
        std::string uri = document["buffers"][0]["uri"];
        // Only the part up to the comma is exchanged; the Base64 data behind it stays the same.
        document["buffers"][0]["uri"] = "data:application/gltf-buffer;base64," + uri.substr(uri.find(',') + 1);
        document["buffers"][1] = {{"byteLength", normals.size()}, {"uri", "side%20data.bin"}};
        EXPECT_TRUE(LoadBytes(document.dump(), "gltf-buffer.gltf"));
    }

    TEST_F(GltfLoaderTest, TheEngineLoadsGltfModelsByItself)
    {
        GltfFixture file;
        file.Triangle();
        // Goes through the engine's general model loading and names no glTF loader, so it fails if
        // the engine does not find the right loader for the file by itself.
        const auto model = LoadModel(world, WString(folder.Write("engine.glb", file.Glb())),
                                     LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->name, WString(u"triangle"));
    }
}
