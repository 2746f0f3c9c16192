/*
 * Saves brushes into a JSON record plus a binary block, loads them into new brushes and compares
 * the two. The record holds counts and byte offsets, while vertices and corner indices lie in the
 * block, so both parts must stay together from Save to Load. Several tests alter the record or the
 * block between the two steps to see what the loader accepts, warns about or refuses. The scene
 * object carries the materials that records refer to by number.
 */
#include "../support/TempFolder.h"
#include "SceneTestSupport.h"

#include "image/Material.h"
#include "physics/Collider.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"
#include "scene/Brush.h"
#include "scene/ConvexHull.h"
#include "scene/Face.h"
#include "scene/Mesh.h"
#include "scenefile/Map.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::HasSubstr;

namespace
{
    // One brush entry of a scene: its JSON object and the scene's data block.
    struct SavedBrush
    {
        nlohmann::json entry = nlohmann::json::object();
        std::shared_ptr<BufferStream> data = CreateBufferStream();
        std::shared_ptr<Map> scene = CreateMap();
    };

    // Save and Load wrap the brush's own functions around one SavedBrush. Load takes its argument
    // by reference and rewinds the stream, so a record can be damaged in place first.
    class BrushFileTest : public SceneTest
    {
    protected:
        static SavedBrush Save(const std::shared_ptr<Brush>& brush)
        {
            SavedBrush saved;
            EXPECT_TRUE(brush->Save(saved.entry, saved.data, saved.scene, 0));
            // Saving collects materials in one list and loading looks them up in another. Copying
            // the list lets material numbers in the record resolve to the same objects.
            saved.scene->materials = saved.scene->savedmaterials;
            return saved;
        }

        // Loads the entry into a new brush; the printed lines go to printed.
        std::shared_ptr<Brush> Load(SavedBrush& saved, bool& loaded, std::string& printed)
        {
            auto brush = CreateBrush(world);
            // Saving leaves the stream at its end, so it is rewound before the load.
            saved.data->Seek(0);
            // The capture ends before any expectation runs, so a failing check in the caller still
            // prints normally.
            testing::internal::CaptureStdout();
            loaded = brush->Load(saved.entry, saved.data, saved.scene, 0);
            printed = testing::internal::GetCapturedStdout();
            return brush;
        }

        // For records that must load; the captured lines become the failure message.
        std::shared_ptr<Brush> Load(SavedBrush& saved)
        {
            bool loaded = false;
            std::string printed;
            auto brush = Load(saved, loaded, printed);
            EXPECT_TRUE(loaded) << printed;
            return brush;
        }
    };

    TEST_F(BrushFileTest, AUnitBoxWritesItsArraysAndNoMaterial)
    {
        // The vertex array opens the block, hence offset 0. Keys with default values, such as a
        // missing material or a visible face, are left out of the record.
        auto box = CreateBoxBrush(world, 1, 1, 1);
        auto saved = Save(box);
        const auto& record = saved.entry["brush"];
        EXPECT_EQ(record["vertexcount"], 8);
        EXPECT_EQ(record["vertices"], 0);
        ASSERT_EQ(record["faces"].size(), 6u);
        for (const auto& face : record["faces"])
        {
            EXPECT_EQ(face["indicecount"], 4);
            EXPECT_TRUE(face["mappingplane"].is_array());
            EXPECT_FALSE(face.contains("material"));
            EXPECT_FALSE(face.contains("hidden"));
        }
        EXPECT_FALSE(record.contains("material"));
        // Eight vertices of three floats, then four 16-bit corners per face; the entity's own keys follow.
        EXPECT_EQ(record["faces"][5]["indices"], 96u + 5u * 8u);
        EXPECT_GE(saved.data->GetSize(), 96u + 6u * 8u);
    }

