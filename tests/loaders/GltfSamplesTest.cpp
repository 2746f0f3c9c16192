// Debian's glTF sample models read by the engine and by assimp: the same instances of the same geometry, in the same
// place (assimp's right-handed space mirrored in x). Broken samples are refused with an error line.
#include "GltfFixture.h"

#include "../scene/MeshTestSupport.h"

#include "core/FileQueries.h"
#include "loaders/GLTFModelLoader.h"
#include "scene/Lod.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gmock/gmock.h>

#include <filesystem>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    const std::string samples = std::string(VORNEK_ASSIMP_MODELS) + "/glTF2/";

    // Vertices and primitives of every mesh instance, and the box of every instance's vertices in model space.
    struct Census
    {
        // The totals are per instance, not per stored mesh: a mesh placed by two nodes adds its
        // vertices and primitives twice.
        uint64_t vertices = 0;
        uint64_t primitives = 0;
        // The box starts inside out, so the first point added sets both corners. A census that
        // received no point keeps low above high.
        Vec3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};

        void Add(const Vec3& p)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
        }
    };

    // Walks the node tree depth first, handing each node's accumulated matrix down to its
    // children. The caller starts it with the identity matrix, and all counts land in the one
    // census passed by reference.
    void CountAssimp(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, Census& census)
    {
        // The parent stands on the left because assimp's matrices act on column vectors: a point
        // goes through the node's own transform first, then its parents'.
        const aiMatrix4x4 matrix = parent * node.mTransformation;
        for (unsigned n = 0; n < node.mNumMeshes; ++n)
        {
            // A node holds indices into the scene's mesh list, so a mesh shared by several nodes
            // is visited once for each of them.
            const aiMesh& mesh = *scene.mMeshes[node.mMeshes[n]];
            census.vertices += mesh.mNumVertices;
            census.primitives += mesh.mNumFaces;
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
            {
                const aiVector3D p = matrix * mesh.mVertices[v];
                // The mirroring is done on each point after its full transform, not on the
                // finished box. Points spanning x from 1 to 3 become -1 to -3, so low and high
                // trade places, and Add sorts that out by itself.
                census.Add(Vec3(-p.x, p.y, p.z));
            }
        }
        for (unsigned n = 0; n < node.mNumChildren; ++n)
            CountAssimp(scene, *node.mChildren[n], matrix, census);
    }

    // The counterpart of CountAssimp for the engine's entity tree. An entity that is no Model, or
    // has no levels of detail, adds nothing itself, but its kids are still visited.
    void CountOurs(const std::shared_ptr<Entity>& entity, Census& census)
    {
        if (const auto model = std::dynamic_pointer_cast<Model>(entity); model && !model->lods.empty())
        {
            // No matrix is passed down this recursion, unlike in CountAssimp, so the one fetched
            // here has to include the transforms of the parents already.
            const Mat4 matrix = entity->GetMatrix(true);
            // Only the first level of detail is counted; adding others would count the same
            // instance more than once and break the match with assimp.
            for (const auto& mesh : model->lods[0]->meshes)
            {
                census.vertices += mesh->vertices.size();
                census.primitives += mesh->CountPrimitives();
                for (const Vertex& vertex : mesh->vertices)
                {
                    const Vec4 p = matrix.Transform(Vec4(vertex.position.x, vertex.position.y, vertex.position.z, 1));
                    census.Add(Vec3(p.x, p.y, p.z));
                }
            }
        }
        for (const auto& kid : entity->kids)
            CountOurs(kid, census);
    }

    class GltfSamplesTest : public SceneTest
    {
    protected:
        std::shared_ptr<ModelBase> Load(const std::string& path) { return LoadGltfBase(path); }

        PrintedLines printed;
    };

    TEST_F(GltfSamplesTest, SamplesMatchAssimpOnCountsAndBounds)
    {
        // No expected numbers are kept here, as assimp supplies them at run time, so a new sample
        // only needs its path added.
        const char* files[] = {"BoxTextured-glTF/BoxTextured.gltf",
                               "BoxTextured-glTF-Binary/BoxTextured.glb",
                               "BoxTextured-glTF-Embedded/BoxTextured.gltf",
                               "BoxTextured-glTF-pbrSpecularGlossiness/BoxTextured.gltf",
                               "BoxTexcoords-glTF/boxTexcoords.gltf",
                               "2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
                               "simple_skin/simple_skin.gltf",
                               "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_00.gltf",
                               "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_03.gltf",
                               "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_05.gltf",
                               "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_06.gltf",
                               "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_09.gltf",
                               "glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_12.gltf"};
        for (const char* file : files)
        {
            const std::string path = samples + file;
            // A missing sample is recorded as a failure and the loop goes on to the next file,
            // whereas the ASSERT lines below end the whole test.
            if (!std::filesystem::exists(path))
            {
                ADD_FAILURE() << "missing sample " << path;
                continue;
            }
            Assimp::Importer importer;
            // With flags 0 assimp runs no optional post-processing, such as triangulating or
            // joining vertices, which would change the counts compared below. The importer owns
            // the scene, so it must outlive every use of it in this pass.
            const aiScene* scene = importer.ReadFile(path, 0);
            ASSERT_TRUE(scene && scene->mRootNode) << file;
            Census theirs, ours;
            CountAssimp(*scene, *scene->mRootNode, aiMatrix4x4(), theirs);
            const auto base = Load(path);
            ASSERT_TRUE(base) << file;
            CountOurs(base->model, ours);
            // Without this check, two empty results would agree with each other and pass.
            EXPECT_GT(ours.primitives, 0u) << file;
            EXPECT_EQ(ours.vertices, theirs.vertices) << file;
            EXPECT_EQ(ours.primitives, theirs.primitives) << file;
            // A skinned file is re-posed to its node tree's rest pose; assimp keeps the vertices as stored.
            if (std::string(file).find("skin") != std::string::npos)
                continue;
            EXPECT_TRUE(Near(ours.low, theirs.low, 1e-3f) && Near(ours.high, theirs.high, 1e-3f))
                << file << " ours " << ours.low.x << "," << ours.low.y << "," << ours.low.z << " .. " << ours.high.x
                << "," << ours.high.y << "," << ours.high.z << " theirs " << theirs.low.x << "," << theirs.low.y
                << "," << theirs.low.z << " .. " << theirs.high.x << "," << theirs.high.y << "," << theirs.high.z;
        }
    }

    TEST_F(GltfSamplesTest, BrokenSamplesAreRefusedWithAnError)
    {
        for (const char* file : {"IndexOutOfRange/IndexOutOfRange.gltf", "IndexOutOfRange/AllIndicesOutOfRange.gltf",
                                 "RecursiveNodes/RecursiveNodes.gltf", "MissingBin/BoxTextured.gltf",
                                 "TestNoRootNode/SceneWithoutNodes.gltf"})
        {
            // Cleared for each file, or an error line left by an earlier sample would satisfy the
            // check for this one.
            printed.lines.clear();
            EXPECT_FALSE(Load(samples + file)) << file;
            EXPECT_THAT(printed.lines, ::testing::Contains(::testing::StartsWith("Error: "))) << file;
        }
    }

    // Every glTF sample either loads or is refused with an error line; none takes the process down.
    TEST_F(GltfSamplesTest, EverySampleLoadsOrFailsCleanly)
    {
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(samples))
        {
            // Buffers and images in the same folders are passed over here. The comparison is
            // case-sensitive.
            const std::string extension = entry.path().extension().string();
            if (extension != ".gltf" && extension != ".glb")
                continue;
            ++files;
            printed.lines.clear();
            // A successful load is asked for nothing more; only a null result has to come with an
            // error line.
            if (!Load(entry.path().string()))
            {
                EXPECT_THAT(printed.lines, ::testing::Contains(::testing::StartsWith("Error: "))) << entry.path();
            }
        }
        // Guards against a loop that passes because it found few or no samples to try.
        EXPECT_GT(files, 40);
    }
}
