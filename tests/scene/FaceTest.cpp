/*
 * Checks how a face turns its plane and mapping settings into two texture mapping planes, how its
 * corners and meshes stay in step with its hull, and how it refuses bad input, first from C++ and
 * then from Lua. Mapping settings take effect at the next UpdateTextureMapping, so the tests set
 * them first and call it after. Corners are indices into the hull's vertices, so corner tests
 * start from a hull, while a bare Face is enough for mapping. ErrorOf gives the message of a
 * refused call, which makes the text part of what is checked.
 */
#include "SceneLuaSupport.h"

#include "image/Material.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scene/Mesh.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Core;
using namespace Vornek::Testing;

namespace
{
    // Compares the four components one by one, so a plane and its inverse do not match even though
    // they describe the same surface.
    bool NearPlane(const Plane& a, const Plane& b, float tolerance = 1e-5f)
    {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
               std::fabs(a.z - b.z) <= tolerance && std::fabs(a.d - b.d) <= tolerance;
    }

    TEST(Face, DefaultMappingPlanesFollowTheDominantAxisOfTheNormal)
    {
        struct Case
        {
            Vec3 normal;
            Vec3 u, v;
        };
        // Each row holds a normal and the expected normals of base planes 0 and 1. Reversing the
        // normal along an axis reverses u and leaves v alone: +x gives u (0, 0, 1), -x gives (0,
        // 0, -1), and both give v (0, -1, 0).
        const Case cases[] = {
            {Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, -1, 0)},
            {Vec3(-1, 0, 0), Vec3(0, 0, -1), Vec3(0, -1, 0)},
            {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)},
            {Vec3(0, -1, 0), Vec3(-1, 0, 0), Vec3(0, 0, -1)},
            {Vec3(0, 0, 1), Vec3(-1, 0, 0), Vec3(0, -1, 0)},
            {Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(0, -1, 0)},
            // Ties go to the later row: x and z tie, so z; x and y tie, so y.
            {Vec3(0.6f, 0, 0.6f), Vec3(-1, 0, 0), Vec3(0, -1, 0)},
            {Vec3(0.6f, 0.6f, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)},
        };
        for (const Case& c : cases)
        {
            Face face;
            face.plane = Plane(c.normal.x, c.normal.y, c.normal.z, 0);
            face.UpdateTextureMapping(Mat4());
            EXPECT_TRUE(face.mappinginitialised);
            EXPECT_TRUE(Near(face.basemappingplanes[0].GetNormal(), c.u)) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
            EXPECT_TRUE(Near(face.basemappingplanes[1].GetNormal(), c.v)) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
        }
    }

    TEST(Face, TheBottomOfABoxTurnsAndScalesItsMapping)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        auto bottom = hull->GetFace(0);
        // The numbers below hold for a downward normal, so the test stops here if face 0 is
        // another side.
        ASSERT_TRUE(Near(bottom->plane.GetNormal(), Vec3(0, -1, 0)));
        bottom->UpdateTextureMapping(Mat4());
        // Default scale 400 over a 1024 texture: the planes are the base planes divided by 2.56.
        EXPECT_TRUE(NearPlane(bottom->GetTextureMappingPlane(0), Plane(-1 / 2.56f, 0, 0, 0)));
        EXPECT_TRUE(NearPlane(bottom->GetTextureMappingPlane(1), Plane(0, 0, -1 / 2.56f, 0)));
        // The translation lands in d as given: 0.5 stays 0.5 although the scale divides the normal
        // by 2.56.
        bottom->SetTextureMappingTranslation(0.5f, 0);
        bottom->UpdateTextureMapping(Mat4());
        EXPECT_NEAR(bottom->GetTextureMappingPlane(0).d, 0.5f, 1e-6f);
        EXPECT_NEAR(bottom->GetTextureMappingPlane(1).d, 0.0f, 1e-6f);
        // With the translation back at 0 and scale 1024 over a 1024 texture the divisor is 1,
        // which leaves the rotation alone to be seen. A quarter turn moves the second base plane
        // (0, 0, -1) into first place and puts the first one, negated to (1, 0, 0), into second.
        bottom->SetTextureMappingTranslation(0, 0);
        bottom->SetTextureMappingScale(1024, 1024);
        bottom->SetTextureMappingRotation(90);
        bottom->UpdateTextureMapping(Mat4());
        EXPECT_TRUE(NearPlane(bottom->GetTextureMappingPlane(0), Plane(0, 0, -1, 0)));
        EXPECT_TRUE(NearPlane(bottom->GetTextureMappingPlane(1), Plane(1, 0, 0, 0)));
        // A turned entity carries the normal into the world before the axis is chosen.
        Face side;
        side.plane = Plane(0, -1, 0, 0);
        Mat4 turned;
        turned.MakeRotationZ(90);
        // The turn brings the normal from the y axis onto the x axis, where u runs along z; an
        // unturned normal would give u along x and z = 0. Taking the magnitude keeps the direction
        // of the turn out of the check.
        side.UpdateTextureMapping(turned);
        EXPECT_TRUE(std::fabs(side.basemappingplanes[0].z) == 1.0f);
    }

    TEST(Face, MappingPlaneIndicesAreZeroAndOneOnly)
    {
        Face face;
        const Plane plane(0, 1, 0, 2);
        for (int index : {0, 1})
        {
            face.SetTextureMappingPlane(plane, index);
            EXPECT_EQ(face.GetTextureMappingPlane(index), plane);
        }
        // Setting planes by hand does not count as initialising the mapping; UpdateTextureMapping
        // is what sets this flag.
        EXPECT_FALSE(face.mappinginitialised);
        for (int index : {2, -1})
        {
            EXPECT_EQ(ErrorOf([&] { face.SetTextureMappingPlane(plane, index); }), "Index out of range") << index;
            EXPECT_EQ(ErrorOf([&] { face.GetTextureMappingPlane(index); }), "Index out of range") << index;
        }
    }

    TEST(Face, FlippingTwiceRestoresTheFace)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        auto face = hull->GetFace(3);
        // These are copies, so the flips below cannot alter the values they are compared with.
        const auto indices = face->indices;
        const auto positions = face->vertexpositions;
        const Plane plane = face->plane;
        face->Flip();
        EXPECT_EQ(face->plane, plane.Inverse());
        // The lookup from hull vertex to position must follow the new order: whichever vertex is
        // now first has to be found at position 0.
        EXPECT_EQ(face->FindVertex(face->indices[0]), 0);
        face->Flip();
        EXPECT_EQ(face->indices, indices);
        EXPECT_EQ(face->vertexpositions, positions);
        EXPECT_EQ(face->plane, plane);
    }

    TEST(Face, CollinearLeadingCornersStillGiveTheFacePlane)
    {
        auto hull = CreateConvexHull();
        // A square with an extra corner on its first side: corners 0, 1, 2 lie on one line.
        for (const Vec3& p : {Vec3(0, 0, 0), Vec3(0.5f, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)})
            hull->AddVertex(p.x, p.y, p.z);
        auto face = hull->AddFace();
        for (int corner = 0; corner < 5; ++corner)
            face->AddIndice(corner);
        // Corners 0, 1 and 2 span no area, so their cross product is zero and gives no direction.
        // The normal has to come from corners further round the square.
        face->UpdatePlane();
        // Either side is accepted, so the test does not fix which way the face ends up facing.
        EXPECT_TRUE(Near(face->plane.GetNormal(), Vec3(0, -1, 0)) || Near(face->plane.GetNormal(), Vec3(0, 1, 0)));
        EXPECT_TRUE(std::fabs(face->plane.GetNormal().Length() - 1) < 1e-5f);
    }

    TEST(Face, FewerThanThreeCornersMakeNoPlaneAndNoTriangle)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        auto face = hull->AddFace();
        face->AddIndice(0);
        face->AddIndice(1);
        face->UpdatePlane();
        // Two corners span no plane, so the face is left with a default one. The mesh still
        // receives both vertices, but no primitive.
        EXPECT_EQ(face->plane, Plane());
        face->BuildMesh();
        EXPECT_EQ(face->mesh->CountVertices(), 2);
        EXPECT_EQ(face->mesh->CountPrimitives(), 0u);
        // A box has vertices 0 to 7, so 8 is the first index that names none.
        EXPECT_EQ(ErrorOf([&] { face->AddIndice(8); }), "Assert failed.");
    }

    TEST(Face, PositionsAndVerticesOutsideTheFaceAreRefused)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        // The shared mesh has to exist before the last check, which reads the face's vertices
        // through facemeshoffset.
        hull->BuildMeshes();
        auto face = hull->GetFace(0);
        EXPECT_EQ(face->GetIndice(3), face->indices[3]);
        // A box side has corner positions 0 to 3 and a vertex has texture coordinate sets 0 and 1,
        // so 4 and 2 are the first values refused.
        for (const auto& action : std::vector<std::function<void()>>{
                 [&] { face->GetIndice(4); }, [&] { face->GetIndice(-1); }, [&] { face->GetVertexTexCoords(4, 0); },
                 [&] { face->GetVertexTexCoords(0, 2); }, [&] { face->SetVertexTexCoords(-1, 0, 0, 0); },
                 [&] { face->SetVertexNormal(9, 0, 1, 0); }})
            EXPECT_EQ(ErrorOf(action), "Index out of range.");
        face->SetVertexTexCoords(2, 0.25f, 0.75f, 1);
        EXPECT_EQ(face->GetVertexTexCoords(2, 1), Vec2(0.25f, 0.75f));
        // The write reaches the built mesh as well: corner 2 of the face is vertex facemeshoffset
        // + 2 there.
        EXPECT_EQ(hull->facemesh->GetVertexTexCoords(uint32_t(face->facemeshoffset + 2), 1), Vec2(0.25f, 0.75f));
    }

    TEST(Face, AFaceWithoutAHullRefusesHullWork)
    {
        auto face = std::make_shared<Face>();
        EXPECT_EQ(ErrorOf([&] { face->AddIndice(0); }), "Assert failed.");
        // Asking for the index is allowed without a hull and answers -1.
        EXPECT_EQ(face->GetIndex(), -1);
        // A face kept after its hull went.
        std::shared_ptr<Face> kept;
        {
            auto hull = CreateBoxConvexHull(1, 1, 1);
            // The hull ends with this block while kept holds on to the face, so the face must
            // notice that its hull is gone.
            kept = hull->GetFace(2);
        }
        EXPECT_EQ(ErrorOf([&] { kept->BuildMesh(); }), "Assert failed.");
        EXPECT_EQ(ErrorOf([&] { kept->Orient(); }), "Assert failed.");
    }

    TEST(Face, OnlyANewMaterialClearsTheHullsMaterialMeshes)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        auto material = CreateMaterial();
        hull->GetFace(0)->SetMaterial(material);
        hull->BuildMeshes();
        hull->BuildMaterialMeshes();
        // One mesh for face 0 with its material, one for the five sides that have none.
        ASSERT_EQ(hull->materialmeshes.size(), 2u);
        hull->GetFace(0)->SetMaterial(material);
        EXPECT_EQ(hull->materialmeshes.size(), 2u);
        // Going from a material to none is a change too, so the meshes grouped by the old material
        // are dropped.
        hull->GetFace(0)->SetMaterial(nullptr);
        EXPECT_TRUE(hull->materialmeshes.empty());
    }

    TEST(Face, ACopyLeavesTheSourceHullsMaterialMeshesAlone)
    {
        auto hull = CreateBoxConvexHull(1, 1, 1);
        hull->GetFace(1)->SetMaterial(CreateMaterial());
        hull->BuildMeshes();
        hull->BuildMaterialMeshes();
        auto copy = hull->Copy();
        EXPECT_EQ(hull->materialmeshes.size(), 2u);
        auto face = copy->GetFace(1);
        // The source was built before copying, so its face has a real mesh index and offset. Had
        // the copy kept them, its writes could land in the source's mesh.
        EXPECT_EQ(face->materialmeshindex, -1);
        EXPECT_EQ(face->materialmeshoffset, -1);
        EXPECT_EQ(face->GetMaterial(), hull->GetFace(1)->GetMaterial());
        // Writing texture coordinates into the copy touches no mesh of the source.
        face->SetVertexTexCoords(0, 0.5f, 0.5f, 0);
        const auto& source = *hull->GetFace(1);
        EXPECT_EQ(hull->materialmeshes[size_t(source.materialmeshindex)]->GetVertexTexCoords(uint32_t(source.materialmeshoffset), 0),
                  Vec2(0, 0));
    }

    TEST(Face, TheMappingIsReadFromTheRenderMeshItNames)
    {
        auto face = std::make_shared<Face>();
        auto rendermesh = CreateMesh(MESH_TRIANGLES);
        rendermesh->AddVertex(Vec3(0, 0, 0));
        rendermesh->AddVertex(Vec3(1, 0, 0));
        rendermesh->AddVertex(Vec3(0, 1, 0));
        rendermesh->AddPrimitive(0, 1, 2);
        rendermesh->SetVertexTexCoords(1, 1, 0);
        rendermesh->SetVertexTexCoords(2, 0, 1);
        rendermesh->UpdateTangents();
        // A marker value: loading replaces the normal of the base plane but must keep d.
        face->basemappingplanes[0].d = 3;
        face->rendermesh = rendermesh;
        // The mesh has vertices 0 to 2, so 7 names none and the base plane must stay as it was.
        face->rendervertices = {7};
        face->LoadMappingFromMesh();
        EXPECT_EQ(face->basemappingplanes[0], Plane(0, 0, 0, 3));
        face->rendervertices = {0};
        face->LoadMappingFromMesh();
        EXPECT_TRUE(Near(face->basemappingplanes[0].GetNormal(), rendermesh->GetVertexTangent(0)));
        EXPECT_EQ(face->basemappingplanes[0].d, 3);
    }

    // Adds nothing to its base; the class name gives the Lua tests a suite of their own.
    class FaceLuaTest : public SceneLuaTest
    {
    };

    TEST_F(FaceLuaTest, ScriptsCountCornersAndPlanesFromOne)
    {
        // The variables are globals, so the later script chunks can still use brush and face.
        lua->script(R"(
            brush = CreateBrush(world)
            brush:AddVertex(0, 0, 0)
            face = brush:AddFace()
        )");
        // Lua's vertex 1 is the hull's first and, so far, sole vertex, which is why 2 is refused
        // next.
        EXPECT_EQ(Eval<int>("return face:AddIndice(1)"), 1);
        EXPECT_EQ(ErrorOf("face:AddIndice(2)").find("Assert failed.") != std::string::npos, true);
        EXPECT_TRUE(Eval<bool>("face:SetTextureMappingPlane(Plane(1, 0, 0, 2), 2) return face:GetTextureMappingPlane(2).d == 2"));
        for (const char* index : {"0", "3", "-1"})
        {
            // Scripts use 1 and 2 for the planes, so 0 is out of range here. The message is
            // searched for, as the script error may carry more text around it.
            EXPECT_NE(ErrorOf(std::string("face:GetTextureMappingPlane(") + index + ")").find("Index out of range"), std::string::npos) << index;
            EXPECT_NE(ErrorOf(std::string("face:SetTextureMappingPlane(Plane(0, 1, 0, 0), ") + index + ")").find("Index out of range"), std::string::npos) << index;
        }
        EXPECT_TRUE(Eval<bool>("face:SetTextureMappingScale(Vec2(2, 3)) local s = face:GetTextureMappingScale() return s.x == 2 and s.y == 3"));
        EXPECT_TRUE(Eval<bool>("face:SetTextureMappingTranslation(4, 5) return face:GetTextureMappingTranslation().y == 5"));
        // A value that is no material counts as nil, so passing 7 takes the new material away
        // again.
        EXPECT_TRUE(Eval<bool>("face:SetMaterial(CreateMaterial()) face:SetMaterial(7) return face:GetMaterial() == nil"));
        // A face made by a script alone has no hull: adding a corner is refused, not a crash.
        EXPECT_NE(ErrorOf("FaceClass.new():AddIndice(1)").find("Assert failed."), std::string::npos);
    }
}
