/*
 * Checks what Copy and Instantiate carry over from an entity and what they leave behind. Each test
 * sets up a source, makes new entities from it and compares the two: identity, settings, kids,
 * components, render layers and physics. Components are followed with a small counting component
 * whose copies share one counter, so a start of either the source's or the copy's components shows
 * in the same number.
 */
#include "SceneTestSupport.h"

#include "scene/CComponent.h"
#include "scene/Component.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    // Counts its starts; copies itself.
    class Counted : public Component
    {
    public:
        // The counter is borrowed from the test and must outlive the component and its copies.
        explicit Counted(int* starts) : starts(starts) {}
        void Start() override { ++*starts; }
        // The copy gets the same pointer, not a counter of its own, so starts add up over
        // originals and copies.
        std::shared_ptr<Component> Copy() override { return std::make_shared<Counted>(starts); }
        int* starts;
    };

    class EntityCopyTest : public SceneTest
    {
    };
}

TEST_F(EntityCopyTest, CopyGetsANewIdentityAndInstanceKeepsIt)
{
    auto source = CreatePivot(world);
    const String uuid = source->GetUuid();
    EXPECT_NE(source->Copy()->GetUuid(), uuid);
    EXPECT_EQ(source->Instantiate()->GetUuid(), uuid);
}

TEST_F(EntityCopyTest, CopyKeepsSettingsTransformAndNameButNotTags)
{
    auto source = CreatePivot(world);
    source->name = u"door";
    source->SetPosition(1, 2, 3);
    source->SetRotation(10, 20, 30);
    source->SetScale(2);
    source->SetColor(0.5f, 0.25f, 1.0f, 1.0f);
    source->SetPickMode(PICK_COLLIDER);
    source->SetCollisionType(COLLISION_SCENE);
    source->SetViewRange(1);
    // The default is checked first: it differs from 2.5, so the value found on the copies can only
    // come from the source.
    EXPECT_EQ(source->GetFloatProperty(), 0.0f);
    source->SetFloatProperty(2.5f);
    source->AddTag(u"red");
    source->properties["health"] = 10;
    // Both ways of copying must agree on all of this; they differ in the identity, which has its
    // own test.
    for (const auto& made : {source->Copy(), source->Instantiate()})
    {
        EXPECT_EQ(made->name, u"door");
        EXPECT_EQ(made->GetPosition(), Vec3(1, 2, 3));
        EXPECT_EQ(made->GetRotation(), Vec3(10, 20, 30));
        EXPECT_EQ(made->GetScale(), Vec3(2, 2, 2));
        EXPECT_EQ(made->GetMatrix(true), source->GetMatrix(true));
        EXPECT_EQ(made->GetColor(), Vec4(0.5f, 0.25f, 1.0f, 1.0f));
        EXPECT_EQ(made->GetPickMode(), PICK_COLLIDER);
        EXPECT_EQ(made->GetCollisionType(), COLLISION_SCENE);
        EXPECT_EQ(made->GetViewRange(), 1);
        EXPECT_EQ(made->GetFloatProperty(), 2.5f);
        EXPECT_TRUE(made->tags.empty());
        EXPECT_EQ(made->properties["health"].integer, 10);
        EXPECT_EQ(made->physicsrecord, source->physicsrecord);
    }
    // The properties are deep copies.
    auto copy = source->Copy();
    // Changing the copy must leave the source at 10; with a shared table it would read 5.
    copy->properties["health"] = 5;
    EXPECT_EQ(source->properties["health"].integer, 10);
}

TEST_F(EntityCopyTest, RecursiveCopiesRebuildTheKidsInOrder)
{
    auto source = CreatePivot(world), a = CreatePivot(world), b = CreatePivot(world);
    a->name = u"a";
    b->name = u"b";
    a->SetParent(source);
    b->SetParent(source);
    a->SetPosition(1, 0, 0);
    source->SetPosition(0, 10, 0);
    // The first flag asks for the kids, as the call with false further down shows; the second asks
    // for the components to be started.
    auto copy = std::static_pointer_cast<Pivot>(source)->Copy(world, true, true);
    ASSERT_EQ(copy->kids.size(), 2u);
    EXPECT_EQ(copy->kids[0]->name, u"a");
    EXPECT_EQ(copy->kids[1]->name, u"b");
    EXPECT_NE(copy->kids[0], a);
    EXPECT_EQ(copy->kids[0]->GetParent(), copy);
    // The kid keeps its local place (1, 0, 0), and the copied root stands at (0, 10, 0), which
    // gives (1, 10, 0) globally.
    EXPECT_TRUE(Near(copy->kids[0]->GetPosition(true), Vec3(1, 10, 0)));
    EXPECT_TRUE(std::static_pointer_cast<Pivot>(source)->Copy(world, false, true)->kids.empty());
    auto other = CreateWorld();
    // The world given for the root must reach the kids too, or the new tree would be split over
    // two worlds.
    auto moved = std::static_pointer_cast<Pivot>(source)->Instantiate(other, true, true);
    EXPECT_EQ(moved->GetWorld(), other);
    EXPECT_EQ(moved->kids[1]->GetWorld(), other);
}

TEST_F(EntityCopyTest, OnlyTheNewComponentsStartAndOnlyWhenAsked)
{
    int starts = 0;
    auto source = CreatePivot(world);
    source->AddComponent(std::make_shared<Counted>(&starts), true);
    source->AddComponent(std::make_shared<Counted>(&starts), true);
    EXPECT_EQ(starts, 2);
    auto copy = std::static_pointer_cast<Pivot>(source)->Copy(world, true, true);
    EXPECT_EQ(copy->components.size(), 2u);
    // Two starts from the source and two from the copy. Starting the source's components again
    // would make it 6.
    EXPECT_EQ(starts, 4);
    std::static_pointer_cast<Pivot>(source)->Copy(world, true, false);
    EXPECT_EQ(starts, 4);
    // Each component must point at the entity that holds it; a copied component still tied to the
    // source would act on the wrong one.
    EXPECT_EQ(copy->components[0]->GetEntity(), copy);
    EXPECT_EQ(source->components[0]->GetEntity(), source);
    EXPECT_EQ(world->updateentities.count(copy), 1u);
}

TEST_F(EntityCopyTest, CopyWithoutARenderTwinKeepsTheLayersAndPhysicsOnlyWhenTheSourceHadIt)
{
    auto source = CreatePivot(world);
    source->SetRenderLayers(6);
    // Made directly and without a world, so the layers have to be kept by the entity itself.
    auto bare = std::make_shared<BoxEntity>();
    source->CopyProperties(bare, true);
    EXPECT_EQ(bare->GetRenderLayers(), 6u);
    // This copy has to be made before SetMass, which switches physics on for the source.
    EXPECT_EQ(source->Copy()->GetPhysicsMode(), PHYSICS_DISABLED);
    source->SetMass(2);
    auto heavy = source->Copy();
    EXPECT_EQ(heavy->GetMass(), 2.0f);
    EXPECT_EQ(heavy->GetPhysicsMode(), PHYSICS_RIGIDBODY);
}
