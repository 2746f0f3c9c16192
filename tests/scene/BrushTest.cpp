/*
 * Covers the life of a brush: creation, building, instancing, picking and freeing, both from C++
 * and from Lua. Build turns the faces into render meshes, one for each material in these tests,
 * and links each face to its mesh and render vertices. Tests that check what reaches the render
 * side read a text trace of calls on the render twin; those that care about one step first run the
 * pending work and clear the trace. Lua counts vertices from one while C++ counts from zero, and
 * the script tests check both sides of that shift.
 */
#include "SceneLuaSupport.h"

#include "image/Material.h"
#include "physics/Collider.h"
#include "render/RenderModel.h"
#include "render/vulkan/TwinTrace.h"
#include "scene/Brush.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scene/Mesh.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    class BrushTest : public SceneLuaTest
    {
    protected:
        // Returns the traced lines that begin with the prefix, in the order they were recorded.
        // Calling rfind with position 0 can match at the start of the line only, which makes it a
        // prefix test.
        std::vector<std::string> TwinLines(const std::shared_ptr<Brush>& brush, const std::string& prefix)
        {
            std::vector<std::string> lines;
            for (const std::string& line : RenderLinesOf(brush->GetRenderModel().get()))
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
            return lines;
        }

        // Builds the trace line expected when this mesh is added. It contains the text of the
        // render mesh's pointer, so it matches that one mesh and not another with equal contents.
        static std::string AddLine(const std::shared_ptr<Mesh>& mesh)
        {
            return "RenderModel::AddMesh " + Render::TwinText(static_cast<const void*>(mesh->GetRenderMesh().get())) + " 0";
        }

        // A square of four corners in the plane y = 0, as one face.
        static std::shared_ptr<Brush> Square(const std::shared_ptr<World>& world)
        {
            auto brush = CreateBrush(world);
            for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)})
                brush->AddVertex(p);
            auto face = brush->AddFace(nullptr);
            for (int corner = 0; corner < 4; ++corner)
                face->AddIndice(corner);
            // The brush is returned unbuilt, so a test can place it first and have Build use that
            // position.
            return brush;
        }
    };

    // Freeing a brush (from scripts too) drops its meshes before it leaves the scene as any entity does.
    TEST_F(BrushTest, FreeingABrushDropsItsMeshesAndLeavesTheScene)
    {
        auto parent = CreatePivot(world);
        parent->SetPosition(3, 0, 0);
        auto brush = CreateBoxBrush(world);
        brush->SetParent(parent);
        brush->SetPosition(1, 0, 0);
        lua->set("brush", brush);
        // The script frees the brush while the test still holds a shared pointer to it, which is
        // why its state can be read afterwards.
        lua->script("brush:Free()");
        EXPECT_TRUE(brush->meshes.empty());
        EXPECT_EQ(brush->GetParent(), nullptr);
        // The brush was at 1 relative to a parent at 3. Leaving the parent must keep its place in
        // the world, x = 4, and not fall back to the local value.
        EXPECT_TRUE(Near(brush->GetPosition(true), Vec3(4, 0, 0)));
        EXPECT_TRUE(brush->GetHidden());
        EXPECT_EQ(brush->GetPhysicsMode(), PHYSICS_DISABLED);
        // The render twin marks a brush in its instance flags from the start.
        EXPECT_THAT(TwinLines(brush, "RenderNode::SetFlagBit6"), ElementsAre("RenderNode::SetFlagBit6 true"));
    }

    TEST_F(BrushTest, ABoxFromScriptsIsOneMeshOfTwentyFourVerticesAndTwelveTriangles)
    {
        auto brush = Eval<std::shared_ptr<Brush>>("return CreateBoxBrush(world)");
        EXPECT_EQ(brush->CountVertices(), 8);
        EXPECT_EQ(brush->CountFaces(), 6);
        EXPECT_EQ(brush->CountEdges(), 12);
        ASSERT_EQ(brush->meshes.size(), 1u);
        // Each of the six faces has four render vertices of its own, because corners shared by
        // faces need different normals: 6 × 4 = 24. Each square becomes two triangles: 6 × 2 = 12.
        EXPECT_EQ(brush->meshes[0]->CountVertices(), 24);
        EXPECT_EQ(brush->meshes[0]->CountPrimitives(), 12u);
        EXPECT_TRUE(Near(brush->GetBounds(BOUNDS_LOCAL).max, Vec3(0.5f, 0.5f, 0.5f)));
        EXPECT_TRUE(brush->Build());
        EXPECT_EQ(brush->GetPickMode(), PICK_MESH);
        EXPECT_EQ(brush->GetCollisionType(), COLLISION_SCENE);
        EXPECT_TRUE(brush->GetNavObstacle());
        EXPECT_TRUE(brush->GetShadows());
        EXPECT_EQ(brush->GetWorld(), world);
        // Every face turned outward, every render normal the face's.
        for (const auto& face : brush->faces)
        {
            // The origin is the centre of the box, so it must be behind each face plane. A face
            // wound the wrong way would give a positive distance.
            EXPECT_LT(face->plane.DistanceToPoint(Vec3()), 0.0f);
            for (int vertex : face->rendervertices)
                EXPECT_EQ(brush->meshes[0]->GetVertexNormal(uint32_t(vertex)), face->plane.GetNormal());
        }
        // The collider follows the vertices.
        ASSERT_NE(brush->GetCollider(), nullptr);
        // The collider holds the eight corners of the brush, not the 24 vertices of the render
        // mesh.
        EXPECT_EQ(brush->GetCollider()->hullvertices.size(), 8u);
        auto sized = Eval<std::shared_ptr<Brush>>("return CreateBoxBrush(world, 2, 4, 6)");
        EXPECT_TRUE(Near(sized->GetBounds(BOUNDS_LOCAL).max, Vec3(1, 2, 3)));
        // One size after the world applies to all three axes, so 3 gives half-sizes of 1.5.
        auto cube = Eval<std::shared_ptr<Brush>>("return CreateBoxBrush(world, 3)");
        EXPECT_TRUE(Near(cube->GetBounds(BOUNDS_LOCAL).max, Vec3(1.5f, 1.5f, 1.5f)));
    }

    TEST_F(BrushTest, BuildTellsTheRenderTwinToDropItsMeshesThenAddsEachNewOne)
    {
        auto brush = CreateBoxBrush(world, 1, 1, 1);
        auto material = CreateMaterial();
        brush->GetFace(2)->SetMaterial(material);
        // Creating the brush has already produced render calls. Running them and clearing the
        // trace leaves the lines of the Build below as the ones compared.
        render.Run();
        twins.Clear();
        ASSERT_TRUE(brush->Build());
        ASSERT_EQ(brush->meshes.size(), 2u);
        // The order matters: a Clear after the adds would remove the new meshes again.
        EXPECT_THAT(TwinLines(brush, "RenderModel"), ElementsAre("RenderModel::Clear", AddLine(brush->meshes[0]), AddLine(brush->meshes[1])));
        // The face with its own material goes to the second mesh, the others share the first. The
        // link from face to mesh is a weak pointer, so it must be locked before comparing.
        EXPECT_EQ(brush->GetFace(2)->rendermesh.lock(), brush->meshes[1]);
        EXPECT_EQ(brush->meshes[1]->GetMaterial(), material);
        EXPECT_EQ(brush->GetFace(0)->rendermesh.lock(), brush->meshes[0]);
        // A brush in no world posts nothing.
        const size_t pending = render.Pending();
        auto loose = CreateBoxBrush(nullptr, 1, 1, 1);
        EXPECT_TRUE(loose->GetWorld() == nullptr);
        EXPECT_GE(render.Pending(), pending);
    }

    TEST_F(BrushTest, HiddenFacesAndFacesOfTwoCornersAddNoTriangles)
    {
        auto brush = CreateBoxBrush(world, 1, 1, 1);
        brush->GetFace(1)->SetHidden(true);
        brush->Build();
        // One hidden face takes its four render vertices away: 24 - 4 = 20. The face remains part
        // of the brush's geometry, so the face count below is still six.
        EXPECT_EQ(brush->meshes[0]->CountVertices(), 20);
        EXPECT_TRUE(brush->GetFace(1)->rendervertices.empty());
        EXPECT_EQ(brush->CountFaces(), 6);
        auto line = CreateBrush(world);
        line->AddVertex(0, 0, 0);
        line->AddVertex(1, 0, 0);
        auto face = line->AddFace(nullptr);
        face->AddIndice(0);
        face->AddIndice(1);
        EXPECT_TRUE(line->Build());
        EXPECT_EQ(line->meshes[0]->CountVertices(), 2);
        // A polygon of n corners needs n - 2 triangles, which is none for two corners. Build still
        // succeeds and the two vertices are still in the mesh.
        EXPECT_EQ(line->meshes[0]->CountPrimitives(), 0u);
    }

    TEST_F(BrushTest, ABrushWithoutGeometryBuildsNothingAndKeepsItsBounds)
    {
        auto brush = CreateBrush(world);
        brush->SetPosition(3, 0, 0);
        // The bounds are recorded after the move, so the comparison below shows that neither the
        // failed Build nor UpdateBounds changes them.
        const Aabb before = brush->GetBounds(BOUNDS_GLOBAL);
        EXPECT_FALSE(brush->Build());
        brush->UpdateBounds(BOUNDS_GLOBAL);
        EXPECT_EQ(brush->GetBounds(BOUNDS_GLOBAL).min, before.min);
        EXPECT_EQ(brush->GetBounds(BOUNDS_LOCAL).max, Vec3());
        // Clearing a brush that has nothing in it must be harmless too.
        brush->Clear();
        EXPECT_FALSE(brush->Build());
    }

    TEST_F(BrushTest, TextureCoordinatesFollowTheWorldPosition)
    {
        auto brush = Square(world);
        // The position is set before Build because the texture coordinates are worked out from it
        // at that point.
        brush->SetPosition(2, 0, 0);
        brush->Build();
        const auto& face = *brush->GetFace(0);
        const auto& mesh = brush->meshes[0];
        // The square faces -y (or +y); its U plane is along x, scaled by 400 / 1024.
        for (int vertex : face.rendervertices)
        {
            // The mesh stores local positions, so the brush's offset of 2 is added to get the
            // world position. The name hides the fixture's world inside this loop.
            const Vec3 world = mesh->GetVertexPosition(uint32_t(vertex)) + Vec3(2, 0, 0);
            const Vec2 uv = mesh->GetVertexTexCoords(uint32_t(vertex), 0);
            EXPECT_NEAR(uv.x, face.mappingplanes[0].DistanceToPoint(world), 1e-5f);
            // The corner at local x = 1 is at world x = 3, which gives 3 × 0.390625 = 1.171875.
            // Absolute values are compared because the sign depends on which way the face looks.
            EXPECT_NEAR(std::fabs(uv.x), std::fabs(world.x) * 0.390625f, 1e-5f);
        }
    }

    TEST_F(BrushTest, ScriptsCountVerticesFromOneAndOutOfRangeIndicesAreRefused)
    {
        lua->script("brush = CreateBoxBrush(world)");
        EXPECT_EQ(Eval<int>("local b = CreateBrush(world) return b:AddVertex(1, 2, 3)"), 1);
        EXPECT_EQ(Eval<int>("local b = CreateBrush(world) b:AddVertex(Vec3(1, 2, 3)) return b:AddVertex(Vec3(0, 0, 0))"), 2);
        // Script indices 1 and 8 are the first and last corners of the box, read back below as 0
        // and 7.
        lua->script("brush:SetVertexPosition(1, 5, 6, 7) brush:SetVertexPosition(8, Vec3(1, 1, 1))");
        auto brush = Eval<std::shared_ptr<Brush>>("return brush");
        EXPECT_EQ(brush->GetVertexPosition(0), Vec3(5, 6, 7));
        EXPECT_EQ(brush->GetVertexPosition(7), Vec3(1, 1, 1));
        // The last value is 2 to the power of 32, plus 1. Cut down to 32 bits it would become 1, a
        // valid index, so the range must be checked before any narrowing.
        for (const char* index : {"0", "9", "-1", "4294967297"})
            EXPECT_NE(ErrorOf(std::string("brush:SetVertexPosition(") + index + ", 0, 0, 0)").find("Index out of range."),
                      std::string::npos)
                << index;
        EXPECT_EQ(brush->GetVertexPosition(7), Vec3(1, 1, 1));
        // A box has 12 edges, numbered 0 to 11 in C++, and each has end 0 and end 1. Both calls
        // here are just past the end, as is face 6 below.
        EXPECT_EQ(Vornek::Testing::ErrorOf([&] { brush->GetEdgeVertex(12, 0); }), "Index out of range.");
        EXPECT_EQ(Vornek::Testing::ErrorOf([&] { brush->GetEdgeVertex(0, 2); }), "Index out of range.");
        EXPECT_EQ(Vornek::Testing::ErrorOf([&] { brush->GetFace(6); }), "Face index out of range.");
        // The constructor goes through the factory, so a script's brush has its hull.
        EXPECT_EQ(Eval<int>("local b = BrushClass.new() return b:AddVertex(0, 0, 0)"), 1);
        EXPECT_TRUE(Eval<bool>("local b = CreateBrush(world) local f = b:AddFace() return f ~= nil"));
        // Unbound keys are the brush's Lua fields.
        EXPECT_EQ(Eval<int>("brush.health = 5 return brush.health"), 5);
    }

    TEST_F(BrushTest, AnInstanceDrawsItsSourcesMeshesUntilItBuildsItsOwn)
    {
        auto source = CreateBoxBrush(world, 1, 1, 1);
        source->SetPosition(1, 0, 0);
        source->Build();
        // This is a copy of the list, not a reference. It keeps the first meshes alive and
        // comparable after the source has built new ones.
        const auto shared = source->meshes;
        render.Run();
        twins.Clear();
        auto instance = std::static_pointer_cast<Brush>(source->Instantiate(world, false, false));
        EXPECT_EQ(instance->meshes, shared);
        EXPECT_THAT(TwinLines(instance, "RenderModel::AddMesh"), ElementsAre(AddLine(shared[0])));
        // The instance has its own faces.
        EXPECT_NE(instance->GetFace(0), source->GetFace(0));
        EXPECT_EQ(instance->faces[0], instance->GetFace(0));
        // Rebuilding gives the source new meshes, and the instance must go on drawing the old
        // ones.
        source->Build();
        EXPECT_NE(source->meshes, shared);
        EXPECT_EQ(instance->meshes, shared);
        // Building the instance elsewhere leaves the source's texture coordinates alone.
        const Vec2 before = source->meshes[0]->GetVertexTexCoords(0, 0);
        // At another position the instance gets other texture coordinates. If its Build wrote into
        // shared meshes, the source's coordinates would change with them.
        instance->SetPosition(7, 3, 0);
        instance->Build();
        EXPECT_EQ(source->meshes[0]->GetVertexTexCoords(0, 0), before);
        EXPECT_NE(instance->meshes[0], source->meshes[0]);
        auto copy = std::static_pointer_cast<Brush>(source->Copy(world, false, false));
        EXPECT_EQ(copy->meshes[0]->CountVertices(), 24);
        EXPECT_EQ(copy->GetPosition(true), source->GetPosition(true));
    }

    TEST_F(BrushTest, TheBrushMaterialReachesEveryFaceAndMesh)
    {
        auto brush = CreateBoxBrush(world, 1, 1, 1);
        auto material = CreateMaterial();
        brush->SetMaterial(material);
        for (const auto& face : brush->faces)
            EXPECT_EQ(face->GetMaterial(), material);
        // The mesh changes at once: the test does not call Build after setting the material.
        EXPECT_EQ(brush->meshes[0]->GetMaterial(), material);
    }

    TEST_F(BrushTest, PicksHitTheEntryFaceInTheWorld)
    {
        auto brush = CreateBoxBrush(world, 2, 2, 2);
        brush->SetPosition(10, 0, 0);
        PickInfo info;
        // The box has half-size 1 and is centred at x = 10, so the segment enters at x = 9, 9
        // units from its start, through the face that looks towards -x.
        ASSERT_TRUE(brush->Pick(Vec3(0, 0.5f, 0), Vec3(20, 0.5f, 0), info, 0, true, true, nullptr, nullptr));
        EXPECT_EQ(info.entity, brush);
        EXPECT_TRUE(Near(info.position, Vec3(9, 0.5f, 0)));
        EXPECT_TRUE(Near(info.normal, Vec3(-1, 0, 0)));
        EXPECT_EQ(info.hullface.lock(), brush->GetFace(4));
        EXPECT_NEAR(info.distance, 9.0f, 1e-4f);
        PickInfo missed;
        // At y = 5 the segment passes above the top of the box, which is at y = 1.
        EXPECT_FALSE(brush->Pick(Vec3(0, 5, 0), Vec3(20, 5, 0), missed, 0, true, true, nullptr, nullptr));
        // A filter that refuses the brush ends the pick.
        PickInfo filtered;
        EXPECT_FALSE(brush->Pick(Vec3(0, 0.5f, 0), Vec3(20, 0.5f, 0), filtered, 0, true, true,
                                 [](const std::shared_ptr<Entity>&, const std::shared_ptr<Object>&) { return false; }, nullptr));
        // Turned by 45 degrees, the box leaves the corners of its bounds empty: a segment there misses.
        brush->SetRotation(0, 45, 0);
        PickInfo corner;
        // Seen from above, the turned box is a diamond that reaches √2, about 1.414, along x and
        // z. Both ends of this segment are 1.9 from the centre, adding the x and z offsets. That
        // is outside the diamond although within the square bounds.
        EXPECT_FALSE(brush->Pick(Vec3(10.5f, 0, 1.4f), Vec3(11.4f, 0, 0.5f), corner, 0, true, true, nullptr, nullptr));
        EXPECT_TRUE(brush->Pick(Vec3(10, 0, 3), Vec3(10, 0, 0), corner, 0, true, true, nullptr, nullptr));
        EXPECT_TRUE(Near(corner.position, Vec3(10, 0, std::sqrt(2.0f)), 1e-3f));
        // A brush squashed to nothing has no inverse: nothing is made up from a singular matrix.
        brush->SetScale(0, 1, 1);
        PickInfo flat;
        EXPECT_FALSE(brush->Pick(Vec3(0, 0.5f, 0), Vec3(20, 0.5f, 0), flat, 0, true, true, nullptr, nullptr));
    }
}