    // The hull collider is made again from the vertices on loading, so the record carries none; the brush keeps
    // its collider and its body through the save.
    TEST_F(BrushFileTest, TheHullColliderIsLeftOutOfTheRecordAndKept)
    {
        auto box = CreateBoxBrush(world, 1, 2, 3);
        const auto collider = box->GetCollider();
        ASSERT_TRUE(collider);
        const auto* body = box->GetPhysicsNode();
        // Lets the physics work caused by creating the box run first and clears its log, so that
        // lines found after the save can only come from the save.
        RunPhysics();
        twins.Clear();
        auto saved = Save(box);
        EXPECT_FALSE(saved.entry.contains("collider"));
        EXPECT_TRUE(saved.scene->savedcolliders.empty());
        EXPECT_EQ(box->GetCollider(), collider);
        EXPECT_EQ(box->GetPhysicsNode(), body);
        RunPhysics();
        EXPECT_TRUE(twins.Lines().empty()) << "nothing reached the twins";
        const auto loaded = Load(saved);
        ASSERT_TRUE(loaded->GetCollider());
        // The sides 1, 2 and 3 show as half sizes, which proves that the collider was rebuilt from
        // the loaded vertices.
        EXPECT_TRUE(Near(loaded->GetCollider()->GetBounds().max, Vec3(0.5f, 1, 1.5f)));
    }

    TEST_F(BrushFileTest, LoadingGivesBackVerticesCornersMappingAndSwitches)
    {
        // Sizes whose halves need every bit of a float.
        auto box = CreateBoxBrush(world, 0.246913578f, 2.0f / 3.0f, 14.5f);
        box->GetFace(1)->SetHidden(true);
        box->GetFace(2)->SetTextureMappingTranslation(0.5f, -2);
        box->GetFace(2)->SetTextureMappingScale(3, 4);
        box->GetFace(2)->SetTextureMappingRotation(30);
        box->Build();
        auto saved = Save(box);
        auto loaded = Load(saved);
        ASSERT_EQ(loaded->CountVertices(), 8);
        // Compared exactly, without a tolerance: each float must come back bit for bit.
        for (int v = 0; v < 8; ++v)
            EXPECT_EQ(loaded->GetVertexPosition(v), box->GetVertexPosition(v));
        ASSERT_EQ(loaded->CountFaces(), 6);
        for (int f = 0; f < 6; ++f)
        {
            EXPECT_EQ(loaded->GetFace(f)->indices, box->GetFace(f)->indices);
            EXPECT_EQ(loaded->GetFace(f)->basemappingplanes, box->GetFace(f)->basemappingplanes);
        }
        EXPECT_TRUE(loaded->GetFace(1)->GetHidden());
        EXPECT_FALSE(loaded->GetFace(0)->GetHidden());
        EXPECT_EQ(loaded->GetFace(2)->GetTextureMappingTranslation(), Vec2(0.5f, -2));
        EXPECT_EQ(loaded->GetFace(2)->GetTextureMappingScale(), Vec2(3, 4));
        EXPECT_EQ(loaded->GetFace(2)->GetTextureMappingRotation(), 30);
        // Built on load.
        ASSERT_EQ(loaded->meshes.size(), 1u);
        // The hidden face is left out of the mesh, so five faces with four vertices each give 20.
        // As no face has a material, they share one mesh.
        EXPECT_EQ(loaded->meshes[0]->CountVertices(), 20);
    }

