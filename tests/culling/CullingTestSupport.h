#pragma once

// Culling objects for tests: an inline culling thread installed as the engine's, surfaces with draw ranges and
// materials that can be drawn, views with a render twin, and a world with a one-cell octree.

#include "assets/GameEngine.h"
#include "core/IDHandle.h"
#include "core/IDSystem.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingBuffer.h"
#include "culling/CullingCamera.h"
#include "culling/CullingFrame.h"
#include "culling/CullingLight.h"
#include "culling/CullingMaterial.h"
#include "culling/CullingModel.h"
#include "culling/CullingOctreeNode.h"
#include "culling/CullingSurface.h"
#include "culling/CullingThreadManager.h"
#include "culling/CullingWorld.h"
#include "culling/SurfaceBatch.h"
#include "culling/VisibilityList.h"
#include "render/frame/RenderBuffer.h"
#include "render/RenderCamera.h"
#include "render/RenderLight.h"
#include "render/RenderMaterial.h"
#include "render/RenderMesh.h"
#include "render/RenderShaderFamily.h"
#include "render/RenderWorld.h"
#include "scene/ConvexHull.h"
#include "render/RenderTerrain.h"
#include "culling/CullingTerrain.h"
#include "culling/TerrainCullingSet.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Vornek::Testing
{
    // The box of the given half size around a point.
    inline Aabb BoxAround(const Vec3& centre, float half)
    {
        Aabb box(centre - Vec3(half), centre + Vec3(half));
        box.Update();
        return box;
    }

    // A translation to a point.
    inline Mat4 At(const Vec3& position)
    {
        Mat4 m;
        m.t = Vec4(position.x, position.y, position.z, 1.0f);
        return m;
    }

    // A pose turned by yaw about y, then tilted by pitch about x (degrees), at a position: orthonormal rows, so a
    // world point's camera-space coordinates are its offset dotted with each row.
    inline Mat4 TurnedPose(float yawdegrees, float pitchdegrees, const Vec3& position)
    {
        const float a = yawdegrees * 0.017453292f, b = pitchdegrees * 0.017453292f;
        const Vec3 i(std::cos(a), 0.0f, -std::sin(a));
        const Vec3 k0(std::sin(a), 0.0f, std::cos(a));
        const Vec3 j(-k0.x * std::sin(b), std::cos(b), -k0.z * std::sin(b));
        const Vec3 k(k0.x * std::cos(b), std::sin(b), k0.z * std::cos(b));
        return Mat4(i, j, k, position);
    }

    // A world point in the space of such a pose.
    inline Vec3 InPose(const Mat4& pose, const Vec3& world)
    {
        const Vec3 d = world - pose.t.xyz();
        return Vec3(d.Dot(pose.i.xyz()), d.Dot(pose.j.xyz()), d.Dot(pose.k.xyz()));
    }

    // An inline culling thread manager, installed as the engine's for as long as it lives: commands posted by
    // render twins wait in its batch until Submit, which runs them and one pass on the calling thread.
    class InlineCullingThread
    {
    public:
        InlineCullingThread() : manager(std::make_shared<Core::CullingThreadManager>())
        {
            manager->SetInline(true);
            Core::GameEngine* engine = Core::GetGameEngine();
            previous = engine->cullingthread;
            engine->cullingthread = manager;
        }
        ~InlineCullingThread() { Core::GetGameEngine()->cullingthread = previous; }
        InlineCullingThread(const InlineCullingThread&) = delete;
        InlineCullingThread& operator=(const InlineCullingThread&) = delete;

        // Runs the posted commands (and a pass when a world and buffer are set); returns the posted list.
        std::shared_ptr<Culling::VisibilityList> Pass()
        {
            manager->Submit();
            return std::dynamic_pointer_cast<Culling::VisibilityList>(manager->GetResult(true));
        }

        std::shared_ptr<Core::CullingThreadManager> manager;

    private:
        std::shared_ptr<Core::CullingThreadManager> previous;
    };

    // A material whose surfaces can be drawn: a live render twin and shader family.
    struct DrawableMaterial
    {
        std::shared_ptr<Render::RenderMaterial> rendertwin = std::make_shared<Render::RenderMaterial>();
        std::shared_ptr<Render::RenderShaderFamily> family = std::make_shared<Render::RenderShaderFamily>();
        std::shared_ptr<Culling::CullingMaterial> material = std::make_shared<Culling::CullingMaterial>();

        explicit DrawableMaterial(int32_t index = 5, bool transparent = false)
        {
            material->rendertwin = rendertwin;
            material->pipelinesettings.SetShaderFamily(family);
            material->materialindex = index;
            material->transparent = transparent;
            if (transparent)
                material->pipelinesettings.blend = true;
        }
    };

    // A render mesh whose culling surface has data: index count, primitive size and bounds as given.
    struct DrawableMesh
    {
        std::shared_ptr<Render::RenderMesh> mesh = std::make_shared<Render::RenderMesh>();
        std::shared_ptr<Culling::CullingSurface> surface = mesh->cullingsurface;

        DrawableMesh(const std::shared_ptr<Culling::CullingMaterial>& material, uint32_t indexcount = 36,
                     int32_t primitivesize = 3)
        {
            surface->SetRenderTwin(mesh);
            surface->SetMaterial(material);
            Culling::SurfaceDrawRange range;
            range.indexcount = indexcount;
            range.indexstart = 100;
            range.triangleindexcount = indexcount / 4 * 6;
            range.triangleindexstart = 900;
            range.vertexstart = 40;
            range.vertexcount = 24;
            range.primitivestart = 0x12345;
            range.primitivesize = primitivesize;
            range.boundsmin = Vec3(-1.0f, -2.0f, -0.5f);
            range.boundsmax = Vec3(1.0f, 2.0f, 0.5f);
            surface->SetDrawRange(range);
        }
    };

    // A view with a live render twin (a camera, or a light of the given type).
    template <typename Twin, typename Culled>
    struct TestView
    {
        std::shared_ptr<Twin> rendertwin = std::make_shared<Twin>();
        std::shared_ptr<Culled> culled = std::static_pointer_cast<Culled>(rendertwin->cullingnode);

        TestView() { culled->SetRenderCamera(rendertwin); }
    };
    using TestCamera = TestView<Render::RenderCamera, Culling::CullingCamera>;
    using TestLight = TestView<Render::RenderLight, Culling::CullingLight>;

    // A sorted surface batch of the mesh with these (id, key) instances.
    inline std::shared_ptr<Culling::SurfaceBatch> BatchOf(const DrawableMesh& drawable,
                                                          const std::vector<std::pair<int, float>>& instances)
    {
        auto batch = std::make_shared<Culling::SurfaceBatch>();
        batch->mesh = drawable.mesh;
        batch->surface = drawable.surface;
        for (const auto& [id, key] : instances)
            batch->AddInstance(id, key);
        batch->Sort();
        return batch;
    }

    // An id handle of a private pool starting at the given id.
    inline std::shared_ptr<Core::IDHandle> HandleAt(int32_t id)
    {
        auto pool = Core::CreateIDSystem();
        if (id > 0)
            pool->Allocate(id);
        return pool->AllocateHandle(1);
    }
}
