// A render mesh's commands as its culling twin receives them, and the upload step's hooks, without a device; and
// geometry sent before the device exists, written once it does.

#include "../culling/CullingTestSupport.h"
#include "../support/RecordingRenderThread.h"

#include "culling/CullingMaterial.h"
#include "culling/CullingSurface.h"
#include "io/Buffer.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Vornek;
using Render::RenderMesh;

namespace
{
    // Counts the upload step's calls of the hook that runs before a mesh's sizes change.
    class CountingMesh : public RenderMesh
    {
    public:
        // Only counts; the base version is not called.
        void FreeData() override { ++freed; }
        int freed = 0;
    };

    // Runs the render mesh against a recording render thread and a culling thread that works only
    // when Pass is called. A test can thus look at the surface both before and after a command
    // arrives.
    class RenderMeshTwin : public testing::Test
    {
    protected:
        // The members are constructed before this body runs, in the order they are declared, so
        // the render thread and the default material both exist by now.
        RenderMeshTwin() { Core::GetGameEngine()->renderingthread->defaultmaterial = defaultmaterial; }

        std::shared_ptr<CountingMesh> Mesh()
        {
            auto mesh = std::make_shared<CountingMesh>();
            mesh->Initialize();
            // Runs what Initialize sent to the culling side, so tests start from a surface that is
            // up to date.
            culling.Pass();
            return mesh;
        }

        Testing::RecordingRenderThread renderthread;
        Testing::InlineCullingThread culling;
        std::shared_ptr<Render::RenderMaterial> defaultmaterial = std::make_shared<Render::RenderMaterial>();
    };
}

TEST_F(RenderMeshTwin, AnEmptyMaterialDrawsWithTheDefaultAndReachesTheSurfaceEmpty)
{
    const auto mesh = Mesh();
    EXPECT_EQ(mesh->GetMaterial(), defaultmaterial);
    EXPECT_EQ(mesh->cullingsurface->material, defaultmaterial->cullingmaterial);

    const auto own = std::make_shared<Render::RenderMaterial>();
    mesh->SetMaterial(own);
    culling.Pass();
    EXPECT_EQ(mesh->GetMaterial(), own);
    EXPECT_EQ(mesh->cullingsurface->material, own->cullingmaterial);

    mesh->SetMaterial(nullptr);
    culling.Pass();
    EXPECT_EQ(mesh->GetMaterial(), defaultmaterial);
    // The two sides differ here: the render mesh answers with the default, while its surface holds
    // no material at all. A mesh that never had one set starts with the default's culling material
    // instead, as checked above.
    EXPECT_EQ(mesh->cullingsurface->material, nullptr);
}

