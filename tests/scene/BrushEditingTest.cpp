/*
 * Edits box brushes in a world and checks that geometry, transforms, bounds, texture mapping and
 * normals still agree afterwards. Tests that move a brush or its vertices record positions first
 * and compare them with the result, in local or world space. The smoothing tests need face meshes
 * to exist before SmoothNormals runs, so they start from BoxWithFaceMeshes and read the outcome
 * through NormalAt.
 */
#include "SceneTestSupport.h"

#include "image/Material.h"
#include "math/Transform.h"
#include "scene/Brush.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scene/Mesh.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class BrushEditingTest : public SceneTest
    {
    protected:
        // Takes the vertices through the brush's global matrix, so two lists can be compared
        // across an edit that changes both pivot and vertices. The order is the vertex order,
        // which lets the caller pair them by index.
        static std::vector<Vec3> WorldCorners(const Brush& brush)
        {
            std::vector<Vec3> corners;
            for (int v = 0; v < brush.CountVertices(); ++v)
                corners.push_back(brush.GetMatrix(true) * brush.GetVertexPosition(v));
            return corners;
        }

        // Face meshes of their own, which normal smoothing writes.
        static std::shared_ptr<Brush> BoxWithFaceMeshes(const std::shared_ptr<World>& world, int groups)
        {
            // Only the hull's meshes are built here, so the brush's own mesh list stays empty, as
            // the smoothing test checks.
            auto box = CreateBoxBrush(world, 1, 1, 1);
            for (const auto& face : box->faces)
                face->SetSmoothingGroups(groups);
            box->hull->BuildMeshes();
            return box;
        }

        // The normal given to the face-mesh vertex at a corner position.
        static Vec3 NormalAt(const Brush& brush, int face, const Vec3& corner)
        {
            // Returns the first match within Near's tolerance. The corner is given in the brush's
            // local space, because the mesh positions are compared without a matrix.
            const auto& mesh = brush.GetFace(face)->mesh;
            for (int v = 0; v < mesh->CountVertices(); ++v)
                if (Near(mesh->GetVertexPosition(uint32_t(v)), corner))
                    return mesh->GetVertexNormal(uint32_t(v));
            // A missing corner marks the test as failed but lets it run on with a zero normal.
            ADD_FAILURE() << "no such corner";
            return Vec3();
        }
    };

    TEST_F(BrushEditingTest, RecenterMovesThePivotToTheMiddleAndKeepsTheWorldShape)
    {
        // The vertices sit 2 off a pivot at x = 10, so the middle lies at world x = 12. Recenter
        // has to move the pivot there and shift the vertices by -2, which leaves the world corners
        // where they were.
        auto box = CreateBoxBrush(world, 1, 1, 1);
        box->SetPosition(10, 0, 0);
        box->TranslateGeometry(2, 0, 0);
        const auto before = WorldCorners(*box);
        box->Recenter();
        EXPECT_TRUE(Near(box->GetPosition(true), Vec3(12, 0, 0)));
        EXPECT_TRUE(Near(box->hull->bounds.min, Vec3(-0.5f, -0.5f, -0.5f)));
        EXPECT_TRUE(Near(box->hull->bounds.max, Vec3(0.5f, 0.5f, 0.5f)));
        const auto after = WorldCorners(*box);
        for (size_t v = 0; v < before.size(); ++v)
            EXPECT_TRUE(Near(after[v], before[v])) << v;
        EXPECT_TRUE(Near(box->GetBounds(BOUNDS_LOCAL).center, Vec3()));
    }

    TEST_F(BrushEditingTest, RecenterOfATurnedBrushLeavesRightLocalBounds)
    {
        // Three different sides make a mix-up of axes visible: after a quarter turn about y the
        // world box measures 3, 2, 1, while the local bounds must still read 1, 2, 3 around the
        // origin.
        auto box = CreateBoxBrush(world, 1, 2, 3);
        box->TranslateGeometry(0, 0, 4);
        box->SetRotation(0, 90, 0);
        box->Recenter();
        EXPECT_TRUE(Near(box->GetBounds(BOUNDS_LOCAL).center, Vec3()));
        EXPECT_TRUE(Near(box->GetBounds(BOUNDS_LOCAL).size, Vec3(1, 2, 3)));
    }

    TEST_F(BrushEditingTest, CollapseBakesTheTransformIntoTheVertices)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        // Copied before the move, since Collapse rewrites the vertices. With a plain translation
        // each vertex gains (1, 2, 3) and the matrix becomes identity, so the world shape is
        // unchanged.
        const auto local = std::vector<Vec3>{box->GetVertexPosition(0), box->GetVertexPosition(6)};
        box->SetPosition(1, 2, 3);
        box->Collapse();
        EXPECT_TRUE(Near(box->GetVertexPosition(0), local[0] + Vec3(1, 2, 3)));
        EXPECT_TRUE(Near(box->GetVertexPosition(6), local[1] + Vec3(1, 2, 3)));
        EXPECT_TRUE(Near(box->GetMatrix(true), Mat4()));
    }

    TEST_F(BrushEditingTest, MirroringEditsKeepTheFacesOutward)
    {
        // Each case names an edit with a negative scale and two points that bracket the resulting
        // surface on the mirrored axis.
        struct Case
        {
            const char* name;
            std::function<void(Brush&)> mirror;
            Vec3 inside, outside;
        };
        // The box reaches 0.5 from its centre. Scaling the geometry by -2 in x takes that to 1, so
        // 0.9 is inside and 1.1 outside; the other two cases keep the size.
        const Case cases[] = {
            {"collapse", [](Brush& b) { b.SetScale(-1, 1, 1); b.Collapse(); }, Vec3(0.1f, 0, 0), Vec3(0.7f, 0, 0)},
            {"scale geometry", [](Brush& b) { b.ScaleGeometry(-2, 1, 1); }, Vec3(0.9f, 0, 0), Vec3(1.1f, 0, 0)},
            {"scale hull", [](Brush& b) { b.ScaleHull(1, -1, 1); }, Vec3(0, 0.4f, 0), Vec3(0, 0.6f, 0)},
        };
        for (const Case& c : cases)
        {
            auto box = CreateBoxBrush(world, 1, 1, 1);
            c.mirror(*box);
            EXPECT_TRUE(box->IntersectsPoint(c.inside, 0)) << c.name;
            EXPECT_FALSE(box->IntersectsPoint(c.outside, 0)) << c.name;
            // A negative scale reverses the corner order, which would turn plane normals inward.
            // The hull's centre lying behind each plane shows that they still point out.
            for (const auto& face : box->faces)
                EXPECT_LT(face->plane.DistanceToPoint(box->hull->bounds.center), 0.0f) << c.name;
        }
    }

    TEST_F(BrushEditingTest, TranslateGeometryMovesTheMaterialMeshesOnce)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        // Both kinds of mesh exist before the move, so a vertex reached through both would end up
        // at 2 instead of 1.
        box->hull->BuildMeshes();
        box->hull->BuildMaterialMeshes();
        const auto& face = *box->GetFace(0);
        const auto& shared = box->hull->materialmeshes[size_t(face.materialmeshindex)];
        const Vec3 before = shared->GetVertexPosition(uint32_t(face.materialmeshoffset));
        box->TranslateGeometry(1, 0, 0);
        EXPECT_TRUE(Near(shared->GetVertexPosition(uint32_t(face.materialmeshoffset)), before + Vec3(1, 0, 0)));
        EXPECT_TRUE(Near(box->GetBounds(BOUNDS_GLOBAL).center, Vec3(1, 0, 0)));
    }

    TEST_F(BrushEditingTest, TextureLockShiftsTheMappingByTheMove)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        auto face = box->GetFace(0);
        // A normalized copy gives the direction of the first texture axis, and span is the world
        // length of one texture repeat along it. Moving by exactly one span must therefore lower
        // the translation by 1.
        Plane u = face->scaledmappingplanes[0];
        u.Normalize();
        const float span = face->texturesize.x * face->mappingscale.x;
        const float before = face->mappingtranslation.x;
        box->MoveTextureMapping(u.x * span, u.y * span, u.z * span, 0, false, 0, 0, 0);
        EXPECT_NEAR(face->mappingtranslation.x, before - 1, 1e-4f);
        // A zero scale is skipped rather than divided by.
        face->SetTextureMappingScale(0, 400);
        box->MoveTextureMapping(1, 1, 1, 0, false, 0, 0, 0);
        EXPECT_TRUE(std::isfinite(face->mappingtranslation.x));
        // A turn about y carries the base planes with it, about the given pivot.
        const Plane base = face->basemappingplanes[0];
        box->MoveTextureMapping(0, 90, 0, 2, true, 0, 0, 0);
        // The expected plane is turned by -90 where the call is given 90; the two use opposite
        // signs for the same turn.
        Mat4 turn;
        turn.MakeRotationY(-90);
        const Plane expected = TransformPlane(base, turn, Mat4());
        EXPECT_TRUE(Near(face->basemappingplanes[0].GetNormal(), expected.GetNormal()));
        box->ResetTextureMapping();
        EXPECT_FALSE(face->mappinginitialised);
    }

    TEST_F(BrushEditingTest, SmoothingFollowsTheGroupsAndTheCreaseAngle)
    {
        // Group 0 joins no faces, so each vertex keeps the exact normal of its own face plane.
        auto flat = BoxWithFaceMeshes(world, 0);
        flat->SmoothNormals();
        EXPECT_TRUE(flat->meshes.empty());
        for (const auto& face : flat->faces)
            for (int v = 0; v < face->mesh->CountVertices(); ++v)
                EXPECT_EQ(face->mesh->GetVertexNormal(uint32_t(v)), face->plane.GetNormal());
        // Moves this box out of the way, since both boxes live in one world and smoothing also
        // takes in touching brushes.
        flat->SetPosition(10, 0, 0);

        auto smooth = BoxWithFaceMeshes(world, 1);
        smooth->SmoothNormals();
        // Three perpendicular unit normals add up to (1, 1, 1), whose length is the root of 3, so
        // each component becomes 1 / sqrt(3).
        const float third = 1 / std::sqrt(3.0f);
        EXPECT_TRUE(Near(NormalAt(*smooth, 0, Vec3(0.5f, 0.5f, 0.5f)), Vec3(third, third, third)));
        // Faces join when the dot of their normals reaches angle / 90 - 1: past 90 degrees perpendicular faces
        // stay apart.
        smooth->smoothangle = 135;
        smooth->SmoothNormals();
        EXPECT_TRUE(Near(NormalAt(*smooth, 0, Vec3(0.5f, 0.5f, 0.5f)), smooth->GetFace(0)->plane.GetNormal()));
    }

    TEST_F(BrushEditingTest, ATurnedNeighbourAddsItsNormalsAsTheyLieInTheWorld)
    {
        auto mine = BoxWithFaceMeshes(world, 1);
        auto neighbour = BoxWithFaceMeshes(world, 1);
        // The neighbour then spans x from 0.5 to 1.5 and touches my box at x = 0.5. The quarter
        // turn maps its local x axis onto the world's z axis, so adding its local normals unturned
        // would give a different sum.
        neighbour->SetPosition(1, 0, 0);
        neighbour->SetRotation(0, 90, 0);
        neighbour->UpdateBounds(BOUNDS_GLOBAL);
        mine->SmoothNormals();
        // At (0.5, 0.5, 0.5) on my +x face: my top and front faces, the neighbour's top and front faces; the
        // neighbour's face against mine points the other way and stays out.
        const int plusx = [&] {
            for (int f = 0; f < mine->CountFaces(); ++f)
                if (Near(mine->GetFace(f)->plane.GetNormal(), Vec3(1, 0, 0)))
                    return f;
            return -1;
        }();
        ASSERT_GE(plusx, 0);
        // My three normals give (1, 1, 1) and the neighbour's two add (0, 1, 1). The sum (1, 2, 2)
        // has length 3, hence the factor of one third.
        EXPECT_TRUE(Near(NormalAt(*mine, plusx, Vec3(0.5f, 0.5f, 0.5f)), Vec3(1, 2, 2) * (1.0f / 3.0f)));
    }

    TEST_F(BrushEditingTest, MaterialMeshesAreHandedOutOncePerMaterial)
    {
        auto box = CreateBoxBrush(world, 1, 1, 1);
        auto material = CreateMaterial();
        // The first request settles which mesh belongs to the material, and a second one must
        // return that same object. No material counts as a key of its own, with a different mesh.
        auto mesh = box->GetMaterialMesh(material);
        EXPECT_EQ(box->GetMaterialMesh(material), mesh);
        EXPECT_EQ(mesh->GetMaterial(), material);
        EXPECT_NE(box->GetMaterialMesh(nullptr), mesh);
    }
}
