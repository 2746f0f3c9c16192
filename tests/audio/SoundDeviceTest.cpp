/*
 * Checks the life of the sound device and what depends on it: opening, closing, HRTF and the
 * listener. The tests go through the public calls and then ask OpenAL itself, or the engine's
 * shared sound state and speaker list, whether the change arrived. No device is opened by the
 * fixture's own code here, so each test chooses when that happens, and some rely on there being
 * none yet.
 */
#include "AudioTestSupport.h"

#include "../support/RecordingRenderThread.h"

#include "physics/PhysicsThreadManager.h"
#include "scene/Pivot.h"
#include "scene/World.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class SoundDeviceTest : public AudioTest
    {
    protected:
        Vec3 ListenerPosition()
        {
            Vec3 p;
            alGetListener3f(AL_POSITION, &p.x, &p.y, &p.z);
            return p;
        }

        // The value starts at -1 so that a query which writes nothing is not mistaken for
        // ALC_FALSE, which is 0.
        ALCint DeviceInteger(ALCenum name)
        {
            ALCint value = -1;
            alcGetIntegerv(Core::SoundState().device, name, 1, &value);
            return value;
        }
    };
}

TEST_F(SoundDeviceTest, TheDeviceOpensOnceAndReopensAfterShutdown)
{
    ASSERT_TRUE(InitSound());
    ALCdevice* device = Core::SoundState().device;
    EXPECT_TRUE(InitSound());
    EXPECT_EQ(Core::SoundState().device, device);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
    EXPECT_TRUE(Core::SoundEffects().Available()) << "effects come with the device's effect extension";
    ShutdownSound();
    EXPECT_EQ(Core::SoundState().device, nullptr);
    EXPECT_EQ(Core::SoundState().context, nullptr);
    EXPECT_FALSE(Core::SoundEffects().Available());
    EXPECT_TRUE(InitSound());
}

// A sound still playing keeps itself and its speaker alive; closing the device stops both and lets them go.
TEST_F(SoundDeviceTest, ClosingTheDeviceStopsWhatPlaysAndLetsPlayedSoundsGo)
{
    OpenMixer();
    // Weak pointers watch without owning. Once the inner block ends, the test holds neither
    // object, so whatever keeps them alive is on the engine's side.
    std::weak_ptr<Sound> played;
    std::weak_ptr<Speaker> voice;
    {
        auto sound = Tone(440, 5.0);
        ASSERT_NE(sound, nullptr);
        auto speaker = sound->Play();
        ASSERT_NE(speaker, nullptr);
        ASSERT_EQ(speaker->GetState(), SPEAKER_PLAYING);
        played = sound;
        voice = speaker;
    }
    // Pruning must pass over a voice that is still playing, even though nobody outside holds it.
    PruneSpeakers();
    EXPECT_FALSE(played.expired()) << "a playing sound was let go";
    ShutdownSound();
    EXPECT_TRUE(played.expired());
    EXPECT_TRUE(voice.expired());
    EXPECT_TRUE(Core::GetGameEngine()->speakers.empty());
}

TEST_F(SoundDeviceTest, HrtfIsReportedAsTheDeviceHasIt)
{
    EXPECT_TRUE(SetHrtf(false));
    EXPECT_EQ(Core::SoundState().device, nullptr) << "switching off what is off opens nothing";

    // The loopback output is chosen before SetHrtf(true), because that call opens the device.
    Core::UseLoopbackSound(MixRate);
    ASSERT_TRUE(SetHrtf(true));
    EXPECT_TRUE(GetHrtf());
    EXPECT_EQ(DeviceInteger(ALC_HRTF_SOFT), ALC_TRUE);
    EXPECT_EQ(DeviceInteger(ALC_HRTF_STATUS_SOFT), ALC_HRTF_ENABLED_SOFT);
    EXPECT_EQ(DeviceInteger(ALC_FREQUENCY), MixRate) << "the mixer keeps its format through the reset";
    EXPECT_TRUE(SetHrtf(true));

    EXPECT_TRUE(SetHrtf(false));
    EXPECT_FALSE(GetHrtf());
    EXPECT_EQ(DeviceInteger(ALC_HRTF_SOFT), ALC_FALSE);

    // HRTF is switched on again first; otherwise the check after the shutdown would hold without
    // the shutdown doing anything.
    ASSERT_TRUE(SetHrtf(true));
    ShutdownSound();
    EXPECT_FALSE(GetHrtf()) << "a new device starts without it";
}

TEST_F(SoundDeviceTest, TheListenerFollowsTheWorldsListenerEntity)
{
    RecordingRenderThread render;
    auto world = CreateWorld();
    world->physicsthreads->SetInline(true);
    ASSERT_TRUE(InitSound());

    // A place OpenAL would not have by default, so both resetting the listener and moving it would
    // show.
    alListener3f(AL_POSITION, 7, 7, 7);
    UpdateSound(world);
    EXPECT_EQ(ListenerPosition().x, 7.0f) << "no listener entity: the listener stays";

    auto camera = CreatePivot(world);
    camera->SetPosition(Vec3(1, 2, 3));
    // The turn takes the camera's forward axis away from the listener's default one, so an
    // orientation that was never sent fails the checks below.
    camera->Turn(0, 90, 0);
    camera->Listen();
    UpdateSound(world);
    const Vec3 p = ListenerPosition();
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 3.0f, 1e-5f);
    // OpenAL gives the forward vector in elements 0 to 2 and the up vector in 3 to 5, so index 4
    // is the y of up.
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    const Mat4 m = camera->GetMatrix(true);
    EXPECT_NEAR(orientation[0], m.k.x, 1e-5f);
    EXPECT_NEAR(orientation[2], m.k.z, 1e-5f);
    EXPECT_NEAR(orientation[4], m.j.y, 1e-5f);

    camera.reset();
    world.reset();
    render.Run();
}

TEST_F(SoundDeviceTest, UpdateWithoutADeviceTouchesNothing)
{
    // An idle speaker is linked and listed by hand. With no device open, the update must leave
    // both the list and the link alone, and accept a null world.
    auto sound = std::make_shared<Sound>();
    auto speaker = std::make_shared<Speaker>();
    sound->speaker = speaker;
    Core::GetGameEngine()->speakers.push_back(speaker);
    UpdateSound(nullptr);
    EXPECT_EQ(Core::SoundState().device, nullptr);
    EXPECT_EQ(Core::GetGameEngine()->speakers.size(), 1u);
    EXPECT_EQ(sound->speaker, speaker);
}