    TEST_F(BrushFileTest, MaterialsAreStoredOnceForTheBrushOrPerFace)
    {
        // The material is saved and loaded again so that it has a path; one made in code has none
        // and is stored by number instead, as the second half of this test shows.
        TempFolder folder;
        auto stored = CreateMaterial();
        ASSERT_TRUE(stored->Save(WString::FromUtf8Lossy(folder.Path("stone.mat")), SAVE_DEFAULT));
        auto fromfile = LoadMaterial(WString::FromUtf8Lossy(folder.Path("stone.mat")));
        ASSERT_NE(fromfile, nullptr);
        auto shared = CreateBoxBrush(world, 1, 1, 1);
        // With one material on all six faces the record names it once at the brush, and loading
        // must hand it back to each face.
        shared->SetMaterial(fromfile);
        auto saved = Save(shared);
        ASSERT_TRUE(saved.entry["brush"].contains("material"));
        EXPECT_TRUE(saved.entry["brush"]["material"]["path"].is_string());
        for (const auto& face : saved.entry["brush"]["faces"])
            EXPECT_FALSE(face.contains("material"));
        auto loaded = Load(saved);
        for (const auto& face : loaded->faces)
            EXPECT_EQ(face->GetMaterial(), fromfile);

        // Two materials made in code: each face names its own through the scene's list.
        auto red = CreateMaterial(), blue = CreateMaterial();
        auto mixed = CreateBoxBrush(world, 1, 1, 1);
        for (int f = 0; f < 6; ++f)
            mixed->GetFace(f)->SetMaterial(f < 3 ? red : blue);
        auto two = Save(mixed);
        EXPECT_FALSE(two.entry["brush"].contains("material"));
        EXPECT_EQ(two.scene->savedmaterials.size(), 2u);
        // Material numbers start at 1 in the order of first use: faces 0 to 2 give red number 1,
        // faces 3 to 5 give blue number 2.
        EXPECT_EQ(two.entry["brush"]["faces"][0]["material"], 1);
        EXPECT_EQ(two.entry["brush"]["faces"][5]["material"], 2);
        auto back = Load(two);
        EXPECT_EQ(back->GetFace(0)->GetMaterial(), red);
        EXPECT_EQ(back->GetFace(5)->GetMaterial(), blue);
        // One mesh per material in use.
        ASSERT_EQ(back->meshes.size(), 2u);
    }

    TEST_F(BrushFileTest, MixedCaseCountKeysLoadLikeTheLowerCaseOnes)
    {
        auto saved = Save(CreateBoxBrush(world, 1, 1, 1));
        auto& record = saved.entry["brush"];
        // Each count is moved to its mixed-case key and the lower-case one erased, so the loader
        // can find it only under the new spelling.
        record["vertexCount"] = record["vertexcount"];
        record.erase("vertexcount");
        for (auto& face : record["faces"])
        {
            face["indiceCount"] = face["indicecount"];
            face.erase("indicecount");
        }
        // The saver writes this key only for hidden faces; an explicit false must be read as a
        // value and not merely as the key being present.
        record["faces"][0]["hidden"] = false;
        record["faces"][1].erase("mappingplane");
        auto loaded = Load(saved);
        EXPECT_EQ(loaded->CountVertices(), 8);
        EXPECT_EQ(loaded->GetFace(5)->CountIndices(), 4);
        EXPECT_FALSE(loaded->GetFace(0)->GetHidden());
        // Default planes for the face that had none, chosen at the build.
        EXPECT_TRUE(loaded->GetFace(1)->mappinginitialised);
        EXPECT_EQ(std::fabs(loaded->GetFace(1)->basemappingplanes[0].GetNormal().Length()), 1.0f);
    }

