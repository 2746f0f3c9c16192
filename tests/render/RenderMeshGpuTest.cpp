// Render meshes write their geometry into ranges of the device's shared vertex and index buffers once a frame; a
// range that frames or visibility lists may still draw from is not handed to another mesh until both are done.

#include "GpuFixture.h"

#include "../support/DownwardArena.h"

#include "culling/CullingSurface.h"
#include "io/Buffer.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/vulkan/GPUBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

using namespace Vornek;
using Render::GPUVertex;
using Render::RenderMesh;
using Testing::GpuFixture;

namespace
{
    // Marks every vertex so that a read from the shared buffer tells whose it is and where it
    // belongs: x holds the marker of the send, y the vertex's number. Vertices(3, 2.0f) gives (2,
    // 0), (2, 1) and (2, 2).
    std::vector<GPUVertex> Vertices(size_t count, float marker)
    {
        std::vector<GPUVertex> vertices(count);
        for (size_t n = 0; n < count; ++n)
        {
            vertices[n] = GPUVertex{};
            vertices[n].position[0] = marker;
            vertices[n].position[1] = float(n);
        }
        return vertices;
    }

    // Indices that use each vertex once, in order: Sequence(4) is 0, 1, 2, 3.
    std::vector<uint32_t> Sequence(size_t count)
    {
        std::vector<uint32_t> indices(count);
        std::iota(indices.begin(), indices.end(), 0u);
        return indices;
    }

    // Makes meshes, queues geometry for them and reads back what a flush wrote into the shared
    // buffers, slot 7 for vertices and slot 8 for indices. Sending changes nothing in those
    // buffers until Flush runs.
    class RenderMeshesGpu : public GpuFixture
    {
    protected:
        // With an arena the mesh is placed in the arena's memory, which lets a test choose the
        // address order. The primitive type is set before Initialize, and the fixture keeps a
        // reference, so a mesh stays alive after the test drops its own.
        std::shared_ptr<RenderMesh> Mesh(int primitivetype = 3, Testing::DownwardArena* arena = nullptr)
        {
            auto mesh = arena ? arena->Make<RenderMesh>() : std::make_shared<RenderMesh>();
            mesh->primitivetype = primitivetype;
            mesh->Initialize();
            meshes.push_back(mesh);
            return mesh;
        }

        void Send(RenderMesh& mesh, std::vector<GPUVertex> vertices, std::vector<uint32_t> indices)
        {
            mesh.QueueData(std::move(vertices), std::move(indices), Vec3(), Vec3(1.0f), {});
        }

        // One frame's upload of the queued geometry.
        void Flush() { environment.Manager()->FlushMeshData(); }

        // first counts indices, not bytes: each takes 4, so index 10 starts at byte 40.
        std::vector<uint32_t> Indices(int first, int count)
        {
            std::vector<uint32_t> indices(static_cast<size_t>(count));
            std::memcpy(indices.data(), device->buffers[8]->GetMirror()->Data() + uint64_t(first) * 4, indices.size() * 4);
            return indices;
        }

        // A vertex takes 48 bytes, so vertex 5 starts at byte 240.
        GPUVertex VertexAt(int index)
        {
            GPUVertex vertex;
            std::memcpy(&vertex, device->buffers[7]->GetMirror()->Data() + uint64_t(index) * 48, 48);
            return vertex;
        }

        // Declared before the meshes, so it is destroyed after them: members go in reverse order,
        // and meshes made in the arena need its memory until they are gone.
        Testing::DownwardArena arena;
        std::vector<std::shared_ptr<RenderMesh>> meshes;
    };
}