TEST_F(RenderMeshTwin, ValueFlagsAndFilterReachTheSurface)
{
    struct Case
    {
        const char* name;
        std::function<void(RenderMesh&)> send;
        // Tells whether the value has reached the surface; it is asked once before the pass and
        // once after.
        std::function<bool(const Culling::CullingSurface&)> arrived;
    };
    const Case cases[] = {
        {"value", [](RenderMesh& mesh) { mesh.SetSurfaceValue(0.25f); },
         [](const Culling::CullingSurface& surface) { return surface.surfacevalue == 0.25f; }},
        {"flags", [](RenderMesh& mesh) { mesh.SetSurfaceFlags(0x10005u); },
         [](const Culling::CullingSurface& surface) { return surface.flags == 0x10005u; }},
        {"filter", [](RenderMesh& mesh) { mesh.SetDrawFilter(4); },
         [](const Culling::CullingSurface& surface) { return surface.drawfilter == 4; }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const auto mesh = Mesh();
        test.send(*mesh);
        // Must still be false: the command waits for the culling thread. It also shows that the
        // value differs from the surface's initial one, without which the check after the pass
        // would prove nothing.
        EXPECT_FALSE(test.arrived(*mesh->cullingsurface));
        culling.Pass();
        EXPECT_TRUE(test.arrived(*mesh->cullingsurface));
    }
    const auto mesh = Mesh();
    mesh->SetDrawFilter(3);
    // The render mesh's own copy is readable at once, with no pass in between.
    EXPECT_EQ(mesh->GetDrawFilter(), 3);
}

TEST_F(RenderMeshTwin, EveryUploadRunsTheFreeHookAndAnEmptySendKeepsTheCounts)
{
    const auto mesh = Mesh();
    // Calls the upload step directly, without the queue. Four vertices without indices are
    // counted, but the mesh still has nothing to draw.
    mesh->UploadData(std::vector<Render::GPUVertex>(4), {}, {});
    EXPECT_EQ(mesh->freed, 1);
    EXPECT_EQ(mesh->CountVertices(), 4);
    EXPECT_EQ(mesh->CountIndices(), 0);
    EXPECT_FALSE(mesh->HasData());

    // The hook runs even though there are no vertices, and the count of 4 stays.
    mesh->UploadData({}, {0, 1, 2}, {});
    EXPECT_EQ(mesh->freed, 2);
    EXPECT_EQ(mesh->CountVertices(), 4);

    EXPECT_TRUE(mesh->IsReady(nullptr, nullptr, nullptr));
    mesh->Refresh();
    mesh->Update();
    EXPECT_EQ(mesh->CountVertices(), 4);
}

// Flushes three times: without a device, with a device that has no shared buffers, and with both
// buffers in place. The data must stay queued through the first two and be written by the third.
TEST_F(RenderMeshTwin, GeometrySentBeforeTheDeviceExistsIsWrittenByTheFirstUploadWithOne)
{
    auto& manager = *Core::GetGameEngine()->renderingthread;
    const auto mesh = Mesh();
    std::vector<Render::GPUVertex> vertices(3);
    // The x values are 1.5, 2.5 and 3.5, none of them zero, so memory that was never written
    // cannot pass for them.
    for (size_t n = 0; n < vertices.size(); ++n)
        vertices[n].position[0] = 1.5f + float(n);
    // The vertices are passed without a move, so they are still here to compare with at the end.
    mesh->QueueData(vertices, {0, 1, 2}, Vec3(), Vec3(1.0f), {});
    manager.FlushMeshData();
    EXPECT_TRUE(mesh->HasData()) << "the ranges are taken without a device";
    EXPECT_EQ(manager.pendingmeshes.count(mesh->cullingsurface->serial), 1u) << "the data waits for a device";

    manager.device = std::make_shared<Render::GPUDevice>();
    manager.FlushMeshData();
    EXPECT_EQ(manager.pendingmeshes.count(mesh->cullingsurface->serial), 1u) << "a device without its shared buffers";
    // Both slots are filled, 7 for vertices and 8 for indices, before the flush that is expected
    // to write.
    for (const int shared : {7, 8})
        manager.device->buffers[size_t(shared)] = std::make_shared<Render::GPUBuffer>(nullptr, true);
    manager.FlushMeshData();
    EXPECT_TRUE(manager.pendingmeshes.empty());
    const Render::GPUBuffer& written = *manager.device->buffers[7];
    const uint64_t at = uint64_t(mesh->GetDrawRange().firstvertex) * sizeof(Render::GPUVertex);
    // An ASSERT, because the loop below would read past the end of a buffer that is too small.
    ASSERT_GE(written.GetSize(), at + vertices.size() * sizeof(Render::GPUVertex));
    for (size_t n = 0; n < vertices.size(); ++n)
    {
        float x = 0.0f;
        // Reads the first 4 bytes of each vertex, where x lies.
        std::memcpy(&x, written.GetMirror()->Data() + at + n * sizeof(Render::GPUVertex), 4);
        EXPECT_EQ(x, vertices[n].position[0]) << "vertex " << n;
    }
    // The device was put there by this test, so it is taken away again before the fixture goes.
    manager.device.reset();
}
