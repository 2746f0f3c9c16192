/*
 * Checks the model file format by comparing saved blocks with bytes assembled by hand, by loading
 * and saving again, and by feeding damaged blocks to the loader. The builders at the top write the
 * layout independently of GMFFile, and most cases start from the same small model. A header with
 * metadata, counts and offsets comes first, then texture records, then material, mesh and node
 * chunks that begin with their own size. Load reports a wrong magic or version by returning false
 * and other damage by throwing, and both paths are covered. The last test covers bounds and
 * tangents.
 */
#include "assets/PluginSDK/GMFFile.h"
#include "assets/PluginSDK/MemReader.h"
#include "assets/PluginSDK/MemWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace PluginSDK;

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Builds a block byte by byte from the format's own tables, independently of the writer under test.
    struct ByteBuilder
    {
        Bytes bytes;

        template <typename T>
        ByteBuilder& Put(T value)
        {
            // Copies the value as it lies in memory, so the expected blocks assume a little-endian
            // machine.
            const auto* p = reinterpret_cast<const uint8_t*>(&value);
            bytes.insert(bytes.end(), p, p + sizeof value);
            return *this;
        }
        ByteBuilder& Text(const std::string& text)
        {
            // Text has no length field, only a closing zero: "null" takes 5 bytes.
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
            return *this;
        }
        ByteBuilder& Wide(const std::u16string& text)
        {
            // Names are 16-bit units with a closing zero unit, so "Root" takes 10 bytes.
            for (const char16_t unit : text)
                Put<uint16_t>(unit);
            return Put<uint16_t>(0);
        }
        ByteBuilder& Raw(const void* data, std::size_t size)
        {
            const auto* p = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), p, p + size);
            return *this;
        }
        ByteBuilder& Append(const Bytes& more)
        {
            bytes.insert(bytes.end(), more.begin(), more.end());
            return *this;
        }
        std::size_t Size() const { return bytes.size(); }
    };

    // A chunk: its own length (including the size field) in front of the body.
    Bytes Chunk(const Bytes& body)
    {
        ByteBuilder chunk;
        // The 8 added bytes are the size field itself: a body of 24 bytes gives a chunk size of
        // 32.
        chunk.Put<uint64_t>(body.size() + 8).Append(body);
        return chunk.bytes;
    }

    Bytes Header(const std::string& metadata, const uint64_t counts[4], const uint64_t offsets[4])
    {
        ByteBuilder header;
        header.Raw("GMF2", 4).Put<int32_t>(200).Text(metadata);
        // Each count is followed directly by its offset, in the order textures, materials, meshes,
        // nodes. Four pairs of 16 bytes make the 64 bytes that later offsets add.
        for (int i = 0; i < 4; ++i)
            header.Put(counts[i]).Put(offsets[i]);
        return header.bytes;
    }

    Bytes Saved(GMFFile& file, int32_t flags = 0)
    {
        MemWriter writer;
        EXPECT_TRUE(file.Save(writer, flags));
        const auto* data = static_cast<const uint8_t*>(writer.GetData());
        // Copies the bytes out, because the writer goes away on return.
        return Bytes(data, data + writer.GetSize());
    }

    Bytes NodeBody(int32_t kind, int32_t parent, const std::u16string& name, const std::vector<std::vector<int32_t>>& lods)
    {
        ByteBuilder body;
        // Kind, parent, name and flags come first. The transform and colour that follow have a
        // fixed size of 24 + 12 + 16 + 24 + 128 + 16 = 220 bytes, which lets later tests compute
        // where the levels begin.
        body.Put<int32_t>(kind).Put<int32_t>(parent).Wide(name).Put<int32_t>(0);
        for (int i = 0; i < 3; ++i)
            body.Put<double>(0);
        for (int i = 0; i < 3; ++i)
            body.Put<float>(0);
        body.Put<float>(0).Put<float>(0).Put<float>(0).Put<float>(1);
        for (int i = 0; i < 3; ++i)
            body.Put<double>(1);
        // Elements 0, 5, 10 and 15 are the diagonal, so this is the identity matrix.
        for (int i = 0; i < 16; ++i)
            body.Put<double>(i % 5 == 0 ? 1 : 0);
        for (int i = 0; i < 4; ++i)
            body.Put<float>(1);
        // The number of levels is followed, for each level, by its mesh count and mesh numbers. A
        // node without levels ends after a single zero count.
        body.Put<int32_t>(static_cast<int32_t>(lods.size()));
        for (const auto& lod : lods)
        {
            body.Put<int32_t>(static_cast<int32_t>(lod.size()));
            for (const int32_t mesh : lod)
                body.Put(mesh);
        }
        return body.bytes;
    }
}