TEST_F(RenderMeshesGpu, GeometryLandsInItsRangesAndOnlyTheNewestSendOfAFrameIsWritten)
{
    const auto mesh = Mesh();
    Send(*mesh, Vertices(3, 1.0f), {0, 1, 2});
    // Sent before any flush, this replaces the first send. Marker and index order both differ, so
    // a mix of the two sends would show.
    Send(*mesh, Vertices(3, 2.0f), {2, 1, 0});
    Flush();
    const RenderMesh::DrawRange range = mesh->GetDrawRange();
    ASSERT_TRUE(mesh->HasData());
    EXPECT_EQ(range.indexcount, 3);
    EXPECT_EQ(VertexAt(range.firstvertex).position[0], 2.0f);
    EXPECT_EQ(VertexAt(range.firstvertex + 2).position[1], 2.0f);
    EXPECT_EQ(Indices(range.firstindex, 3), std::vector<uint32_t>({2, 1, 0})) << "numbered within the mesh";

    // The same sizes again keep the ranges.
    Send(*mesh, Vertices(3, 3.0f), {0, 2, 1});
    Flush();
    EXPECT_EQ(mesh->GetDrawRange().firstvertex, range.firstvertex);
    EXPECT_EQ(mesh->GetDrawRange().firstindex, range.firstindex);
    EXPECT_EQ(VertexAt(range.firstvertex).position[0], 3.0f);

    // No vertices: the mesh keeps what it has; vertices without indices only count.
    Send(*mesh, {}, {});
    Flush();
    EXPECT_EQ(mesh->CountVertices(), 3);
    EXPECT_EQ(VertexAt(range.firstvertex).position[0], 3.0f);
    // The index count drops to 0 but the vertices are not written: the marker in the buffer is
    // still 3, not 4.
    Send(*mesh, Vertices(3, 4.0f), {});
    Flush();
    EXPECT_EQ(mesh->CountIndices(), 0);
    EXPECT_EQ(VertexAt(range.firstvertex).position[0], 3.0f);
}

TEST_F(RenderMeshesGpu, ARangeAMeshLeavesWaitsForTheNextListAndTheFramesInFlight)
{
    const auto manager = environment.Manager();
    const auto mesh = Mesh();
    // The mesh starts with 64 vertices and later sends 128, which moves it to another range. The
    // old range is then given up while a frame and a list may still use it.
    Send(*mesh, Vertices(64, 1.0f), Sequence(64));
    Flush();
    const int oldvertex = mesh->GetDrawRange().firstvertex;
    manager->gpuretired.CountSubmission(); // a frame drawing the mesh is on the GPU

    Send(*mesh, Vertices(128, 2.0f), Sequence(128));
    Flush();
    EXPECT_NE(mesh->GetDrawRange().firstvertex, oldvertex);

    // Queues a mesh of the old size and tells whether it was given any part of the old range. Two
    // ranges overlap when each starts before the other ends: with the old one at 100 to 163, a
    // start of 130 overlaps and a start of 164 does not. The probe is released afterwards so it
    // does not hold on to its range.
    const auto takes = [&] {
        const auto other = Mesh();
        Send(*other, Vertices(64, 3.0f), Sequence(64));
        Flush();
        const int first = other->GetDrawRange().firstvertex;
        const bool reused = first < oldvertex + 64 && oldvertex < first + 64;
        other->Release();
        return reused;
    };
    EXPECT_FALSE(takes()) << "a visibility list built before may still draw the old range";
    // Only the first of the two waits ends here; the submission counted earlier is still
    // unfinished.
    manager->releasedobjects.clear(); // the next list was taken
    EXPECT_FALSE(takes()) << "the frame in flight may still draw it";
    manager->releasedobjects.clear();
    // Reports every submission counted so far as finished, which ends the second wait.
    manager->gpuretired.CountFinished(manager->gpuretired.CountSubmitted());
    EXPECT_TRUE(takes()) << "free once both are done";
    EXPECT_EQ(VertexAt(mesh->GetDrawRange().firstvertex).position[0], 2.0f) << "the moved mesh is untouched";
}

TEST_F(RenderMeshesGpu, QuadMeshesKeepATriangleSplitThatFollowsTheirIndices)
{
    const auto quads = Mesh(4);
    Send(*quads, Vertices(4, 1.0f), {0, 1, 2, 3});
    Flush();
    RenderMesh::DrawRange range = quads->GetDrawRange();
    ASSERT_EQ(range.triangleindexcount, 6);
    // A quad a, b, c, d becomes the triangles a, d, b and b, d, c, so four indices turn into six.
    EXPECT_EQ(Indices(range.firsttriangleindex, 6), std::vector<uint32_t>({0, 3, 1, 1, 3, 2}));

    // The counts are unchanged, so nothing about the sizes says the split is stale; it has to be
    // rebuilt from the indices. With a = 1, b = 2, c = 3, d = 0 the result is 1, 0, 2 and 2, 0, 3.
    Send(*quads, Vertices(4, 1.0f), {1, 2, 3, 0});
    Flush();
    range = quads->GetDrawRange();
    EXPECT_EQ(Indices(range.firsttriangleindex, 6), std::vector<uint32_t>({1, 0, 2, 2, 0, 3}))
        << "the same sizes with new indices";

    const auto patch = Mesh(4);
    patch->SetDrawFilter(3);
    Send(*patch, Vertices(4, 1.0f), {0, 1, 2, 3});
    Flush();
    EXPECT_EQ(patch->GetDrawRange().triangleindexcount, 0) << "the triangle patch mesh draws its own triangles";
}

