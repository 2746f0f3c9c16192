#include "CullingTestSupport.h"

#include "SceneVisibilitySupport.h"

#include "../support/RecordingRenderThread.h"

#include "render/RenderModel.h"
#include "scene/Camera.h"
#include "scene/ConvexHull.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/OctreeNode.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    using Filed = std::map<uint64_t, std::multiset<uint16_t>>;

    // A world of models driven from the main thread: its commands run on a recording render thread, whose twins
    // post to an inline culling thread; each frame gives the culling thread's visibility list.
    class DrivenScene
    {
    public:
        explicit DrivenScene(uint32_t seed) : random(seed)
        {
            culling.manager->SetDefaults(fallback.material, fallback.family);
            world = CreateWorld();
            camera = CreateCamera(world);
            camera->SetRange(0.1f, 400.0f);
            camera->SetPosition(Vec3(0.0f, 0.0f, -20.0f));
            for (float size : {1.0f, 1.0f, 1.0f})
            {
                // One shared mesh per level: the shapes differ so the levels can be told apart.
                auto source = meshes.size() == 0 ? CreateBox(world, size)
                                                 : (meshes.size() == 1 ? CreateSphere(world, 0.5f, 8)
                                                                       : CreateCone(world, 0.5f, 1.0f));
                meshes.push_back(source->lods[0]->meshes[0]);
                sources.push_back(source);
                source->SetHidden(true);
            }
        }

        ~DrivenScene()
        {
            models.clear();
            sources.clear();
            camera.reset();
            world.reset();
            meshes.clear();
            render.Run();
            culling.Pass();
        }

        void AddModels(int count)
        {
            for (int n = 0; n < count; ++n)
            {
                auto model = CreateModel(world);
                for (size_t level = 0; level < meshes.size(); ++level)
                    model->AddMesh(meshes[level], int(level));
                model->SetPosition(RandomPlace());
                model->SetScale(Uniform(0.2f, 6.0f));
                models.push_back(model);
            }
        }

        // A unit box of its own mesh.
        Model& AddBox()
        {
            models.push_back(CreateBox(world, 1.0f));
            return *models.back();
        }

        // Moves, hides, layers, view ranges, level distances, reparenting and deletions.
        void Stir(int changes)
        {
            for (int n = 0; n < changes; ++n)
            {
                auto& model = models[Index(models.size())];
                if (!model)
                    continue;
                switch (Index(8))
                {
                case 0:
                case 1:
                    model->SetPosition(RandomPlace());
                    break;
                case 2:
                    model->SetHidden(!model->GetHidden(false));
                    break;
                case 3:
                    model->SetRenderLayers(1u + unsigned(Index(3)));
                    break;
                case 4:
                    model->SetViewRange(int(Index(5)));
                    break;
                case 5:
                    model->SetLodDistance(Uniform(-1.0f, 60.0f));
                    break;
                case 6:
                    Reparent(model);
                    break;
                default:
                    model.reset();
                    break;
                }
            }
        }

        // One frame: the world files and sends its changes, the render thread runs, the culling thread culls.
        std::shared_ptr<Culling::VisibilityList> Frame()
        {
            for (const auto& model : models)
                if (model)
                    model->GetBounds(BOUNDS_RECURSIVE);
            world->FlushOctree();
            world->SyncMovedEntities();
            render.Run();
            ++frame;
            culling.manager->AddCommand([this, target = world->renderworld->cullingworld] {
                culling.manager->SetTarget(frame, target, buffer);
            });
            return culling.Pass();
        }

        // What every model should have filed for the camera, worked out from the main thread's scene alone: each
        // top-level model in the octree whose cell is within its view range and whose sphere meets the view,
        // its level by distance, then its kids whose boxes meet the view.
        Filed Expected() const
        {
            Filed filed;
            auto viewer = camera->GetRenderCamera()->GetCullingCamera();
            std::map<const Entity*, std::shared_ptr<Core::OctreeNode>> filing;
            FiledIn(world->GetOctree(), filing);
            for (const auto& model : models)
            {
                auto node = model ? filing.find(model.get()) : filing.end();
                if (node != filing.end() && Offered(*model, node->second, *viewer))
                    Visit(*model, *viewer, filed);
            }
            return filed;
        }

        static Filed Actual(const Culling::VisibilityList& list, const Render::RenderCamera* camera)
        {
            Filed filed;
            auto view = list.Find(camera);
            if (!view)
                return filed;
            for (const auto& [serial, batch] : view->batchmaps[0])
                if (!batch->ids.empty())
                    filed[serial].insert(batch->ids.begin(), batch->ids.end());
            return filed;
        }

        // The meshes the list draws with data: as an upload would tell them.
        void UploadMeshes()
        {
            uint32_t start = 0;
            for (const auto& mesh : meshes)
            {
                Culling::SurfaceDrawRange range;
                range.indexcount = uint32_t(mesh->CountPrimitives()) * 3;
                range.indexstart = start;
                range.vertexcount = uint32_t(mesh->CountVertices());
                range.primitivesize = 3;
                start += range.indexcount;
                mesh->GetRenderMesh()->SendCullingDrawRange(range);
            }
        }

        std::shared_ptr<Camera> camera;
        std::vector<std::shared_ptr<Model>> models;

    private:
        // The node each entity of the tree is filed in.
        static void FiledIn(const std::shared_ptr<Core::OctreeNode>& node,
                            std::map<const Entity*, std::shared_ptr<Core::OctreeNode>>& filing)
        {
            for (int category = 0; category < 5; ++category)
                for (const auto& entry : node->GetList(category))
                    filing[entry.entity] = node;
            for (int index = 0; index < 8; ++index)
                if (node->HasChild(index))
                    FiledIn(node->GetChild(index >> 2, (index >> 1) & 1, index & 1), filing);
        }

        bool Offered(Model& model, const std::shared_ptr<Core::OctreeNode>& filednode,
                     Culling::CullingCamera& viewer) const
        {
            if (model.GetRenderableCount() == 0 || model.GetHidden(false))
                return false;
            if ((model.GetRenderLayers() & viewer.renderlayers) == 0 && model.kids.empty())
                return false;
            // The culling twin of each cell got its parent's box (the root its own).
            std::vector<Aabb> cellboxes;
            for (auto node = filednode; node; node = node->parent.lock())
            {
                auto parent = node->parent.lock();
                cellboxes.push_back(parent ? parent->bounds : node->bounds);
                if (parent)
                {
                    Aabb box = parent->bounds;
                    if (!viewer.frustum->IntersectsAabb(box))
                        return false;
                }
            }
            const float d = cellboxes.front().DistanceToPoint(viewer.position, 0.0f);
            int band = 4;
            for (int category = 0; category < 3; ++category)
                if (double(d) < double(world->viewranges[size_t(category)]))
                {
                    band = category;
                    break;
                }
            if (band == 4 && d < viewer.range.y)
                band = 3;
            if (model.GetViewRange() < band)
                return false;
            const Aabb box = model.GetBounds(BOUNDS_RECURSIVE);
            // Within its own detail range too: the nearest point of its sphere short of that distance.
            const int range = model.GetViewRange();
            if (range < 3)
            {
                const float limit = float(world->viewranges[size_t(range)]);
                const Vec3 d = box.center - viewer.position;
                const float reach = box.radius + limit;
                if (d.x * d.x + d.y * d.y + d.z * d.z >= reach * reach)
                    return false;
            }
            return viewer.SphereVisible(box.center, box.radius);
        }

        void Visit(Entity& entity, Culling::CullingCamera& viewer, Filed& filed) const
        {
            auto* model = dynamic_cast<Model*>(&entity);
            if (model && (entity.GetRenderLayers() & viewer.renderlayers))
            {
                const float d = viewer.position.DistanceToPoint(entity.GetBounds(BOUNDS_GLOBAL).center);
                int level = 0;
                float limit = model->GetLodDistance();
                if (limit > 0.0f)
                    while (size_t(level) + 1 < model->lods.size() && d > limit)
                    {
                        ++level;
                        limit *= 2.0f;
                    }
                for (const auto& mesh : model->lods[size_t(level)]->meshes)
                    filed[mesh->GetRenderMesh()->cullingsurface->serial].insert(
                        uint16_t(model->GetRenderNodeId()));
            }
            for (const auto& kid : entity.kids)
            {
                if ((kid->GetRenderLayers() & viewer.renderlayers) == 0 && kid->kids.empty())
                    continue;
                if (kid->GetRenderableCount() == 0 || kid->GetHidden(false))
                    continue;
                Aabb box = kid->GetBounds(BOUNDS_RECURSIVE);
                if (viewer.frustum->IntersectsAabb(box))
                    Visit(*kid, viewer, filed);
            }
        }

        void Reparent(const std::shared_ptr<Model>& model)
        {
            if (model->GetParent() || !model->kids.empty() || Index(4) == 0)
            {
                model->SetParent(nullptr);
                return;
            }
            const auto& other = models[Index(models.size())];
            if (other && other != model && !other->GetParent())
                model->SetParent(other);
        }

        Vec3 RandomPlace() { return Vec3(Uniform(-250, 250), Uniform(-60, 60), Uniform(-100, 500)); }
        float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
        size_t Index(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random); }

        RecordingRenderThread render;
        InlineCullingThread culling;
        DrawableMaterial fallback;
        std::mt19937 random;
        std::shared_ptr<World> world;
        std::vector<std::shared_ptr<Mesh>> meshes;
        std::vector<std::shared_ptr<Model>> sources;
        std::shared_ptr<Culling::CullingBuffer> buffer = std::make_shared<Culling::CullingBuffer>(1280, 720);
        int64_t frame = 0;
    };

    size_t CountFiled(const Filed& filed)
    {
        size_t count = 0;
        for (const auto& entry : filed)
            count += entry.second.size();
        return count;
    }
}