TEST(GMFFileGolden, EmptyFileIs77BytesWithEveryOffsetAtTheEnd)
{
    // Metadata that was never set is saved as the JSON text null: 8 bytes of magic and version, 5
    // of text and 64 of counts and offsets give 77.
    GMFFile file;
    const uint64_t counts[4] = {0, 0, 0, 0};
    const uint64_t offsets[4] = {77, 77, 77, 77};
    const Bytes expected = Header("null", counts, offsets);
    ASSERT_EQ(expected.size(), 77u);
    EXPECT_EQ(Saved(file), expected);
}

namespace
{
    // One texture of two levels, one material with data, one triangle mesh and a model node with a child.
    void BuildSmallModel(GMFFile& file, uint64_t& levelAddress)
    {
        file.metadata = {{"a", 1}};
        GMFTexture texture;
        texture.header.width = 4;
        texture.header.height = 2;
        texture.header.format = 37;
        texture.header.mipmaps = 2;
        texture.header.version = 7; // the writer stamps 202
        texture.mipmaps.resize(2);
        texture.mipmaps[0].size = 32;
        // Only the address is stored in the record. A caller passes a made-up number here, so
        // saving must not follow it.
        texture.mipmaps[0].data = levelAddress;
        texture.mipmaps[1].size = 8;
        file.AddTexture(texture);

        // The constructors are given the file and enter the new object in its lists, so nothing is
        // deleted here.
        auto* material = new GMFMaterial(&file);
        material->name = u"Stone";
        material->SetData("mat!", 4);

        auto* mesh = new GMFMesh(&file);
        mesh->AddVertex(0, 0, 0, 0, 0, 1, 0, 0, 1);
        mesh->AddVertex(2, 0, 0, 0, 0, 1, 1, 0, 1);
        mesh->AddVertex(0, 4, -2, 0, 0, 1, 0, 1, 1);
        EXPECT_EQ(mesh->AddTriangle(0, 1, 2), 0);
        mesh->SetMaterial(material);

        auto* root = new GMFNode(&file, 1);
        root->name = u"Root";
        // Mesh numbers start at 1: the first mesh is written as 1 in the expected root node.
        root->AddLod()->AddMesh(mesh->index);
        auto* child = new GMFNode(&file, 0);
        // The last character lies outside the 16-bit range and takes two units, so the name also
        // tests surrogate pairs.
        child->name = u"Pivot\U0001F600";
        child->SetParent(root);
    }

