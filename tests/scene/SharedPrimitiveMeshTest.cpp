/*
 * Checks that primitives made with equal arguments read one block of vertices and indices counted
 * by the primitive cache, and that this sharing must not show when one of their meshes is edited.
 * The tests make models alike, compare the addresses of their arrays to tell true sharing from
 * merely equal contents, then edit one mesh and read the others back against corners worked out on
 * their own. Where live blocks are counted, the numbers are relative to a count taken first. The
 * same promise is then followed through mesh copies, world frames, sprites and Lua scripts.
 */
#include "MeshTestSupport.h"
#include "SceneLuaSupport.h"

#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/PrimitiveMeshCache.h"
#include "scene/Sprite.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class SharedPrimitiveMeshTest : public SceneTest
    {
    protected:
        // The returned pointer owns the mesh by itself, so a test may pass a temporary model and
        // keep only the mesh. A model without a level or mesh throws from at() instead of being
        // read out of range.
        static std::shared_ptr<Mesh> MeshOf(const std::shared_ptr<Model>& model)
        {
            return model->lods.at(0)->meshes.at(0);
        }

        // The corners of a box of one segment per side from the face table of the primitive makers, written out
        // apart from the code: per face, row by row (r = -0.5, 0.5), column by column (u = 0, 1).
        static std::vector<Vec3> BoxCorners(float width, float height, float depth)
        {
            std::vector<Vec3> corners;
            // Corner n is face * 4 + row * 2 + column, which gives 24 corners, since faces do not
            // share theirs. The order matters as much as the values, because the tests compare
            // whole lists and pick single corners by number.
            for (int face = 0; face < 6; ++face)
                for (float r : {-0.5f, 0.5f})
                    for (float u : {0.0f, 1.0f})
                    {
                        // All six faces are worked out for each r and u, and only p[face] is used.
                        // Corner 0 (face 0, r = -0.5, u = 0) is (0.5, -0.5, -0.5); corner 23 (face
                        // 5, r = 0.5, u = 1) is (0.5, 0.5, -0.5).
                        const Vec3 p[6] = {Vec3(0.5f, r, u - 0.5f), Vec3(-0.5f, r, 0.5f - u), Vec3(u - 0.5f, 0.5f, r),
                                           Vec3(0.5f - u, -0.5f, r), Vec3(0.5f - u, r, 0.5f), Vec3(u - 0.5f, r, -0.5f)};
                        // The unit corner is scaled per axis: corner 0 of a box of 1.25 × 2.5 ×
                        // 0.75 becomes (0.625, -1.25, -0.375).
                        corners.push_back(p[face] * Vec3(width, height, depth));
                    }
            return corners;
        }

        // Vertex records compared byte for byte (a NaN equals itself).
        static bool Same(const std::vector<Vertex>& a, const std::vector<Vertex>& b)
        {
            // The sizes are compared first, so memcmp does not read past the shorter list. Being
            // bytewise, the test also tells 0.0 from -0.0, which a float comparison would not.
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0;
        }

        static std::vector<Vec3> PositionsOf(const Mesh& mesh)
        {
            std::vector<Vec3> positions;
            for (const Vertex& vertex : mesh.vertices)
                positions.push_back(vertex.position);
            return positions;
        }

        // Takes the positions from what was sent to the render side, where they are three plain
        // floats, so that an upload can be held against the same corner lists as a mesh.
        static std::vector<Vec3> PositionsOf(const Render::RenderMesh::Upload& upload)
        {
            std::vector<Vec3> positions;
            for (const Render::GPUVertex& vertex : upload.vertices)
                positions.emplace_back(vertex.position[0], vertex.position[1], vertex.position[2]);
            return positions;
        }
    };

    // Sharing is keyed on everything that shapes the arrays: equal arguments give one block, and a
    // change of size, segments, primitive type or shape gives another.
    TEST_F(SharedPrimitiveMeshTest, BoxesMadeAlikeReadOneBlockAndOthersTheirOwn)
    {
        // Blocks still held elsewhere would upset an absolute number, so later counts are compared
        // with this one.
        const size_t before = PrimitiveMeshCache::CountLiveBlocks();
        auto a = CreateBox(world, 1.25f, 2.5f, 0.75f);
        auto b = CreateBox(world, 1.25f, 2.5f, 0.75f);
        // Both must report sharing: the box that caused the block to be built reads it in the same
        // way as the one that came after.
        EXPECT_TRUE(MeshOf(a)->SharesArrays() && MeshOf(b)->SharesArrays());
        EXPECT_EQ(MeshOf(a)->vertices.data(), MeshOf(b)->vertices.data());
        EXPECT_EQ(MeshOf(a)->indices.data(), MeshOf(b)->indices.data());
        // Only the arrays are common. The mesh objects, and the render meshes behind them, stay
        // separate.
        EXPECT_NE(MeshOf(a), MeshOf(b)) << "each box keeps a mesh of its own";
        EXPECT_NE(MeshOf(a)->GetRenderMesh(), MeshOf(b)->GetRenderMesh());
        EXPECT_EQ(PrimitiveMeshCache::CountLiveBlocks(), before + 1);

        // Each entry departs from box a in one respect: the depth, the segments along y, quads for
        // the default primitive type, and a plane for a box. The vector keeps all four models
        // alive, so their blocks are still there to be counted below.
        const std::vector<std::shared_ptr<Model>> others = {
            CreateBox(world, 1.25f, 2.5f, 0.5f), CreateBox(world, 1.25f, 2.5f, 0.75f, 1, 2, 1),
            CreateBox(world, 1.25f, 2.5f, 0.75f, 1, 1, 1, MESH_QUADS), CreatePlane(world, 1.25f, 2.5f)};
        for (const auto& other : others)
            EXPECT_NE(MeshOf(other)->vertices.data(), MeshOf(a)->vertices.data());
        // The loop above compares with box a only. The count shows that the four do not share
        // among themselves either: one block for a and b plus four others.
        EXPECT_EQ(PrimitiveMeshCache::CountLiveBlocks(), before + 1 + others.size());
        EXPECT_EQ(PositionsOf(*MeshOf(b)), BoxCorners(1.25f, 2.5f, 0.75f));
    }

    // A mesh made from the shared block has what its own build would have given it: bounds, edge flags, counts.
    TEST_F(SharedPrimitiveMeshTest, ASharingMeshHasTheBoundsAndEdgeFlagsOfItsBuild)
    {
        // The segment counts differ from one another so that a mix-up of two directions would be
        // more likely to show.
        const std::vector<std::pair<std::string, std::function<std::shared_ptr<Model>()>>> makers = {
            {"box", [&] { return CreateBox(world, 1.5f, 0.5f, 2.0f, 2, 3, 1); }},
            {"quad plane", [&] { return CreatePlane(world, 2.0f, 3.0f, 3, 2, MESH_QUADS); }},
            {"cone", [&] { return CreateCone(world, 0.7f, 1.3f, 9, 2, 2); }},
            {"cylinder", [&] { return CreateCylinder(world, 0.6f, 1.1f, 7, 3, 2); }},
        };
        for (const auto& [name, make] : makers)
        {
            // The first model must stay alive while the second is made, since a block lives only
            // as long as a mesh reads it; otherwise the second call would build its own.
            auto built = make();
            auto shared = make();
            const auto& builtmeshes = built->lods.at(0)->meshes;
            const auto& sharedmeshes = shared->lods.at(0)->meshes;
            // Stops the test on a mismatch, because the loop indexes both lists by the count of
            // the first.
            ASSERT_EQ(builtmeshes.size(), sharedmeshes.size()) << name;
            for (size_t n = 0; n < builtmeshes.size(); ++n)
            {
                const Mesh& first = *builtmeshes[n];
                const Mesh& second = *sharedmeshes[n];
                // Equal addresses prove that the second mesh took the block. Without this check,
                // two separate builds would pass all the comparisons that follow.
                EXPECT_EQ(first.vertices.data(), second.vertices.data()) << name;
                EXPECT_EQ(first.primitivetype, second.primitivetype) << name;
                EXPECT_EQ(first.CountPrimitives(), second.CountPrimitives()) << name;
                EXPECT_EQ(first.bounds.min, second.bounds.min) << name;
                EXPECT_EQ(first.bounds.max, second.bounds.max) << name;
                EXPECT_EQ(first.bounds.radius, second.bounds.radius) << name;
                EXPECT_EQ(first.primitiveinfo.size(), second.primitiveinfo.size()) << name;
                for (uint32_t primitive = 0; primitive < first.CountPrimitives(); ++primitive)
                    EXPECT_EQ(first.GetPrimitiveEdgeFlags(primitive), second.GetPrimitiveEdgeFlags(primitive))
                        << name << " primitive " << primitive;
            }
            EXPECT_EQ(built->GetBounds(BOUNDS_LOCAL).min, shared->GetBounds(BOUNDS_LOCAL).min) << name;
            EXPECT_EQ(built->GetBounds(BOUNDS_LOCAL).max, shared->GetBounds(BOUNDS_LOCAL).max) << name;
        }
    }

    // Every edit through the mesh gives that mesh its own arrays first: the boxes made alike keep their shape,
    // read back and as uploaded to their render twins.
    TEST_F(SharedPrimitiveMeshTest, EditingOneBoxLeavesTheBoxesMadeAlikeAsTheyWere)
    {
        // Each entry has to alter the vertices or the indices of the box, which is checked after
        // the edit. A call that happened to write the values already there would prove nothing
        // about copying.
        const std::vector<std::pair<std::string, std::function<void(Mesh&)>>> edits = {
            {"SetVertexPosition", [](Mesh& m) { m.SetVertexPosition(0, 9, 9, 9); }},
            {"SetVertexNormal", [](Mesh& m) { m.SetVertexNormal(1, 0, 1, 0); }},
            {"SetVertexColor", [](Mesh& m) { m.SetVertexColor(2, 1, 0, 0); }},
            {"SetVertexTexCoords", [](Mesh& m) { m.SetVertexTexCoords(3, 0.25f, 0.75f, 1); }},
            {"SetVertexDisplacement", [](Mesh& m) { m.SetVertexDisplacement(4, 0.5f); }},
            {"Translate", [](Mesh& m) { m.Translate(1, 2, 3); }},
            {"Scale", [](Mesh& m) { m.Scale(2, 2, 2); }},
            {"FlipNormals", [](Mesh& m) { m.FlipNormals(); }},
            {"SetIndex", [](Mesh& m) { m.SetIndex(0, 5); }},
            {"SetIndices", [](Mesh& m) { m.SetIndices({2, 1, 0}); }},
            {"SetVertices", [](Mesh& m) { m.SetVertices({Vertex()}); }},
            {"AddVertex", [](Mesh& m) { m.AddVertex(7, 7, 7); }},
            {"AddPrimitive", [](Mesh& m) { m.AddPrimitive(0, 5, 9); }},
            {"UpdateDisplacement", [](Mesh& m) { m.UpdateDisplacement(); }},
            {"AppendTo itself", [](Mesh& m) { m.AppendTo(std::static_pointer_cast<Mesh>(m.SharedFromThis())); }},
        };
        const std::vector<Vec3> corners = BoxCorners(0.5f, 1.5f, 2.5f);
        for (const auto& [name, edit] : edits)
        {
            // Three readers are needed: after one has been edited, two are left whose addresses
            // can still be compared with each other.
            auto edited = MeshOf(CreateBox(world, 0.5f, 1.5f, 2.5f));
            auto kept = MeshOf(CreateBox(world, 0.5f, 1.5f, 2.5f));
            auto third = MeshOf(CreateBox(world, 0.5f, 1.5f, 2.5f));
            // These vectors have storage of their own, so they remain a true record even if an
            // edit were to write into the shared block.
            const std::vector<Vertex> vertices = kept->vertices;
            const std::vector<uint32_t> indices = kept->indices;
            // Uploads once before the edit and drops the result, so that the upload examined
            // further down is a new one, made after the edit.
            UploadOf(kept, render);

            edit(*edited);
            EXPECT_FALSE(edited->SharesArrays()) << name;
            EXPECT_TRUE(kept->SharesArrays() && third->SharesArrays()) << name;
            EXPECT_EQ(kept->vertices.data(), third->vertices.data()) << name;
            // Guards the test itself: an edit that left the box as it was would let the checks
            // below pass for nothing.
            EXPECT_TRUE(!Same(edited->vertices, vertices) || edited->indices != indices)
                << name << " changes the edited box";
            for (const auto& other : {kept, third})
            {
                EXPECT_TRUE(Same(other->vertices, vertices)) << name;
                EXPECT_EQ(other->indices, indices) << name;
                EXPECT_EQ(PositionsOf(*other), corners) << name;
            }
            // The kept mesh was not edited, so it has to be marked by hand to be uploaded again.
            // That second upload shows what the render side would get from the block after a
            // neighbour's edit.
            kept->MarkModified();
            const auto upload = UploadOf(kept, render);
            ASSERT_TRUE(upload) << name;
            EXPECT_EQ(PositionsOf(*upload), corners) << name;
            EXPECT_EQ(upload->indices, indices) << name;
        }
    }

    // The box whose creation built the block has no special claim to it: its edits must go to a
    // copy as well, or the second box and all later ones would inherit them.
    TEST_F(SharedPrimitiveMeshTest, TheFirstBoxMadeIsEditedAsSafelyAsTheOthers)
    {
        auto first = MeshOf(CreateBox(world, 3.0f));
        auto second = MeshOf(CreateBox(world, 3.0f));
        // Corner 0 was (1.5, -1.5, -1.5) before this, so the new value cannot be mistaken for the
        // old one.
        first->SetVertexPosition(0, 1, 2, 3);
        EXPECT_EQ(first->GetVertexPosition(0), Vec3(1, 2, 3));
        EXPECT_EQ(PositionsOf(*second), BoxCorners(3.0f, 3.0f, 3.0f));
        // A box made after the edit still gets the original shape.
        EXPECT_EQ(PositionsOf(*MeshOf(CreateBox(world, 3.0f))), BoxCorners(3.0f, 3.0f, 3.0f));
    }

    // The value given to an edit may be read from the very block the edit lets go of (the mesh being its only
    // reader): the edit still reads it whole (the address sanitizer sees any read of the freed block).
    TEST_F(SharedPrimitiveMeshTest, AnEditMayTakeItsValueFromTheBlockItLeaves)
    {
        // Vertex 23 is the last of the 24. For the box used here it lies at (2.875, 0.125, -0.5)
        // and vertex 0 at (2.875, -0.125, -0.5), so the position edit changes y alone.
        const std::vector<std::pair<std::string, std::function<void(Mesh&)>>> edits = {
            {"SetVertexPosition", [](Mesh& m) { m.SetVertexPosition(0, m.vertices[23].position); }},
            {"SetVertexNormal", [](Mesh& m) { m.SetVertexNormal(0, m.vertices[23].normal); }},
            {"SetVertexColor", [](Mesh& m) { m.SetVertexColor(0, m.vertices[23].color); }},
            {"SetVertexTexCoords",
             [](Mesh& m) { m.SetVertexTexCoords(0, Vec2(m.vertices[23].texcoords.x, 0.5f)); }},
            {"SetVertices", [](Mesh& m) { m.SetVertices(m.vertices); }},
            {"SetIndices", [](Mesh& m) { m.SetIndices(m.indices); }},
        };
        for (const auto& [name, edit] : edits)
        {
            // The model is a temporary and no other box of this size is alive, so this mesh is the
            // sole reader and its edit releases the block.
            auto box = MeshOf(CreateBox(world, 5.75f, 0.25f, 1.0f));
            ASSERT_TRUE(box->SharesArrays()) << name;
            const std::vector<Vertex> vertices = box->vertices;
            const std::vector<uint32_t> indices = box->indices;
            edit(*box);
            EXPECT_FALSE(box->SharesArrays()) << name;
            EXPECT_EQ(box->indices, indices) << name;
            // Only the number of vertices is compared, since four of the six edits change a vertex
            // on purpose.
            EXPECT_EQ(box->vertices.size(), vertices.size()) << name;
        }
        // Repeats the position edit outside the loop to check the value itself: vertex 0 must now
        // hold what corner 23 held before the block went away.
        auto box = MeshOf(CreateBox(world, 5.75f, 0.25f, 1.0f));
        box->SetVertexPosition(0, box->vertices[23].position);
        EXPECT_EQ(box->GetVertexPosition(0), BoxCorners(5.75f, 0.25f, 1.0f)[23]);
    }

    // Copies of a sharing mesh read the block too, and copy on their own first edit.
    TEST_F(SharedPrimitiveMeshTest, ACopyOfASharingMeshSharesUntilEdited)
    {
        auto box = MeshOf(CreateBox(world, 0.125f));
        auto copy = box->Copy();
        EXPECT_EQ(copy->vertices.data(), box->vertices.data());
        EXPECT_EQ(copy->GetBounds().max, box->GetBounds().max);
        // The move goes to the copy's own arrays: its corner 0 goes from (0.0625, -0.0625,
        // -0.0625) to (0.0625, 0.9375, -0.0625), while the box stays put.
        copy->Translate(0, 1, 0);
        EXPECT_EQ(PositionsOf(*box), BoxCorners(0.125f, 0.125f, 0.125f));
        EXPECT_EQ(copy->GetVertexPosition(0), BoxCorners(0.125f, 0.125f, 0.125f)[0] + Vec3(0, 1, 0));
    }

    // Follows one block through its life: two readers, one after the edit, none after the reset,
    // and then a fresh build for the same size. The count falls without any call to clear the
    // cache.
    TEST_F(SharedPrimitiveMeshTest, ABlockGoesWithTheLastMeshThatReadsIt)
    {
        const size_t before = PrimitiveMeshCache::CountLiveBlocks();
        auto a = CreateBox(world, 4.5f);
        auto b = CreateBox(world, 4.5f);
        EXPECT_EQ(PrimitiveMeshCache::CountLiveBlocks(), before + 1);
        // From here on box a has arrays of its own and b is the block's last reader.
        MeshOf(a)->SetVertexPosition(0, 0, 0, 0);
        EXPECT_EQ(PrimitiveMeshCache::CountLiveBlocks(), before + 1) << "b still reads it";
        b.reset();
        render.Run();
        EXPECT_EQ(PrimitiveMeshCache::CountLiveBlocks(), before) << "a edited its own copy";
        // The next box alike builds anew.
        auto c = CreateBox(world, 4.5f);
        // Box a is still alive with its corner 0 moved to the origin, so matching corners show
        // that the new block was not taken from a's edited copy.
        EXPECT_EQ(PositionsOf(*MeshOf(c)), BoxCorners(4.5f, 4.5f, 4.5f));
        EXPECT_EQ(PrimitiveMeshCache::CountLiveBlocks(), before + 1);
        c.reset();
        a.reset();
        EXPECT_EQ(PrimitiveMeshCache::CountLiveBlocks(), before);
    }

    // A world's frame (update, render-side upload) does not make the boxes copy their block.
    TEST_F(SharedPrimitiveMeshTest, BoxesKeepSharingThroughTheWorldsFrames)
    {
        std::vector<std::shared_ptr<Model>> boxes;
        for (int n = 0; n < 20; ++n)
        {
            // The vector holds the models through all frames, so none of the twenty drops out
            // before the check.
            boxes.push_back(CreateBox(world, 0.875f));
            // Places the model, not its vertices, so boxes at different positions can still read
            // one block.
            boxes.back()->SetPosition(float(n) * 2.0f, 0, 0);
        }
        for (int frame = 0; frame < 3; ++frame)
        {
            // The order is that of a frame: update the world, send modified meshes, then let the
            // render side work. Three rounds also catch a copy made only after the first frame.
            world->Update(60, 0, 1, 1);
            Mesh::UploadModified();
            render.Run();
        }
        for (const auto& box : boxes)
        {
            EXPECT_TRUE(MeshOf(box)->SharesArrays());
            EXPECT_EQ(MeshOf(box)->vertices.data(), MeshOf(boxes[0])->vertices.data());
        }
    }

    // Sprites of one size read one quad; moving one sprite's corners (SetOffset) leaves the other's.
    TEST_F(SharedPrimitiveMeshTest, SpritesOfOneSizeShareTheirQuadUntilOneIsOffset)
    {
        auto a = CreateSprite(world, 3.0f, 2.0f, false);
        auto b = CreateSprite(world, 3.0f, 2.0f, false);
        // Same size but with the last argument changed, which has to lead to a different block.
        auto outline = CreateSprite(world, 3.0f, 2.0f, true);
        EXPECT_EQ(a->mesh->vertices.data(), b->mesh->vertices.data());
        EXPECT_NE(outline->mesh->vertices.data(), a->mesh->vertices.data());
        // The quad starts at the origin and goes round its corners, so an offset of (1, 1) adds 1
        // to x and y of each: (3, 2, 0) becomes (4, 3, 0).
        const std::vector<Vec3> corners = {Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(3, 2, 0), Vec3(0, 2, 0)};
        a->SetOffset(1, 1);
        const std::vector<Vec3> moved = {Vec3(1, 1, 0), Vec3(4, 1, 0), Vec3(4, 3, 0), Vec3(1, 3, 0)};
        EXPECT_EQ(PositionsOf(*a->mesh), moved);
        EXPECT_EQ(PositionsOf(*b->mesh), corners);
        // The bounds of the untouched sprite must not follow the other's move either, or they
        // would no longer fit its corners.
        EXPECT_EQ(b->mesh->GetBounds().max, Vec3(3, 2, 0));
    }

    using SharedPrimitiveMeshLuaTest = SceneLuaTest;

    // Scripts reach the same arrays through the Lua interface, so an edit made there must also
    // copy first.
    TEST_F(SharedPrimitiveMeshLuaTest, AScriptThatEditsOneBoxesMeshLeavesTheOtherBox)
    {
        // Lua counts from 1, so vertex 1 is corner 0 of the box. For the default box it starts at
        // (0.5, -0.5, -0.5), which is what box b must still report below.
        lua->script("a = CreateBox(world) b = CreateBox(world) "
                    "a.lods[1].meshes[1]:SetVertexPosition(1, 5, 6, 7)");
        EXPECT_TRUE(Eval<bool>("local p = a.lods[1].meshes[1]:GetVertexPosition(1) "
                               "return p.x == 5 and p.y == 6 and p.z == 7"));
        EXPECT_TRUE(Eval<bool>("local p = b.lods[1].meshes[1]:GetVertexPosition(1) "
                               "return p.x == 0.5 and p.y == -0.5 and p.z == -0.5"));
        EXPECT_TRUE(Eval<bool>("return a.lods[1].meshes[1] ~= b.lods[1].meshes[1]"));
    }
}
