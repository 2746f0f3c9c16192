// A node's single debug mesh (the collider mesh an entity shows): drawn only by cameras that draw meshes.

#include "CullingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace Vornek;
using namespace Vornek::Culling;
using namespace Vornek::Testing;

// Each case builds its own world, octree, node and view, culls once directly through the view, and
// looks for the mesh's surface in the first batch map. The first case is the one that files the
// mesh; each later case changes one condition and expects no entry, though the cull must still
// return a list.
TEST(CullingNodeMesh, OnlyCamerasThatDrawMeshesFileANodesMeshUnderItsIdAndDistance)
{
    enum Viewer { Camera, SpotLight };
    struct Case
    {
        std::string name;
        Viewer viewer;
        bool drawmeshes;
        bool withmesh;
        bool meshtwinalive;
        bool filed;
    };
    const Case cases[] = {
        {"a camera that draws meshes", Camera, true, true, true, true},
        {"a camera that does not", Camera, false, true, true, false},
        {"a node without a mesh", Camera, true, false, true, false},
        {"a mesh whose render twin is gone", Camera, true, true, false, false},
        {"a light view, even one told to draw meshes", SpotLight, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto world = std::make_shared<CullingWorld>();
        auto root = std::make_shared<CullingOctreeNode>();
        root->SetBounds(BoxAround(Vec3(), 1024.0f));
        world->SetOctree(root);
        auto buffer = std::make_shared<CullingBuffer>(800, 600);
        DrawableMaterial material;
        auto mesh = std::make_unique<DrawableMesh>(material.material);
        // The serial is the key of the batch map. It is read here because the mesh may be reset
        // below, after which it can't be reached through the mesh.
        const uint64_t surface = mesh->surface->serial;

        // A node with a kid (so the walk takes it through its own cull) and a debug mesh.
        auto node = std::make_shared<CullingNode>();
        node->SetIDHandle(HandleAt(21));
        node->SetRenderableCount(1);
        node->SetShadows(true);
        node->SetMatrix(At(Vec3(0, 0, 12)), true);
        node->SetBounds(BoxAround(Vec3(0, 0, 12), 1.0f), 0);
        node->SetBounds(BoxAround(Vec3(0, 0, 12), 2.0f), 1);
        auto kid = std::make_shared<CullingNode>();
        kid->SetRenderableCount(1);
        kid->SetBounds(BoxAround(Vec3(0, 0, 13), 0.5f), 1);
        kid->SetParent(node);
        // This reference keeps the culling surface alive when the mesh is reset, so in that case
        // the node still holds a surface and only its render twin is gone.
        std::shared_ptr<CullingSurface> keptsurface = mesh->surface;
        if (c.withmesh)
            node->SetMesh(keptsurface);
        if (!c.meshtwinalive)
            mesh.reset();
        CullingOctreeNode::Contents lists;
        lists[4] = {node};
        // The count for slot 4 matches the single node put in that list.
        root->SetContents({0, 0, 0, 0, 1}, lists);

        TestCamera camera;
        TestLight light;
        CullingCamera* viewer = camera.culled.get();
        if (c.viewer == SpotLight)
        {
            LightDescriptor record;
            record.type = 1;
            // A range of 0.1 to 100 covers the node at z = 12, so distance is not what keeps the
            // mesh out of the light's list.
            record.range = Vec2(0.1f, 100.0f);
            record.coneangles = Vec2(60.0f, 50.0f);
            light.culled->SetDescriptor(record);
            viewer = light.culled.get();
        }
        viewer->SetWorld(world);
        viewer->SetDrawMeshes(c.drawmeshes);

        VisibilityList visibility;
        auto list = viewer->Cull(world, buffer, visibility);
        ASSERT_TRUE(list);
        const auto found = list->batchmaps[0].find(surface);
        ASSERT_EQ(found != list->batchmaps[0].end(), c.filed);
        if (!c.filed)
            continue;
        const SurfaceBatch& batch = *found->second;
        EXPECT_EQ(batch.surface, keptsurface);
        EXPECT_EQ(batch.ids, (std::vector<uint16_t>{21}));
        // The viewer keeps its default pose at the origin and the node sits at (0, 0, 12), which
        // gives 12.
        EXPECT_NEAR(batch.nearest, 12.0f, 1e-4f) << "keyed by the node's distance from the view";
    }
}
