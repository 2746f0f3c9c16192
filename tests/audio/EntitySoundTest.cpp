/*
 * Checks the speakers that entities create through EmitSound: when a sound is culled instead of
 * played, and how a speaker follows its entity's position and velocity until it stops. Tests that
 * need real playback open the offline mixer first, and those about distance then place a listener.
 * Sounds are silent wave files, since the tests look at speaker state and OpenAL source values
 * rather than at what is heard.
 */
#include "AudioTestSupport.h"

#include "../support/RecordingRenderThread.h"

#include "physics/Collider.h"
#include "physics/PhysicsThreadManager.h"
#include "physics/PhysicsThreadResult.h"
#include "scene/Pivot.h"
#include "scene/World.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class EntitySoundTest : public AudioTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(AudioTest::SetUp());
            world = CreateWorld();
            world->physicsthreads->SetInline(true);
        }

        void TearDown() override
        {
            // The world is released first, while the device is still open, and the base class
            // closes that last.
            world.reset();
            render.Run();
            AudioTest::TearDown();
        }

        std::shared_ptr<Sound> Wave(int channels, double seconds, const std::string& name)
        {
            // Whole frames times two bytes per channel: half a second of stereo is 24000 frames of
            // 4 bytes, 96000 in all.
            const std::string samples(size_t(channels * 2 * int(seconds * MixRate)), '\0');
            return LoadSound(
                WString::FromUtf8Lossy(WriteFile(folder, name, WaveBytes({.channels = channels, .data = samples}))),
                LOAD_QUIET);
        }

        void PlaceListener(const Vec3& position)
        {
            auto listener = CreatePivot(world);
            listener->SetPosition(position);
            listener->Listen();
            // Comes after the position is set and the entity listens, so a sound emitted next is
            // measured against this listener.
            UpdateSound(world);
            // Holds a reference so that the listener outlasts this function.
            listeners.push_back(listener);
        }

        RecordingRenderThread render;
        std::shared_ptr<World> world;
        std::vector<std::shared_ptr<Entity>> listeners;
    };
}

