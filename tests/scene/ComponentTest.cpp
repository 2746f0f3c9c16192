/*
 * Tests how components send outputs to one another, how the world's component pass treats them,
 * and what happens once their entity is gone. Receiver is the C++ end of a connection and records
 * what arrives. A probe is the C end: an opaque object whose callbacks a component calls and whose
 * counters are read back through the functions below. Ownership decides many results, so the tests
 * drop entity references part way through and then fire, update or emit again.
 */
#include "SceneTestSupport.h"

#include "core/Event.h"
#include "core/Events.h"
#include "scene/CComponent.h"
#include "scene/Component.h"

#include <gmock/gmock.h>

using namespace Vornek;
using namespace Vornek::Testing;
using testing::ElementsAre;

// C linkage lets the linker find the probe functions by their plain names. It does not compare
// parameter types, so these declarations have to be kept in step with the C definitions by hand.
extern "C"
{
    CComponentCallbacks ProbeCallbacks(int withUpdate);
    void* NewProbe(void);
    void FreeProbe(void* probe);
    // The tests read these numbers: 0 starts, 1 updates, 2 collisions, 3 inputs received, 4
    // arguments of the last input, 5 the type of its value and 6 its integer value.
    int ProbeCount(void* probe, int which);
    const char* ProbeName(void* probe);
    const char* ProbeString(void* probe);
    double ProbeNumber(void* probe);
    double ProbeVector(void* probe, int n);
}

namespace
{
    // A component that keeps the inputs it received.
    class Receiver : public Component
    {
    public:
        void ReceiveInput(std::shared_ptr<Component>, const WString& input, std::vector<std::any> args) override
        {
            // Stores the name and the argument count, so "Open" with two arguments reads "Open:2".
            received.push_back(std::string(input.ToUtf8String()) + ":" + std::to_string(args.size()));
            if (onReceive)
                onReceive();
        }
        bool ProcessEvent(const Event&) override
        {
            ++events;
            return true;
        }
        std::vector<std::string> received;
        // Runs inside the delivery, after the input is recorded, so a test can change connections
        // while the sender is still walking them.
        std::function<void()> onReceive;
        int events = 0;
    };

    // The tests read the event count straight after this call, so delivery has to happen before
    // EmitEvent returns.
    void Emit(const std::shared_ptr<Object>& source)
    {
        Event event;
        event.id = EVENT_WIDGETACTION;
        event.source = source;
        EmitEvent(event, false);
    }

    class ComponentTest : public SceneTest
    {
    protected:
        // The returned pointer is a reference besides the entity's own, so the component can
        // outlive its entity.
        std::shared_ptr<Receiver> Attached(const std::shared_ptr<Entity>& entity)
        {
            auto component = std::make_shared<Receiver>();
            entity->AddComponent(component, true);
            return component;
        }
    };

    // The probes the C side allocates are released at the end of each test.
    struct ProbeHolder
    {
        // The tests declare the holder before the entities that carry its probes. Locals are
        // destroyed in reverse order, so a probe is freed only after the component that points to
        // it.
        ~ProbeHolder()
        {
            for (void* probe : probes)
                FreeProbe(probe);
        }
        void* New()
        {
            probes.push_back(NewProbe());
            return probes.back();
        }
        std::vector<void*> probes;
    };
}

// Six connections give a count of 3: two for first and one for second. The plain callback runs but
// is not counted, and the receivers without a live entity are skipped.
TEST_F(ComponentTest, FireOutputsCountsLiveComponentDeliveriesInOrder)
{
    auto entity = CreatePivot(world);
    auto source = Attached(entity), first = Attached(entity), second = Attached(entity);
    auto gone = std::make_shared<Receiver>();
    auto orphanOwner = CreatePivot(world);
    auto orphan = Attached(orphanOwner);
    int callbacks = 0;
    source->Connect(u"Opened", first, u"Open", {std::any(1), std::any(2.5f)});
    source->Connect(u"Opened", [&] { ++callbacks; });
    source->Connect(u"Opened", gone, u"Lost");
    source->Connect(u"Opened", orphan, u"Orphan");
    source->Connect(u"Opened", second, u"Open");
    source->Connect(u"Opened", first, u"Again");
    gone.reset();
    // Orphan itself stays alive through the pointer above; losing its entity is enough to stop
    // deliveries to it.
    orphanOwner.reset();
    EXPECT_EQ(source->FireOutputs(u"Opened"), 3);
    EXPECT_EQ(callbacks, 1);
    EXPECT_THAT(first->received, ElementsAre("Open:2", "Again:0"));
    EXPECT_THAT(second->received, ElementsAre("Open:0"));
    EXPECT_TRUE(orphan->received.empty());
    EXPECT_EQ(source->FireOutputs(u"Never"), 0);
}

TEST_F(ComponentTest, ConnectingWhileFiringAndCyclesAreSafe)
{
    auto entity = CreatePivot(world);
    auto a = Attached(entity), b = Attached(entity);
    a->Connect(u"Out", b, u"In");
    // The receiver connects more to the output that is firing: the walk goes on over what was there.
    b->onReceive = [&] {
        for (int n = 0; n < 20; ++n)
            a->Connect(u"Out", b, u"In");
    };
    // The 20 connections added during the walk are stored but not fired, so the result is 1 while
    // the list grows to 21.
    EXPECT_EQ(a->FireOutputs(u"Out"), 1);
    EXPECT_EQ(a->outputs[u"Out"].size(), 21u);

    // A -> B -> A -> ... ends at the depth limit.
    auto c = Attached(entity), d = Attached(entity);
    int rounds = 0;
    c->Connect(u"Ping", [&] {
        ++rounds;
        d->FireOutputs(u"Pong");
    });
    d->Connect(u"Pong", [&] { c->FireOutputs(u"Ping"); });
    c->FireOutputs(u"Ping");
    // Only the Ping side is counted. If c and d used up one shared depth, the rounds would come to
    // about half of the limit.
    EXPECT_EQ(rounds, Component::MaxFiringDepth);
}

