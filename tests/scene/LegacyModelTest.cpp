/*
 * Builds small model files in memory from nested Chunk values, writes them to a temporary folder
 * and checks what LoadModel makes of them. Header, Node and Triangle return the common chunks; a
 * test nests them, may patch the resulting bytes, and passes the tree to the fixture's Load or the
 * raw bytes to LoadBytes. The tests cover hierarchy, skeletons, damaged files, sharing between
 * instances and the search for material files. Several of them also compare the printed lines
 * exactly, so an extra message from the loader fails them.
 */
#include "MeshTestSupport.h"

#include "../support/TempFolder.h"

#include "core/Paths.h"
#include "image/Material.h"
#include "scene/Bone.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"
#include "scene/Sequence.h"
#include "scene/Skeleton.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstring>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
    // Files of the earlier chunked model format, written by the test itself: a chunk is its id, child count, data
    // size, data and children.
    struct Chunk
    {
        // Ids as used below: 1 is the file's root with its version, 2 a node, 4 a bone, 5 a vertex
        // array, 6 an index array, 7 name and value pairs, 8 animation keys and 10 a surface.
        int id;
        std::string data;
        std::vector<Chunk> children;

        std::string Bytes() const
        {
            // The size counts the chunk's own data only, not its children. In the output the child
            // count sits at byte 4 and the data size at byte 8, which BrokenFilesFailFast relies
            // on. Header() without children gives 16 bytes: 1, 0, 4, 1.
            std::string out = Int(id) + Int(int(children.size())) + Int(int(data.size())) + data;
            for (const Chunk& child : children)
                out += child.Bytes();
            return out;
        }

        static std::string Int(int value)
        {
            // Copies the value in the byte order of the machine running the test.
            std::string bytes(4, '\0');
            std::memcpy(bytes.data(), &value, 4);
            return bytes;
        }
        static std::string Float(float value)
        {
            std::string bytes(4, '\0');
            std::memcpy(bytes.data(), &value, 4);
            return bytes;
        }
        // A 4x4 matrix: identity rotation, the translation, and the given fourth column.
        static std::string Matrix(Vec3 t = {}, Vec4 column = Vec4(0, 0, 0, 1))
        {
            // Written row by row, with the translation in the last row and one component of the
            // column closing each row. A translation of (5, 0, 0) with the default column ends in
            // 5, 0, 0, 1.
            const float m[16] = {1, 0, 0, column.x, 0, 1, 0, column.y, 0, 0, 1, column.z, t.x, t.y, t.z, column.w};
            std::string bytes;
            for (float v : m)
                bytes += Float(v);
            return bytes;
        }
        static std::string Properties(const std::vector<std::pair<std::string, std::string>>& pairs)
        {
            std::string bytes = Int(int(pairs.size()));
            // The terminators are appended as single characters; a "\0" literal would count as an
            // empty string and add nothing. The pair name and A takes 4 + 5 + 2 = 11 bytes with
            // the count.
            for (const auto& [key, value] : pairs)
                bytes += key + '\0' + value + '\0';
            return bytes;
        }
    };

    Chunk Header(int version = 1) { return {1, Chunk::Int(version), {}}; }

    Chunk Node(const std::string& name, std::vector<Chunk> children = {}, Vec4 column = Vec4(0, 0, 0, 1))
    {
        // The name goes first, before the given children, and counts as a child chunk: Node("A",
        // {Triangle()}) is written with two children. The list is a by-value copy, so the caller's
        // is untouched.
        children.insert(children.begin(), Chunk{7, Chunk::Properties({{"name", name}}), {}});
        return {2, Chunk::Matrix({}, column), std::move(children)};
    }

    Chunk Triangle()
    {
        // Four integers, the first being the vertex count, then nine floats for the three
        // positions.
        std::string positions = Chunk::Int(3) + Chunk::Int(1) + Chunk::Int(0) + Chunk::Int(3);
        for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
            positions += Chunk::Float(v);
        // Twelve bytes of header, then two bytes per index. The test of invalid indices patches
        // the data at an offset counted from this layout.
        std::string indices = Chunk::Int(3) + Chunk::Int(0) + Chunk::Int(4);
        for (uint16_t i : {0, 1, 2})
            indices += std::string(reinterpret_cast<const char*>(&i), 2);
        return {10, "", {{5, positions, {}}, {6, indices, {}}}};
    }

    class LegacyModelTest : public SceneTest
    {
    protected:
        std::shared_ptr<Model> Load(const Chunk& root, LoadFlags flags = LOAD_DEFAULT)
        {
            return LoadBytes(root.Bytes(), flags);
        }
        // Writes the same file name on each call. LOAD_UNMANAGED keeps a second load in one test
        // from being given the asset of the first, and LOAD_QUIET drops the failure message but
        // not the warnings some tests look for.
        std::shared_ptr<Model> LoadBytes(const std::string& bytes, LoadFlags flags = LOAD_DEFAULT)
        {
            folder.Write("model.mdl", bytes);
            return LoadModel(world, WString(folder.Path("model.mdl")), LoadFlags(flags | LOAD_UNMANAGED | LOAD_QUIET));
        }

        TempFolder folder;
        PrintedLines printed;
    };

    // The property chunks must not show up as kids: the root node is written with four children
    // and has three kids.
    TEST_F(LegacyModelTest, NodesBecomeAHierarchyWithColoursNamesAndMeshes)
    {
        Chunk root = Header();
        root.children.push_back(Node("root",
                                     {Node("A", {Triangle()}, Vec4(1, 1, 1, 0.5f)), Node("B"), Node("C")}));
        const auto model = Load(root);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->name, WString(u"root"));
        // The matrix's fourth column carries the colour, with red, green and blue stored as one
        // minus their value and alpha stored as is. The root's default column (0, 0, 0, 1) reads
        // as white, and A's (1, 1, 1, 0.5) as black at half alpha.
        EXPECT_EQ(model->GetColor(), Vec4(1, 1, 1, 1));
        ASSERT_EQ(model->kids.size(), 3u);
        // Kids come in the reverse of their file order.
        EXPECT_EQ(model->kids[0]->name, WString(u"C"));
        EXPECT_EQ(model->kids[2]->name, WString(u"A"));
        const auto a = std::dynamic_pointer_cast<Model>(model->kids[2]);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->GetColor(), Vec4(0, 0, 0, 0.5f));
        ASSERT_EQ(a->lods[0]->meshes.size(), 1u);
        EXPECT_EQ(a->lods[0]->meshes[0]->indices, (std::vector<uint32_t>{0, 1, 2}));
        EXPECT_EQ(a->lods[0]->meshes[0]->GetVertexPosition(1), Vec3(1, 0, 0));

        // Without meshes, the hierarchy and names are still read.
        const auto bare = Load(root, LoadFlags(LOAD_SKIP_MESHES));
        ASSERT_TRUE(bare);
        // The first level of detail is still there, only without meshes.
        EXPECT_TRUE(std::dynamic_pointer_cast<Model>(bare->kids[2])->lods[0]->meshes.empty());
        EXPECT_EQ(bare->kids[2]->name, WString(u"A"));

        // Names are not checked when written; one that is not UTF-8 loads with a replacement character.
        Chunk malformed = Header();
        // The byte 0xff cannot occur in UTF-8, so it turns into U+FFFD.
        malformed.children.push_back(Node("bad\xff"));
        const auto replaced = Load(malformed);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(replaced->name, WString(u"bad\ufffd"));
    }

    TEST_F(LegacyModelTest, BonesAreListedByIdAndAnimationKeysMakeSequences)
    {
        // The key count comes first, then one matrix per key, moving one unit along x each time.
        std::string keys = Chunk::Int(120);
        for (int n = 0; n < 120; ++n)
            keys += Chunk::Matrix(Vec3(float(n), 0, 0));
        // A bone's data is its matrix followed by its id. Bones 2 and 256 are children of bone 0,
        // so the list has to be filled by id and not by order or depth in the file.
        Chunk bone2{4, Chunk::Matrix() + Chunk::Int(2), {{8, keys, {}}}};
        Chunk bone256{4, Chunk::Matrix() + Chunk::Int(256), {}};
        Chunk bone0{4, Chunk::Matrix() + Chunk::Int(0), {bone2, bone256}};
        Chunk root = Header();
        root.children.push_back(Node("skinned", {bone0}));
        const auto instance = Load(root);
        ASSERT_TRUE(instance && instance->base);
        // The asset's prototype holds the skeleton as the file lists it.
        const auto model = std::dynamic_pointer_cast<Model>(instance->base->model);
        ASSERT_TRUE(model && model->skeleton);
        // Ids 0 and 2 leave an empty entry between them; 256 is beyond one skeleton and not listed.
        ASSERT_EQ(model->skeleton->bones.size(), 3u);
        EXPECT_TRUE(model->skeleton->bones[0]);
        EXPECT_FALSE(model->skeleton->bones[1]);
        ASSERT_TRUE(model->skeleton->bones[2]);
        ASSERT_EQ(model->skeleton->bones[2]->animations.size(), 1u);
        // 120 keys last 2 seconds, so a key stands for 1/60 second. Counting the 119 gaps instead
        // would give 1.983 and fail.
        EXPECT_NEAR(model->skeleton->bones[2]->animations[0]->length, 2.0f, 1e-5f);
        EXPECT_THAT(printed.lines, ElementsAre(HasSubstr("256")));
    }

    // Files that are not of the format are refused; hostile ones fail at once without reading what they claim.
    TEST_F(LegacyModelTest, BrokenFilesFailFast)
    {
        Chunk good = Header();
        good.children.push_back(Node("root"));
        const std::string valid = good.Bytes();
        // Byte 8 holds the data size of the root chunk, which becomes -100 here.
        std::string negative = valid;
        const int minus = -100;
        std::memcpy(negative.data() + 8, &minus, 4);
        // The root claims 0x7fffffff children, yet the file ends right after its 16 bytes.
        std::string manykids = Chunk::Int(1) + Chunk::Int(0x7fffffff) + Chunk::Int(4) + Chunk::Int(1);
        // A root, 100 nested chunks and a leaf. The child counts are true, so the file does not
        // end in the middle of the nesting.
        std::string deep = Chunk::Int(1) + Chunk::Int(1) + Chunk::Int(4) + Chunk::Int(1);
        for (int n = 0; n < 100; ++n)
            deep += Chunk::Int(2) + Chunk::Int(1) + Chunk::Int(0);
        deep += Chunk::Int(2) + Chunk::Int(0) + Chunk::Int(0);
        Chunk version3 = Header(3);
        version3.children.push_back(Node("root"));
        Chunk hugearrays = Header();
        // The arrays claim 0x7fffffff elements but hold none. The chunks' own sizes are right, so
        // this is the one case expected to load.
        Chunk surface{10, "", {{5, Chunk::Int(0x7fffffff) + Chunk::Int(1) + Chunk::Int(0) + Chunk::Int(3), {}},
                               {6, Chunk::Int(0x7fffffff) + Chunk::Int(0) + Chunk::Int(7), {}},
                               {7, Chunk::Int(0x7fffffff), {}}}};
        hugearrays.children.push_back(Node("root", {surface}));
        // The bytes of "short" are given with their length, since a plain C string would end at
        // its first zero.
        struct Case
        {
            const char* name;
            std::string bytes;
            bool loads;
        } cases[] = {
            {"short", std::string("\1\0\0\0\0", 5), false},
            {"not the format", "glTF and then some", false},
            {"truncated", valid.substr(0, valid.size() - 10), false},
            {"negative size", negative, false},
            {"2^31 children", manykids, false},
            {"100 levels deep", deep, false},
            {"version 3", version3.Bytes(), false},
            {"huge arrays", hugearrays.Bytes(), true},
        };
        for (const Case& c : cases)
        {
            const auto start = std::chrono::steady_clock::now();
            const auto model = LoadBytes(c.bytes);
            EXPECT_EQ(model != nullptr, c.loads) << c.name;
            // A reader that believed the counts would run for minutes; a bound well above a loaded machine's worst.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
        }
    }

    TEST_F(LegacyModelTest, SurfacesWithIndicesOutsideTheirVerticesAreLeftOut)
    {
        Chunk surface = Triangle();
        uint16_t five = 5;
        // Skips the 12 header bytes and two indices of 2 bytes to reach the third one. It becomes
        // 5 where only vertices 0 to 2 exist, and the whole surface is dropped while the model
        // still loads.
        std::memcpy(surface.children[1].data.data() + 12 + 4, &five, 2);
        Chunk root = Header();
        root.children.push_back(Node("root", {surface}));
        const auto model = Load(root);
        ASSERT_TRUE(model);
        EXPECT_TRUE(model->lods[0]->meshes.empty());
        EXPECT_THAT(printed.lines, ElementsAre(HasSubstr("Invalid surface")));
    }

    TEST_F(LegacyModelTest, TheFileIsReadOnceWhileAnInstanceLives)
    {
        Chunk root = Header();
        root.children.push_back(Node("root", {Triangle()}));
        folder.Write("shared.mdl", root.Bytes());
        const WString path(folder.Path("shared.mdl"));
        // Without LOAD_UNMANAGED the second load finds the asset that the first instance keeps in
        // use. The two models are separate objects but share their base and their mesh.
        const auto first = LoadModel(world, path, LOAD_QUIET);
        const auto second = LoadModel(world, path, LOAD_QUIET);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first, second);
        EXPECT_EQ(first->base, second->base);
        EXPECT_EQ(first->lods[0]->meshes[0], second->lods[0]->meshes[0]);
        const auto unmanaged = LoadModel(world, path, LoadFlags(LOAD_QUIET | LOAD_UNMANAGED));
        ASSERT_TRUE(unmanaged);
        EXPECT_NE(unmanaged->base, first->base);

        // A missing file prints one error line, and nothing with LOAD_QUIET.
        printed.lines.clear();
        EXPECT_FALSE(LoadModel(world, WString(folder.Path("missing.mdl"))));
        EXPECT_THAT(printed.lines, ElementsAre(HasSubstr("Error: Failed to load model \"")));
        printed.lines.clear();
        EXPECT_FALSE(LoadModel(world, WString(folder.Path("missing.mdl")), LOAD_QUIET));
        EXPECT_THAT(printed.lines, ElementsAre());
    }
}

