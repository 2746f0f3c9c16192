/*
 * Checks how colliders are written to and read from files, and what their factories accept. The
 * fixture writes each file under a fresh name in a temporary folder, loads it, and for round trips
 * saves the result again to compare the bytes. Two formats are covered: JSON text followed by a
 * zero byte and a block of raw points, and an earlier binary layout of 32-bit words. Many cases
 * hand in damaged counts, offsets or indices and expect a null collider.
 */
#include "PhysicsTestSupport.h"

#include "../support/TempFolder.h"

#include "physics/Collider.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class ColliderFileTest : public testing::Test
    {
    protected:
        std::shared_ptr<Collider> LoadText(const std::string& content)
        {
            // The content is written first, and the path that Write gives back is what gets
            // loaded.
            return LoadCollider(WString::FromUtf8Lossy(folder.Write(Name(), content)), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
        }

        // The counter moves on with each call, so a caller that needs the same file twice has to
        // keep the returned name, as RoundTrip does.
        std::string Name() { return "c" + std::to_string(++files) + ".collider"; }

        // Saves, loads the file back and saves that: the two files must be the same bytes.
        std::shared_ptr<Collider> RoundTrip(const std::shared_ptr<Collider>& collider, std::string* bytes = nullptr)
        {
            const std::string first = Name();
            EXPECT_TRUE(collider->Save(WString::FromUtf8Lossy(folder.Path(first)), SAVE_DEFAULT));
            auto loaded = LoadCollider(WString::FromUtf8Lossy(folder.Path(first)), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
            // A fatal ASSERT would not compile here, since it returns nothing from a function that
            // returns a value. Hence the soft check followed by an explicit null return, in which
            // case bytes stays unwritten.
            EXPECT_NE(loaded, nullptr) << folder.Read(first);
            if (!loaded)
                return nullptr;
            const std::string second = Name();
            EXPECT_TRUE(loaded->Save(WString::FromUtf8Lossy(folder.Path(second)), SAVE_DEFAULT));
            EXPECT_EQ(folder.Read(first), folder.Read(second));
            if (bytes)
                *bytes = folder.Read(first);
            return loaded;
        }

        // Puts the words behind the four-byte tag in the machine's own byte order.
        std::string Binary(const std::vector<int32_t>& words)
        {
            // The length is given because the tag contains a zero byte, at which a plain C string
            // would end.
            std::string bytes("PHY\0", 4);
            for (int32_t word : words)
                bytes.append(reinterpret_cast<const char*>(&word), 4);
            return bytes;
        }

        // Copies the bit pattern of the float into a word. A cast would convert the number
        // instead, turning 0.5 into 0.
        static int32_t Float(float value)
        {
            int32_t word;
            std::memcpy(&word, &value, 4);
            return word;
        }

        TempFolder folder;
        int files = 0;
    };
}

TEST_F(ColliderFileTest, EveryKindSavesAndLoadsBackTheSame)
{
    // The eight corners of a unit cube and a ninth point in its middle, which gives the hull a
    // point it does not need.
    const std::vector<Vec3> cube = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 1, 1),
                                    Vec3(1, 1, 0), Vec3(1, 0, 1), Vec3(0, 1, 1), Vec3(0.5f, 0.5f, 0.5f)};
    // One quad and one triangle, so faces with different corner counts go through the same data
    // block.
    const std::vector<std::vector<Vec3>> faces = {{Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(2, 0, 2), Vec3(0, 0, 2)},
                                                  {Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0)}};
    struct Case
    {
        const char* name;
        std::shared_ptr<Collider> collider;
    };
    const Case cases[] = {
        {"box", CreateBoxCollider(Vec3(2, 3, 4), Vec3(1, 0, 0), Vec3(0, 30, 0))},
        {"cylinder", CreateCylinderCollider(0.5f, 2, Vec3(0, 1, 0))},
        {"cone", CreateConeCollider(1, 2)},
        {"sphere", CreateSphereCollider(0.75f, Vec3(0, 0, 1))},
        {"capsule", CreateCapsuleCollider(0.5f, 3)},
        {"chamfer cylinder", CreateChamferCylinderCollider(1, 0.2f)},
        {"hull", CreateConvexHullCollider(cube, 0.01f)},
        {"optimized mesh", CreateMeshCollider(faces, true)},
        {"plain mesh", CreateMeshCollider(faces, false)},
        {"compound", CreateCompoundCollider({CreateBoxCollider(1, 1, 1), CreateCapsuleCollider(0.5f, 2, Vec3(0, 2, 0)),
                                             CreateConvexHullCollider(cube), CreateMeshCollider(faces, true)})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.collider, nullptr);
        const auto loaded = RoundTrip(c.collider);
        // The lines below dereference the loaded collider, so a failed load has to end the test
        // here.
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->shapetype, c.collider->shapetype);
        EXPECT_EQ(loaded->size, c.collider->size);
        EXPECT_EQ(loaded->offset, c.collider->offset);
        EXPECT_EQ(loaded->rotation, c.collider->rotation);
        EXPECT_EQ(loaded->faces, c.collider->faces);
        EXPECT_EQ(loaded->hullvertices, c.collider->hullvertices);
        // A file holds a list of parts, and a collider saved without subshapes comes back with
        // one, its own shape. A compound keeps its count.
        EXPECT_EQ(loaded->subshapes.size(), c.collider->subshapes.size() == 0 ? 1u : c.collider->subshapes.size());
        // Bounds get a tolerance, while the stored fields above must match exactly.
        EXPECT_TRUE(Near(loaded->GetBounds().min, c.collider->GetBounds().min, 1e-4f));
        EXPECT_TRUE(Near(loaded->GetBounds().max, c.collider->GetBounds().max, 1e-4f));
    }
}

