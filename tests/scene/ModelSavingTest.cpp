#include "MeshTestSupport.h"

#include "../support/TempFolder.h"

#include "assets/Plugin.h"
#include "image/Material.h"
#include "image/Texture.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelExport.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
    std::string FileBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The file's lines without their CR LF ends; a line ending otherwise is kept visible as "<bare LF>".
    std::vector<std::string> FileLines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::istringstream text(FileBytes(path));
        std::string line;
        while (std::getline(text, line))
            lines.push_back(!line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line + "<bare LF>");
        return lines;
    }

    class ModelSavingTest : public SceneTest
    {
    protected:
        std::shared_ptr<Model> Triangle(const std::shared_ptr<Material>& material = nullptr)
        {
            auto model = CreateModel(world);
            auto mesh = model->AddMesh(MESH_TRIANGLES);
            mesh->AddVertex(0.5f, 0, 0, 0, 0, -1, 0, 0);
            mesh->AddVertex(1, 0, 0, 0, 0, -1, 1, 0.25f);
            mesh->AddVertex(0, 1e-7f, 0, 0, 0, -1, 0, 1);
            mesh->AddPrimitive(0, 1, 2);
            if (material)
                mesh->SetMaterial(material);
            return model;
        }

        TempFolder folder;
        PrintedLines printed;
    };

    // Positions and normals are mirrored in x, texture v flipped, triangle corners reversed, numbers in the short
    // stream form; the second mesh's corners count on from the first mesh's vertices.
    TEST_F(ModelSavingTest, ObjFilesMirrorAndNumberTheVertices)
    {
        auto model = Triangle();
        auto quad = model->AddMesh(MESH_QUADS);
        for (int n = 0; n < 4; ++n)
            quad->AddVertex(float(n), 2, 0);
        quad->AddPrimitive(0, 1, 2, 3);
        const std::string path = folder.Path("plain.obj");
        ASSERT_TRUE(SaveModel(model, WString(path), SAVE_QUIET));

        const auto lines = FileLines(path);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "# Exported from Vornek");
        EXPECT_EQ(lines[1], "# vornek.example<bare LF>");
        EXPECT_EQ(lines[2], "");
        const std::vector<std::string> body(lines.begin() + 3, lines.end());
        EXPECT_THAT(body, ElementsAre("o Mesh1", "v -0.5 0 0", "v -1 0 0", "v -0 1e-07 0", "vn -0 0 -1", "vn -0 0 -1",
                                      "vn -0 0 -1", "vt 0 1", "vt 1 0.75", "vt 0 0", "f 3/3/3 2/2/2 1/1/1", "o Mesh2",
                                      "v -0 2 0", "v -1 2 0", "v -2 2 0", "v -3 2 0", "vn -0 0 0", "vn -0 0 0",
                                      "vn -0 0 0", "vn -0 0 0", "vt 0 1", "vt 0 1", "vt 0 1", "vt 0 1",
                                      "f 4/4/4 5/5/5 6/6/6 7/7/7"));
        EXPECT_FALSE(folder.Exists("plain.mtl"));
    }

    // The library lists a default block, then each material once in order of first use, with its colour, alpha and
    // texture files copied beside the OBJ; materials of the same name get distinct library names.
    TEST_F(ModelSavingTest, ObjMaterialsGoToALibraryWithTheirTextures)
    {
        folder.MakeFolder("textures");
        folder.MakeFolder("out");
        folder.Write("textures/stone.png", "not really a png");
        auto stone = CreateMaterial();
        stone->name = u" Old stone ";
        stone->SetColor(0.5f, 0.25f, 1, 0.5f);
        auto texture = std::make_shared<Texture>();
        texture->path = WString(folder.Path("textures/stone.png"));
        stone->SetTexture(texture, TEXTURE_BASE);
        auto twin = CreateMaterial();
        twin->name = u"Oldstone";

        auto model = Triangle(stone);
        auto second = Triangle(twin);
        second->SetParent(model);
        auto bare = Triangle();
        bare->SetParent(model);
        auto again = Triangle(stone);
        again->SetParent(model);

        const std::string path = folder.Path("out/scene.obj");
        ASSERT_TRUE(SaveModel(model, WString(path), SAVE_QUIET));
        const auto lines = FileLines(path);
        EXPECT_EQ(lines[3], "mtllib scene.mtl");
        std::vector<std::string> uses;
        for (const std::string& line : lines)
            if (line.rfind("usemtl", 0) == 0)
                uses.push_back(line);
        // Collapsing joins the two meshes of one material.
        EXPECT_THAT(uses, ElementsAre("usemtl Oldstone", "usemtl Oldstone_2", "usemtl default"));
        EXPECT_THAT(FileLines(folder.Path("out/scene.mtl")),
                    ElementsAre("# Exported from Vornek", "# vornek.example<bare LF>", "", "newmtl default",
                                "newmtl Oldstone", "Kd 0.5 0.25 1", "d 0.5", "map_Kd stone.png", "newmtl Oldstone_2"));
        EXPECT_EQ(FileBytes(folder.Path("out/stone.png")), "not really a png");
    }

    TEST_F(ModelSavingTest, ObjFailsWhereTheFileCannotBeMade)
    {
        EXPECT_FALSE(SaveModel(Triangle(), WString(folder.Path("missing/folder/x.obj")), SAVE_QUIET));
    }

    // Other extensions go to the first plug-in that saves them: it gets the model's description as compact JSON
    // ending in a zero byte, and what it returns becomes the file.
    TEST_F(ModelSavingTest, OtherExtensionsGoThroughAPluginThatSavesThem)
    {
        auto model = Triangle();
        model->name = u"Crate";
        const std::string path = folder.Path("crate.tmdl");
        EXPECT_FALSE(SaveModel(model, WString(path), SAVE_DEFAULT));
        EXPECT_THAT(printed.lines, ElementsAre(HasSubstr("Saving model"),
                                               "Error: No plugin found for file extension tmdl."));

        const auto plugin = LoadPlugin(u"TestModel", LOAD_QUIET);
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(SaveModel(model, WString(path), SAVE_QUIET));
        const std::string saved = FileBytes(path);
        const auto end = saved.find('\n');
        ASSERT_NE(end, std::string::npos);
        const auto description = nlohmann::json::parse(saved.substr(0, end), nullptr, false);
        ASSERT_TRUE(description.is_object()) << saved;
        EXPECT_EQ(description.value("name", ""), "Crate");
        EXPECT_FALSE(description.contains("model"));
        EXPECT_EQ(saved.substr(0, end).find('\t'), std::string::npos);
        EXPECT_THAT(saved.substr(end), HasSubstr("terminated"));

        // A plug-in that writes the file itself and returns nothing has still saved it.
        const std::string own = folder.Path("crate.tsav");
        EXPECT_TRUE(SaveModel(model, WString(own), SAVE_QUIET));
        EXPECT_EQ(FileBytes(own), "written by the plug-in");

        // A destination that cannot be created after the plug-in answered is an error.
        const std::string unwritable = folder.Path("missing/crate.tmdl");
        printed.lines.clear();
        EXPECT_FALSE(SaveModel(model, WString(unwritable), SAVE_DEFAULT));
        EXPECT_THAT(printed.lines, ElementsAre(HasSubstr("Saving model"),
                                               "Error: Failed to write file \"" + unwritable + "\"."));
    }

    // An entity saved alone is a scene file of one entity with its data block beside it; in text form there is no
    // data file, and an old one is removed.
    TEST_F(ModelSavingTest, AnEntitySavedAloneIsASceneFileOfOne)
    {
        auto model = Triangle();
        model->name = u"Alone";
        const std::string path = folder.Path("alone.json");
        ASSERT_TRUE(SaveEntityFile(model, WString(path), nullptr, SAVE_DEFAULT));
        const auto document = nlohmann::json::parse(FileBytes(path));
        ASSERT_EQ(document["scene"]["entities"].size(), 1u);
        EXPECT_EQ(document["scene"]["entities"][0]["name"], "Alone");
        EXPECT_NE(FileBytes(path).find("\n\t"), std::string::npos);
        EXPECT_TRUE(folder.Exists("alone.bin"));

        ASSERT_TRUE(SaveEntityFile(model, WString(path), nullptr, SAVE_ASCII));
        EXPECT_FALSE(folder.Exists("alone.bin"));
        EXPECT_FALSE(SaveEntityFile(model, WString(folder.Path("alone.bin")), nullptr, SAVE_DEFAULT));
    }
}
