#include "AssimpMeshes.h"
#include "MeshTestSupport.h"

#include <gtest/gtest.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    using MeshAssimpTest = SceneTest;

    const std::string models = VORNEK_ASSIMP_MODELS;

    // Smooth normals: assimp averages the unit face normals of all corners at one place; our mesh adds the unit
    // face normals of the faces around each vertex. Both must give the same direction at every corner. (Models
    // with distinct vertices closer than assimp's position tolerance are left out: assimp's overlapping groups
    // then mix neighbouring places, which no indexed mesh reproduces.)
    TEST_F(MeshAssimpTest, SmoothNormalsMatchAssimp)
    {
        for (const char* file : {"/OBJ/box.obj", "/PLY/cube.ply", "/STL/Spider_binary.stl", "/STL/sphereWithHole.stl",
                                 "/OBJ/spider.obj"})
        {
            AssimpMeshes source;
            ASSERT_TRUE(source.Read(models + file)) << file;
            source.Apply(aiProcess_GenSmoothNormals);
            const auto meshes = source.Triangles();
            ASSERT_FALSE(meshes.empty()) << file;
            size_t compared = 0;
            for (const aiMesh* reference : meshes)
            {
                ASSERT_TRUE(reference->mNormals) << file;
                std::vector<uint32_t> vertexof;
                auto mesh = AssimpMeshes::Weld(*reference, false, vertexof);
                mesh->UpdateNormals();
                for (unsigned corner = 0; corner < reference->mNumVertices; ++corner)
                {
                    const aiVector3D& expected = reference->mNormals[corner];
                    const Vec3 normal = mesh->GetVertexNormal(vertexof[corner]);
                    EXPECT_TRUE(Near(normal, Vec3(expected.x, expected.y, expected.z), 2e-4f))
                        << file << " corner " << corner << " ours " << normal.x << "," << normal.y << "," << normal.z
                        << " theirs " << expected.x << "," << expected.y << "," << expected.z;
                    ++compared;
                }
            }
            EXPECT_GT(compared, 0u) << file;
        }
    }

    // Tangents: on meshes whose faces around a vertex share one texture mapping, assimp's (smoothed) tangent and
    // ours (the first face's) are the same direction of increasing u.
    TEST_F(MeshAssimpTest, TangentsMatchAssimpWhereTheMappingIsShared)
    {
        for (const char* file : {"/PLY/cube_uv.ply"})
        {
            AssimpMeshes source;
            ASSERT_TRUE(source.Read(models + file)) << file;
            source.Apply(aiProcess_GenNormals | aiProcess_CalcTangentSpace);
            for (const aiMesh* reference : source.Triangles())
            {
                ASSERT_TRUE(reference->mTangents) << file;
                std::vector<uint32_t> vertexof;
                auto mesh = AssimpMeshes::Weld(*reference, true, vertexof);
                ASSERT_TRUE(mesh->UpdateTangents());
                for (unsigned corner = 0; corner < reference->mNumVertices; ++corner)
                {
                    const aiVector3D& expected = reference->mTangents[corner];
                    EXPECT_TRUE(Near(mesh->GetVertexTangent(vertexof[corner]), Vec3(expected.x, expected.y, expected.z),
                                     1e-4f))
                        << file << " corner " << corner;
                }
            }
        }
    }
}