    Bytes SmallModelBytes(uint64_t levelAddress)
    {
        // This must match the writer's indentation exactly, nine spaces included. The text is 19
        // bytes long, 20 with its zero.
        const std::string metadata = "{\n         \"a\": 1\n}";
        ByteBuilder texture;
        // A texture has no size field in front: 44 bytes of header are followed by 24 bytes for
        // each level, here 44 + 2 × 24 = 92.
        texture.Raw("GTF2", 4).Put<int32_t>(202).Put<int32_t>(4).Put<int32_t>(2).Put<int32_t>(1).Put<int32_t>(37);
        texture.Put<int32_t>(2).Put<int32_t>(1).Put<int32_t>(1).Put<int32_t>(1).Put<int32_t>(0);
        texture.Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(32).Put<uint64_t>(levelAddress);
        texture.Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(0).Put<int32_t>(8).Put<uint64_t>(0);

        ByteBuilder materialBody;
        materialBody.Wide(u"Stone").Put<uint64_t>(4).Raw("mat!", 4);
        const Bytes material = Chunk(materialBody.bytes);

        ByteBuilder meshBody;
        meshBody.Put<int32_t>(3).Put<int32_t>(1);
        // The values are minimum, maximum, centre, size and radius. For the three positions the
        // size is (2, 4, 2), and the radius is half its diagonal: √(4 + 16 + 4) / 2 ≈ 2.449.
        const float bounds[13] = {0, 0, -2, 2, 4, 0, 1, 2, -1, 2, 4, 2, 2.449489743f};
        meshBody.Raw(bounds, sizeof bounds).Put<uint32_t>(3);
        const float positions[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 4, -2}};
        const float uvs[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        // One vertex takes 116 bytes: 12 position, 16 colour, 16 texture coordinates, 12 normal, 4
        // displacement, 40 for the ten zeros, 4 bone indices and 12 at the end.
        for (int v = 0; v < 3; ++v)
        {
            meshBody.Raw(positions[v], 12);
            for (int i = 0; i < 4; ++i)
                meshBody.Put<float>(1); // colour
            meshBody.Raw(uvs[v], 8).Put<float>(0).Put<float>(0);
            meshBody.Put<float>(0).Put<float>(0).Put<float>(1); // normal
            meshBody.Put<float>(1);                            // displacement
            for (int i = 0; i < 10; ++i)
                meshBody.Put<float>(0); // tangent, bitangent, bone weights
            meshBody.Put<uint32_t>(0);  // bone indices
            for (int i = 0; i < 3; ++i)
                meshBody.Put<float>(0);
        }
        meshBody.Put<uint32_t>(3).Put<uint32_t>(0).Put<uint32_t>(1).Put<uint32_t>(2).Put<int32_t>(0).Put<int32_t>(0);
        const Bytes mesh = Chunk(meshBody.bytes);

        const Bytes root = Chunk(NodeBody(1, 0, u"Root", {{1}}));
        // Parents are numbered from 1 as well, so 1 names the root, and the root's own 0 means it
        // has no parent.
        const Bytes child = Chunk(NodeBody(0, 1, u"Pivot\U0001F600", {}));

        const uint64_t counts[4] = {1, 1, 1, 2};
        uint64_t offsets[4];
        // Each offset is the previous one plus the size of that section: 92, then 184 after the
        // texture, 216 after the material and 660 after the mesh, where the nodes begin.
        offsets[0] = 8 + metadata.size() + 1 + 64;
        offsets[1] = offsets[0] + texture.Size();
        offsets[2] = offsets[1] + material.size();
        offsets[3] = offsets[2] + mesh.size();
        ByteBuilder block;
        block.Append(Header(metadata, counts, offsets)).Append(texture.bytes).Append(material).Append(mesh);
        return block.Append(root).Append(child).bytes;
    }
}

TEST(GMFFileGolden, SmallModelMatchesTheFormatByteForByte)
{
    GMFFile file;
    uint64_t address = 0x1122334455667788ull;
    BuildSmallModel(file, address);
    EXPECT_EQ(Saved(file), SmallModelBytes(address));
    // Saving changes the object too: the stamped version replaces the 7 in the file's own record.
    EXPECT_EQ(file.textures[0].header.version, 202);
}

TEST(GMFFileGolden, MeshChunkLengthFollowsItsCounts)
{
    GMFFile file;
    auto* mesh = new GMFMesh(&file, 4);
    for (int i = 0; i < 5; ++i)
        mesh->AddVertex(float(i), 0, 0, 0, 0, 1, 0, 0, 1);
    mesh->AddQuad(0, 1, 2, 3);
    mesh->AddQuad(1, 2, 3, 4);
    const Bytes block = Saved(file);
    uint64_t chunkSize = 0;
    // With no textures or materials and null metadata, the mesh chunk starts right after the
    // 77-byte header.
    std::memcpy(&chunkSize, block.data() + 77, 8);
    // Five vertices and two quads of four indices give 696 bytes: 8 for kind and material, 52
    // bounds, 4 vertex count, 580 vertices, 4 index count, 32 indices, 8 closing fields and 8 for
    // the size itself.
    EXPECT_EQ(chunkSize, 4u + 4 + 52 + 4 + 116 * 5 + 4 + 4 * 8 + 8 + 8);
    EXPECT_EQ(block.size(), 77 + chunkSize);
}