    TEST_F(BrushFileTest, DamagedRecordsFailFastWithAnErrorLine)
    {
        // Each case spoils one thing in an otherwise good record, so a refusal can be traced to
        // that damage.
        struct Case
        {
            const char* name;
            std::function<void(SavedBrush&)> damage;
        };
        // Counts and offsets have to be checked before memory is reserved or read. The largest
        // 64-bit offset plus the 96 bytes of vertices wraps round to 95, so a check that simply
        // adds the two would let it through.
        const Case cases[] = {
            {"huge vertex count", [](SavedBrush& s) { s.entry["brush"]["vertexcount"] = 0xFFFFFFFFu; }},
            {"vertex offset past the block", [](SavedBrush& s) { s.entry["brush"]["vertices"] = 1000; }},
            {"offset that overflows", [](SavedBrush& s) { s.entry["brush"]["vertices"] = std::numeric_limits<uint64_t>::max(); }},
            {"negative count", [](SavedBrush& s) { s.entry["brush"]["vertexcount"] = -1; }},
            {"count as text", [](SavedBrush& s) { s.entry["brush"]["vertexcount"] = "8"; }},
            {"huge corner count", [](SavedBrush& s) { s.entry["brush"]["faces"][3]["indicecount"] = 0x7FFFFFFF; }},
            {"block truncated mid-array",
             [](SavedBrush& s) {
                 // 100 bytes hold the 96 bytes of vertices and only two of the first face's four
                 // corners, so the vertex array still fits and the fault shows up in the faces.
                 auto buffer = CreateBuffer(100);
                 s.data->Seek(0);
                 s.data->Read(buffer->Data(), 100);
                 s.data = CreateBufferStream(buffer);
             }},
            {"corner past the vertices",
             [](SavedBrush& s) {
                 // Overwrites the first corner of the third face in the block; with eight vertices
                 // the valid corners are 0 to 7.
                 s.data->Seek(s.entry["brush"]["faces"][2]["indices"].get<uint64_t>());
                 s.data->WriteShort(9);
             }},
            {"faces not a list", [](SavedBrush& s) { s.entry["brush"]["faces"] = 3; }},
            {"no brush member", [](SavedBrush& s) { s.entry.erase("brush"); }},
        };
        for (const Case& c : cases)
        {
            // A fresh record for each case, since the damage is done in place.
            auto saved = Save(CreateBoxBrush(world, 1, 1, 1));
            c.damage(saved);
            bool loaded = true;
            std::string printed;
            auto brush = Load(saved, loaded, printed);
            EXPECT_FALSE(loaded) << c.name;
            EXPECT_THAT(printed, HasSubstr("Error: Invalid brush data")) << c.name;
            // Even after a refusal the brush may hold no more than the eight vertices that were
            // really stored, whatever count the record claimed.
            EXPECT_LE(brush->CountVertices(), 8) << c.name;
        }
    }

    TEST_F(BrushFileTest, AMappingPlaneOfTheWrongTypeIsSkippedWithAWarning)
    {
        auto saved = Save(CreateBoxBrush(world, 1, 1, 1));
        // Text among the numbers, and a plane of two numbers instead of four: such planes are
        // passed over while the rest of the brush still loads.
        saved.entry["brush"]["faces"][0]["mappingplane"][0][2] = "x";
        saved.entry["brush"]["faces"][1]["mappingplane"][1] = {1, 2};
        // Booleans count as numbers here, true as 1 and false as 0, so this plane is accepted as
        // (1, 0, 0, 5).
        saved.entry["brush"]["faces"][2]["mappingplane"][0] = {true, false, 0, 5};
        bool loaded = false;
        std::string printed;
        auto brush = Load(saved, loaded, printed);
        EXPECT_TRUE(loaded);
        EXPECT_THAT(printed, HasSubstr("Warning:"));
        EXPECT_EQ(brush->GetFace(2)->basemappingplanes[0], Plane(1, 0, 0, 5));
    }

    TEST_F(BrushFileTest, CornersThatDoNotFitSixteenBitsAreNotSaved)
    {
        auto brush = CreateBrush(world);
        // Makes vertices 0 to 65537. Cut to 16 bits, corner 65537 would become 1 and silently name
        // another vertex, so saving has to refuse it.
        for (int v = 0; v < 65538; ++v)
            brush->AddVertex(float(v), 0, 0);
        auto face = brush->AddFace(nullptr);
        for (int corner : {0, 1, 65537})
            face->AddIndice(corner);
        SavedBrush saved;
        testing::internal::CaptureStdout();
        // Calls the brush directly, because the fixture's Save expects success.
        EXPECT_FALSE(brush->Save(saved.entry, saved.data, saved.scene, 0));
        EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Error:"));
    }

    TEST_F(BrushFileTest, ABrushWithoutFacesSavesAnEmptyFaceList)
    {
        // The record keeps its face list, empty but present, and the lone vertex survives the
        // round trip. With no faces there is no common material to write either.
        auto brush = CreateBrush(world);
        brush->AddVertex(1, 2, 3);
        auto saved = Save(brush);
        EXPECT_TRUE(saved.entry["brush"]["faces"].empty());
        EXPECT_FALSE(saved.entry["brush"].contains("material"));
        auto loaded = Load(saved);
        EXPECT_EQ(loaded->GetVertexPosition(0), Vec3(1, 2, 3));
    }
}
