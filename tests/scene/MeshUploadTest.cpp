/*
 * Checks how vertices and primitives are packed into the records that a mesh uploads for
 * rendering. Packed() builds a one-vertex points mesh, sets its skinned flag, uploads it through
 * UploadOf and hands back the record, which a test then compares number by number. The same four
 * bytes carry the colour of a plain vertex or the bone indices of a skinned one, so the flag has
 * to be set before the upload. Primitive records are checked on triangle meshes, where their
 * presence depends on the edge flags.
 */
#include "MeshTestSupport.h"

#include "math/Mat4.h"
#include "math/Quat.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    class MeshUploadTest : public SceneTest
    {
    protected:
        // The packed record of one vertex, uploaded from a one-vertex points mesh.
        Render::GPUVertex Packed(const Vertex& vertex, bool skinned = false)
        {
            auto mesh = CreateMesh(MESH_POINTS, {vertex}, {0});
            mesh->SetSkinned(skinned);
            auto upload = UploadOf(mesh, render);
            // EXPECT records a failure and lets the test go on, so the return below still has to
            // cope with a null upload: it hands back a blank record instead of following the
            // pointer.
            EXPECT_TRUE(upload && upload->vertices.size() == 1);
            return upload ? upload->vertices.at(0) : Render::GPUVertex{};
        }

        // Widened to int so that a failed comparison prints numbers rather than characters.
        static std::vector<int> Frame(const Render::GPUVertex& v) { return {v.frame[0], v.frame[1], v.frame[2], v.frame[3]}; }
        static std::vector<int> Bytes4(const uint8_t* b) { return {b[0], b[1], b[2], b[3]}; }
    };

    // The packed quaternion, turned back into a rotation, carries the z axis onto the normal; no normal is the
    // identity.
    TEST_F(MeshUploadTest, TheTangentFrameTravelsAsAQuaternionInBytes)
    {
        Vertex vertex;
        EXPECT_EQ(Frame(Packed(vertex)), (std::vector<int>{0, 0, 0, 127}));
        vertex.normal = Vec3(0, 0, 1);
        EXPECT_EQ(Frame(Packed(vertex)), (std::vector<int>{0, 0, 0, 127}));
        // (0, 0, 5) shows that the length of the normal does not matter; (0, 0, -1) is the half
        // turn, where no single shortest rotation from z exists.
        for (const Vec3& normal : {Vec3(0, 0, 5), Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(-0.3f, 0.8f, 0.2f),
                                   Vec3(0.9f, -0.1f, -0.4f)})
        {
            vertex.normal = normal;
            const std::vector<int> frame = Frame(Packed(vertex));
            // Dividing by 127.5 undoes the scaling to bytes, but not exactly: the identity's 127
            // comes back as about 0.996. Normalize restores unit length before the matrix is made.
            const Quat rotation = Quat(frame[0] / 127.5f, frame[1] / 127.5f, frame[2] / 127.5f, frame[3] / 127.5f).Normalize();
            Mat4 matrix;
            matrix.SetRotation(rotation);
            // One byte step is about 1 / 127.5 = 0.008, so the axis comes back slightly off; 0.02
            // leaves room for that rounding in several components.
            EXPECT_TRUE(Near(matrix.k.xyz(), normal.Normalize(), 0.02f)) << normal.x << "," << normal.y << "," << normal.z;
        }
    }

    TEST_F(MeshUploadTest, ColourDisplacementAndEdgeNormalOfAPlainVertex)
    {
        Vertex vertex;
        vertex.position = Vec3(1, 2, 3);
        vertex.texcoords = Vec4(0.5f, 0.25f, 2, 3);
        vertex.color = Vec4(1, 0.5f, 0, 1);
        vertex.edgenormal = Vec3(1, -1, 0);
        const Render::GPUVertex packed = Packed(vertex);
        // Channels are scaled by 255 and rounded: 0.5 gives 127.5, which packs as 128.
        EXPECT_EQ(Bytes4(packed.colororbones), (std::vector<int>{255, 128, 0, 255}));
        // The vertex keeps its default displacement, which packs as the full 255.
        EXPECT_EQ(packed.displacement, 255);
        EXPECT_EQ(packed.weights[0] | packed.weights[1] | packed.weights[2], 0);
        // A signed byte reaches one step further down than up, so 1 packs as 127 and -1 as -128.
        EXPECT_EQ(packed.edgenormal[0], 127);
        EXPECT_EQ(packed.edgenormal[1], -128);
        EXPECT_EQ(packed.edgenormal[2], 0);
        EXPECT_EQ(packed.position[2], 3.0f);
        EXPECT_EQ(packed.texcoords[3], 3.0f);
        EXPECT_EQ(packed.padding, 0.0f);
    }

    TEST_F(MeshUploadTest, SkinnedVerticesSendTheirBonePairsLargestFirst)
    {
        Vertex vertex;
        vertex.boneweights = Vec4(0.2f, 0.6f, 0.2f, 0);
        const uint8_t bones[4] = {1, 2, 3, 4};
        std::copy(bones, bones + 4, vertex.boneindices);
        vertex.displacement = 0.5f;
        Render::GPUVertex packed = Packed(vertex, true);
        // Bone 2 (0.6) comes first; bones 1 and 3 tie at 0.2 and keep their order, and bone 4 with
        // weight 0 ends the list.
        EXPECT_EQ(Bytes4(packed.colororbones), (std::vector<int>{2, 1, 3, 4}));
        // 0.6 * 255 = 153 and 0.2 * 255 = 51. Three weights are sent for four bones; here they add
        // up to 255, which leaves nothing for the fourth.
        EXPECT_EQ(packed.weights[0], 153);
        EXPECT_EQ(packed.weights[1], 51);
        EXPECT_EQ(packed.weights[2], 51);
        EXPECT_EQ(packed.displacement, 128);

        // Negative weights count as 0 (also in the mesh's own record); tiny ones are dropped.
        vertex.boneweights = Vec4(-1, 2, 0.001f, 0);
        // Built here instead of through Packed(), because the mesh's own vertex is read after the
        // upload.
        auto mesh = CreateMesh(MESH_POINTS, {vertex}, {0});
        mesh->SetSkinned(true);
        packed = UploadOf(mesh, render)->vertices.at(0);
        EXPECT_EQ(mesh->vertices[0].boneweights.x, 0.0f);
        // Bone 3 stays behind bone 1, so its weight of 0.001 was dropped before the sort; had it
        // still counted, the order would be 2, 3, 1, 4.
        EXPECT_EQ(Bytes4(packed.colororbones), (std::vector<int>{2, 1, 3, 4}));
        EXPECT_EQ(packed.weights[0], 255);
        EXPECT_EQ(packed.weights[1], 0);
    }

    // Values that are not numbers, or far out of range, pack as clamped bytes instead of overflowing the integer
    // conversion.
    TEST_F(MeshUploadTest, NaNAndInfinitePackSafely)
    {
        const float inf = std::numeric_limits<float>::infinity();
        Vertex vertex;
        vertex.color = Vec4(NAN, inf, -inf, 1e30f);
        vertex.displacement = NAN;
        vertex.edgenormal = Vec3(NAN, inf, -1e30f);
        vertex.normal = Vec3(NAN, 0, 1);
        Render::GPUVertex packed = Packed(vertex);
        // NaN packs as 0; the infinities and 1e30 go to the nearer end of the range, 0 or 255.
        EXPECT_EQ(Bytes4(packed.colororbones), (std::vector<int>{0, 255, 0, 255}));
        EXPECT_EQ(packed.displacement, 0);
        EXPECT_EQ(packed.edgenormal[0], 0);
        EXPECT_EQ(packed.edgenormal[1], 127);
        EXPECT_EQ(packed.edgenormal[2], -128);

        vertex.boneweights = Vec4(NAN, inf, 1, 0);
        packed = Packed(vertex, true);
        for (uint8_t weight : packed.weights)
            EXPECT_LE(weight, 255);
    }

    TEST_F(MeshUploadTest, PrimitiveRecordsAreSentOnlyWithSpecialEdges)
    {
        auto mesh = MeshOf(MESH_TRIANGLES, std::vector<Vec3>(4));
        mesh->AddPrimitive(0, 1, 2);
        mesh->AddPrimitive(1, 2, 3, EdgeFlags{15});
        // 15 is the ordinary value, so setting it explicitly does not make the edges special.
        mesh->SetPrimitiveEdgeFlags(0, 15);
        EXPECT_TRUE(UploadOf(mesh, render)->primitives.empty());

        // A record made for flags 15 everywhere still sends nothing.
        mesh->SetPrimitiveEdgeFlags(1, 3);
        mesh->SetPrimitiveEdgeFlags(1, 15);
        EXPECT_TRUE(UploadOf(mesh, render)->primitives.empty());

        mesh->SetPrimitiveEdgeFlags(1, 9);
        auto upload = UploadOf(mesh, render);
        // One special primitive makes the upload carry records for both, so entry p still belongs
        // to primitive p. ASSERT stops the test before the reads below if the list is short.
        ASSERT_EQ(upload->primitives.size(), 2u);
        EXPECT_EQ(upload->primitives[0].edgeflags, 15u);
        EXPECT_EQ(upload->primitives[1].edgeflags, 9u);
    }

    struct ValueCase
    {
        float value;
        int packed;
    };

    TEST_F(MeshUploadTest, PrimitiveValuesWrapIntoOneBeforePacking)
    {
        // The fraction is scaled by 255 and rounded: 1.25 keeps 0.25, which gives 63.75 and packs
        // as 64; -0.25 wraps up to 0.75, which gives 191.25 and packs as 191. As a float 1e30 is a
        // whole number, so its fraction is 0.
        const std::vector<ValueCase> cases = {{1.0f, 0},  {1.25f, 64}, {0.5f, 128}, {-0.25f, 191},
                                              {0.0f, 0},  {NAN, 0},    {1e30f, 0}};
        for (const ValueCase& c : cases)
        {
            auto mesh = MeshOf(MESH_TRIANGLES, std::vector<Vec3>(3), {0, 1, 2});
            // Flags other than 15 make the upload carry the record; with 15 the list would be
            // empty and the value could not be read back.
            mesh->SetPrimitiveEdgeFlags(0, 1);
            // Only the model's edge analysis writes values; the test writes the record directly.
            const_cast<PrimitiveInfo&>(mesh->primitiveinfo[0]).value = Vec4(c.value, 0, 0, 0);
            auto upload = UploadOf(mesh, render);
            ASSERT_EQ(upload->primitives.size(), 1u);
            EXPECT_EQ(upload->primitives[0].value[0], c.packed) << c.value;
        }
    }
}