TEST(GMFFileRoundTrip, LoadThenSaveGivesTheSameBlockAndRecords)
{
    GMFFile original;
    uint64_t address = 1234;
    BuildSmallModel(original, address);
    // The loaded mesh keeps a pointer into this buffer, as the vertexdata check below shows, so
    // block must outlive the use of copy.
    const Bytes block = Saved(original);

    GMFFile copy;
    MemReader reader(block.data(), block.size());
    ASSERT_TRUE(copy.Load(reader));
    EXPECT_EQ(copy.metadata, original.metadata);
    ASSERT_EQ(copy.textures.size(), 1u);
    EXPECT_EQ(copy.textures[0].mipmaps.size(), 2u);
    EXPECT_EQ(copy.textures[0].mipmaps[0].data, 1234u);
    ASSERT_EQ(copy.materials.size(), 1u);
    EXPECT_EQ(copy.materials[0]->name, u"Stone");
    ASSERT_EQ(copy.materials[0]->size, 4u);
    EXPECT_EQ(std::memcmp(copy.materials[0]->data, "mat!", 4), 0);
    ASSERT_EQ(copy.meshes.size(), 1u);
    EXPECT_EQ(copy.meshes[0]->vertexcount, 3u);
    EXPECT_EQ(copy.meshes[0]->indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(copy.meshes[0]->material, 1);
    // header 8 + 20 metadata + 64, texture 44 + 2 × 24, material chunk 32, then the mesh fields before the vertices
    EXPECT_EQ(static_cast<const uint8_t*>(copy.meshes[0]->vertexdata) - block.data(), 92 + 92 + 32 + 72);
    ASSERT_EQ(copy.nodes.size(), 2u);
    EXPECT_EQ(copy.nodes[0]->index, 1);
    EXPECT_EQ(copy.nodes[0]->parent, 0);
    ASSERT_EQ(copy.nodes[0]->lods.size(), 1u);
    EXPECT_EQ(copy.nodes[0]->lods[0]->meshes, (std::vector<int32_t>{1}));
    EXPECT_EQ(copy.nodes[1]->parent, 1);
    EXPECT_EQ(copy.nodes[1]->name, u"Pivot\U0001F600");
    // Saving the loaded copy must give the same bytes, which also covers fields that have no check
    // of their own above.
    EXPECT_EQ(Saved(copy), block);
}

TEST(GMFFileRoundTrip, TransformFieldsAndFlagsSurvive)
{
    GMFFile file;
    auto* node = new GMFNode(&file, 0);
    node->SetPosition(1.5, -2.25, 1e10);
    node->SetRotation(10, 20, 30);
    node->SetRotation(0.5f, 0.5f, 0.5f, 0.5f);
    node->SetScale(2, 3, 4);
    const float rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    node->SetMatrix(rows);
    node->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    const Bytes block = Saved(file);
    GMFFile copy;
    MemReader reader(block.data(), block.size());
    ASSERT_TRUE(copy.Load(reader));
    const GMFNode& read = *copy.nodes.at(0);
    // Five bits are set, 1 + 2 + 4 + 8 + 16 = 31, although six setters were called.
    EXPECT_EQ(read.flags, 31);
    EXPECT_EQ(read.position[2], 1e10);
    EXPECT_EQ(read.rotation[1], 20);
    EXPECT_EQ(read.quaternion[3], 0.5f);
    EXPECT_EQ(read.scale[2], 4);
    EXPECT_EQ(read.matrix[15], 16);
    EXPECT_EQ(read.color[3], 0.4f);
}

TEST(GMFFileRoundTrip, CubeTextureOfThreeLevelsKeepsAllEighteenEntries)
{
    GMFFile file;
    GMFTexture cube;
    cube.header.type = 4;
    cube.header.mipmaps = 3;
    cube.header.faces = 6;
    // Three levels times six faces make 18 entries. Their sizes run from 1 to 18, so a lost or
    // swapped entry at the end would show.
    cube.mipmaps.resize(18);
    for (int i = 0; i < 18; ++i)
        cube.mipmaps[i].size = i + 1;
    file.AddTexture(cube);
    const Bytes block = Saved(file);
    GMFFile copy;
    MemReader reader(block.data(), block.size());
    ASSERT_TRUE(copy.Load(reader));
    ASSERT_EQ(copy.textures.at(0).mipmaps.size(), 18u);
    EXPECT_EQ(copy.textures[0].mipmaps[17].size, 18);
}

TEST(GMFFileRoundTrip, ReleasingMeshDataOnSaveLeavesTheBlockUnchanged)
{
    GMFFile file;
    uint64_t address = 0;
    BuildSmallModel(file, address);
    // The plain save must come first, because the releasing save empties the mesh data that both
    // blocks need.
    const Bytes kept = Saved(file);
    const Bytes released = Saved(file, GMFFile::SaveReleaseMeshData);
    EXPECT_EQ(released, kept);
    EXPECT_TRUE(file.meshes[0]->vertices.empty());
    EXPECT_TRUE(file.meshes[0]->indices.empty());
    // Clearing alone would keep the capacity; zero shows that the memory was given back.
    EXPECT_EQ(file.meshes[0]->vertices.capacity(), 0u);
}

TEST(GMFFileLoad, NodeChunkWithTrailingBytesIsSkippedByItsSize)
{
    ByteBuilder body;
    body.Append(NodeBody(0, 0, u"A", {}));
    // These 12 bytes are counted in the first chunk's size. Node B is found only if the reader
    // moves on by that size instead of stopping where the known fields end.
    body.Put<uint64_t>(0xDEADBEEF).Put<uint32_t>(7); // fields of a later writer
    const Bytes first = Chunk(body.bytes);
    const Bytes second = Chunk(NodeBody(1, 1, u"B", {{2, 3}}));
    const uint64_t counts[4] = {0, 0, 0, 2};
    const uint64_t offsets[4] = {77, 77, 77, 77};
    ByteBuilder block;
    block.Append(Header("null", counts, offsets)).Append(first).Append(second);

    GMFFile file;
    MemReader reader(block.bytes.data(), block.Size());
    ASSERT_TRUE(file.Load(reader));
    ASSERT_EQ(file.nodes.size(), 2u);
    EXPECT_EQ(file.nodes[1]->name, u"B");
    EXPECT_EQ(file.nodes[1]->parent, 1);
    // The block has no meshes at all, so the loader keeps mesh numbers as they are without looking
    // them up.
    EXPECT_EQ(file.nodes[1]->lods.at(0)->meshes, (std::vector<int32_t>{2, 3}));
}

TEST(GMFFileLoad, WrongMagicOrVersionIsRefusedAndClears)
{
    GMFFile file;
    uint64_t address = 0;
    BuildSmallModel(file, address);
    Bytes block = Saved(file);
    Bytes badVersion = block;
    // Byte 4 is the lowest byte of the version, so 200 becomes 201 and nothing else changes.
    badVersion[4] = 201;
    MemReader versionReader(badVersion.data(), badVersion.size());
    EXPECT_FALSE(file.Load(versionReader));
    // The object held a whole model before the refused load, so empty lists show that the old
    // content is dropped too.
    EXPECT_TRUE(file.meshes.empty() && file.nodes.empty() && file.materials.empty() && file.textures.empty());
    block[3] = '3';
    MemReader magicReader(block.data(), block.size());
    EXPECT_FALSE(file.Load(magicReader));
}

namespace
{
    // Turns the outcome into text for comparison. The loader throws plain C strings; any other
    // exception type leaves this function and fails the test.
    std::string LoadError(const Bytes& block)
    {
        GMFFile file;
        MemReader reader(block.data(), block.size());
        try
        {
            file.Load(reader);
        }
        catch (const char* message)
        {
            return message;
        }
        return "loaded";
    }

    template <typename T>
    Bytes Patched(Bytes block, std::size_t offset, T value)
    {
        // The block is a copy, so the caller's bytes stay intact. The offset plus the size of the
        // value must lie within the block, as nothing checks it here.
        std::memcpy(block.data() + offset, &value, sizeof value);
        return block;
    }
}

TEST(GMFFileLoad, TruncatedBlocksThrowTheBoundsMessage)
{
    GMFFile file;
    uint64_t address = 0;
    BuildSmallModel(file, address);
    const Bytes block = Saved(file);
    // The cuts fall inside the magic, the counts and offsets, and the texture record, and the last
    // one drops only the final byte of the last node.
    for (const std::size_t keep : {std::size_t(3), std::size_t(40), std::size_t(120), block.size() - 1})
        EXPECT_EQ(LoadError(Bytes(block.begin(), block.begin() + keep)), "Memory accessed outside of bounds.");
}

TEST(GMFFileLoad, MetadataThatIsNotJsonOrNestedTooDeeplyThrowsTheReadersMessage)
{
    const uint64_t none[4] = {};
    const auto block = [&none](const std::string& metadata) {
        // All four offsets point to the end of the block, as in an empty file, so the metadata
        // alone decides the outcome.
        const uint64_t end[4] = {8 + metadata.size() + 1 + 64, 8 + metadata.size() + 1 + 64,
                                 8 + metadata.size() + 1 + 64, 8 + metadata.size() + 1 + 64};
        return Header(metadata, none, end);
    };
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case
    {
        std::string metadata, outcome;
    };
    // The limit is 1000 levels, and an enclosing object counts as one: 999 arrays inside it still
    // load, while 1000 do not.
    const Case cases[] = {
        {"{\"a\": [1, 2]}", "loaded"},
        {nested(1000), "loaded"},
        {"{\"a\": " + nested(999) + "}", "loaded"},
        {nested(1001), "GMF metadata is nested too deeply."},
        {"{\"a\": " + nested(1000) + "}", "GMF metadata is nested too deeply."},
        {nested(10000), "GMF metadata is nested too deeply."},
        {"{\"a\": ", "GMF metadata is not valid JSON."},
        {"{\"a\": 1} trailing", "GMF metadata is not valid JSON."},
    };
    // Shows only the first 40 characters on failure, as the longest text has 20000.
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(block(c.metadata)), c.outcome) << c.metadata.substr(0, 40);

    // What loads saves and loads again unchanged.
    GMFFile file;
    // Uses the deepest metadata that loads, so the writer and a second load must cope with the
    // same depth.
    const Bytes deepest = block(nested(1000));
    MemReader reader(deepest.data(), deepest.size());
    ASSERT_TRUE(file.Load(reader));
    GMFFile again;
    const Bytes saved = Saved(file);
    MemReader second(saved.data(), saved.size());
    ASSERT_TRUE(again.Load(second));
    EXPECT_EQ(again.metadata, file.metadata);
}