TEST(CullingSceneOracle, TenThousandChangingModelsAreFiledAsTheSceneSays)
{
    DrivenScene scene(2026);
    scene.AddModels(10000);
    for (int frame = 0; frame < 6; ++frame)
    {
        SCOPED_TRACE(frame);
        if (frame > 0)
            scene.Stir(3000);
        const auto list = scene.Frame();
        ASSERT_TRUE(list);
        const Filed expected = scene.Expected();
        const Filed actual = DrivenScene::Actual(*list, scene.camera->GetRenderCamera().get());
        // The scene is large enough that every rule is exercised in every frame.
        EXPECT_GT(CountFiled(expected), 500u);
        EXPECT_LT(CountFiled(expected), 9000u);
        EXPECT_GE(expected.size(), 2u);
        EXPECT_TRUE(expected == actual) << "expected " << CountFiled(expected) << " filed, got " << CountFiled(actual);
    }
}

// A view range is measured to the model itself, not only to the cell it is filed in: a large model sits in a large
// cell, which may hold the camera.
TEST(CullingSceneOracle, ALargeModelIsOfferedByItsOwnDistanceFromTheView)
{
    DrivenScene scene(5);
    struct Case
    {
        const char* name;
        float z, scale;
        int viewrange;
        bool filed;
    };
    // The camera is at z = -20 with a far range of 400; view range 2 reaches 100 units.
    const Case cases[] = {
        {"scaled by 100 at 400, view range 2", 400.0f, 100.0f, 2, false},
        {"the same at view range 3", 400.0f, 100.0f, 3, true},
        {"scaled by 100 at 100, near side in reach", 100.0f, 100.0f, 2, true},
        {"a unit box at 150, view range 2", 150.0f, 1.0f, 2, false},
        {"scaled by 100 at 600, beyond the far range at view range 3", 600.0f, 100.0f, 3, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        scene.models.clear();
        Model& model = scene.AddBox();
        model.SetPosition(Vec3(0.0f, 0.0f, test.z));
        model.SetScale(test.scale);
        model.SetViewRange(test.viewrange);
        const auto list = scene.Frame();
        ASSERT_TRUE(list);
        const Filed expected = scene.Expected();
        const Filed actual = DrivenScene::Actual(*list, scene.camera->GetRenderCamera().get());
        EXPECT_EQ(CountFiled(actual), test.filed ? 1u : 0u);
        EXPECT_TRUE(expected == actual);
    }
}

TEST(CullingSceneOracle, SameSceneTwiceGivesByteIdenticalLists)
{
    std::vector<uint8_t> bytes[2];
    for (auto& out : bytes)
    {
        DrivenScene scene(77);
        scene.AddModels(800);
        scene.Frame();
        scene.Stir(300);
        scene.UploadMeshes();
        const auto list = scene.Frame();
        ASSERT_TRUE(list);
        ASSERT_FALSE(list->drawcommands.empty());
        const auto append = [&out](const void* data, size_t size) {
            const auto* begin = static_cast<const uint8_t*>(data);
            out.insert(out.end(), begin, begin + size);
        };
        append(list->instancedata.data(), list->instancedata.size() * 2);
        append(list->drawcommands.data(), list->drawcommands.size() * sizeof(Culling::DrawCommand));
        append(list->lightgrid.data(), list->lightgrid.size() * 4);
    }
    EXPECT_EQ(bytes[0].size(), bytes[1].size());
    EXPECT_TRUE(bytes[0] == bytes[1]);
}

TEST(SceneOctreeVisibility, EachNodeOffersTheEntitiesItsCameraMaySeeAtItsDistance)
{
    RecordingRenderThread render;
    InlineCullingThread culling;
    auto world = CreateWorld();
    auto camera = CreateCamera(world);
    // Sets the range the frustum is built with (a new camera's frustum is built by its first change).
    camera->SetRange(0.1f, 1000.0f);
    const auto place = [&](const Vec3& position, int category) {
        auto box = CreateBox(world, 1.0f);
        box->SetPosition(position);
        box->SetViewRange(category);
        return box;
    };
    auto nearbox = place(Vec3(0, 0, 10), 0), farsmall = place(Vec3(3, 0, 50), 0), farnormal = place(Vec3(-3, 0, 50), 3),
         behind = place(Vec3(0, 0, -20), 4), hidden = place(Vec3(0, 1, 12), 4);
    hidden->SetHidden(true);
    world->FlushOctree();

    const std::set<const Entity*> seen = OfferedEntities(world, camera);

    EXPECT_EQ(seen, (std::set<const Entity*>{nearbox.get(), farnormal.get()}));
    EXPECT_EQ(world->GetOctree()->GetCameraHook(camera), nullptr);
    render.Run();
}

// A camera that is made and never moved or changed sees with its own projection from the start (its hull is not
// the unit box it was made with).
TEST(SceneOctreeVisibility, ACameraNeverChangedSeesWhatLiesInItsView)
{
    struct Case
    {
        int mode;
        Vec3 inside;
        std::vector<Vec3> outside;
    };
    const Case cases[] = {
        {PROJECTION_PERSPECTIVE, Vec3(0, 0, 40), {Vec3(0, 0, -20), Vec3(30, 0, 10), Vec3(0, 0, 1200)}},
        {PROJECTION_ORTHOGRAPHIC, Vec3(0, 0, 0.5f), {Vec3(0, 0, 10), Vec3(3, 0, 0)}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mode);
        RecordingRenderThread render;
        InlineCullingThread culling;
        auto world = CreateWorld();
        auto camera = CreateCamera(world, test.mode);
        ASSERT_TRUE(camera);
        const auto place = [&](const Vec3& position) {
            auto box = CreateBox(world, 0.25f);
            box->SetPosition(position);
            box->SetViewRange(4);
            return box;
        };
        auto seen = place(test.inside);
        std::vector<std::shared_ptr<Model>> unseen;
        for (const Vec3& position : test.outside)
            unseen.push_back(place(position));
        world->FlushOctree();

        std::set<const Entity*> offered = OfferedEntities(world, camera);
        offered.erase(camera.get());
        EXPECT_EQ(offered, (std::set<const Entity*>{seen.get()}));
        render.Run();
    }
}
