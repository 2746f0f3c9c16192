/*
 * Checks how brush records of the earlier scene format are imported: brushes of equal settings
 * come out as one merged model, while prefabs and loads without that step keep their brushes. Each
 * test fills a LegacyWriter with records, loads what it writes and sorts the scene's entities by
 * type to see which brushes are left and which models took their place. The set-up writes a
 * material file first, because the records made afterwards name it on their faces. Vertex counts
 * measure the merge: a whole box gives 24.
 */
#include "LegacyTestSupport.h"

#include "image/Material.h"
#include "scene/Brush.h"
#include "scene/Face.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/Prefab.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class LegacyBrushTest : public LegacyImportTest
    {
    protected:
        // Makes a box with half extent 0.5 centred at x; `top`, if given, replaces `wall` on one
        // face. The payload is built by the writer passed in, so the record belongs in that
        // writer's list. SetUp must have set `wall` before.
        LegacyRecord BrushRecord(LegacyWriter& writer, int id, const std::string& name, float x,
                                 const std::string& top = {})
        {
            LegacyRecord record;
            record.code = 13;
            record.id = id;
            record.name = name;
            record.position[0] = x;
            record.payload = writer.BoxBrush(0.5f, wall, top);
            return record;
        }

        static std::vector<std::shared_ptr<Model>> ModelsOf(const LegacyScene& scene)
        {
            std::vector<std::shared_ptr<Model>> models;
            for (const auto& entity : scene.entities)
                if (auto model = std::dynamic_pointer_cast<Model>(entity))
                    models.push_back(model);
            return models;
        }

        static std::vector<std::shared_ptr<Brush>> BrushesOf(const LegacyScene& scene)
        {
            std::vector<std::shared_ptr<Brush>> found;
            for (const auto& entity : scene.entities)
                if (auto brush = std::dynamic_pointer_cast<Brush>(entity))
                    found.push_back(brush);
            return found;
        }

        // The model must have at least one entry in `lods`, since front() on an empty list is
        // undefined.
        static std::vector<std::shared_ptr<Mesh>> MeshesOf(const Model& model)
        {
            return model.lods.front()->meshes;
        }

        void SetUp() override
        {
            // A fatal assertion inside the base set-up returns only from that function; this
            // wrapper makes it end here too, before `folder` is used.
            ASSERT_NO_FATAL_FAILURE(LegacyImportTest::SetUp());
            // The face material: "wall.mat" is read from its JSON sibling.
            folder.Write("wall.json", R"({"material": {"color": [1, 0, 0, 1]}})");
            wall = folder.Path("wall.mat");
        }

        std::string wall;
    };

    TEST_F(LegacyBrushTest, BrushesOfEqualSettingsShareOneModelAndMesh)
    {
        for (int version : {25, 26, 43})
        {
            SCOPED_TRACE("version " + std::to_string(version));
            LegacyWriter writer(version);
            writer.records = {BrushRecord(writer, 1, "left", -2), BrushRecord(writer, 2, "right", 2)};
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            // Merged brushes leave the entity list, and only the model stands for them.
            EXPECT_TRUE(BrushesOf(*import.scene).empty());
            const auto models = ModelsOf(*import.scene);
            ASSERT_EQ(models.size(), 1u);
            const auto meshes = MeshesOf(*models[0]);
            ASSERT_EQ(meshes.size(), 1u);
            // 2 brushes x 6 faces x 4 corners = 48, and two triangles for each face give 2 x 6 x 2
            // = 24.
            EXPECT_EQ(meshes[0]->CountVertices(), 48);
            EXPECT_EQ(meshes[0]->CountPrimitives(), 24);
            ASSERT_TRUE(meshes[0]->GetMaterial());
            EXPECT_EQ(meshes[0]->GetMaterial()->path, RealPath(WString(folder.Path("wall.json"))));
            // World-space positions, around the two brush centres.
            const Aabb bounds = models[0]->GetBounds(BOUNDS_LOCAL);
            // Centres at x = -2 and 2 with half extent 0.5 reach from -2.5 to 2.5; positions left
            // relative to each brush would span only -0.5 to 0.5.
            EXPECT_TRUE(Near(bounds.min, Vec3(-2.5f, -0.5f, -0.5f)));
            EXPECT_TRUE(Near(bounds.max, Vec3(2.5f, 0.5f, 0.5f)));
        }
    }

    // Corners 0, 1, 2, 3 of a face become the triangles 0, 1, 2 and 0, 2, 3, both starting at the
    // first corner.
    TEST_F(LegacyBrushTest, AFourCorneredFaceIsAFanWithMappedCoordinates)
    {
        LegacyWriter writer(43);
        LegacyRecord record;
        record.code = 13;
        record.id = 1;
        LegacyWriter::BrushFace face;
        face.corners = {0, 1, 2, 3};
        face.translation[0] = 0.25f;
        // A tetrahedron-like solid is not needed: the face merges whatever the brush's other faces are.
        std::vector<LegacyWriter::BrushFace> faces;
        const std::vector<std::vector<int>> corners = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                                                       {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
        for (const auto& list : corners)
        {
            // A copy of the template face keeps the translation of 0.25, so the coordinate check
            // below holds for all six faces.
            LegacyWriter::BrushFace each = face;
            each.corners = list;
            faces.push_back(each);
        }
        const float h = 0.5f;
        // The corner lists above index these eight points: 0 to 3 lie at z = -h, 4 to 7 at z = h.
        record.payload = writer.Brush({{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                       {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
                                      faces);
        writer.records = {record};
        const auto import = Load(writer);
        ASSERT_TRUE(import.loaded);
        const auto models = ModelsOf(*import.scene);
        ASSERT_EQ(models.size(), 1u);
        const auto mesh = MeshesOf(*models[0]).at(0);
        // 6 faces x 4 corners: each face has vertices of its own, so the eight points are not
        // shared.
        ASSERT_EQ(mesh->CountVertices(), 24);
        EXPECT_EQ(mesh->GetPrimitiveVertex(0, 0), 0u);
        EXPECT_EQ(mesh->GetPrimitiveVertex(0, 1), 1u);
        EXPECT_EQ(mesh->GetPrimitiveVertex(0, 2), 2u);
        EXPECT_EQ(mesh->GetPrimitiveVertex(1, 0), 0u);
        EXPECT_EQ(mesh->GetPrimitiveVertex(1, 1), 2u);
        EXPECT_EQ(mesh->GetPrimitiveVertex(1, 2), 3u);
        // u = x / (1 * 156.25) + 0.25 with the U axis along x and no material (mapping scale 1).
        for (int v = 0; v < mesh->CountVertices(); ++v)
        {
            // At x = -0.5 the expected u is -0.0032 + 0.25 = 0.2468; v has no translation, so z =
            // 0.5 gives 0.0032.
            const Vec3 p = mesh->GetVertexPosition(v);
            EXPECT_NEAR(mesh->GetVertexTexCoords(v).x, p.x / 156.25f + 0.25f, 1e-5f);
            EXPECT_NEAR(mesh->GetVertexTexCoords(v).y, p.z / 156.25f, 1e-5f);
        }
    }

    // Four boxes end as two models: colour keeps red and blue apart, and the other two, one for
    // its shadow setting and one for its script, join no model.
    TEST_F(LegacyBrushTest, SettingsSplitTheMergeModelsAndSomeBrushesStayAlone)
    {
        LegacyWriter writer(43);
        auto red = BrushRecord(writer, 1, "red", 0);
        red.color[1] = 0;
        red.color[2] = 0;
        auto blue = BrushRecord(writer, 2, "blue", 3);
        blue.color[0] = 0;
        blue.color[1] = 0;
        auto unshadowed = BrushRecord(writer, 3, "excluded", 6);
        // Were this brush merged, its untouched white colour would show up as a third model.
        unshadowed.shadows = 3;
        auto scripted = BrushRecord(writer, 4, "scripted", 9);
        scripted.scripts = {{"Scripts/door.lua", {}}};
        writer.records = {red, blue, unshadowed, scripted};
        const auto import = Load(writer);
        ASSERT_TRUE(import.loaded);
        // Unmerged brushes are built but still leave the list.
        EXPECT_TRUE(BrushesOf(*import.scene).empty());
        const auto models = ModelsOf(*import.scene);
        ASSERT_EQ(models.size(), 2u);
        EXPECT_EQ(models[0]->GetColor(), Vec4(1, 0, 0, 1));
        EXPECT_EQ(models[1]->GetColor(), Vec4(0, 0, 1, 1));
        for (const auto& model : models)
            EXPECT_EQ(MeshesOf(*model).at(0)->CountVertices(), 24);
    }

    // A face whose material is caulk.mat, in lower or upper case, is left out of the mesh: 24 - 4
    // = 20 vertices. The same file name inside a folder does not count, so that box keeps all 24.
    TEST_F(LegacyBrushTest, CaulkFacesAddNothing)
    {
        const struct
        {
            std::string top;
            int vertices;
        } cases[] = {{"caulk.mat", 20}, {"CAULK.MAT", 20}, {"tools/caulk.mat", 24}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.top);
            LegacyWriter writer(43);
            writer.records = {BrushRecord(writer, 1, "box", 0, c.top)};
            const auto import = Load(writer);
            ASSERT_TRUE(import.loaded);
            const auto models = ModelsOf(*import.scene);
            ASSERT_EQ(models.size(), 1u);
            int vertices = 0;
            for (const auto& mesh : MeshesOf(*models[0]))
                vertices += mesh->CountVertices();
            EXPECT_EQ(vertices, c.vertices);
        }
    }

    // Tries two ways of leaving out the merge on the same records: a file named ".pfb", and a
    // scene loaded with the flag 0x100000.
    TEST_F(LegacyBrushTest, WithoutTheStaticStepBrushesStayAsTheyAre)
    {
        LegacyWriter writer(43);
        writer.records = {BrushRecord(writer, 1, "left", -2), BrushRecord(writer, 2, "right", 2)};
        for (const bool asprefab : {false, true})
        {
            const auto import = asprefab ? Load(writer.File(), LOAD_DEFAULT, true, "walls.pfb")
                                         : Load(writer, LoadFlags(0x100000));
            ASSERT_TRUE(import.loaded);
            const auto brushes = BrushesOf(*import.scene);
            ASSERT_EQ(brushes.size(), 2u);
            EXPECT_TRUE(ModelsOf(*import.scene).empty());
            // Brushes left alone must still be whole, with six faces, built meshes and a face
            // material.
            EXPECT_EQ(brushes[0]->CountFaces(), 6);
            EXPECT_FALSE(brushes[0]->meshes.empty());
            EXPECT_TRUE(brushes[0]->GetFace(0)->GetMaterial());
        }
    }

    // A ".pfb" file is read as a prefab, whose brushes stay as they are; a ".map" file is read as a scene, whose
    // brushes of equal settings are merged into one model, each brush left with the merge's stub material and no
    // pick mode. Loading either as a prefab keeps that difference.
    TEST_F(LegacyBrushTest, APfbFileIsReadAsAPrefabAndAMapFileAsAScene)
    {
        LegacyWriter writer(43);
        writer.records = {BrushRecord(writer, 1, "left", -2), BrushRecord(writer, 2, "right", 2)};
        // The same bytes go out under each name, so only the extension can cause a difference.
        const std::string bytes = writer.File();
        for (const char* name : {"walls.pfb", "walls.PFB", "walls.map", "walls.MAP"})
        {
            SCOPED_TRACE(name);
            const bool prefab = std::string(name).find("pfb") != std::string::npos ||
                                std::string(name).find("PFB") != std::string::npos;
            const auto instance = LoadPrefab(world, WString(folder.Write(name, bytes)), LOAD_DEFAULT);
            ASSERT_TRUE(instance);
            // The first record's brush is the root either way, even where the merge has taken it
            // off the scene's list.
            const auto brush = std::dynamic_pointer_cast<Brush>(instance);
            ASSERT_TRUE(brush) << "the first brush is the root";
            EXPECT_EQ(brush->name, WString(u"left"));
            ASSERT_GT(brush->CountFaces(), 0);
            const auto material = brush->GetFace(0)->GetMaterial();
            ASSERT_TRUE(material);
            // Comparing with `prefab` tests both directions: the wall material must be there for
            // ".pfb" and must not be there for ".map".
            EXPECT_EQ(material->path == RealPath(WString(folder.Path("wall.json"))), prefab)
                << "the face's own material, or the merge's stub";
            EXPECT_EQ(brush->GetPickMode() == 0, !prefab);
        }
    }
}
