// Sprites: the rectangle and texture forms, their shared materials, offsets, view modes, clipping, bounds, copies
// and the commands their render twins receive.

#include "SceneTestSupport.h"
#include "../support/TempFolder.h"

#include "image/DdsWriter.h"
#include "image/Material.h"
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "render/RenderMesh.h"
#include "render/RenderModel.h"
#include "render/vulkan/TwinTrace.h"
#include "scene/Mesh.h"
#include "scene/Sprite.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    // Helpers that turn a sprite's recorded render commands and its mesh into plain values, so a
    // test can compare whole lists instead of probing single entries.
    class SpriteTest : public SceneTest
    {
    protected:
        // Keeps the order in which the commands were recorded. rfind(prefix, 0) == 0 is a
        // starts-with test, and the empty default prefix matches each line, so a call without a
        // prefix returns them all.
        std::vector<std::string> TwinLines(const std::shared_ptr<Sprite>& sprite, const std::string& prefix = "")
        {
            std::vector<std::string> lines;
            for (const std::string& line : RenderLinesOf(sprite->GetRenderModel().get()))
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
            return lines;
        }

        // The expected line carries the address of the mesh's render mesh, so a match shows which
        // mesh was added and not just that some mesh was.
        static std::string AddLine(const std::shared_ptr<Mesh>& mesh)
        {
            return "RenderModel::AddMesh " + Render::TwinText(static_cast<const void*>(mesh->GetRenderMesh().get())) +
                   " 0";
        }

        // Returns copies, so a list taken before SetOffset still holds the old corners after the
        // mesh has moved.
        static std::vector<Vec3> Positions(const Mesh& mesh)
        {
            std::vector<Vec3> positions;
            for (const Vertex& vertex : mesh.vertices)
                positions.push_back(vertex.position);
            return positions;
        }

        static bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    };

    struct RectangleCase
    {
        const char* name;
        float width, height;
        bool wireframe;
        // Expected whole-number size: the sides lose their fraction towards zero, so 10.9 x -3.7
        // becomes 10 x -3 while the corners keep the exact values.
        iVec2 size;
        MeshPrimitives kind;
        // Checked twice, against the mesh vertices and against sprite->positions, which must agree
        // as long as no offset has been set.
        std::vector<Vec3> corners;
        std::vector<uint32_t> indices;
    };

    TEST_F(SpriteTest, RectangleFormsLayTheirCornersOutInTheXYPlane)
    {
        // The filled form is two triangles that share the diagonal between corners 0 and 2. The
        // outline is four index pairs that close the loop with 3, 0, and its corners are inset: x
        // starts at 1 instead of 0 and y ends at 49.5 instead of 50.
        const RectangleCase cases[] = {
            {"filled", 100, 50, false, iVec2(100, 50), MESH_TRIANGLES,
             {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}}, {2, 1, 0, 0, 3, 2}},
            {"outline", 100, 50, true, iVec2(100, 50), MESH_LINES,
             {{1, 0, 0}, {100, 0, 0}, {100, 49.5f, 0}, {1, 49.5f, 0}}, {0, 1, 1, 2, 2, 3, 3, 0}},
            {"fractional and negative", 10.9f, -3.7f, false, iVec2(10, -3), MESH_TRIANGLES,
             {{0, 0, 0}, {10.9f, 0, 0}, {10.9f, -3.7f, 0}, {0, -3.7f, 0}}, {2, 1, 0, 0, 3, 2}},
        };
        // V runs against y: corners 0 and 1 at y = 0 have v = 1, corners 2 and 3 at the full
        // height have v = 0. The order is by corner index, so it holds for the negative height
        // too.
        const Vec2 uv[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (const RectangleCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto sprite = CreateSprite(world, c.width, c.height, c.wireframe);
            // Fatal, because the lines below dereference both the sprite and its mesh.
            ASSERT_TRUE(sprite && sprite->mesh);
            const Mesh& mesh = *sprite->mesh;
            EXPECT_EQ(sprite->size, c.size);
            EXPECT_EQ(mesh.primitivetype, c.kind);
            EXPECT_EQ(Positions(mesh), c.corners);
            EXPECT_EQ(sprite->positions, c.corners);
            EXPECT_EQ(mesh.indices, c.indices);
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ(mesh.GetVertexTexCoords(uint32_t(i)), uv[i]);
                EXPECT_EQ(mesh.GetVertexNormal(uint32_t(i)), Vec3(0, 0, -1));
                EXPECT_EQ(mesh.GetVertexDisplacement(uint32_t(i)), 1.0f);
            }
            for (const PrimitiveInfo& primitive : mesh.primitiveinfo)
                EXPECT_EQ(primitive.edgeflags, 15u);
            EXPECT_FALSE(sprite->font);
            EXPECT_TRUE(sprite->text.empty());
        }
    }

    TEST_F(SpriteTest, TheLocalBoxIsACubeAroundTheOriginThatHoldsTheQuadTurnedAnyWay)
    {
        auto sprite = CreateSprite(world, 100, 50);
        sprite->SetPosition(10, 20, 30);
        // Half the quad's diagonal, used as the half side of the box on each axis: sqrt(10000 +
        // 2500) / 2 = 55.9017. Z gets the same extent although the quad itself is flat.
        const float r = std::sqrt(100.0f * 100.0f + 50.0f * 50.0f) * 0.5f;
        const Aabb local = sprite->GetBounds(BOUNDS_LOCAL);
        EXPECT_TRUE(Near(local.min, Vec3(-r, -r, -r)));
        EXPECT_TRUE(Near(local.max, Vec3(r, r, r)));
        EXPECT_NEAR(r, 55.9017f, 1e-3f);
        // The global box is the local one shifted by the position; with x = 10 it runs from about
        // -45.9 to 65.9. The local box above must not contain the position.
        const Aabb global = sprite->GetBounds(BOUNDS_GLOBAL);
        EXPECT_TRUE(Near(global.min, Vec3(10 - r, 20 - r, 30 - r)));
        EXPECT_TRUE(Near(global.max, Vec3(10 + r, 20 + r, 30 + r)));
        // Contains passes if at least one SetBounds line ends this way, so further bounds commands
        // may be sent around it.
        EXPECT_THAT(TwinLines(sprite, "RenderNode::SetBounds"),
                    ::testing::Contains(::testing::EndsWith(" 2")));
    }

    // Sides of zero give zero-area triangles (no tangent to find); sides that are not numbers give an empty sprite
    // with a line instead of NaN corners, bounds and an undefined size.
    TEST_F(SpriteTest, DegenerateSidesGiveFiniteGeometry)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        const struct
        {
            float width, height;
            // Only the side that is not finite turns to 0: (nan, 5) is expected as (0, 5). A
            // finite side too big for an int is held at the largest float below 2^31, which is
            // 2147483520, because floats of that magnitude are 128 apart.
            iVec2 size;
            bool message;
        } cases[] = {{0, 10, iVec2(0, 10), false},
                     {10, 0, iVec2(10, 0), false},
                     {nan, 5, iVec2(0, 5), true},
                     {5, inf, iVec2(5, 0), true},
                     {3e9f, -3e9f, iVec2(2147483520, -2147483520), false}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
            // The capture covers the creation alone and ends before the first expectation, since a
            // failure message printed during a capture would be swallowed.
            testing::internal::CaptureStdout();
            auto sprite = CreateSprite(world, c.width, c.height);
            const std::string printed = testing::internal::GetCapturedStdout();
            // Compared as two booleans, so a finite case that prints the error fails just as a bad
            // one that stays silent does.
            EXPECT_EQ(printed.find("Error: Sprite size is not a finite number.") != std::string::npos, c.message);
            EXPECT_EQ(sprite->size, c.size);
            for (const Vertex& vertex : sprite->mesh->vertices)
                EXPECT_TRUE(Finite(vertex.position) && Finite(vertex.tangent));
            const Aabb box = sprite->GetBounds(BOUNDS_GLOBAL);
            EXPECT_TRUE(Finite(box.min) && Finite(box.max));
        }
    }

    TEST_F(SpriteTest, RectangleSpritesShareTheDefaultMaterialOnlyWhileOneLives)
    {
        // Declared outside the scope and weak, so it can watch the material after both sprites are
        // gone without keeping it alive.
        std::weak_ptr<Material> shared;
        {
            auto first = CreateSprite(world, 10, 10);
            // Differs in size and form from the first sprite; neither may lead to a second
            // material.
            auto second = CreateSprite(world, 20, 5, true);
            // This local is a strong owner as well and has to end with the scope, or the expiry
            // check below could not pass.
            const auto material = first->GetMaterial();
            ASSERT_TRUE(material);
            EXPECT_EQ(second->GetMaterial(), material);
            EXPECT_FALSE(material->GetTexture(0));
            EXPECT_FALSE(material->GetTransparent());
            EXPECT_FALSE(material->GetShadow());
            shared = material;
        }
        // Runs before the expiry check, so that a reference held by queued render work would be
        // released by then.
        render.Run();
        EXPECT_TRUE(shared.expired()) << "the cache holds the material weakly";
        // With the cached entry expired, the next sprite must get a new material and not a null
        // one.
        auto third = CreateSprite(world, 10, 10);
        ASSERT_TRUE(third->GetMaterial());
        EXPECT_FALSE(third->GetMaterial()->GetTexture(0));
    }

    TEST_F(SpriteTest, SpritesLoadedFromOneTextureShareOneMaterialOfTheirOwn)
    {
        TempFolder folder;
        const std::string path = folder.Path("bricks.dds");
        // The sides differ, so a swap of width and height would show in the size and corner
        // checks.
        auto pixmap = CreatePixmap(64, 32, TEXTURE_RGBA);
        ASSERT_TRUE(SaveTexture(WString(path), TEXTURE_2D, {pixmap}, 1, SAVE_QUIET));
        auto a = LoadSprite(world, WString(path));
        auto b = LoadSprite(world, WString(path));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->size, iVec2(64, 32));
        // Corner 2 is the far corner, so it carries both the width and the height of the texture.
        EXPECT_EQ(Positions(*a->mesh)[2], Vec3(64, 32, 0));
        EXPECT_EQ(a->GetMaterial(), b->GetMaterial());
        // Textured sprites must stay off the default material: it is shared by plain rectangles,
        // which expect no texture in slot 0.
        EXPECT_NE(a->GetMaterial(), CreateSprite(world, 1, 1)->GetMaterial());
        EXPECT_EQ(a->GetBaseTexture(), b->GetBaseTexture());
        // Needed after the comparison above, because two null textures would also be equal.
        ASSERT_TRUE(a->GetBaseTexture());
        EXPECT_EQ(a->GetBaseTexture()->GetMipmapWidth(0), 64);
        EXPECT_FALSE(a->GetMaterial()->GetTransparent());

        // Whatever the failing loads print is captured and dropped; only their null results matter
        // here.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(LoadSprite(world, WString(folder.Path("missing.dds"))));
        // The null is typed to pick the stream overload; a bare nullptr would fit the texture
        // overload as well.
        EXPECT_FALSE(LoadSprite(world, std::shared_ptr<Stream>()));
        testing::internal::GetCapturedStdout();
    }

    // Textures come and go; the table of their materials must not keep an entry for each one that went.
    TEST_F(SpriteTest, TheTextureMaterialTableDropsEntriesOfTexturesThatAreGone)
    {
        // The count is static and so shared with other tests in the process. The test therefore
        // measures growth from this value and does not expect an empty table.
        const size_t before = Sprite::CountCachedMaterials();
        // Texture and sprite both go out of scope at the end of each round, so no two rounds have
        // a texture in common.
        for (int n = 0; n < 50; ++n)
        {
            auto texture = CreateTexture(TEXTURE_2D, 8, 8);
            auto sprite = LoadSprite(world, texture);
            ASSERT_TRUE(sprite);
            EXPECT_EQ(sprite->GetBaseTexture(), texture);
        }
        render.Run();
        // One entry of slack is allowed for a leftover that no later lookup has cleared. A table
        // that kept them all would have grown by 50.
        EXPECT_LE(Sprite::CountCachedMaterials(), before + 1);
    }

    TEST_F(SpriteTest, OffsetsPlaceTheVerticesFromTheirBuiltPositionsAndInstancesShareTheMesh)
    {
        auto sprite = CreateSprite(world, 100, 50);
        const std::vector<Vec3> built = Positions(*sprite->mesh);
        auto moved = built;
        for (Vec3& p : moved)
            p += Vec3(5, 5, 0);
        sprite->SetOffset(5, 5);
        // The repeat is the point: offsets that added up would put the corners at +10 instead of
        // +5.
        sprite->SetOffset(5, 5);
        EXPECT_EQ(Positions(*sprite->mesh), moved) << "offsets replace each other";
        // The mesh bounds have to follow the moved vertices: 100 + 5 and 50 + 5.
        EXPECT_TRUE(Near(sprite->mesh->GetBounds().max, Vec3(105, 55, 0)));

        auto instance = std::static_pointer_cast<Sprite>(sprite->Instantiate(world, false, false));
        EXPECT_EQ(instance->mesh, sprite->mesh);
        // Offsets are computed from this list, and an instance does not receive one.
        EXPECT_TRUE(instance->positions.empty());
        // Must change nothing. If it did write, the shared mesh would move by 40 and take the
        // original sprite with it.
        instance->SetOffset(40, 40);
        EXPECT_EQ(Positions(*sprite->mesh), moved) << "an instance has no built positions to offset";
        // A zero offset brings back the built corners exactly, because they are computed from
        // sprite->positions and not by undoing the last move.
        sprite->SetOffset(0, 0);
        EXPECT_EQ(Positions(*instance->mesh), built) << "the shared mesh moves for both";
    }

    TEST_F(SpriteTest, CreationTellsTheTwinItsBoundsThenTheWorldThenTheMesh)
    {
        auto sprite = CreateSprite(world, 100, 50);
        const std::vector<std::string> lines = TwinLines(sprite);
        // Index of the first line that starts with the prefix, or lines.size() if there is none,
        // which is why the SetWorld index is checked against the size before it is used.
        const auto at = [&](const std::string& prefix) {
            return std::find_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }) -
                   lines.begin();
        };
        const auto entered = at("RenderNode::SetWorld"), added = at("RenderModel::AddMesh");
        ASSERT_LT(size_t(entered), lines.size());
        // The mesh must come directly after the world, with no other command for this twin in
        // between.
        EXPECT_EQ(added, entered + 1);
        EXPECT_EQ(lines[size_t(added)], AddLine(sprite->mesh));
        EXPECT_LT(at("RenderNode::SetBounds"), entered);
        // Exactly one: creation must not add the same mesh a second time.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), AddLine(sprite->mesh)), 1);
        EXPECT_TRUE(sprite->GetRenderModel()->sprite);
        EXPECT_EQ(sprite->GetRenderModel()->GetRenderableCount(), 1);
        EXPECT_EQ(sprite->GetRenderableCount(), 1u);

        // Without a world the twin gets its mesh but never a world.
        auto loose = CreateSprite(nullptr, 10, 10);
        // ElementsAre with no arguments matches only an empty list.
        EXPECT_THAT(TwinLines(loose, "RenderNode::SetWorld"), ElementsAre());
        EXPECT_THAT(TwinLines(loose, "RenderModel::AddMesh"), ElementsAre(AddLine(loose->mesh)));
    }

    TEST_F(SpriteTest, ViewModeAndClipRegionReachTheTwinOnlyWhenTheyChange)
    {
        auto sprite = CreateSprite(world, 10, 10);
        // Runs and then clears the commands of the creation, so that the full list compared below
        // holds only what the setters send.
        render.Run();
        twins.Clear();
        // Already the current mode, so no line is expected. Of the five calls only three change
        // the mode, which gives the values 1, 0 and 4.
        sprite->SetViewMode(SPRITEVIEW_DEFAULT);
        sprite->SetViewMode(SPRITEVIEW_BILLBOARD);
        sprite->SetViewMode(SPRITEVIEW_BILLBOARD);
        sprite->SetViewMode(SPRITEVIEW_DEFAULT);
        sprite->SetViewMode(SPRITEVIEW_ZROTATION);
        EXPECT_EQ(sprite->GetViewMode(), SPRITEVIEW_ZROTATION);
        sprite->SetClipRegion(iVec4(1, 2, 30, 40));
        sprite->SetClipRegion(iVec4(1, 2, 30, 40));
        EXPECT_EQ(sprite->GetClipRegion(), iVec4(1, 2, 30, 40));
        EXPECT_THAT(TwinLines(sprite), ElementsAre("RenderNode::SetViewMode 1", "RenderNode::SetViewMode 0",
                                                   "RenderNode::SetViewMode 4",
                                                   "RenderNode::SetClipRegion true 1 2 30 40"))
            << "the twin ignores a clip region it already has";
    }

    TEST_F(SpriteTest, CopiesDrawACopyOfTheMeshInstancesTheSameMeshBothInTheDefaultViewMode)
    {
        auto sprite = CreateSprite(world, 100, 50);
        sprite->name = u"panel";
        // A mode other than the default, so the check below can tell a reset mode from a copied
        // one.
        sprite->SetViewMode(SPRITEVIEW_BILLBOARD);
        sprite->SetPosition(3, 4, 5);
        auto kid = CreatePivot(world);
        kid->SetParent(sprite);
        const String identity = sprite->GetUuid();

        // Recursive, unlike the Instantiate call after it; that is why only the copy is expected
        // to have a kid.
        auto copy = std::static_pointer_cast<Sprite>(sprite->Copy(world, true, false));
        auto instance = std::static_pointer_cast<Sprite>(sprite->Instantiate(world, false, false));
        for (const auto& made : {copy, instance})
        {
            EXPECT_EQ(made->GetViewMode(), SPRITEVIEW_DEFAULT);
            EXPECT_EQ(made->size, iVec2(0, 0));
            EXPECT_EQ(made->GetPosition(), Vec3(3, 4, 5));
            EXPECT_EQ(made->GetMaterial(), sprite->GetMaterial());
            EXPECT_EQ(made->GetWorld(), world);
        }
        // Separate mesh objects with equal corners: a later change to the copy's mesh cannot reach
        // the original.
        EXPECT_NE(copy->mesh, sprite->mesh);
        EXPECT_EQ(Positions(*copy->mesh), Positions(*sprite->mesh));
        EXPECT_EQ(instance->mesh, sprite->mesh);
        EXPECT_EQ(copy->name, u"panel");
        EXPECT_NE(copy->GetUuid(), identity) << "a copy is an entity of its own";
        // An instance keeps the identity of its source, so a UUID alone does not tell the two
        // apart.
        EXPECT_EQ(instance->GetUuid(), identity);
        EXPECT_EQ(copy->kids.size(), 1u) << "a recursive copy takes the kids along";
        EXPECT_TRUE(instance->kids.empty());
        // The prefix leaves out the RenderNode lines. What remains must be one Clear and one
        // AddMesh, and the address in the latter shows whether the twin draws the copied or the
        // shared mesh.
        EXPECT_THAT(TwinLines(copy, "RenderModel"), ElementsAre("RenderModel::Clear", AddLine(copy->mesh)));
        EXPECT_THAT(TwinLines(instance, "RenderModel"), ElementsAre("RenderModel::Clear", AddLine(sprite->mesh)));
        EXPECT_THAT(TwinLines(copy, "RenderNode::SetViewMode"), ElementsAre());
    }

    // A sprite a script makes with no arguments has no world and no mesh; whatever needs the mesh skips it.
    TEST_F(SpriteTest, ABareSpriteSkipsWhatNeedsAMesh)
    {
        // Built directly and not through CreateSprite, which is what leaves it without a world,
        // mesh or font.
        auto bare = std::make_shared<Sprite>();
        bare->SetOffset(1, 2);
        bare->SetMaterial(CreateMaterial());
        bare->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
        bare->SetText(u"nothing");
        EXPECT_FALSE(bare->mesh);
        EXPECT_TRUE(bare->text.empty());
        // Copying has to pass over the missing mesh too and leave the copy without one.
        auto copy = std::static_pointer_cast<Sprite>(bare->Copy(world, false, false));
        EXPECT_FALSE(copy->mesh);
        PickInfo info;
        bare->SetPickMode(PICK_MESH);
        // The ray runs through the origin, yet with no mesh there is nothing to hit, so the pick
        // must report a miss.
        EXPECT_FALSE(bare->Pick(Vec3(0, 0, -1), Vec3(0, 0, 1), info, 0, true, true, nullptr, nullptr));
        nlohmann::json record = nlohmann::json::object();
        EXPECT_TRUE(bare->Save(record, nullptr, nullptr, 0));
        // Compares the whole object: beside the view mode no other key may be written for a bare
        // sprite.
        EXPECT_EQ(record["sprite"], nlohmann::json({{"viewmode", 0}}));
    }
}