TEST_F(EntitySoundTest, OnlyAMonoOneShotOutOfReachIsCulled)
{
    OpenMixer();
    auto mono = Wave(1, 0.5, "mono.wav");
    auto stereo = Wave(2, 0.5, "stereo.wav");
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    PlaceListener(Vec3(20, 0, 0));
    auto emitter = CreatePivot(world);
    struct Case
    {
        const char* name;
        std::shared_ptr<Sound> sound;
        float range;
        bool loop, cull, plays;
    };
    // The emitter sits at the origin, 20 units from the listener: a range of 10 is out of reach,
    // 25 is within it, and 0 means no limit. Each of the other rows changes one condition of the
    // first, which is the single one culled.
    const Case cases[] = {
        {"mono beyond the range", mono, 10, false, true, false},
        {"mono, culling off", mono, 10, false, false, true},
        {"mono within the range", mono, 25, false, true, true},
        {"mono without a range", mono, 0, false, true, true},
        {"looping mono", mono, 10, true, true, true},
        {"stereo", stereo, 10, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto speaker = emitter->EmitSound(c.sound, c.range, 0.5f, 1.0f, c.loop, c.cull);
        EXPECT_EQ(speaker != nullptr, c.plays);
        if (!speaker)
            continue;
        EXPECT_EQ(speaker->GetState(), SPEAKER_PLAYING);
        EXPECT_EQ(speaker->entity.lock(), emitter);
        EXPECT_EQ(speaker->volume, 0.5f);
        EXPECT_EQ(speaker->looping, c.loop);
        EXPECT_EQ(speaker->range, c.range);
        // Ends playback so that the looping case does not run on into the next.
        speaker->Stop();
    }
}

TEST_F(EntitySoundTest, TheDistanceIsMeasuredFromTheGlobalPosition)
{
    OpenMixer();
    auto mono = Wave(1, 0.5, "mono.wav");
    PlaceListener(Vec3(105, 0, 0));
    auto parent = CreatePivot(world);
    parent->SetPosition(Vec3(100, 0, 0));
    auto kid = CreatePivot(world);
    // The kid keeps its local origin and so lands at 100 globally, 5 units from the listener and
    // within the range of 10. Measured from its local position the distance would be 105 and the
    // sound would be culled.
    kid->SetParent(parent, false);
    auto speaker = kid->EmitSound(mono, 10);
    ASSERT_NE(speaker, nullptr);
    EXPECT_NEAR(speaker->position.x, 100.0f, 1e-4f);
    speaker->Stop();
}

TEST_F(EntitySoundTest, WithTheDeviceClosedNothingIsCulledOnAGuess)
{
    // A mono sound far beyond its range would be a candidate for culling, but the setup closed the
    // device and this test does not open the mixer, so there is no listener to measure from.
    auto mono = std::make_shared<Sound>();
    mono->channels = 1;
    auto emitter = CreatePivot(world);
    emitter->SetPosition(Vec3(1000, 0, 0));
    auto speaker = emitter->EmitSound(mono, 10);
    EXPECT_NE(speaker, nullptr);
}

TEST_F(EntitySoundTest, EmittedSpeakersFollowTheEntityAndGoOnceStopped)
{
    OpenMixer();
    auto shortSound = Wave(1, 0.05, "short.wav");
    auto longSound = Wave(1, 2.0, "long.wav");
    auto emitter = CreatePivot(world);
    // Weak pointers, so that the entity's own reference is what keeps the speakers alive.
    std::weak_ptr<Speaker> finished = emitter->EmitSound(shortSound, 0);
    std::weak_ptr<Speaker> playing = emitter->EmitSound(longSound, 50);
    EXPECT_FALSE(finished.expired()) << "the entity holds what it emits";
    // Mixes 9600 frames, 0.2 seconds: past the end of the 0.05 second sound but well inside the 2
    // second one.
    Core::RenderLoopbackSound(MixRate / 5);
    // One move does both jobs: it carries the playing speaker along and lets go of the finished
    // one.
    emitter->SetPosition(Vec3(4, 5, 6));
    EXPECT_TRUE(finished.expired());
    ASSERT_FALSE(playing.expired());
    EXPECT_EQ(playing.lock()->position.y, 5.0f);
    Vec3 source;
    // Asks OpenAL itself, because the speaker's field could change without the source being told.
    alGetSource3f(playing.lock()->source, AL_POSITION, &source.x, &source.y, &source.z);
    EXPECT_EQ(source.z, 6.0f);

    auto parent = CreatePivot(world);
    // Keeps the global position of 4 on x, so moving the parent by 1 gives the 5 expected below.
    emitter->SetParent(parent, true);
    parent->SetPosition(Vec3(1, 0, 0));
    EXPECT_NEAR(playing.lock()->position.x, 5.0f, 1e-4f) << "a parent's move carries the kid's speakers";
}

// A body moved by physics gives its speakers its velocity, so they are heard with the Doppler shift; entities that
// physics does not move leave theirs alone.
TEST_F(EntitySoundTest, SpeakersOfMovingBodiesTakeTheBodysVelocity)
{
    OpenMixer();
    auto sound = Wave(1, 2.0, "engine.wav");
    auto body = CreatePivot(world);
    // The collider and the mass make this a body that physics moves; the other pivot gets neither.
    body->SetCollider(CreateBoxCollider(1, 1, 1));
    body->SetMass(1);
    auto still = CreatePivot(world);
    // Both sounds loop so that neither ends during the updates.
    const auto moving = body->EmitSound(sound, 50, 1, 1, true);
    const auto resting = still->EmitSound(sound, 50, 1, 1, true);
    ASSERT_TRUE(moving && resting);
    world->Update(1000);
    // A reference, so the assignment below replaces the result that the world itself holds.
    auto& result = world->physicsthreads->outgoing;
    result = std::make_shared<Physics::PhysicsThreadResult>();
    // Both entities get the same description and velocity, so a difference afterwards can come
    // only from how the world treats each entity.
    for (const auto& entity : {body, still})
    {
        auto description = std::make_shared<Physics::PhysicsBodyDescription>();
        description->entity = entity;
        description->matrix = Mat4();
        description->velocity = Vec3(4, 5, 6);
        result->descriptions.push_back(description);
    }
    world->Update(1000);
    world->Update(1000);
    EXPECT_EQ(moving->velocity, Vec3(4, 5, 6));
    Vec3 source;
    // The Doppler shift is computed from the source's velocity, so the value has to arrive there
    // and not just in the speaker.
    alGetSource3f(moving->source, AL_VELOCITY, &source.x, &source.y, &source.z);
    EXPECT_EQ(source, Vec3(4, 5, 6));
    EXPECT_EQ(resting->velocity, Vec3()) << "an entity without mass is not moved by physics";
}
