#include "CullingTestSupport.h"

#include "SceneVisibilitySupport.h"
#include "ViewOracle.h"

#include "../support/RecordingRenderThread.h"

#include "render/RenderModel.h"
#include "scene/Camera.h"
#include "scene/ConvexHull.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelPrimitives.h"
#include "scene/OctreeNode.h"
#include "scene/PointLight.h"
#include "scene/Skeleton.h"
#include "culling/DrawCommand.h"
#include "math/Transform.h"

#include <Imath/half.h>
#include "image/Material.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "scene/World.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <set>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    using Filed = std::map<uint64_t, std::multiset<uint16_t>>;

    // The view of the main thread's camera, from its global matrix, mode, zoom, range and layers alone.
    struct OracleView : ViewOracle
    {
        OracleView(const Camera& camera, const iVec2& size)
            : ViewOracle(camera.GetMatrix(true), camera.GetProjectionMode(), camera.GetZoom(), camera.GetRange(), size),
              layers(camera.GetRenderLayers()), pose(camera.GetMatrix(true))
        {
        }
        uint32_t layers;
        Mat4 pose;
    };

    // Everything a camera list holds of the scene: the ids of each surface's batch in list order and the skeleton
    // ids beside them in filing order, the recorded render twins and the kept id handles in walk order, the
    // skeleton ids and the ids of the sorted objects (transparent surfaces, each in a batch of its own) in order.
    struct ViewContents
    {
        std::map<uint64_t, std::vector<uint16_t>> batches;
        std::map<uint64_t, std::vector<uint16_t>> values;
        std::vector<const Render::RenderNode*> nodes;
        std::vector<int32_t> handles;
        std::set<uint16_t> skeletons;
        std::vector<uint16_t> sorted;

        bool operator==(const ViewContents&) const = default;
    };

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
            skeletons.clear();
            lights.clear();
            models.clear();
            sources.clear();
            glass.reset();
            camera.reset();
            world.reset();
            meshes.clear();
            render.Run();
            culling.Pass();
        }

        // (skinned: every seventh model has one of three skeletons, whose ids come from the process's pool.)
        void AddModels(int count, bool skinned = false)
        {
            for (int n = 0; n < count; ++n)
            {
                auto model = CreateModel(world);
                for (size_t level = 0; level < meshes.size(); ++level)
                    model->AddMesh(meshes[level], int(level));
                model->SetPosition(RandomPlace());
                model->SetScale(Uniform(0.2f, 6.0f));
                if (skinned && models.size() % 7 == 3)
                {
                    if (skeletons.size() < 3)
                        skeletons.push_back(CreateSkeleton(world));
                    model->SetSkeleton(skeletons[models.size() % 3 < skeletons.size() ? models.size() % 3 : 0]);
                }
                LinkRenderTwin(*model);
                models.push_back(model);
            }
        }

        // Models of a transparent box: each is filed as a sorted object of its own.
        void AddGlassModels(int count)
        {
            if (!glass)
            {
                auto material = CreateMaterial();
                material->SetTransparent(true);
                auto source = CreateBox(world, 1.0f);
                source->SetHidden(true);
                glass = source->lods[0]->meshes[0];
                glass->SetMaterial(material);
                sources.push_back(source);
            }
            for (int n = 0; n < count; ++n)
            {
                auto model = CreateModel(world);
                model->AddMesh(glass, 0);
                model->SetPosition(RandomPlace());
                model->SetScale(Uniform(0.5f, 4.0f));
                LinkRenderTwin(*model);
                models.push_back(model);
            }
        }

        // Point lights at random places, each reaching a few units.
        void AddPointLights(int count)
        {
            for (int n = 0; n < count; ++n)
            {
                auto light = CreatePointLight(world, Uniform(2.0f, 30.0f));
                light->SetPosition(RandomPlace() * 0.5f);
                lights.push_back(light);
            }
        }

        // A unit box of its own mesh.
        Model& AddBox()
        {
            models.push_back(CreateBox(world, 1.0f));
            return *models.back();
        }

        // The culling twin names its render twin (what the engine's own setup may already have done).
        static void LinkRenderTwin(const Model& model)
        {
            auto twin = model.GetRenderModel();
            twin->cullingnode->rendernode = twin;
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

        // A new pose, projection, zoom and range for the camera: turned, tilted and rolled, away from the scene's
        // centre, perspective or orthographic (with a near range behind the camera at times).
        void Aim()
        {
            const bool perspective = Index(2) == 0;
            camera->SetProjectionMode(perspective ? PROJECTION_PERSPECTIVE : PROJECTION_ORTHOGRAPHIC);
            if (perspective)
            {
                camera->SetRange(Uniform(0.05f, 2.0f), Uniform(150.0f, 600.0f));
                camera->SetZoom(Uniform(0.6f, 3.0f));
            }
            else
            {
                camera->SetRange(Uniform(-80.0f, 1.0f), Uniform(100.0f, 500.0f));
                camera->SetZoom(Uniform(1.5f, 12.0f));
            }
            camera->SetPosition(Vec3(Uniform(-200, 200), Uniform(-50, 50), Uniform(-150, 300)));
            camera->SetRotation(Uniform(-60, 60), Uniform(0, 360), Uniform(-30, 30));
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
            for (const auto& [serial, ids] : ExpectedContents().batches)
                filed[serial].insert(ids.begin(), ids.end());
            return filed;
        }

        // The whole view, from the main thread's scene and camera alone: the octree walked children first, each
        // cell's entities band by band in the order it holds them, each entity before its kids; each batch's ids
        // nearest first (equal distances by id).
        ViewContents ExpectedContents() const
        {
            ViewContents contents;
            const OracleView viewer(*camera, buffer->size);
            std::map<uint64_t, std::vector<std::pair<float, uint16_t>>> keyed;
            std::vector<std::pair<float, uint16_t>> glasses;
            WalkCell(world->GetOctree(), viewer, contents, keyed, glasses);
            for (auto& [serial, instances] : keyed)
            {
                std::sort(instances.begin(), instances.end());
                for (const auto& instance : instances)
                    contents.batches[serial].push_back(instance.second);
            }
            for (const auto& glass : glasses)
                contents.sorted.push_back(glass.second);
            return contents;
        }

        // The same of the culling thread's list for the camera, ties in distance put in id order as above.
        ViewContents ActualContents(const Culling::VisibilityList& list) const
        {
            ViewContents contents;
            auto view = list.Find(camera->GetRenderCamera().get());
            if (!view)
                return contents;
            const OracleView viewer(*camera, buffer->size);
            // Models let go of by the scene live on as kids of others.
            std::map<uint16_t, float> distance;
            std::function<void(Entity&)> measure = [&](Entity& entity) {
                distance[uint16_t(entity.GetRenderNodeId())] = viewer.DistanceTo(entity.GetBounds(BOUNDS_GLOBAL).center);
                for (const auto& kid : entity.kids)
                    measure(*kid);
            };
            for (const auto& model : models)
                if (model)
                    measure(*model);
            for (const auto& [serial, batch] : view->batchmaps[0])
            {
                if (batch->ids.empty())
                    continue;
                std::vector<uint16_t> ids(batch->ids.begin(), batch->ids.end());
                // Nearest first as the list has them; only runs of equal distance are put in id order.
                const auto key = [&distance](uint16_t id) { return distance.count(id) ? distance[id] : -1.0f; };
                EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(),
                                           [&](uint16_t a, uint16_t b) { return key(a) < key(b); }))
                    << "batch " << serial << " not nearest first";
                std::stable_sort(ids.begin(), ids.end(), [&](uint16_t a, uint16_t b) {
                    return key(a) < key(b) || (key(a) == key(b) && a < b);
                });
                contents.batches[serial] = ids;
                if (!batch->values.empty())
                    contents.values[serial] = batch->values;
            }
            contents.nodes.assign(view->nodes.begin(), view->nodes.end());
            for (const auto& handle : view->lighthandles)
                contents.handles.push_back(handle ? handle->GetID() : -1);
            contents.skeletons = view->visibleids;
            for (size_t n = 0; n < view->sortedobjects.size(); ++n)
            {
                const auto& object = view->sortedobjects[n];
                EXPECT_EQ(object.index, int32_t(n));
                EXPECT_EQ(object.batch->count, 1);
                contents.sorted.insert(contents.sorted.end(), object.batch->ids.begin(), object.batch->ids.end());
            }
            return contents;
        }

        // The camera's instance words and draw records, every word and field, worked out from the expected view and
        // the meshes as the test uploaded them: one shader batch of the default material holding the opaque meshes'
        // batches in the order their surfaces were made, then one shader batch a transparent object, farthest
        // first; each batch a block of the material index, the surface's flags, the mesh's bounds as halves, its
        // first primitive id, six zero words, the ids and zero words up to a multiple of 8, and a draw record of
        // its index range, instance count, first vertex and first word.
        void ExpectEveryWordAndRecord(const Culling::VisibilityList& list, const ViewContents& expected) const
        {
            std::vector<uint16_t> words;
            std::vector<Culling::DrawCommand> records;
            const auto block = [&](const Mesh& mesh, const std::vector<uint16_t>& ids) {
                const auto& surface = *mesh.GetRenderMesh()->cullingsurface;
                const Culling::SurfaceDrawRange& range = uploaded.at(&mesh);
                const auto& material = surface.material ? surface.material : fallback.material;
                const size_t at = words.size();
                words.push_back(uint16_t(material->materialindex));
                words.push_back(uint16_t(surface.flags));
                for (const Vec3* corner : {&range.boundsmin, &range.boundsmax})
                    for (int axis = 0; axis < 3; ++axis)
                        words.push_back(Imath::half((*corner)[axis]).bits());
                words.push_back(uint16_t(range.primitivestart & 0xFFFFu));
                words.push_back(uint16_t(range.primitivestart >> 16));
                words.resize(words.size() + 6, 0);
                // In id order: the instances of one distance come in either order (see below).
                std::vector<uint16_t> byid = ids;
                std::sort(byid.begin(), byid.end());
                words.insert(words.end(), byid.begin(), byid.end());
                words.resize((words.size() + 7) / 8 * 8, 0);
                records.push_back(Culling::DrawCommand{range.indexcount, uint32_t(ids.size()), range.indexstart,
                                                       range.vertexstart, uint32_t(at)});
            };
            std::vector<const Mesh*> opaque;
            for (const auto& mesh : meshes)
                opaque.push_back(mesh.get());
            std::sort(opaque.begin(), opaque.end(), [](const Mesh* a, const Mesh* b) {
                return a->GetRenderMesh()->cullingsurface->serial < b->GetRenderMesh()->cullingsurface->serial;
            });
            for (const Mesh* mesh : opaque)
            {
                const auto found = expected.batches.find(mesh->GetRenderMesh()->cullingsurface->serial);
                if (found != expected.batches.end())
                    block(*mesh, found->second);
            }
            std::vector<std::pair<float, uint16_t>> far;
            for (uint16_t id : expected.sorted)
                far.emplace_back(sortdistance.at(id), id);
            std::stable_sort(far.begin(), far.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            for (const auto& [key, id] : far)
                block(*glass, {id});

            ASSERT_GE(list.instancedata.size(), words.size());
            ASSERT_GE(list.drawcommands.size(), records.size());
            // The ids of a block are compared in id order (their order is the batches' own, compared above).
            const std::vector<uint16_t> actual(list.instancedata.begin(), list.instancedata.begin() + long(words.size()));
            std::vector<uint16_t> normal = actual;
            for (const auto& record : records)
            {
                auto first = normal.begin() + long(record.firstinstance) + 16;
                std::sort(first, first + long(record.instancecount));
            }
            EXPECT_TRUE(normal == words) << "instance words differ";
            for (size_t n = 0; n < records.size(); ++n)
            {
                SCOPED_TRACE(n);
                const Culling::DrawCommand& got = list.drawcommands[n];
                EXPECT_EQ(got.indexcount, records[n].indexcount);
                EXPECT_EQ(got.instancecount, records[n].instancecount);
                EXPECT_EQ(got.firstindex, records[n].firstindex);
                EXPECT_EQ(got.vertexoffset, records[n].vertexoffset);
                EXPECT_EQ(got.firstinstance, records[n].firstinstance);
            }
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
            std::vector<std::shared_ptr<Mesh>> all = meshes;
            if (glass)
                all.push_back(glass);
            for (const auto& mesh : all)
            {
                Culling::SurfaceDrawRange range;
                range.indexcount = uint32_t(mesh->CountPrimitives()) * 3;
                range.indexstart = start;
                range.vertexcount = uint32_t(mesh->CountVertices());
                range.primitivesize = 3;
                range.vertexstart = int32_t(start / 2);
                range.primitivestart = 0x10000u + start;
                range.boundsmin = Vec3(-0.5f, -0.75f, -1.0f - 0.25f * float(uploaded.size()));
                range.boundsmax = Vec3(0.5f, 0.75f, 1.0f);
                start += range.indexcount;
                uploaded[mesh.get()] = range;
                mesh->GetRenderMesh()->SendCullingDrawRange(range);
            }
        }

        std::shared_ptr<Camera> camera;
        std::vector<std::shared_ptr<Model>> models;
        std::vector<std::shared_ptr<PointLight>> lights;
        std::vector<std::shared_ptr<Skeleton>> skeletons;

    private:
        using Keyed = std::map<uint64_t, std::vector<std::pair<float, uint16_t>>>;
        using Glasses = std::vector<std::pair<float, uint16_t>>;

        // A cell of the main thread's octree as its culling twin walks it (its culling box is its parent's, the
        // root's its own): the children in index order whose culling box meets the view, then the entities it
        // holds from the band of its distance on (a perspective view's bands from the world's view ranges and the
        // camera's far range; an orthographic view offers every band).
        void WalkCell(const std::shared_ptr<Core::OctreeNode>& node, const OracleView& viewer, ViewContents& contents,
                      Keyed& keyed, Glasses& glasses) const
        {
            for (int index = 0; index < 8; ++index)
                if (node->HasChild(index))
                {
                    auto child = node->GetChild(index >> 2, (index >> 1) & 1, index & 1);
                    if (viewer.Meets(node->bounds))
                        WalkCell(child, viewer, contents, keyed, glasses);
                }
            auto parent = node->parent.lock();
            const Aabb cellbox = parent ? parent->bounds : node->bounds;
            int band = 0;
            if (viewer.mode == 2)
            {
                const float d = cellbox.DistanceToPoint(viewer.position, 0.0f);
                band = 4;
                for (int category = 0; category < 3; ++category)
                    if (double(d) < double(world->viewranges[size_t(category)]))
                    {
                        band = category;
                        break;
                    }
                if (band == 4 && d < viewer.range.y)
                    band = 3;
            }
            for (int category = band; category < 5; ++category)
                for (const auto& entry : node->GetList(category))
                {
                    Entity& entity = *entry.entity;
                    if (Offered(entity, category, viewer))
                        Visit(entity, viewer, contents, keyed, glasses);
                }
        }

        // A held entity is offered when it is shown and renderable, in the view's layers or with kids, its sphere
        // meets the view and (bands 0 to 2) its sphere's nearest point is within its band's view range.
        bool Offered(Entity& entity, int category, const OracleView& viewer) const
        {
            if (entity.GetRenderableCount() == 0 || entity.GetHidden(false))
                return false;
            if ((entity.GetRenderLayers() & viewer.layers) == 0 && entity.kids.empty())
                return false;
            const Aabb box = entity.GetBounds(BOUNDS_RECURSIVE);
            if (viewer.mode == 2 && category < 3)
            {
                const float limit = float(world->viewranges[size_t(category)]);
                const Vec3 d = box.center - viewer.position;
                const float reach = box.radius + limit;
                if (d.x * d.x + d.y * d.y + d.z * d.z >= reach * reach)
                    return false;
            }
            return viewer.SphereVisible(box.center, box.radius);
        }

        // What a visit records: a light listed for the view keeps its id handle; a model files the surfaces of its
        // level (the level-0 distance x: level L for distances in (x 2^(L-1), x 2^L], the last level beyond) and
        // its skeleton id; then the entity's twin when it is in the view's layers, then its kids that the view
        // meets.
        void Visit(Entity& entity, const OracleView& viewer, ViewContents& contents, Keyed& keyed,
                   Glasses& glasses) const
        {
            const bool layered = (entity.GetRenderLayers() & viewer.layers) != 0;
            if (dynamic_cast<PointLight*>(&entity) && layered)
                contents.handles.push_back(entity.GetRenderNodeId());
            auto* model = dynamic_cast<Model*>(&entity);
            if (model && layered)
            {
                const uint16_t id = uint16_t(model->GetRenderNodeId());
                const int skeleton = model->skeleton ? model->skeleton->index : -1;
                if (skeleton != -1)
                    contents.skeletons.insert(uint16_t(skeleton));
                const float d = viewer.DistanceTo(entity.GetBounds(BOUNDS_GLOBAL).center);
                size_t level = 0;
                float limit = model->GetLodDistance();
                while (model->lods.size() >= 2 && level + 1 < model->lods.size() && d > limit)
                {
                    ++level;
                    limit *= 2.0f;
                }
                for (const auto& mesh : model->lods[level]->meshes)
                {
                    if (mesh == glass)
                    {
                        // Drawn far to near by the distance of the model's origin (orthographic: its depth past
                        // the near range).
                        const Vec3 origin = model->GetPosition(true);
                        sortdistance[id] = viewer.mode == 2 ? viewer.DistanceTo(origin)
                                                            : TransformPoint(origin, Mat4(), viewer.pose).z - viewer.range.x;
                        glasses.emplace_back(0.0f, id);
                        continue;
                    }
                    const uint64_t serial = mesh->GetRenderMesh()->cullingsurface->serial;
                    keyed[serial].emplace_back(d, id);
                    if (skeleton != -1)
                        contents.values[serial].push_back(uint16_t(skeleton));
                }
            }
            if (layered)
                contents.nodes.push_back(entity.GetRenderNode());
            for (const auto& kid : entity.kids)
            {
                if ((kid->GetRenderLayers() & viewer.layers) == 0 && kid->kids.empty())
                    continue;
                if (kid->GetRenderableCount() == 0 || kid->GetHidden(false))
                    continue;
                if (viewer.Meets(kid->GetBounds(BOUNDS_RECURSIVE)))
                    Visit(*kid, viewer, contents, keyed, glasses);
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
        std::shared_ptr<Mesh> glass;
        std::vector<std::shared_ptr<Model>> sources;
        std::shared_ptr<Culling::CullingBuffer> buffer = std::make_shared<Culling::CullingBuffer>(1280, 720);
        // What UploadMeshes sent of each mesh, and the draw distance of each transparent model the last expected
        // view filed.
        std::map<const Mesh*, Culling::SurfaceDrawRange> uploaded;
        mutable std::map<uint16_t, float> sortdistance;
        int64_t frame = 0;
    };

    std::string Describe(const ViewContents& contents)
    {
        size_t ids = 0;
        for (const auto& entry : contents.batches)
            ids += entry.second.size();
        std::string detail;
        for (const auto& [serial, list] : contents.batches)
        {
            detail += " [" + std::to_string(serial) + ":";
            for (uint16_t id : list)
                detail += " " + std::to_string(id);
            detail += "]";
        }
        for (int32_t handle : contents.handles)
            detail += " h" + std::to_string(handle);
        for (const Render::RenderNode* node : contents.nodes)
            detail += " n" + std::to_string(node ? node->cullingnode->id : -1);
        return detail + " " + std::to_string(contents.batches.size()) + " batches of " + std::to_string(ids) + " ids, " +
               std::to_string(contents.nodes.size()) + " nodes, " + std::to_string(contents.handles.size()) +
               " handles, " + std::to_string(contents.skeletons.size()) + " skeleton ids, " +
               std::to_string(contents.sorted.size()) + " sorted objects";
    }

    size_t CountFiled(const Filed& filed)
    {
        size_t count = 0;
        for (const auto& entry : filed)
            count += entry.second.size();
        return count;
    }
}

// A thousand random scenes (models, skinned models, transparent models and point lights, changed before each view),
// each seen twice at a random pose, projection, zoom and range: every camera list holds, in order, what the main
// thread's scene and camera say it should, worked out without the culling twin's frustum.
TEST(CullingSceneOracleSlow, AThousandRandomScenesListWhatTheMainThreadCameraSees)
{
    size_t filed = 0, empty = 0, sorted = 0, skinned = 0, lit = 0;
    for (uint32_t seed = 0; seed < 1000; ++seed)
    {
        DrivenScene scene(1000 + seed);
        scene.AddModels(110, true);
        scene.AddGlassModels(10);
        scene.AddPointLights(8);
        scene.UploadMeshes();
        for (int frame = 0; frame < 2; ++frame)
        {
            SCOPED_TRACE("seed " + std::to_string(1000 + seed) + ", frame " + std::to_string(frame));
            scene.Stir(30);
            scene.Aim();
            const auto list = scene.Frame();
            ASSERT_TRUE(list);
            const ViewContents expected = scene.ExpectedContents();
            const ViewContents actual = scene.ActualContents(*list);
            ASSERT_TRUE(expected == actual) << "expected " << Describe(expected) << "; got " << Describe(actual);
            scene.ExpectEveryWordAndRecord(*list, expected);
            filed += expected.nodes.size();
            sorted += expected.sorted.size();
            skinned += expected.skeletons.size();
            lit += expected.handles.size();
            empty += expected.nodes.empty() ? 1 : 0;
        }
    }
    // The views see a fair share of the scenes, and few see nothing.
    EXPECT_GT(filed, 20000u);
    EXPECT_GT(sorted, 1000u);
    EXPECT_GT(skinned, 600u);
    EXPECT_GT(lit, 600u);
    EXPECT_LT(empty, 600u);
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

namespace
{
    void Append(std::vector<uint8_t>& out, const void* data, size_t size)
    {
        const auto* begin = static_cast<const uint8_t*>(data);
        out.insert(out.end(), begin, begin + size);
    }

    // What a pass hands the render thread, as bytes: the instance words, draw records and light grid, then each
    // camera list in list order with its batches' ids, recorded nodes (by id), handles, skeleton ids and sorted
    // objects.
    std::vector<uint8_t> ListBytes(const Culling::VisibilityList& list)
    {
        std::vector<uint8_t> out;
        Append(out, list.instancedata.data(), list.instancedata.size() * 2);
        Append(out, list.drawcommands.data(), list.drawcommands.size() * sizeof(Culling::DrawCommand));
        Append(out, list.lightgrid.data(), list.lightgrid.size() * 4);
        for (const auto& [key, view] : list.cameralists)
        {
            for (const auto& [serial, batch] : view->batchmaps[0])
                Append(out, batch->ids.data(), batch->ids.size() * 2);
            for (const Render::RenderNode* node : view->nodes)
            {
                const int32_t id = node ? node->cullingnode->id : -1;
                Append(out, &id, sizeof(id));
            }
            for (const auto& handle : view->lighthandles)
            {
                const int32_t id = handle ? handle->GetID() : -1;
                Append(out, &id, sizeof(id));
            }
            for (uint16_t id : view->visibleids)
                Append(out, &id, sizeof(id));
            for (const auto& object : view->sortedobjects)
                Append(out, object.batch->ids.data(), object.batch->ids.size() * 2);
            Append(out, &view->lightgridoffset, sizeof(view->lightgridoffset));
        }
        return out;
    }

    // The scene the determinism tests build: models and point lights, changed between two frames.
    std::vector<uint8_t> DeterminismSceneBytes()
    {
        DrivenScene scene(77);
        scene.AddModels(800);
        scene.AddPointLights(40);
        scene.Frame();
        scene.Stir(300);
        scene.UploadMeshes();
        const auto list = scene.Frame();
        if (!list || list->drawcommands.empty())
            return {};
        return ListBytes(*list);
    }

    std::string Hex(const std::vector<uint8_t>& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (uint8_t byte : bytes)
        {
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return text;
    }

    constexpr const char* DumpFlag = "--culling-list-dump";
    constexpr const char* DumpStart = "CULLING-LIST-DUMP ";

    bool RunAsDumpingChild()
    {
        const auto arguments = testing::internal::GetArgvs();
        return std::find(arguments.begin(), arguments.end(), DumpFlag) != arguments.end();
    }
}

TEST(CullingSceneOracle, SameSceneTwiceGivesByteIdenticalLists)
{
    const std::vector<uint8_t> first = DeterminismSceneBytes();
    // The second time the heap is laid out differently: blocks of many sizes are held while it builds.
    std::vector<std::vector<uint8_t>> held;
    for (size_t n = 0; n < 3000; ++n)
        held.emplace_back((n * 7919) % 977 + 1);
    const std::vector<uint8_t> second = DeterminismSceneBytes();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.size(), second.size());
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at])
        ++at;
    EXPECT_TRUE(first == second) << "first difference at byte " << at;
}