TEST(GMFFileLoad, CountsAndSizesThatCannotFitTheBlockAreRefusedBeforeAllocating)
{
    GMFFile file;
    uint64_t address = 0;
    BuildSmallModel(file, address);
    const Bytes block = Saved(file);
    const std::size_t header = 8 + 20;       // magic, version, metadata text with its zero
    const std::size_t texture = header + 64; // after the counts and offsets
    // In this model the texture starts at byte 92, the material at 184, the mesh at 216, the first
    // node at 660 and its level count at 910. Any change to the small model moves these places.
    const std::size_t material = texture + 44 + 2 * 24;
    const std::size_t mesh = material + 8 + 12 + 8 + 4;
    const std::size_t node = mesh + 8 + 8 + 52 + 4 + 3 * 116 + 4 + 12 + 8;
    const std::size_t levels = node + 8 + 8 + 10 + 4 + 220; // after the name "Root", flags and transform

    // Each case damages one field. Some values are chosen so that a size computed too narrowly
    // would wrap: 0x40000000 indices of 4 bytes are 2^32, which is 0 in 32 bits, and 2^60 textures
    // of 44 bytes exceed 64 bits.
    const struct
    {
        const char* what;
        Bytes block;
    } cases[] = {
        {"texture count", Patched<uint64_t>(block, header + 0, 1ull << 60)},
        {"material count", Patched<uint64_t>(block, header + 16, ~0ull)},
        {"mesh count", Patched<uint64_t>(block, header + 32, 1ull << 40)},
        {"node count", Patched<uint64_t>(block, header + 48, 1ull << 33)},
        {"mipmap entries", Patched<int32_t>(block, texture + 24, 0x7FFFFFFF)},
        {"negative faces", Patched<int32_t>(block, texture + 28, -1)},
        {"material chunk size zero", Patched<uint64_t>(block, material, 0)},
        {"material chunk past the end", Patched<uint64_t>(block, material, 1ull << 50)},
        {"material data size", Patched<uint64_t>(block, material + 8 + 12, 1ull << 40)},
        {"vertex count", Patched<uint32_t>(block, mesh + 8 + 8 + 52, 0xFFFFFFFF)},
        {"index count", Patched<uint32_t>(block, mesh + 8 + 8 + 52 + 4 + 3 * 116, 0x40000000)},
        {"level count", Patched<int32_t>(block, levels, 0x7FFFFFFF)},
        {"level mesh count", Patched<int32_t>(block, levels + 4, -5)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadError(c.block), "Memory accessed outside of bounds.") << c.what;
    // The undamaged block must load, which shows that each refusal above comes from its patch.
    EXPECT_EQ(LoadError(block), "loaded");
}

// A failed load leaves nothing behind: the same object then loads the intact block exactly.
TEST(GMFFileLoad, RandomlyMutatedBlocksLoadOrFailCleanly)
{
    GMFFile file;
    uint64_t address = 0;
    BuildSmallModel(file, address);
    const Bytes block = Saved(file);
    // The fixed seed repeats the same sequence on each run, so the round number in a failure
    // message identifies the block.
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round)
    {
        Bytes mutated = block;
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i)
            mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
        // About one round in five also cuts the block, to a length from 0 up to one byte less than
        // the whole.
        if (random() % 5 == 0)
            mutated.resize(random() % mutated.size());
        GMFFile target;
        MemReader reader(mutated.data(), mutated.size());
        bool loaded = false;
        // Both exception types count as a refused block and leave loaded false; anything else
        // fails the test.
        try
        {
            loaded = target.Load(reader);
        }
        catch (const char*)
        {
        }
        catch (const nlohmann::json::exception&)
        {
        }
        // Only refused blocks are followed up: the same object must then load the intact block and
        // save it without a trace of the failed attempt.
        if (!loaded)
        {
            MemReader intact(block.data(), block.size());
            ASSERT_TRUE(target.Load(intact)) << "round " << round;
            ASSERT_EQ(Saved(target), block) << "round " << round;
        }
    }
}