TEST_F(ColliderFileTest, BlocksHoldTwelveBytesPerPoint)
{
    std::string bytes;
    RoundTrip(CreateBoxCollider(1, 1, 1), &bytes);
    // The first zero byte marks where the text ends and the data begins, so text without one has
    // no block.
    EXPECT_EQ(bytes.find('\0'), std::string::npos) << "no data block for a box";

    // Six points, of which the last two repeat the first and second.
    const std::vector<Vec3> tetra = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 0, 0),
                                     Vec3(1, 0, 0)};
    const auto hull = CreateConvexHullCollider(tetra);
    EXPECT_EQ(hull->hullvertices.size(), 4u) << "repeated corners are kept once";
    RoundTrip(hull, &bytes);
    const size_t zero = bytes.find('\0');
    ASSERT_NE(zero, std::string::npos);
    // The separator itself is not counted: four points of three 4-byte floats make 48 bytes.
    EXPECT_EQ(bytes.size() - zero - 1, 4u * 12u);
}

// A brush or file may hand the hull points that are not finite or spread beyond a float; the hull computer never
// returned on them.
TEST_F(ColliderFileTest, HullsLeaveOutPointsThatAreNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // One of the eight corners has a NaN height, so seven remain.
    const std::vector<Vec3> cube = {Vec3(-1, -1, -1), Vec3(-1, -1, 1), Vec3(-1, 1, -1), Vec3(-1, 1, 1),
                                    Vec3(1, -1, -1),  Vec3(1, -1, 1),  Vec3(1, 1, nan),  Vec3(1, 1, 1)};
    const auto hull = CreateConvexHullCollider(cube);
    ASSERT_TRUE(hull);
    EXPECT_EQ(hull->hullvertices.size(), 7u);
    for (const Vec3& corner : hull->hullvertices)
        EXPECT_TRUE(std::isfinite(corner.z));
    // Both far points are finite on their own, but the distance between them, 6e38, is beyond the
    // largest float of about 3.4e38. They are kept, and only the infinite point is dropped,
    // leaving four of five.
    const auto spread = CreateConvexHullCollider({Vec3(-3e38f, 0, 0), Vec3(3e38f, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1),
                                                  Vec3(inf, 0, 0)});
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->hullvertices.size(), 4u);
}