TEST_F(ComponentTest, ComponentPassDropsEntitiesWhoseComponentsAllDecline)
{
    auto idle = CreatePivot(world);
    idle->AddComponent(std::make_shared<Component>(), true);
    ProbeHolder probes;
    auto busy = CreatePivot(world);
    void* probe = probes.New();
    busy->AddComponent(ProbeCallbacks(1), probe, true);
    EXPECT_EQ(world->updateentities.size(), 2u);
    // The first pass asks both entities; the base component declines, so its entity leaves the set
    // and later passes skip it.
    world->UpdateComponents();
    EXPECT_EQ(world->updateentities.size(), 1u);
    EXPECT_EQ(world->updateentities.count(busy), 1u);
    world->UpdateComponents();
    EXPECT_EQ(ProbeCount(probe, 1), 2);
    EXPECT_EQ(ProbeCount(probe, 0), 1);
    busy.reset();
    // The set does not keep the entity alive. Its entry goes during the next pass, so the check
    // has to follow an update.
    world->UpdateComponents();
    EXPECT_TRUE(world->updateentities.empty());
}

TEST_F(ComponentTest, CComponentCallsItsCallbacksOnlyWhileOwned)
{
    ProbeHolder probes;
    auto entity = CreatePivot(world);
    void* probe = probes.New();
    auto component = entity->AddComponent(ProbeCallbacks(1), probe, true);
    EXPECT_EQ(ProbeCount(probe, 0), 1);
    // The result tells whether a component took the collision; the same call returns false when
    // the callbacks are null.
    EXPECT_TRUE(entity->Collide(nullptr, Vec3(), Vec3(0, 1, 0), 2.0f, nullptr));
    EXPECT_EQ(ProbeCount(probe, 2), 1);
    auto source = Attached(entity);
    // The three values cover the conversions from std::any to the C value: integer, string and
    // vector. The last connection has no argument at all.
    source->Connect(u"Hit", component, u"Damage", {std::any(42)});
    source->Connect(u"Text", component, u"Say", {std::any(std::string("hello"))});
    source->Connect(u"Where", component, u"At", {std::any(Vec3(1, 2, 3))});
    source->Connect(u"Empty", component, u"Nothing");
    source->FireOutputs(u"Hit");
    EXPECT_EQ(ProbeCount(probe, 5), VORNEK_VALUE_INTEGER);
    EXPECT_EQ(ProbeCount(probe, 6), 42);
    EXPECT_STREQ(ProbeName(probe), "Damage");
    source->FireOutputs(u"Text");
    EXPECT_STREQ(ProbeString(probe), "hello");
    source->FireOutputs(u"Where");
    EXPECT_EQ(ProbeVector(probe, 2), 3.0);
    source->FireOutputs(u"Empty");
    EXPECT_EQ(ProbeCount(probe, 4), 0);
    EXPECT_EQ(ProbeCount(probe, 3), 4);

    auto copy = std::dynamic_pointer_cast<CComponent>(component->Copy());
    ASSERT_NE(copy, nullptr);
    // The copy's user data was not made by New(), so it is added by hand to be freed with the
    // others.
    probes.probes.push_back(copy->GetUserData());
    EXPECT_EQ(copy->GetEntity(), nullptr);
    // The copy has no entity yet, so neither call may reach the C side. Its start count of 0,
    // against 1 for the original, shows that it has data of its own.
    copy->Update();
    copy->Start();
    EXPECT_EQ(ProbeCount(copy->GetUserData(), 1), 0);
    EXPECT_EQ(ProbeCount(copy->GetUserData(), 0), 0);
}

TEST_F(ComponentTest, AnAllNullCComponentDeclinesEverything)
{
    auto entity = CreatePivot(world);
    // The empty braces set all callbacks to null, and the component has to do without any of them.
    CComponentCallbacks none{};
    auto component = entity->AddComponent(none, nullptr, true);
    EXPECT_EQ(component->Copy(), nullptr);
    EXPECT_FALSE(entity->Collide(nullptr, Vec3(), Vec3(), 0, nullptr));
    world->UpdateComponents();
    EXPECT_TRUE(world->updateentities.empty());
    auto source = Attached(entity);
    source->Connect(u"Out", component, u"In");
    // The delivery counts although no callback handles it: the count is of live receivers, not of
    // inputs acted upon.
    EXPECT_EQ(source->FireOutputs(u"Out"), 1);
}

TEST_F(ComponentTest, AComponentOfADeadEntityHasNoOwnerAndIsNotKeptByItsListener)
{
    auto entity = CreatePivot(world);
    auto component = Attached(entity);
    auto source = CreatePivot(world);
    component->Listen(EVENT_WIDGETACTION, source);
    Emit(source);
    EXPECT_EQ(component->events, 1);
    // The component lives on through the local pointer, but its link to the entity does not keep
    // the entity alive, and events stop arriving.
    entity.reset();
    EXPECT_EQ(component->GetEntity(), nullptr);
    Emit(source);
    EXPECT_EQ(component->events, 1);
    std::weak_ptr<Receiver> watch = component;
    // This was the last owner. If listening had stored a strong reference, the weak pointer would
    // not have expired.
    component.reset();
    EXPECT_TRUE(watch.expired());
}
