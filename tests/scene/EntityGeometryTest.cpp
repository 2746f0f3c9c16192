/*
 * Checks the geometry entities gather from their meshes and kids, and the colliders built from it.
 * Most cases start from an L of two boxes or from primitive boxes, build a collider, and then test
 * points, bounds and face counts in the root's own space. Others set a collider directly and
 * follow what it changes: the physics mode, the renderable counts up the tree and the commands
 * sent to the render twin. The rest cover the player's size and the type names that scripts see.
 */
#include "SceneLuaSupport.h"

#include "image/Material.h"
#include "physics/Collider.h"
#include "physics/PhysicsPlayer.h"
#include "physics/PhysicsShape.h"
#include "scene/Lod.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/ModelBase.h"
#include "scene/ModelPrimitives.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
    // A box mesh spanning min..max (the primitive box's mesh, moved and stretched).
    std::shared_ptr<Mesh> BoxMesh(const Vec3& min, const Vec3& max)
    {
        // The unit box is centred on the origin, so it is stretched first and moved afterwards;
        // the other way round would scale the offset as well. For (0, 1, 0)..(1, 3, 1) the size is
        // (1, 2, 1) and the centre (0.5, 2, 0.5).
        auto mesh = CreateBox(nullptr, 1)->lods[0]->meshes[0]->Copy();
        const Vec3 size = max - min, centre = (min + max) * 0.5f;
        mesh->Scale(size.x, size.y, size.z);
        mesh->Translate(centre.x, centre.y, centre.z);
        mesh->UpdateBounds();
        return mesh;
    }

    // An L of two boxes, one mesh each: its outer hull would fill the notch at (1.5, 2, 0.5).
    std::shared_ptr<Model> LShape(const std::shared_ptr<World>& world)
    {
        // The world may be null: the asset test below uses such a model as a prototype.
        auto model = CreateModel(world);
        model->AddMesh(BoxMesh(Vec3(0, 0, 0), Vec3(2, 1, 1)));
        model->AddMesh(BoxMesh(Vec3(0, 1, 0), Vec3(1, 3, 1)));
        return model;
    }

    // Above the lower box, which ends at y = 1, and beside the upper one, which ends at x = 1, so
    // neither box contains it.
    const Vec3 Notch(1.5f, 2, 0.5f);

    class EntityGeometryTest : public SceneLuaTest
    {
    };

    TEST_F(EntityGeometryTest, HullCollidersHaveOneHullPerMeshSoConcaveModelsKeepTheirNotches)
    {
        auto shape = LShape(world);
        shape->SetPosition(10, 0, 0);
        ASSERT_TRUE(shape->BuildHullCollider(true, 0.001f));
        const auto collider = shape->GetCollider();
        ASSERT_TRUE(collider);
        EXPECT_EQ(collider->shapetype, COLLIDER_COMPOUND);
        EXPECT_EQ(collider->subshapes.size(), 2u);
        // The collider is in the entity's own space, wherever the entity stands.
        EXPECT_FALSE(collider->IntersectsPoint(Notch));
        // One point inside each box, the lower and then the upper, shows that both hulls are there
        // and in place.
        EXPECT_TRUE(collider->IntersectsPoint(Vec3(1.5f, 0.5f, 0.5f)));
        EXPECT_TRUE(collider->IntersectsPoint(Vec3(0.5f, 2.5f, 0.5f)));

        // Kids take part when asked, in the root's space; a single hull is not wrapped in a compound.
        auto single = CreateBox(world, 1);
        auto kid = CreateBox(world, 1);
        kid->SetParent(single);
        kid->SetPosition(5, 0, 0);
        // The same entity is built twice: without its kid it has one mesh and so a plain hull,
        // with the kid it has two and needs a compound.
        ASSERT_TRUE(single->BuildHullCollider(false, 0.001f));
        EXPECT_EQ(single->GetCollider()->shapetype, COLLIDER_CONVEXHULL);
        ASSERT_TRUE(single->BuildHullCollider(true, 0.001f));
        EXPECT_EQ(single->GetCollider()->subshapes.size(), 2u);
        EXPECT_TRUE(single->GetCollider()->IntersectsPoint(Vec3(5, 0, 0)));
    }

    // Hidden models, meshes whose material is not pickable and entities without models give no geometry; a build
    // that finds none leaves the entity without a collider.
    TEST_F(EntityGeometryTest, BuildsWithoutGeometryFailAndClearTheCollider)
    {
        auto hidden = CreateBox(world, 1);
        hidden->SetHidden(true);
        auto glass = CreateBox(world, 1);
        auto material = CreateMaterial();
        material->SetPickable(false);
        glass->SetMaterial(material);
        auto pivot = CreatePivot(world);
        for (const std::shared_ptr<Entity>& entity : std::vector<std::shared_ptr<Entity>>{hidden, glass, pivot})
        {
            // A collider is put on before each build, so finding none afterwards proves that the
            // failed build removed it. The hull build has already cleared it when the mesh build's
            // turn comes, hence the second call.
            entity->SetCollider(CreateBoxCollider(1, 1, 1));
            EXPECT_FALSE(entity->BuildHullCollider(true, 0.001f));
            EXPECT_EQ(entity->GetCollider(), nullptr);
            entity->SetCollider(CreateBoxCollider(1, 1, 1));
            EXPECT_FALSE(entity->BuildMeshCollider(1, 0));
            EXPECT_EQ(entity->GetCollider(), nullptr);
        }
    }

    TEST_F(EntityGeometryTest, MeshCollidersAndGatheredGeometryAreInTheRootsSpace)
    {
        auto shape = LShape(world);
        // Neither the root's move nor its scale may show in the results: the L still ends at y =
        // 3, not at 3 * 2 + 7 = 13.
        shape->SetPosition(0, 7, 0);
        shape->SetScale(2);
        auto kid = CreateBox(world, 1);
        // With false the kid's local transform is left as it is, so its scale under the doubled
        // root stays 1 and it spans 4.5..5.5 in x in the root's space.
        kid->SetParent(shape, false);
        kid->SetPosition(5, 0, 0);
        ASSERT_TRUE(shape->BuildMeshCollider(1, 0));
        const auto collider = shape->GetCollider();
        EXPECT_EQ(collider->shapetype, COLLIDER_MESH);
        // Two boxes of the L and the kid's box, 12 triangles or 6 quads each.
        EXPECT_THAT(collider->faces.size(), ::testing::AnyOf(18u, 36u));
        // The kid's box reaches furthest in x, 5 + 0.5, while y and z come from the L. For the
        // minimum it is the reverse: x = 0 is the L's, and -0.5 in y and z the kid's.
        EXPECT_TRUE(Near(collider->GetBounds().max, Vec3(5.5f, 3, 1)));
        EXPECT_TRUE(Near(collider->GetBounds().min, Vec3(0, -0.5f, -0.5f)));
        // A first argument of 0 leaves the kids out, so the bounds shrink to those of the L.
        ASSERT_TRUE(shape->BuildMeshCollider(0, 0));
        EXPECT_TRUE(Near(shape->GetCollider()->GetBounds().max, Vec3(2, 3, 1)));

        // Gathered into one mesh, which is made when the list is empty, or one triangle mesh per source mesh.
        std::vector<std::shared_ptr<Mesh>> joined, separate;
        shape->GatherGeometry(joined, shape, false, true);
        ASSERT_EQ(joined.size(), 1u);
        EXPECT_EQ(joined[0]->primitivetype, MESH_TRIANGLES);
        // Three boxes of 12 triangles each, whatever primitives the source meshes used.
        EXPECT_EQ(joined[0]->CountPrimitives(), 36u);
        joined[0]->UpdateBounds();
        EXPECT_TRUE(Near(joined[0]->GetBounds().max, Vec3(5.5f, 3, 1)));
        // The second argument chooses the space, here the kid's. The root's two meshes come first
        // and the kid's last.
        shape->GatherGeometry(separate, kid, true, true);
        ASSERT_EQ(separate.size(), 3u);
        separate[2]->UpdateBounds();
        EXPECT_TRUE(Near(separate[2]->GetBounds().max, Vec3(0.5f, 0.5f, 0.5f))) << "the kid in its own space";
        separate[0]->UpdateBounds();
        // The first box of the L starts at x = 0 in the root's space. The kid stands at x = 5
        // there, so seen from the kid it starts at -5.
        EXPECT_TRUE(Near(separate[0]->GetBounds().min, Vec3(-5, 0, 0)));
    }

    TEST_F(EntityGeometryTest, ModelAssetsBuildEachColliderOnceAndKeepTheMeshColliderOnThePrototype)
    {
        auto base = std::make_shared<ModelBase>();
        base->model = LShape(nullptr);
        const auto convex = base->GetCollider(true);
        ASSERT_TRUE(convex);
        EXPECT_EQ(convex->subshapes.size(), 2u);
        EXPECT_FALSE(convex->IntersectsPoint(Notch)) << "one hull per mesh, not one around the whole model";
        // A second request must return the same object, not an equal one, so that users of the
        // asset share it.
        EXPECT_EQ(base->GetCollider(true), convex);
        const auto mesh = base->GetCollider(false);
        ASSERT_TRUE(mesh);
        EXPECT_NE(mesh, convex);
        EXPECT_EQ(mesh->shapetype, COLLIDER_MESH);
        EXPECT_EQ(base->GetCollider(false), mesh);
        // Both kinds have been built by now, and it is the mesh collider, not the convex one, that
        // the prototype model carries.
        EXPECT_EQ(base->model->GetCollider(), mesh);
        // An asset without a model has nothing to build from and gives null.
        EXPECT_EQ(std::make_shared<ModelBase>()->GetCollider(true), nullptr);
    }

    // Shapes that only a static body holds (triangle meshes, height fields) choose mode 6 for an entity without
    // physics; others the rigid body. An entity that already has a mode keeps it.
    TEST_F(EntityGeometryTest, CollidersChooseThePhysicsModeFromTheirShape)
    {
        // Belongs to no world; it only supplies the geometry for the hull and mesh colliders in
        // the table.
        auto box = CreateBox(nullptr, 1);
        const struct
        {
            const char* name;
            std::shared_ptr<Collider> collider;
            int before, after;
        } cases[] = {
            {"box", CreateBoxCollider(1, 1, 1), PHYSICS_DISABLED, PHYSICS_RIGIDBODY},
            {"hull", CreateConvexHullCollider(box, 0.001f), PHYSICS_DISABLED, PHYSICS_RIGIDBODY},
            {"mesh", CreateMeshCollider(box, false), PHYSICS_DISABLED, 6},
            {"height field", CreateHeightfieldCollider(nullptr, Vec3(4, 1, 4)), PHYSICS_DISABLED, 6},
            {"mesh on a body", CreateMeshCollider(box, false), PHYSICS_RIGIDBODY, PHYSICS_RIGIDBODY},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A fresh pivot for each row, since a mode chosen by one collider would otherwise be
            // kept for the next.
            auto pivot = CreatePivot(world);
            // The mode has to be set before the collider, because the collider chooses one only
            // when physics is disabled.
            pivot->SetPhysicsMode(c.before);
            pivot->SetCollider(c.collider);
            EXPECT_EQ(pivot->GetPhysicsMode(), c.after);
            // The physics twin's extra flag must be on in mode 6 and off for the rigid body.
            EXPECT_EQ(pivot->GetPhysicsNode()->settings.extramode, c.after == 6);
        }
    }

    // The collider counts once in the renderable counts up the tree however often it changes; removing it undoes
    // that. The render twin hears whether the collider is drawn and gets its triangle mesh when it has one.
    TEST_F(EntityGeometryTest, ACollidersRenderableCountIsKeptOnceAndItsMeshGoesToTheRenderTwin)
    {
        auto parent = CreatePivot(world);
        auto pivot = CreatePivot(world);
        pivot->SetParent(parent);
        pivot->InitRender();
        auto first = CreateBoxCollider(1, 1, 1);
        // Kept so that the mesh the twin receives can be compared with this very one.
        const auto drawn = first->GetMesh(3);
        ASSERT_TRUE(drawn);
        pivot->SetCollider(first);
        // Replaces the box without removing it first. Counting each call would give 2 here, and
        // the removal below would then leave 1 behind.
        pivot->SetCollider(CreateSphereCollider(1));
        EXPECT_EQ(pivot->GetRenderableCount(), 1u);
        // The pivot's own collider is not one of its kids, so it counts here for the parent but
        // not for the pivot itself.
        EXPECT_EQ(pivot->CountRenderableKids(), 0);
        EXPECT_EQ(parent->GetRenderableCount(), 1u);
        EXPECT_EQ(parent->CountRenderableKids(), 1);
        pivot->SetCollider(nullptr);
        EXPECT_EQ(pivot->GetRenderableCount(), 0u);
        EXPECT_EQ(parent->GetRenderableCount(), 0u);

        std::vector<std::string> lines;
        // The space after SetRenderable keeps out longer command names that begin the same way.
        for (const std::string& line : RenderLinesOf(pivot->GetRenderNode()))
            if (line.rfind("RenderNode::SetRenderable ", 0) == 0 || line.rfind("RenderNode::SetMesh", 0) == 0)
                lines.push_back(line);
        // The box gives the first two lines and the removal the last two. The change to the sphere
        // in between adds none.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], "RenderNode::SetRenderable true");
        EXPECT_EQ(lines[1].rfind("RenderNode::SetMesh ", 0), 0u);
        EXPECT_EQ(lines[1], "RenderNode::SetMesh " + Render::TwinText(static_cast<const void*>(drawn->GetRenderMesh().get())));
        EXPECT_EQ(lines[2], "RenderNode::SetRenderable false");
        EXPECT_EQ(lines[3], "RenderNode::SetMesh " + Render::TwinText(static_cast<const void*>(nullptr)));

        // A model's count of renderable kids leaves its collider out.
        auto model = LShape(world);
        // No variable holds this second L; it lives on because its parent owns its kids.
        LShape(world)->SetParent(model);
        const unsigned before = model->GetRenderableCount();
        model->SetCollider(CreateBoxCollider(1, 1, 1));
        EXPECT_EQ(model->GetRenderableCount(), before + 1);
        EXPECT_EQ(model->CountRenderableKids(), int(before));
    }

    TEST_F(EntityGeometryTest, UnfinishedMeshCollidersAreRefusedBeforeAnythingChanges)
    {
        auto pivot = CreatePivot(world);
        const auto kept = CreateBoxCollider(1, 1, 1);
        pivot->SetCollider(kept);
        // Given the mesh type by hand and never built, so it has no faces to collide with.
        auto unfinished = std::make_shared<Collider>();
        unfinished->shapetype = COLLIDER_MESH;
        EXPECT_EQ(Testing::ErrorOf([&] { pivot->SetCollider(unfinished); }), "Mesh collider must be finalized before using it.");
        // The refusal has to come before the old collider is taken off. Otherwise the entity would
        // be left without one, and the count below would be 0.
        EXPECT_EQ(pivot->GetCollider(), kept);
        EXPECT_EQ(pivot->GetRenderableCount(), 1u);
    }

    TEST_F(EntityGeometryTest, ThePlayerTwinTakesItsSizeFromTheEntity)
    {
        auto pivot = CreatePivot(world);
        EXPECT_THAT(pivot->playersize, ::testing::ElementsAre(1.8f, 0.4f, 0.51f, 1.2f));
        // Four different values, so that two swapped fields would show. In order they are height,
        // radius, step height and crouch height.
        pivot->playersize = {2.5f, 0.75f, 0.25f, 1.0f};
        // The size is set before the mode, so that it is in place when the player twin is made.
        pivot->SetPhysicsMode(PHYSICS_PLAYER);
        // The cast gives null for any other kind of physics node, so the assertion below also
        // proves that the mode chose a player.
        const auto* player = dynamic_cast<const Physics::PhysicsPlayer*>(pivot->GetPhysicsNode());
        ASSERT_TRUE(player);
        EXPECT_EQ(player->height, 2.5f);
        EXPECT_EQ(player->radius, 0.75f);
        EXPECT_EQ(player->stepHeight, 0.25f);
        EXPECT_EQ(player->crouchHeight, 1.0f);
    }

    TEST_F(EntityGeometryTest, TypeNamesAreWhatScriptsSee)
    {
        auto pivot = CreatePivot(world);
        lua->set("e", pivot);
        // Adds one field of each Lua type to the entity, to be looked up below beside bound
        // members. A bound method reads as a function, a vector as userdata and an unknown name as
        // nil.
        lua->script("e.speed = 3; e.greet = function() end; e.ready = true; e.label = 'x'; e.list = {}");
        const std::pair<const char*, const char*> cases[] = {
            {"Move", "function"}, {"speed", "number"},  {"greet", "function"}, {"ready", "boolean"},
            {"label", "string"},  {"list", "table"},    {"position", "userdata"}, {"name", "string"},
            {"missing", "nil"},
        };
        for (const auto& [field, type] : cases)
            EXPECT_EQ(pivot->GetTypeName(field), type) << field;
    }
}