TEST_F(ColliderFileTest, PartsReadAsTheLayoutSays)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool loads;
        int type;
        Vec3 size;
        // Number of subshapes expected after loading. A single usable part counts as one and gives
        // the collider its own type; two parts make a compound.
        size_t parts;
    };
    // Missing size numbers default to 1, so [2] reads as (2, 1, 1). An unknown shape is skipped
    // without failing the file, but a part that is not an object fails it. Leaving out the parts
    // list gives an empty compound, whereas a list that is present and empty is refused.
    const Case cases[] = {
        {"bare sphere", R"({"collider":{"parts":[{"shape":"SPHERE"}]}})", true, COLLIDER_SPHERE, Vec3(1, 1, 1), 1},
        {"one size number", R"({"collider":{"parts":[{"shape":"BOX","size":[2]}]}})", true, COLLIDER_BOX, Vec3(2, 1, 1), 1},
        {"unknown next to a box", R"({"collider":{"parts":[{"shape":"BLOB"},{"shape":"BOX"}]}})", true, COLLIDER_BOX,
         Vec3(1, 1, 1), 1},
        {"capsule", R"({"collider":{"parts":[{"shape":"CAPSULE","size":[1,3,1]}]}})", true, COLLIDER_CAPSULE, Vec3(1, 3, 1), 1},
        {"two parts", R"({"collider":{"parts":[{"shape":"BOX"},{"shape":"SPHERE"}]}})", true, COLLIDER_COMPOUND, Vec3(), 2},
        {"no parts is an empty compound", R"({"collider":{}})", true, COLLIDER_COMPOUND, Vec3(), 0},
        {"empty parts", R"({"collider":{"parts":[]}})", false, 0, Vec3(), 0},
        {"a part that is not an object", R"({"collider":{"parts":[3]}})", false, 0, Vec3(), 0},
        {"no collider object", R"({"thing":{}})", false, 0, Vec3(), 0},
        {"not JSON", "collider", false, 0, Vec3(), 0},
        {"hull without a count", R"({"collider":{"parts":[{"shape":"CONVEXHULL","data":0}]}})", false, 0, Vec3(), 0},
        {"negative count", R"({"collider":{"parts":[{"shape":"MESH","faces":-1,"data":0}]}})", false, 0, Vec3(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto collider = LoadText(c.text);
        ASSERT_EQ(collider != nullptr, c.loads);
        // For the refused files the type, size and part count in the table are only fillers.
        if (!collider)
            continue;
        EXPECT_EQ(collider->shapetype, c.type);
        EXPECT_EQ(collider->size, c.size);
        EXPECT_EQ(collider->subshapes.size(), c.parts);
    }
}

// Counts and offsets come from the file: none of them may size memory or reads beyond the bytes that are there.
TEST_F(ColliderFileTest, CountsBeyondTheDataFailTheLoad)
{
    // The text stops right before the vertex count, so each case supplies its own count and data
    // offset.
    const std::string header = R"({"collider":{"parts":[{"shape":"CONVEXHULL","vertices":)";
    // 48 zero bytes are exactly four points of 12 bytes. They all coincide, and the exact case
    // still loads, so what varies between the hull cases is only the count and the offset.
    const std::string fourpoints(48, '\0');
    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads;
    };
    // The separator is built as std::string(1, '\0') because appending the literal "\0" would add
    // nothing. Offsets count from the byte after it: an offset of 12 leaves 36 bytes, three points
    // where four are claimed. Whole numbers written as floats pass, but 4.5 points or an offset of
    // 0.5 do not. A billion points would need 12 billion bytes, more than 32 bits can count.
    const Case cases[] = {
        {"exact", header + R"(4,"data":0}]}})" + std::string(1, '\0') + fourpoints, true},
        {"exact, written as floats", header + R"(4.0,"data":0.0}]}})" + std::string(1, '\0') + fourpoints, true},
        {"a count with a fraction", header + R"(4.5,"data":0}]}})" + std::string(1, '\0') + fourpoints, false},
        {"an offset with a fraction", header + R"(4,"data":0.5}]}})" + std::string(1, '\0') + fourpoints, false},
        {"a billion points", header + R"(1000000000,"data":0}]}})" + std::string(1, '\0') + fourpoints, false},
        {"data past the end", header + R"(4,"data":4000}]}})" + std::string(1, '\0') + fourpoints, false},
        {"one point short", header + R"(4,"data":12}]}})" + std::string(1, '\0') + fourpoints, false},
        {"mesh face count past the end",
         R"({"collider":{"parts":[{"shape":"MESH","faces":1,"data":0}]}})" + std::string(1, '\0') +
             std::string("\x00\x00\x00\x40", 4) + std::string(36, '\0'),
         false},
        {"negative face size",
         R"({"collider":{"parts":[{"shape":"MESH","faces":1,"data":0}]}})" + std::string(1, '\0') +
             std::string("\xff\xff\xff\xff", 4),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadText(c.bytes) != nullptr, c.loads);
    }
}

