/*
 * Round trip for the glTF export, with assimp as both source and judge. A sample is read by
 * assimp, measured into a Summary, rebuilt as engine models by EngineScene, written as .gltf and
 * as .glb, run through the validator, then read and measured again. Both measurements are taken in
 * assimp's own axes, so the mirroring that EngineScene applies has to be undone by the export
 * before an asymmetric scene can match. An assimp importer owns the scene it returns, so it must
 * live as long as that scene is used.
 */
#include "GltfValidator.h"
#include "MeshTestSupport.h"

#include "../support/TempFolder.h"

#include "image/Material.h"
#include "image/Texture.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelExport.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gmock/gmock.h>

#include <cfloat>
#include <fstream>
#include <map>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::ElementsAre;

namespace
{
    // What assimp sees of a whole scene: proper triangles of every mesh instance, their world bounds, textured materials.
    struct Summary
    {
        unsigned triangles = 0;
        // The limits start inverted so that the first vertex replaces both; a scene without
        // vertices leaves low above high.
        aiVector3D low{FLT_MAX, FLT_MAX, FLT_MAX};
        aiVector3D high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        unsigned texturedMaterials = 0;

        // Walks down the node tree, handing each child the world matrix of its parent. A mesh
        // named by two nodes counts twice, once per placement, and the bounds take in all its
        // vertices, used by a triangle or not.
        void Add(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent)
        {
            // Assimp's matrices act on column vectors, so the parent stands on the left and the
            // node's own transform applies first.
            const aiMatrix4x4 world = parent * node.mTransformation;
            for (unsigned n = 0; n < node.mNumMeshes; ++n)
            {
                const aiMesh& mesh = *scene.mMeshes[node.mMeshes[n]];
                for (unsigned f = 0; f < mesh.mNumFaces; ++f)
                    triangles += Proper(mesh.mFaces[f]) ? 1 : 0;
                for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                {
                    const aiVector3D p = world * mesh.mVertices[v];
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        low[axis] = std::min(low[axis], p[axis]);
                        high[axis] = std::max(high[axis], p[axis]);
                    }
                }
            }
            for (unsigned n = 0; n < node.mNumChildren; ++n)
                Add(scene, *node.mChildren[n], world);
        }

        // A triangle of three different corners (meshes refuse one that repeats a corner).
        static bool Proper(const aiFace& face)
        {
            const unsigned* i = face.mIndices;
            // The count is tested before a corner is read, since a point or line face has fewer
            // than three indices.
            return face.mNumIndices == 3 && i[0] != i[1] && i[1] != i[2] && i[0] != i[2];
        }

