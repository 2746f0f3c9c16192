// OBJ files written here, by the engine's own OBJ export and by others (assimp's sample models, compared with what
// assimp reads from them), loaded into model assets.
#include "tests/loaders/LoaderTestSupport.h"

#include "image/Material.h"
#include "image/Texture.h"
#include "image/DdsWriter.h"
#include "loaders/OBJModelLoader.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"
#include "scene/ModelExport.h"
#include "scene/ModelPrimitives.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gmock/gmock.h>

#include <cfloat>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Loads OBJ files into models and checks their primitives, vertices, normals, materials and
    // bounds against written numbers, the engine's own box or assimp's reading of the same file.
    // Load writes a text to the project folder and passes its path to LoadPath, which lets the
    // loader fill a ModelBase and takes the model out of it. Meshes and Triangles then look at the
    // first level of detail only. Expected positions have x negated against the file, because the
    // loader mirrors that axis, so comparisons with assimp mirror it back.
    class ObjLoaderTest : public ImageAssetTest
    {
    protected:
        // The model read from the OBJ text (as "<name>" in the project folder); null when the loader said false.
        std::shared_ptr<Model> Load(const std::string& text, const std::string& name = "model.obj")
        {
            return LoadPath(project.Write(name, text));
        }

        std::shared_ptr<Model> LoadPath(const std::string& path)
        {
            auto base = std::make_shared<ModelBase>();
            auto stream = ReadFile(WString(path));
            // A file that cannot be opened and one the loader refuses both come back as null, so a
            // test asserts the model before using it.
            if (!stream || !loader.Load(stream, base, LOAD_DEFAULT))
                return nullptr;
            // The cast gives null when the loader left no model or one of another type, so the
            // tests' null checks cover that too.
            return std::dynamic_pointer_cast<Model>(base->model);
        }

        static std::vector<std::shared_ptr<Mesh>> Meshes(const Model& model)
        {
            // A file without faces may leave no level of detail, and lods[0] must not be touched
            // then. The list is a copy that shares the meshes.
            return model.lods.empty() ? std::vector<std::shared_ptr<Mesh>>{} : model.lods[0]->meshes;
        }

        static int Triangles(const Model& model)
        {
            int count = 0;
            // A quad counts as two triangles, so that totals compare with assimp's triangulated
            // faces: three triangles and one quad give 5.
            for (const auto& mesh : Meshes(model))
                count += int(mesh->CountPrimitives()) * (mesh->primitivetype == MESH_QUADS ? 2 : 1);
            return count;
        }

        Core::OBJModelLoader loader;
    };

    // For unit vectors this is the cosine of the angle between them; the tests ask for more than
    // 0.99, which is within about 8 degrees.
    float Dot(const Vec3& a, const Vec3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
}

TEST_F(ObjLoaderTest, OnlyObjFilesOfModelAssetsAreTaken)
{
    auto base = std::make_shared<ModelBase>();
    // Refused for its name although the content is OBJ; the next line has the right name but the
    // wrong kind of asset.
    EXPECT_FALSE(loader.Load(StreamOf({'v', ' ', '1'}, "model.txt"), base, LOAD_DEFAULT));
    EXPECT_FALSE(loader.Load(StreamOf({'v', ' ', '1'}, "model.obj"), std::make_shared<Texture>(), LOAD_DEFAULT));
    // The extension is matched in either case, and an empty file is a valid one.
    EXPECT_TRUE(loader.Load(StreamOf({}, "MODEL.OBJ"), base, LOAD_DEFAULT));
    EXPECT_THAT(PrintedLines::Lines(), testing::IsEmpty());
}