TEST_F(ColliderFileTest, EarlierBinaryFilesLoad)
{
    // A primitive is ten words: the kind, then the offset, here (0, 1, 0), three more floats, and
    // the size in the last three.
    const std::vector<int32_t> box = {1, Float(0), Float(1), Float(0), Float(0), Float(0), Float(0), Float(2), Float(2), Float(2)};
    const std::vector<int32_t> sphere = {4, Float(0), Float(0), Float(0), Float(0), Float(0), Float(0), Float(1), Float(1), Float(1)};
    // A mesh is laid out differently: the kind, the vertex count, three floats per vertex, the
    // triangle count, and three vertex numbers per triangle.
    std::vector<int32_t> mesh = {6, 4};
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 1.f})
        mesh.push_back(Float(v));
    // Two triangles, (0, 1, 2) and (3, 3, 1). The second uses a vertex twice and so has no area.
    mesh.insert(mesh.end(), {2, 0, 1, 2, 3, 3, 1});
    // The head is taken by value, so the parts are appended to a copy. It holds the version and
    // the number of parts.
    const auto join = [](std::vector<int32_t> head, const std::vector<std::vector<int32_t>>& parts) {
        for (const auto& part : parts)
            head.insert(head.end(), part.begin(), part.end());
        return head;
    };

    auto three = LoadText(Binary(join({2, 3}, {box, sphere, mesh})));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->shapetype, COLLIDER_COMPOUND);
    EXPECT_EQ(three->subshapes.size(), 3u);
    EXPECT_EQ(three->subshapes[2]->faces.size(), 1u) << "the triangle (3, 3, 1) is dropped";

    // With one part the loader returns that shape itself and not a compound around it.
    auto single = LoadText(Binary(join({2, 1}, {box})));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->shapetype, COLLIDER_BOX);
    EXPECT_EQ(single->size, Vec3(2, 2, 2));
    EXPECT_EQ(single->offset, Vec3(0, 1, 0));

    std::vector<int32_t> outside = mesh;
    // The list has vertices 0 to 3. The changed triangle becomes (3, 3, 9), which would be dropped
    // for its repeated corner, yet the load must fail: vertex numbers are checked even for
    // triangles that are not kept.
    outside[outside.size() - 1] = 9;
    EXPECT_EQ(LoadText(Binary(join({2, 1}, {outside}))), nullptr) << "a vertex number past the list";
    EXPECT_EQ(LoadText(Binary(join({3, 1}, {box}))), nullptr) << "another version";
    // A negative part count, a huge one, and a mesh claiming 100 million vertices with nothing
    // behind it must each end in null.
    EXPECT_EQ(LoadText(Binary({2, -5})), nullptr);
    EXPECT_EQ(LoadText(Binary({2, 2000000000})), nullptr);
    EXPECT_EQ(LoadText(Binary({2, 1, 6, 100000000})), nullptr);
}

TEST_F(ColliderFileTest, FactoriesFollowTheSizeConventions)
{
    // Sizes hold full extents, so a radius is doubled: 0.5 gives 1, and a cylinder of radius 1 and
    // height 3 gives (2, 3, 2).
    EXPECT_EQ(CreateSphereCollider(0.5f)->size, Vec3(1, 1, 1));
    EXPECT_EQ(CreateCylinderCollider(1, 3)->size, Vec3(2, 3, 2));
    EXPECT_EQ(CreateConvexHullCollider({Vec3(), Vec3(1, 0, 0), Vec3(0, 1, 0)}), nullptr);
    EXPECT_NE(CreateConvexHullCollider({Vec3(), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}), nullptr);
    // One face has two corners and the other is a triangle with legs of 0.001. Neither is usable,
    // and a mesh left without faces is null.
    EXPECT_EQ(CreateMeshCollider({{Vec3(), Vec3(1, 0, 0)}, {Vec3(), Vec3(0.001f, 0, 0), Vec3(0, 0.001f, 0)}}, true), nullptr);
    // The -1 stands for a copy that came back null, so it cannot be mistaken for the box type,
    // which is 0.
    EXPECT_EQ(CreateBoxCollider(1, 1, 1)->Copy() ? std::static_pointer_cast<Collider>(CreateBoxCollider(1, 1, 1)->Copy())->shapetype : -1, 0);

    auto boxes = CreateCompoundCollider({CreateBoxCollider(1, 1, 1), CreateBoxCollider(1, 1, 1, 2), CreateBoxCollider(1, 1, 1, 4)});
    auto both = CreateCompoundCollider({boxes, CreateSphereCollider(1)});
    // The nested compound is flattened: its three boxes and the sphere become four direct
    // subshapes, while partMatrices has one entry for each of the two colliders passed in.
    EXPECT_EQ(both->subshapes.size(), 4u);
    EXPECT_EQ(both->physicsshape->subShapes.size(), 4u);
    EXPECT_EQ(both->physicsshape->partMatrices.size(), 2u);
    EXPECT_TRUE(both->boundsvalid) << "a compound is bounded by its parts";
    // The last box is centred at x = 4 and reaches 4.5; the sphere of radius 1 sets the other two
    // limits.
    EXPECT_TRUE(Near(both->GetBounds().max, Vec3(4.5f, 1, 1), 1e-3f));
}