        static Summary Of(const aiScene& scene)
        {
            Summary summary;
            summary.Add(scene, *scene.mRootNode, aiMatrix4x4());
            // Counts entries of the scene's material list, not their uses by meshes. A texture in
            // either slot is enough, and a material with both still counts once.
            for (unsigned n = 0; n < scene.mNumMaterials; ++n)
                if (scene.mMaterials[n]->GetTextureCount(aiTextureType_DIFFUSE) > 0 ||
                    scene.mMaterials[n]->GetTextureCount(aiTextureType_BASE_COLOR) > 0)
                    ++summary.texturedMaterials;
            return summary;
        }
    };

    // Engine models made from what assimp read, as a loader would make them: x mirrored (the engine is
    // left-handed), triangle corners reversed, one model per node, textures as files (embedded ones written out).
    class EngineScene
    {
    public:
        // The scene and the folder are held by reference, so both have to outlive this object.
        EngineScene(const aiScene& scene, const std::string& sourceFolder, const TempFolder& folder,
                    std::shared_ptr<World> world)
            : scene(scene), sourceFolder(sourceFolder), folder(folder), world(std::move(world))
        {
        }

        std::shared_ptr<Model> Build() { return Node(*scene.mRootNode, nullptr); }

    private:
        std::shared_ptr<Model> Node(const aiNode& node, const std::shared_ptr<Model>& parent)
        {
            auto model = CreateModel(world);
            model->name = WString(std::string(node.mName.C_Str()));
            if (parent)
                model->SetParent(parent);
            // mTransformation is relative to the parent node. Mirroring level by level still gives
            // the mirrored whole: S P S times S C S is S P C S, because the two inner mirrors
            // cancel.
            model->SetMatrix(Mirrored(node.mTransformation), false);
            for (unsigned n = 0; n < node.mNumMeshes; ++n)
                AddMesh(*model, *scene.mMeshes[node.mMeshes[n]]);
            for (unsigned n = 0; n < node.mNumChildren; ++n)
                Node(*node.mChildren[n], model);
            return model;
        }

        // Also turns assimp's column layout into the engine's rows: each Vec4 gathers one assimp
        // column, so a translation of (2, 3, 4) ends up as the last row (-2, 3, 4, 1).
        static Mat4 Mirrored(const aiMatrix4x4& m)
        {
            // S M S with S the x mirror: the x row and the x column change sign (their shared element twice).
            return Mat4(Vec4(m.a1, -m.b1, -m.c1, -m.d1), Vec4(-m.a2, m.b2, m.c2, m.d2), Vec4(-m.a3, m.b3, m.c3, m.d3),
                        Vec4(-m.a4, m.b4, m.c4, m.d4));
        }

        void AddMesh(Model& model, const aiMesh& source)
        {
            // mPrimitiveTypes is a bit mask, so a mesh that mixes triangles with points or lines
            // passes here, and the face loop below drops the other faces.
            if ((source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0)
                return;
            auto mesh = model.AddMesh(MESH_TRIANGLES);
            // Vertices are added in source order, which lets the face indices be used unchanged. A
            // missing normal becomes (0, 0, 1), and missing texture coordinates (0, 0) are stored
            // as (0, 1) by the flip of v.
            for (unsigned v = 0; v < source.mNumVertices; ++v)
            {
                const aiVector3D p = source.mVertices[v];
                const aiVector3D n = source.mNormals ? source.mNormals[v] : aiVector3D(0, 0, 1);
                const aiVector3D t = source.mTextureCoords[0] ? source.mTextureCoords[0][v] : aiVector3D();
                mesh->AddVertex(-p.x, p.y, p.z, -n.x, n.y, n.z, t.x, 1 - t.y);
            }
            for (unsigned f = 0; f < source.mNumFaces; ++f)
                if (source.mFaces[f].mNumIndices == 3)
                {
                    const unsigned* i = source.mFaces[f].mIndices;
                    // Mirroring x turns a triangle over; reversing its corners, 0 1 2 to 2 1 0,
                    // restores the side it faces.
                    mesh->AddPrimitive(i[2], i[1], i[0]);
                }
            mesh->SetMaterial(MaterialOf(source.mMaterialIndex));
        }

        std::shared_ptr<Material> MaterialOf(unsigned index)
        {
            // A reference into the map, so the assignment below fills the cache entry itself, and
            // meshes with the same material index share one Material.
            auto& made = materials[index];
            if (made)
                return made;
            const aiMaterial& source = *scene.mMaterials[index];
            made = CreateMaterial();
            made->name = WString(std::string(source.GetName().C_Str()));
            aiString file;
            if (source.GetTexture(aiTextureType_BASE_COLOR, 0, &file) == AI_SUCCESS ||
                source.GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS)
            {
                auto texture = std::make_shared<Texture>();
                texture->path = WString(TextureFile(file.C_Str()));
                made->SetTexture(texture, TEXTURE_BASE);
            }
            return made;
        }

        std::string TextureFile(const std::string& reference)
        {
            // Null when the reference is not an embedded texture; it is then taken as a path
            // relative to the sample's folder.
            const aiTexture* embedded = scene.GetEmbeddedTexture(reference.c_str());
            if (!embedded)
                return sourceFolder + "/" + reference;
            // For a compressed embedded image assimp keeps the file's bytes in pcData and their
            // number in mWidth. The counter keeps several images of one scene apart.
            const std::string name = "embedded" + std::to_string(written++) + "." + embedded->achFormatHint;
            return folder.Write(name, std::string(reinterpret_cast<const char*>(embedded->pcData), embedded->mWidth));
        }

        const aiScene& scene;
        std::string sourceFolder;
        const TempFolder& folder;
        std::shared_ptr<World> world;
        std::map<unsigned, std::shared_ptr<Material>> materials;
        int written = 0;
    };

    class GltfSampleExportTest : public SceneTest
    {
    protected:
        TempFolder folder;
        PrintedLines printed;
    };

    // assimp's glTF samples, made into engine models and exported in both forms: the validator finds nothing wrong,
    // and assimp reads back the same triangles in the same place with the same textured materials.
    TEST_F(GltfSampleExportTest, SamplesExportCleanAndReadBackTheSame)
    {
        const std::string root = VORNEK_ASSIMP_MODELS "/glTF2/";
        for (const std::string sample : {"BoxTextured-glTF/BoxTextured.gltf", "BoxTextured-glTF-Binary/BoxTextured.glb",
                                         "BoxTextured-glTF-Embedded/BoxTextured.gltf",
                                         "2CylinderEngine-glTF-Binary/2CylinderEngine.glb"})
        {
            SCOPED_TRACE(sample);
            Assimp::Importer original;
            const aiScene* source = original.ReadFile(root + sample, aiProcess_Triangulate);
            ASSERT_TRUE(source) << original.GetErrorString();
            const Summary expected = Summary::Of(*source);
            // Without this, an empty import would agree with an empty export.
            ASSERT_GT(expected.triangles, 0u);
            const std::string sourceFolder = (root + sample).substr(0, (root + sample).rfind('/'));
            const auto model = EngineScene(*source, sourceFolder, folder, world).Build();

            for (const char* extension : {".gltf", ".glb"})
            {
                SCOPED_TRACE(extension);
                // The sample's name contains a slash, and two samples end in BoxTextured.gltf;
                // hashing the whole relative path gives a flat file name that tells them apart.
                const std::string path = folder.Path(std::to_string(std::hash<std::string>{}(sample)) + extension);
                ASSERT_TRUE(WriteGLTF(model, WString(path), 0));
                EXPECT_THAT(GltfProblems(path), ElementsAre());

                Assimp::Importer reader;
                const aiScene* written = reader.ReadFile(path, aiProcess_Triangulate);
                ASSERT_TRUE(written) << reader.GetErrorString();
                const Summary actual = Summary::Of(*written);
                EXPECT_EQ(actual.triangles, expected.triangles);
                EXPECT_EQ(actual.texturedMaterials, expected.texturedMaterials);
                // The tolerance follows the scene's diagonal: a unit cube has 1.73, so its faces
                // may move by about 0.000017.
                const float size = (expected.high - expected.low).Length();
                for (int axis = 0; axis < 3; ++axis)
                {
                    EXPECT_NEAR(actual.low[axis], expected.low[axis], size * 1e-5f);
                    EXPECT_NEAR(actual.high[axis], expected.high[axis], size * 1e-5f);
                }
            }
        }
    }
}