namespace
{
    // A surface's "material" names a texture; the material file beside the model is found by its title (less a
    // texture suffix), exactly when such a file exists and otherwise ignoring letter case.
    TEST_F(LegacyModelTest, SurfaceMaterialsAreFoundExactlyFirstThenIgnoringCase)
    {
        folder.Write("Brick.MAT", R"({"material": {"roughness": 0.25}})");
        // These two names differ in case only, so the stone rows need a file system that keeps
        // both files.
        folder.Write("stone.mat", R"({"material": {"roughness": 0.5}})");
        folder.Write("STONE.mat", R"({"material": {"roughness": 0.75}})");
        // For the first row the folder, the extension and _diffuse are dropped, leaving brick; no
        // file has exactly that title, so Brick.MAT is taken. STONE_norm.tga leaves STONE, which
        // matches STONE.mat exactly and must not give stone.mat.
        const struct
        {
            const char* value;
            const char* file;
        } cases[] = {
            {"textures\\brick_diffuse.dds", "Brick.MAT"},
            {"BRICK.dds", "Brick.MAT"},
            {"stone.dds", "stone.mat"},
            {"STONE_norm.tga", "STONE.mat"},
            {"marble.dds", nullptr},
        };
        for (const auto& row : cases)
        {
            SCOPED_TRACE(row.value);
            Chunk surface = Triangle();
            surface.children.push_back({7, Chunk::Properties({{"material", row.value}}), {}});
            Chunk root = Header();
            root.children.push_back(Node("root", {surface}));
            const auto model = Load(root);
            ASSERT_TRUE(model);
            ASSERT_EQ(model->lods[0]->meshes.size(), 1u);
            const auto material = model->lods[0]->meshes[0]->GetMaterial();
            if (!row.file)
            {
                // Either no material or one without a path is accepted when no file matches.
                EXPECT_FALSE(material && !material->path.empty());
                continue;
            }
            ASSERT_TRUE(material);
            EXPECT_EQ(StripDir(material->path), WString(row.file));
        }
    }
}
