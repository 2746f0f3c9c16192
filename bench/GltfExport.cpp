// glTF export: a model of one mesh of 10^6 triangles (a wavy grid with normals and texture coordinates) written as GLB
// by the engine, beside assimp exporting the same mesh to GLB. The engine's file is also handed to the Khronos
// validator once, and its verdict is printed (the tests run every exported file through it).

#include "GltfBenchSupport.h"
#include "SceneBenchSupport.h"

#include "core/Paths.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelExport.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace Vornek;
using namespace Vornek::Benchmarks;

namespace
{
    // The same mesh as assimp holds it (mirrored in x with the winding reversed, as the engine writes it).
    aiScene* GridScene()
    {
        // The scene owns every array allocated here. Assimp's destructors free them when the
        // caller deletes the scene, so they must come from new and not be shared.
        auto* scene = new aiScene();
        scene->mRootNode = new aiNode();
        scene->mRootNode->mNumMeshes = 1;
        scene->mRootNode->mMeshes = new unsigned[1]{0};
        scene->mNumMeshes = 1;
        scene->mMeshes = new aiMesh*[1];
        // The mesh refers to material 0, so one default material has to exist.
        scene->mNumMaterials = 1;
        scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
        auto* mesh = scene->mMeshes[0] = new aiMesh();
        mesh->mMaterialIndex = 0;
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = Side * Side;
        mesh->mVertices = new aiVector3D[mesh->mNumVertices];
        mesh->mNormals = new aiVector3D[mesh->mNumVertices];
        mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
        // Two components mark the coordinates as u and v, although assimp stores them in 3D
        // vectors.
        mesh->mNumUVComponents[0] = 2;
        for (int i = 0; i < Side; ++i)
            for (int j = 0; j < Side; ++j)
            {
                const Vertex v = GridVertex(i, j);
                // The same row order as in GridModel, so the indices from GridIndices fit both
                // meshes.
                const int n = i * Side + j;
                mesh->mVertices[n] = aiVector3D(-v.position.x, v.position.y, v.position.z);
                mesh->mNormals[n] = aiVector3D(-v.normal.x, v.normal.y, v.normal.z);
                mesh->mTextureCoords[0][n] = aiVector3D(v.texcoords.x, v.texcoords.y, 0);
            }
        const std::vector<uint32_t> indices = GridIndices();
        mesh->mNumFaces = unsigned(indices.size() / 3);
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
        {
            mesh->mFaces[f].mNumIndices = 3;
            // Negating x turns the triangles over, and reversing the corners turns them back: 0,
            // 708, 1 becomes 1, 708, 0.
            mesh->mFaces[f].mIndices = new unsigned[3]{indices[f * 3 + 2], indices[f * 3 + 1], indices[f * 3]};
        }
        return scene;
    }

    std::string OutputPath(const char* name)
    {
        return (std::filesystem::temp_directory_path() / name).string();
    }

    void BM_EngineGlbExport(benchmark::State& state)
    {
        Benchmarks::QuietRenderThread render;
        const auto model = GridModel();
        const std::string path = OutputPath("vornek-bench-engine.glb");
        for (auto _ : state)
            if (!WriteGLTF(model, WString(path), 0))
                state.SkipWithError("export failed");
        // Items are triangles: 707 * 707 * 2 = 999,698 an iteration, the same figure in both rows.
        state.SetItemsProcessed(state.iterations() * (Side - 1) * (Side - 1) * 2);
        state.counters["bytes"] = double(std::filesystem::file_size(path));
        // Runs after the timed loop, so the validator adds nothing to the result. Its counts go to
        // stderr, which keeps them out of the benchmark's standard output.
        const std::string command = "node '" VORNEK_GLTF_VALIDATE_SCRIPT "' '" VORNEK_GLTF_VALIDATOR_DIR "' '" + path +
                                    "' | grep -o '\"numErrors\":[0-9]*,\"numWarnings\":[0-9]*' >&2";
        // A pipeline's status is that of its last command, here grep. The counter is therefore set
        // to 0 when no counts were found in the validator's output, and it says nothing about how
        // many errors were counted.
        if (std::system(command.c_str()) != 0)
            state.counters["validated"] = 0;
        std::filesystem::remove(path);
    }
    BENCHMARK(BM_EngineGlbExport)->Unit(benchmark::kMillisecond)->Iterations(5);

    void BM_AssimpGlbExport(benchmark::State& state)
    {
        aiScene* scene = GridScene();
        const std::string path = OutputPath("vornek-bench-assimp.glb");
        // Created once, outside the loop, so the timing covers the exports and not the exporter's
        // setup.
        Assimp::Exporter exporter;
        for (auto _ : state)
            if (exporter.Export(scene, "glb2", path) != AI_SUCCESS)
                state.SkipWithError("assimp export failed");
        state.SetItemsProcessed(state.iterations() * (Side - 1) * (Side - 1) * 2);
        state.counters["bytes"] = double(std::filesystem::file_size(path));
        std::filesystem::remove(path);
        // Deleted after the last export, as each iteration reads the same scene.
        delete scene;
    }
    BENCHMARK(BM_AssimpGlbExport)->Unit(benchmark::kMillisecond)->Iterations(5);
}
