/*
 * Damages files of the earlier scene format one place at a time and expects each load to fail with
 * an error line and let go of the file. The cases start from small scenes and change them either
 * through the writer, before the bytes are made, or by patching integers in the finished bytes.
 * The last test loads the undamaged scene and a moderately deep one, to show that the refusals
 * come from the damage.
 */
#include "LegacyTestSupport.h"

#include <functional>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Overwrites four bytes in place, by memcpy because the offset need not be aligned; at + 4
    // must not pass the end of the bytes.
    void PatchInt(std::string& bytes, size_t at, int32_t value)
    {
        std::memcpy(bytes.data() + at, &value, 4);
    }

    int32_t IntAt(const std::string& bytes, size_t at)
    {
        int32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }

    // Header fields of a version-42 file.
    constexpr size_t StringsField = 8;
    // Each field holds its section's offset in the file. IntAt(bytes, EntitiesField) is thus the
    // place of the entity count, while patching the field itself moves the whole section.
    constexpr size_t EntitiesField = 12;
    constexpr size_t TexturesField = 16;
    constexpr size_t TerrainField = 20;

    LegacyRecord Pivot(int id, const std::string& name)
    {
        LegacyRecord record;
        record.id = id;
        record.name = name;
        return record;
    }

    LegacyRecord WithPayload(int code, std::string payload)
    {
        LegacyRecord record = Pivot(9, "damaged");
        record.code = code;
        record.payload = std::move(payload);
        return record;
    }

    std::string Ints(std::initializer_list<int32_t> values)
    {
        LegacyBytes out;
        for (int32_t value : values)
            out.Int(value);
        return out.bytes;
    }

    // A sound file to start from: two pivots, one with a child, and a terrain section of resolution 0.
    LegacyWriter Sound()
    {
        LegacyWriter writer(42);
        LegacyRecord parent = Pivot(1, "parent");
        parent.children = {Pivot(2, "child")};
        writer.records = {parent, Pivot(3, "after")};
        return writer;
    }

    // Builds the chain from the inside out: for depth 3, record 3 is wrapped in 2, and that in 1.
    // The version matters because records before version 10 carry no size.
    std::string Nested(int version, int depth)
    {
        LegacyWriter writer(version);
        LegacyRecord innermost = Pivot(depth, "deep");
        for (int i = depth - 1; i > 0; --i)
        {
            LegacyRecord outer = Pivot(i, "deep");
            outer.children = {innermost};
            innermost = std::move(outer);
        }
        writer.records = {innermost};
        return writer.File();
    }

    class LegacyDamageTest : public LegacyImportTest
    {
    };

    TEST_F(LegacyDamageTest, DamagedFilesFailWithAnErrorLine)
    {
        const struct
        {
            const char* what;
            // A function and not the bytes, so that each file is built inside its own trace.
            std::function<std::string()> make;
        } cases[] = {
            {"negative record size", [] {
                 LegacyWriter writer = Sound();
                 // With forcesize the writer stores the given size in place of the true one.
                 writer.records[1].forcesize = true;
                 writer.records[1].size = -24;
                 return writer.File();
             }},
            {"record size past the file", [] {
                 LegacyWriter writer = Sound();
                 writer.records[1].forcesize = true;
                 writer.records[1].size = 1 << 30;
                 return writer.File();
             }},
            {"child record past its parent", [] {
                 LegacyWriter writer = Sound();
                 writer.records[0].children[0].forcesize = true;
                 writer.records[0].children[0].size = 4000;
                 // This filler makes the file long enough to hold 4000 more bytes, so the child's
                 // size oversteps its parent and not the file.
                 writer.records.push_back(WithPayload(18, std::string(8000, '\0')));
                 return writer.File();
             }},
            {"entity count beyond the file", [] {
                 std::string bytes = Sound().File();
                 PatchInt(bytes, size_t(IntAt(bytes, EntitiesField)), 0x7fffffff);
                 return bytes;
             }},
            {"negative entity count", [] {
                 std::string bytes = Sound().File();
                 PatchInt(bytes, size_t(IntAt(bytes, EntitiesField)), -1);
                 return bytes;
             }},
            {"string count beyond the file", [] {
                 std::string bytes = Sound().File();
                 // At four bytes a string this comes to 2^32, which is 0 in 32-bit arithmetic, so
                 // a wrapped product would look small enough.
                 PatchInt(bytes, size_t(IntAt(bytes, StringsField)), 0x40000000);
                 return bytes;
             }},
            {"string reference past the table", [] {
                 LegacyWriter writer = Sound();
                 writer.records.push_back(WithPayload(2, Ints({0, 0, 57, 0})));
                 return writer.File();
             }},
            {"string reference below -1", [] {
                 LegacyWriter writer = Sound();
                 writer.records.push_back(WithPayload(2, Ints({0, 0, -2, 0})));
                 return writer.File();
             }},
            {"texture size 0 with a texture", [] {
                 LegacyWriter writer = Sound();
                 writer.texturecount = 1;
                 return writer.File();
             }},
            {"texture count beyond the file", [] {
                 LegacyWriter writer = Sound();
                 // With a size other than 0 the load cannot fail for the reason of the case above;
                 // the count patched below stands behind the size, 4 bytes into the section.
                 writer.texturesize = 4096;
                 std::string bytes = writer.File();
                 PatchInt(bytes, size_t(IntAt(bytes, TexturesField)) + 4, 0x7fffffff);
                 return bytes;
             }},
            {"entity section past the file", [] {
                 std::string bytes = Sound().File();
                 PatchInt(bytes, EntitiesField, 0x7ffffff0);
                 return bytes;
             }},
            {"negative section offset", [] {
                 std::string bytes = Sound().File();
                 PatchInt(bytes, StringsField, -16);
                 return bytes;
             }},
            {"file cut short", [] {
                 std::string bytes = Sound().File();
                 // The header keeps the offsets of the full file.
                 bytes.resize(bytes.size() - 30);
                 return bytes;
             }},
            {"probe faces beyond the file", [] {
                 LegacyWriter writer = Sound();
                 // The second integer is the face size: 40000 x 40000 is 1,600,000,000 texels for
                 // a single face.
                 writer.records.push_back(WithPayload(31, Ints({0, 40000})));
                 return writer.File();
             }},
            {"negative probe size", [] {
                 LegacyWriter writer = Sound();
                 // Squared, -4 gives 16, so a check of the area alone would let it pass.
                 writer.records.push_back(WithPayload(31, Ints({0, -4})));
                 return writer.File();
             }},
            {"terrain heights whose n * n * 4 overflows an int", [] {
                 std::string bytes = Sound().File();
                 // 23171 is the smallest such n: 23171 x 23171 x 4 = 2,147,580,964 is above the
                 // int limit of 2,147,483,647, while 23170 gives 2,147,395,600.
                 PatchInt(bytes, size_t(IntAt(bytes, TerrainField)), 23171);
                 return bytes;
             }},
            {"terrain resolution far beyond the file", [] {
                 std::string bytes = Sound().File();
                 PatchInt(bytes, size_t(IntAt(bytes, TerrainField)), 0x7fffffff);
                 return bytes;
             }},
            {"terrain cut inside its alpha maps", [] {
                 LegacyWriter writer = Sound();
                 writer.terrain.n = 64;
                 writer.terrain.alpha[1].assign(64 * 64 * 4, 7);
                 std::string bytes = writer.File();
                 // The alpha map holds 64 x 64 x 4 = 16384 bytes, so a cut of 100 leaves most of
                 // it in place.
                 bytes.resize(bytes.size() - 100);
                 return bytes;
             }},
            {"terrain resolution the terrain does not take", [] {
                 LegacyWriter writer = Sound();
                 writer.terrain.n = 10;
                 return writer.File();
             }},
            {"brush corner outside its vertices", [] {
                 LegacyWriter writer = Sound();
                 LegacyWriter::BrushFace face;
                 // Three vertices allow only the corners 0 to 2.
                 face.corners = {0, 1, 7};
                 writer.records.push_back(WithPayload(13, writer.Brush({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {face})));
                 return writer.File();
             }},
            {"brush vertex count beyond the file", [] {
                 LegacyWriter writer = Sound();
                 writer.records.push_back(WithPayload(13, Ints({0x10000000})));
                 return writer.File();
             }},
            {"brush face count beyond the file", [] {
                 LegacyWriter writer = Sound();
                 // A vertex count of 0 comes first, so that reading gets as far as the face count.
                 writer.records.push_back(WithPayload(13, Ints({0, 0x7fffffff})));
                 return writer.File();
             }},
            {"records nested beyond any editor's depth (sized)", [] { return Nested(42, 600); }},
            {"records nested beyond any editor's depth (unsized)", [] { return Nested(9, 600); }},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            // The lines of all cases gather in one list; without this, an earlier case's error
            // would satisfy the check below.
            printed.lines.clear();
            const auto import = Load(c.make());
            EXPECT_FALSE(import.loaded);
            EXPECT_TRUE(PrintedError());
            // A failed import still hands back its scene, but no longer holds the stream.
            EXPECT_FALSE(import.scene->stream);
        }
    }

    TEST_F(LegacyDamageTest, TheSoundFileAndDeepButReasonableNestingLoad)
    {
        auto import = Load(Sound().File());
        EXPECT_TRUE(import.loaded);
        // The list is flat: a child counts beside its parent.
        EXPECT_EQ(import.scene->entities.size(), 3u);
        import = Load(Nested(42, 100));
        EXPECT_TRUE(import.loaded);
        // 100 levels load where 600 are refused, so the limit on depth lies between the two.
        EXPECT_EQ(import.scene->entities.size(), 100u);
        EXPECT_FALSE(PrintedError());
    }
}