// The program runs this test again as a child process, whose heap and addresses differ from this one's (and this
// one holds blocks of many sizes while it builds): the child's list must be the same bytes.
TEST(CullingSceneOracle, AnotherProcessBuildsTheSameSceneIntoTheSameBytes)
{
    if (RunAsDumpingChild())
    {
        std::cout << DumpStart << Hex(DeterminismSceneBytes()) << std::endl;
        return;
    }
    std::vector<std::unique_ptr<char[]>> held;
    for (size_t n = 0; n < 5000; ++n)
        held.emplace_back(new char[(n * 104729) % 1531 + 8]);
    const std::string own = Hex(DeterminismSceneBytes());
    ASSERT_FALSE(own.empty());

    Platform::ChildOptions options;
    options.captureOutput = true;
    options.noInput = true;
    const auto child = Platform::RunChild(
        {Platform::ExecutablePath(), "--gtest_filter=CullingSceneOracle.AnotherProcessBuildsTheSameSceneIntoTheSameBytes",
         DumpFlag},
        options);
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0);
    const size_t at = child.output.find(DumpStart);
    ASSERT_NE(at, std::string::npos) << child.output;
    const size_t begin = at + std::string(DumpStart).size();
    const std::string theirs = child.output.substr(begin, child.output.find('\n', begin) - begin);
    EXPECT_EQ(theirs.size(), own.size());
    EXPECT_TRUE(theirs == own);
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