TEST(GMFMeshBuild, BoundsAndTangentsFromTheVertices)
{
    GMFFile file;
    // The constructor enters the mesh in file.meshes, so that list must be cleared before the file
    // is destroyed.
    GMFMesh mesh(&file);
    // Without vertices there is nothing to bound, so the call reports false.
    EXPECT_FALSE(mesh.UpdateBounds());
    mesh.AddVertex(0, 0, 0, 0, 0, 1, 0, 0, 1);
    mesh.AddVertex(3, 0, 0, 0, 0, 1, 1, 0, 1);
    mesh.AddVertex(0, 4, 0, 0, 0, 1, 0, 1, 1);
    mesh.AddVertex(9, 9, 9, 0, 0, 1, 5, 5, 1);
    mesh.AddTriangle(0, 1, 2);
    mesh.AddTriangle(1, 1, 3); // degenerate: skipped
    ASSERT_TRUE(mesh.UpdateBounds());
    // All vertices count, even the one used only by the degenerate triangle. The box runs from 0
    // to 9 on each axis, and half its diagonal is √243 / 2 ≈ 7.79.
    EXPECT_FLOAT_EQ(mesh.bounds.radius, std::sqrt(81.0f * 3) * 0.5f);
    EXPECT_FALSE(mesh.UpdateTangents(2));
    ASSERT_TRUE(mesh.UpdateTangents(0));
    // From vertex 0 to vertex 1, x grows by 3 and u by 1 while v stays the same, so the normalised
    // tangent is the x axis.
    EXPECT_FLOAT_EQ(mesh.vertices[0].tangent[0], 1);
    EXPECT_FLOAT_EQ(mesh.vertices[2].tangent[0], 1);
    // Vertex 3 belongs only to the skipped triangle, so nothing adds to its tangent and it stays
    // zero.
    EXPECT_FLOAT_EQ(mesh.vertices[3].tangent[0], 0);
    file.meshes.clear(); // the mesh lives on the stack
    GMFMesh lines(&file, 2);
    EXPECT_FALSE(lines.UpdateTangents(0));
    // The second stack mesh entered itself in the list as well, so it is cleared once more.
    file.meshes.clear();
}
