#pragma once

// Meshes of assimp's sample models, prepared so that assimp's post-processing and our mesh operations see the same
// geometry: assimp gets every triangle corner as a vertex of its own (as its importers deliver it), our mesh one
// vertex per group of corners that assimp's smoothing treats as one place.

#include "scene/Mesh.h"

#include <assimp/Importer.hpp>
#include <assimp/SpatialSort.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    class AssimpMeshes
    {
    public:
        // Reads the file and keeps its triangle meshes, each split into one vertex per corner, without normals
        // and tangents. False when assimp cannot read it.
        bool Read(const std::string& path)
        {
            scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType);
            if (!scene)
                return false;
            for (unsigned n = 0; n < scene->mNumMeshes; ++n)
                if (OnlyTriangles(*scene->mMeshes[n]))
                    Unshare(*scene->mMeshes[n]);
            return true;
        }

        // Runs assimp's steps on the prepared meshes.
        void Apply(unsigned steps) { scene = importer.ApplyPostProcessing(steps); }

        std::vector<aiMesh*> Triangles() const
        {
            std::vector<aiMesh*> meshes;
            for (unsigned n = 0; scene && n < scene->mNumMeshes; ++n)
                if (OnlyTriangles(*scene->mMeshes[n]))
                    meshes.push_back(scene->mMeshes[n]);
            return meshes;
        }

        // Our indexed mesh of one assimp mesh, and for every assimp corner the vertex it became. Corners within
        // assimp's position tolerance (10^-4 of the box diagonal) become one vertex; with `bytexcoords`, only
        // corners that also share their first texture coordinates and their (flat) normal.
        static std::shared_ptr<Mesh> Weld(const aiMesh& source, bool bytexcoords, std::vector<uint32_t>& vertexof)
        {
            aiVector3D min = source.mVertices[0], max = min;
            for (unsigned n = 0; n < source.mNumVertices; ++n)
                for (int axis = 0; axis < 3; ++axis)
                {
                    min[axis] = std::min(min[axis], source.mVertices[n][axis]);
                    max[axis] = std::max(max[axis], source.mVertices[n][axis]);
                }
            const float epsilon = (max - min).Length() * 1e-4f;
            Assimp::SpatialSort sorted(source.mVertices, source.mNumVertices, sizeof(aiVector3D));
            std::vector<Vertex> vertices;
            vertexof.assign(source.mNumVertices, ~0u);
            std::vector<unsigned> found;
            for (unsigned n = 0; n < source.mNumVertices; ++n)
            {
                if (vertexof[n] != ~0u)
                    continue;
                Vertex vertex;
                vertex.position = Vec3(source.mVertices[n].x, source.mVertices[n].y, source.mVertices[n].z);
                if (bytexcoords)
                    vertex.texcoords = Vec4(source.mTextureCoords[0][n].x, source.mTextureCoords[0][n].y, 0, 0);
                const uint32_t made = uint32_t(vertices.size());
                vertices.push_back(vertex);
                sorted.FindPositions(source.mVertices[n], epsilon, found);
                for (unsigned other : found)
                    if (vertexof[other] == ~0u && (!bytexcoords || Alike(source, n, other)))
                        vertexof[other] = made;
            }
            std::vector<uint32_t> indices;
            for (unsigned face = 0; face < source.mNumFaces; ++face)
                for (unsigned corner = 0; corner < 3; ++corner)
                    indices.push_back(vertexof[source.mFaces[face].mIndices[corner]]);
            return CreateMesh(MESH_TRIANGLES, vertices, indices);
        }

    private:
        // Triangulation marks its meshes with the n-gon encoding bit besides the kind.
        static bool OnlyTriangles(const aiMesh& mesh)
        {
            return (mesh.mPrimitiveTypes & ~unsigned(aiPrimitiveType_NGONEncodingFlag)) == aiPrimitiveType_TRIANGLE;
        }

        static bool Alike(const aiMesh& mesh, unsigned a, unsigned b)
        {
            return mesh.mTextureCoords[0][a] == mesh.mTextureCoords[0][b] &&
                   (mesh.mNormals[a] - mesh.mNormals[b]).Length() < 1e-4f;
        }

        static void Unshare(aiMesh& mesh)
        {
            const unsigned corners = mesh.mNumFaces * 3;
            auto* positions = new aiVector3D[corners];
            aiVector3D* texcoords = mesh.mTextureCoords[0] ? new aiVector3D[corners] : nullptr;
            for (unsigned face = 0; face < mesh.mNumFaces; ++face)
                for (unsigned corner = 0; corner < 3; ++corner)
                {
                    unsigned& index = mesh.mFaces[face].mIndices[corner];
                    positions[face * 3 + corner] = mesh.mVertices[index];
                    if (texcoords)
                        texcoords[face * 3 + corner] = mesh.mTextureCoords[0][index];
                    index = face * 3 + corner;
                }
            delete[] mesh.mVertices;
            mesh.mVertices = positions;
            for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++set)
            {
                delete[] mesh.mTextureCoords[set];
                mesh.mTextureCoords[set] = nullptr;
            }
            mesh.mTextureCoords[0] = texcoords;
            for (unsigned set = 0; set < AI_MAX_NUMBER_OF_COLOR_SETS; ++set)
            {
                delete[] mesh.mColors[set];
                mesh.mColors[set] = nullptr;
            }
            delete[] mesh.mNormals;
            delete[] mesh.mTangents;
            delete[] mesh.mBitangents;
            mesh.mNormals = mesh.mTangents = mesh.mBitangents = nullptr;
            mesh.mNumVertices = corners;
        }

        Assimp::Importer importer;
        const aiScene* scene = nullptr;
    };
}