TEST_F(RenderMeshesGpu, LoadingManyMeshesGrowsTheSharedBuffersAFewTimesOnly)
{
    // References to the device's slots, so the sizes read below are right even if growing puts
    // another buffer object into a slot.
    const auto& indexbuffer = device->buffers[8];
    const auto& vertexbuffer = device->buffers[7];
    int indexgrowths = 0, vertexgrowths = 0;
    uint64_t indexsize = indexbuffer->GetSize(), vertexsize = vertexbuffer->GetSize();
    for (int n = 0; n < 300; ++n)
    {
        const auto mesh = Mesh();
        Send(*mesh, Vertices(1200, float(n)), Sequence(3600));
        Flush();
        // The comparison adds 0 or 1, so this counts flushes in which the buffer grew.
        indexgrowths += indexbuffer->GetSize() != indexsize;
        vertexgrowths += vertexbuffer->GetSize() != vertexsize;
        indexsize = indexbuffer->GetSize();
        vertexsize = vertexbuffer->GetSize();
    }
    // The fixture keeps all 300 meshes, so no range is given back and the buffer must hold 300 x
    // 3600 indices of 4 bytes, 4,320,000 bytes. Growing for each mesh would count up to 300 times,
    // while doubling from the size of one mesh needs about nine steps.
    EXPECT_GT(indexsize, uint64_t(300 * 3600 * 4));
    EXPECT_LT(indexgrowths, 16) << "each growth leaves room for the next meshes";
    EXPECT_LT(vertexgrowths, 16);
}

// Meshes queued in one frame take their ranges in the order they were made, wherever they lie in memory (each mesh
// here lies below the one made before), so a scene's draw records are the same run to run.
TEST_F(RenderMeshesGpu, MeshesQueuedInOneFrameTakeTheirRangesInCreationOrder)
{
    struct Case
    {
        const char* name;
        int meshes;
        // Mesh (by creation) of each send, in the order sent.
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"two meshes", 2, {1, 0}},
        {"four meshes sent out of order", 4, {2, 0, 3, 1}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<std::shared_ptr<RenderMesh>> made;
        for (int n = 0; n < test.meshes; ++n)
            made.push_back(Mesh(3, &arena));
        // Checks the setup itself: the first mesh made must lie at a higher address than the last,
        // or an order taken from addresses could pass unnoticed.
        ASSERT_GT(made.front().get(), made.back().get());
        for (int n : test.sent)
            Send(*made[size_t(n)], Vertices(6, float(n)), Sequence(6));
        // One flush for all the sends, since the order is decided among meshes that wait together.
        Flush();
        // Comparing neighbours is enough, as the order carries over to every other pair.
        for (size_t n = 1; n < made.size(); ++n)
        {
            EXPECT_LT(made[n - 1]->GetDrawRange().firstindex, made[n]->GetDrawRange().firstindex) << n;
            EXPECT_LT(made[n - 1]->GetDrawRange().firstvertex, made[n]->GetDrawRange().firstvertex) << n;
        }
    }
}

TEST_F(RenderMeshesGpu, AReleasedMeshDropsItsQueuedGeometryAndAnEmptyMaterialMeansTheDefault)
{
    const auto manager = environment.Manager();
    const auto mesh = Mesh();
    Send(*mesh, Vertices(3, 1.0f), {0, 1, 2});
    // Queued geometry is filed under the serial of the mesh's culling surface, which is still
    // readable after Release.
    EXPECT_EQ(manager->pendingmeshes.count(mesh->cullingsurface->serial), 1u);
    mesh->Release();
    EXPECT_EQ(manager->pendingmeshes.count(mesh->cullingsurface->serial), 0u);
    EXPECT_FALSE(mesh->queued);

    manager->defaultmaterial = std::make_shared<Render::RenderMaterial>();
    const auto other = Mesh();
    EXPECT_EQ(other->GetMaterial(), manager->defaultmaterial);
    const auto own = std::make_shared<Render::RenderMaterial>();
    other->SetMaterial(own);
    // Setting no material after one of its own must bring the default back, not leave the earlier
    // one in place.
    other->SetMaterial(nullptr);
    EXPECT_EQ(other->GetMaterial(), manager->defaultmaterial);
    // The manager's reference is dropped here, so the material does not stay with it after the
    // test body.
    manager->defaultmaterial.reset();
}