TEST_F(ObjLoaderTest, FacesBecomePrimitivesOfTheirCornerCount)
{
    struct Case
    {
        const char* what;
        const char* faces;
        int triangles, quads, vertices;
    };
    // Taken in order, the six positions go round a rectangle of 2 x 1, so the first three, four,
    // five or six of them make a face without dents.
    const char* square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\nv -1 0 0\n";
    // "f -3 -2 -1" counts back from the sixth position and names 4, 5 and 6. Two triangles sharing
    // corners 1 and 3 need 4 vertices, but 6 once their normals differ. Indices 0 and 99 name
    // nothing: a face written with four corners then yields no primitive, while five corners with
    // one invalid still yield two triangles. Vertices of a dropped face are counted all the same,
    // hence 3 and 2 with no primitives.
    const Case cases[] = {
        {"triangle", "f 1 2 3\n", 1, 0, 3},
        {"quad", "f 1 2 3 4\n", 0, 1, 4},
        // Every corner of a polygon is kept: n corners make n - 2 triangles.
        {"pentagon", "f 1 2 3 4 5\n", 3, 0, 5},
        {"hexagon", "f 1 2 3 4 5 6\n", 4, 0, 6},
        {"from the end", "f -3 -2 -1\n", 1, 0, 3},
        {"shared corners", "f 1 2 3\nf 1 3 4\n", 2, 0, 4},
        {"same positions, other normals", "vn 0 0 1\nvn 0 0 -1\nf 1//1 2//1 3//1\nf 1//2 3//2 4//2\n", 2, 0, 6},
        {"invalid corner left out", "f 1 2 0 3\n", 0, 0, 3},
        {"invalid corner of a polygon", "f 1 2 3 99 4\n", 2, 0, 4},
        {"repeated corner", "f 1 1 2\n", 0, 0, 2},
        {"comments and tabs", "f\t1 2 3 # a face\n# f 1 2 3\n", 1, 0, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto model = Load(std::string(square) + c.faces);
        ASSERT_NE(model, nullptr);
        // A mesh has a single primitive type, so triangles and quads are summed apart and vertices
        // over all meshes.
        int triangles = 0, quads = 0, vertices = 0;
        for (const auto& mesh : Meshes(*model))
        {
            (mesh->primitivetype == MESH_QUADS ? quads : triangles) += int(mesh->CountPrimitives());
            vertices += mesh->CountVertices();
        }
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(quads, c.quads);
        EXPECT_EQ(vertices, c.vertices);
    }
}

TEST_F(ObjLoaderTest, NumbersAndIndicesInEveryWrittenForm)
{
    struct Case
    {
        const char* token;
        float value;
    };
    // Reading stops at the first character that does not fit, so "2.5abc" is 2.5, and text without
    // a number, nan and inf give 0. 1e400 is beyond even a double and becomes 0, whereas 1e39 fits
    // a double but not a float and is held at FLT_MAX.
    const Case cases[] = {
        {"1.5", 1.5f},  {"+2", 2.0f},      {"-3", -3.0f},       {"1e2", 100.0f},  {".5", 0.5f},
        {"5.", 5.0f},   {"2.5abc", 2.5f},  {"abc", 0.0f},       {"-", 0.0f},      {"nan", 0.0f},
        {"inf", 0.0f},  {"1e400", 0.0f},   {"1e39", FLT_MAX},   {"-1e39", -FLT_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.token);
        // The corners are numbered with a sign, from the end and with a huge number that names nothing.
        auto model = Load(std::string("v ") + c.token + " 0 0\nv 0 1 0\nv 0 0 1\nf +1 -2 3\nf 1 2 99999999999999999999\n");
        ASSERT_NE(model, nullptr);
        const auto meshes = Meshes(*model);
        ASSERT_EQ(meshes.size(), 1u);
        // With three positions, -2 means 3 - 2 + 1 = 2, so the first face has corners 1, 2 and 3.
        // The huge index names nothing, which leaves the second face two corners and no primitive.
        EXPECT_EQ(meshes[0]->CountPrimitives(), 1u);
        // Where the value is 0 the expected number is -0, which compares equal to 0.
        EXPECT_EQ(meshes[0]->GetVertexPosition(0).x, -c.value);
    }
}

TEST_F(ObjLoaderTest, PositionsAreMirroredAndWindingFollowsTheNormals)
{
    auto model = Load("v 1 2 3 # a comment\nv 2 2 3\nv 1 3 3\nv 2 3 3\nvt 0.25 0.25\nvn 0 0 1\n"
                      "f 1/1/1 2/1/1 3/1/1\nf 1/1/1 2/1/1 4/1/1 3/1/1\n");
    ASSERT_NE(model, nullptr);
    const auto meshes = Meshes(*model);
    // One triangle and one quad from the same corners, split by primitive type.
    ASSERT_EQ(meshes.size(), 2u);
    for (const auto& mesh : meshes)
    {
        SCOPED_TRACE(int(mesh->primitivetype));
        EXPECT_EQ(mesh->GetVertexPosition(0), Vec3(-1, 2, 3));
        // The second coordinate is turned over: 1 - 0.25 = 0.75.
        EXPECT_EQ(mesh->GetVertexTexCoords(0), Vec2(0.25f, 0.75f));
        EXPECT_EQ(mesh->GetVertexNormal(0), Vec3(0, 0, 1));
        // The face turns the way its normals point, for triangles and quads alike.
        EXPECT_GT(Dot(mesh->GetPrimitiveNormal(0), Vec3(0, 0, 1)), 0.99f);
        // The file's x runs from 1 to 2 and is mirrored to -2 to -1, so the smallest x comes from
        // the file's largest.
        EXPECT_EQ(mesh->bounds.min, Vec3(-2, 2, 3));
    }
}

TEST_F(ObjLoaderTest, FacesWithoutNormalsGetNormalsFromTheirFaces)
{
    auto model = Load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_NE(model, nullptr);
    // at(0) throws if no mesh was made, which fails the test instead of reading past the list.
    const auto mesh = Meshes(*model).at(0);
    // Counter-clockwise seen from +z in the file: the face and its normals point to +z.
    EXPECT_GT(Dot(mesh->GetVertexNormal(0), Vec3(0, 0, 1)), 0.99f);
    // Uses another corner than the check above, so a normal set on the first vertex alone does not
    // pass.
    EXPECT_GT(Dot(mesh->GetPrimitiveNormal(0), mesh->GetVertexNormal(1)), 0.99f);
}

TEST_F(ObjLoaderTest, TheEnginesOwnExportLoadsBackWithItsFacing)
{
    auto box = CreateBox(nullptr, 2, 1, 0.5f);
    const std::string path = project.Path("box.obj");
    ASSERT_TRUE(SaveModel(box, WString(path), SAVE_DEFAULT));
    auto model = LoadPath(path);
    ASSERT_NE(model, nullptr);
    // Compared as triangles, so the result does not depend on whether the export or the loader
    // keeps quads.
    EXPECT_EQ(Triangles(*model), Triangles(*box));
    const Aabb expected = Meshes(*box).at(0)->bounds;
    for (const auto& mesh : Meshes(*model))
    {
        EXPECT_EQ(mesh->bounds.min, expected.min);
        EXPECT_EQ(mesh->bounds.max, expected.max);
        // Bounds cannot tell a box turned inside out from a proper one, so each primitive's normal
        // is held against the normal stored at its first corner.
        for (uint32_t p = 0; p < mesh->CountPrimitives(); ++p)
            EXPECT_GT(Dot(mesh->GetPrimitiveNormal(p), mesh->GetVertexNormal(mesh->GetPrimitiveVertex(p, 0))), 0.99f)
                << p;
    }
}

TEST_F(ObjLoaderTest, MaterialLibrariesGiveEachMaterialItsOwnMesh)
{
    const Bytes rgba = Pattern(64, 4);
    project.MakeFolder("Models/Textures");
    ASSERT_TRUE(SaveTexture(WString(project.Path("Models/Textures/stone.dds")), TEXTURE_2D,
                            {PixmapOf(4, 4, TEXTURE_RGBA, rgba)}));
    // "stone" states its opacity with d and "glow" its transparency with Tr; its texture name
    // comes after an option with three numbers and uses a backslash.
    project.Write("Models/stone.mtl", "# library\nnewmtl stone\nKd 1 0.5 0.25\nd 0.5\n"
                                      "map_Kd -s 1 1 1 Textures\\stone.dds\nnewmtl glow\nKe 2 0 0\nTr 0.25\n"
                                      "map_Kd ../outside.dds\n");
    // This file really exists one folder above the library, so the missing "Loading texture" line
    // checked below shows a name that was refused and not merely a file that was absent.
    project.Write("outside.dds", "never read");
    auto model = Load("mtllib stone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                      "f 1 2 3\nusemtl stone\nf 2 4 3\nusemtl glow\nf 1 3 2\nusemtl missing\nf 3 2 1\n"
                      "usemtl stone\nf 1 2 4\n",
                      "Models/two.obj");
    ASSERT_NE(model, nullptr);
    std::map<std::string, int> primitives;
    for (const auto& mesh : Meshes(*model))
        primitives[mesh->material ? mesh->material->name.ToUtf8String() : "(none)"] += int(mesh->CountPrimitives());
    // The face before the first usemtl and the one after "usemtl missing" have no material, which
    // makes 2. "stone" is chosen twice with other materials between, and both faces are counted
    // under it.
    EXPECT_EQ(primitives, (std::map<std::string, int>{{"(none)", 2}, {"stone", 2}, {"glow", 1}}));
    std::shared_ptr<Material> stone, glow;
    // Any name but "stone" ends up in glow; the comparison above has checked that there is just
    // one other.
    for (const auto& mesh : Meshes(*model))
        if (mesh->material)
            (mesh->material->name == WString(u"stone") ? stone : glow) = mesh->material;
    ASSERT_NE(stone, nullptr);
    ASSERT_NE(glow, nullptr);
    // The colour comes from Kd and the alpha straight from d.
    EXPECT_EQ(stone->GetColor(), Vec4(1, 0.5f, 0.25f, 0.5f));
    // Tr runs the other way from d: 1 - 0.25 = 0.75.
    EXPECT_EQ(glow->GetColor().w, 0.75f);
    // Texture names go through their options and backslashes; names that leave the folder are never opened.
    ASSERT_NE(stone->GetTexture(0), nullptr);
    EXPECT_EQ(stone->GetTexture(0)->format, TEXTURE_RGBA);
    EXPECT_EQ(glow->GetTexture(0), nullptr);
    EXPECT_FALSE(PrintedLines::AnyStartsWith("Loading texture \"outside.dds\""));
}

TEST_F(ObjLoaderTest, LibrariesOutsideTheModelsFolderAreNotRead)
{
    project.Write("secret.mtl", "newmtl secret\nKd 0 0 0\n");
    // The library exists one folder above the model. Leaving it unread makes "secret" an unknown
    // material, which costs the face its material but not the load.
    auto model = Load("mtllib ../secret.mtl\nusemtl secret\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "Models/m.obj");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Meshes(*model).at(0)->material, nullptr);
}

TEST_F(ObjLoaderTest, FilesWithoutFacesLoadAsEmptyModels)
{
    // Positions alone, no text at all, and lines with too few or impossible numbers: none has a
    // face, and each must still give a model instead of a failure.
    for (const char* text : {"o one\nv 1 2 3\no two\nv 4 5 6\n", "", "v 1e999 nan -inf\nvt\nvn 1\nf\n"})
    {
        auto model = Load(text);
        ASSERT_NE(model, nullptr) << text;
        EXPECT_EQ(Triangles(*model), 0) << text;
    }
}

namespace
{
    struct AssimpCount
    {
        int triangles = 0;
        // The box starts inside out, so the first corner replaces both ends; with no triangles it
        // stays that way.
        Vec3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    };

    // What assimp reads from the file: its triangles (polygons cut into n - 2) and the box of their corners.
    bool ReadWithAssimp(const std::string& path, AssimpCount& count)
    {
        // The importer owns the scene and frees it on return, so only numbers are carried out of
        // here.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
        if (!scene)
            return false;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        {
            const aiMesh& mesh = *scene->mMeshes[m];
            for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            {
                // Triangulation leaves points and lines as faces of one or two corners; they count
                // neither as triangles nor towards the box.
                if (mesh.mFaces[f].mNumIndices != 3)
                    continue;
                ++count.triangles;
                for (unsigned c = 0; c < 3; ++c)
                {
                    const aiVector3D& p = mesh.mVertices[mesh.mFaces[f].mIndices[c]];
                    count.min = Vec3(std::min(count.min.x, p.x), std::min(count.min.y, p.y), std::min(count.min.z, p.z));
                    count.max = Vec3(std::max(count.max.x, p.x), std::max(count.max.y, p.y), std::max(count.max.z, p.z));
                }
            }
        }
        return true;
    }
}

TEST_F(ObjLoaderTest, AssimpSampleModelsGiveAssimpsTrianglesAndBounds)
{
    const std::string folder = std::string(VORNEK_ASSIMP_MODELS) + "/OBJ/";
    // (box_longline.obj repeats corners: assimp keeps the degenerate triangles, which are dropped here.)
    for (const char* name : {"box.obj", "box_mat_with_spaces.obj", "box_without_lineending.obj",
                             "concave_polygon.obj", "cube_mtllib_after_g.obj", "cube_usemtl.obj",
                             "cube_with_vertexcolors.obj", "empty_mat.obj", "multiple_spaces.obj", "number_formats.obj",
                             "regr01.obj", "space_in_material_name.obj", "spider.obj", "testmixed.obj",
                             "WusonOBJ.obj"})
    {
        SCOPED_TRACE(name);
        AssimpCount expected;
        // Assimp must read the file first, otherwise there would be nothing to compare with and
        // the zero counts could match by chance.
        ASSERT_TRUE(ReadWithAssimp(folder + name, expected));
        auto model = LoadPath(folder + name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(Triangles(*model), expected.triangles);
        // Inside out again, to be widened by each mesh, since a model may be split by material and
        // primitive type.
        Vec3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const auto& mesh : Meshes(*model))
        {
            // Mirrored back into the file's frame.
            min = Vec3(std::min(min.x, -mesh->bounds.max.x), std::min(min.y, mesh->bounds.min.y),
                       std::min(min.z, mesh->bounds.min.z));
            // Negating swaps the ends: a mesh from x -2 to -1 goes back to 1 to 2, so the largest
            // x is taken from bounds.min.x.
            max = Vec3(std::max(max.x, -mesh->bounds.min.x), std::max(max.y, mesh->bounds.max.y),
                       std::max(max.z, mesh->bounds.max.z));
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(min[axis], expected.min[axis], 1e-4f) << axis;
            EXPECT_NEAR(max[axis], expected.max[axis], 1e-4f) << axis;
        }
    }
}

TEST_F(ObjLoaderTest, BrokenAndOddSampleFilesLoadWithoutHarm)
{
    const std::string models = VORNEK_ASSIMP_MODELS;
    // No counts are compared for these files; they must only give a model, empty or not, whose
    // meshes are valid.
    for (const std::string& path : {models + "/invalid/empty.obj", models + "/invalid/malformed.obj",
                                   models + "/invalid/malformed2.obj", models + "/OBJ/box_UTF16BE.obj", models + "/OBJ/box_longline.obj",
                                   models + "/OBJ/point_cloud.obj", models + "/OBJ/testline.obj",
                                   models + "/OBJ/testpoints.obj", models + "/OBJ/regr_3429812.obj"})
    {
        SCOPED_TRACE(path);
        auto model = LoadPath(path);
        ASSERT_NE(model, nullptr);
        // A model without meshes passes here, as it should for files that hold only points or
        // nothing at all.
        for (const auto& mesh : Meshes(*model))
            EXPECT_TRUE(mesh->Validate());
    }
}
