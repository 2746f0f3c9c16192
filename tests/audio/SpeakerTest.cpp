/*
 * Checks speakers against the OpenAL source behind each of them and against the sound that is
 * really mixed. The fixture opens a mixer whose output the tests render themselves, so play time
 * moves on by the amount they ask for. Some tests compare a speaker's fields with the source's
 * properties; others measure energy in the rendered samples to judge panning, fall-off and
 * filters. The last ones follow the engine's list of speakers, which keeps voices alive until they
 * stop, and a speaker that has no source.
 */
#include "AudioTestSupport.h"

#include "audio/AudioFilter.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class SpeakerTest : public AudioTest
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in the base set-up only leaves that function; the macro also leaves
            // this one, so the mixer is not opened on top of a failed set-up.
            ASSERT_NO_FATAL_FAILURE(AudioTest::SetUp());
            OpenMixer();
        }

        // Rendering is also how time passes: after Mix(0.05) a playing tone stands about 0.05
        // seconds in.
        std::vector<float> Mix(double seconds) { return Core::RenderLoopbackSound(int(seconds * MixRate)); }

        std::shared_ptr<AudioFilter> Filter(const std::string& settings)
        {
            // The settings are the inner members of the JSON object. The path is reused, so the
            // filter is loaded unmanaged to keep an earlier one from being returned.
            const auto path = WriteFile(folder, "filter.json", R"({"audioFilter": {)" + settings + "}}");
            testing::internal::CaptureStdout();
            auto filter = LoadAudioFilter(WString::FromUtf8Lossy(path), LOAD_UNMANAGED);
            testing::internal::GetCapturedStdout();
            if (filter)
                filter->path.clear();
            return filter;
        }

        ALint SourceInteger(const Speaker& speaker, ALenum property)
        {
            // Starting from -1 keeps an unanswered query from passing as AL_FALSE, which is 0.
            ALint value = -1;
            alGetSourcei(speaker.source, property, &value);
            return value;
        }

        ALfloat SourceFloat(const Speaker& speaker, ALenum property)
        {
            ALfloat value = -1;
            alGetSourcef(speaker.source, property, &value);
            return value;
        }

        Vec3 SourcePosition(const Speaker& speaker)
        {
            Vec3 p;
            alGetSource3f(speaker.source, AL_POSITION, &p.x, &p.y, &p.z);
            return p;
        }
    };
}

TEST_F(SpeakerTest, StatesFollowThePlayingSource)
{
    auto tone = Tone(440, 0.1);
    ASSERT_NE(tone, nullptr);

    auto silent = CreateSpeaker();
    silent->Play();
    EXPECT_EQ(silent->GetState(), SPEAKER_STOPPED) << "nothing to play";
    silent->Pause();
    EXPECT_EQ(silent->GetState(), SPEAKER_STOPPED) << "a source that never played stays initial";

    auto speaker = CreateSpeaker(tone);
    speaker->Play();
    EXPECT_EQ(speaker->GetState(), SPEAKER_PLAYING);
    Mix(0.05);
    speaker->Pause();
    EXPECT_EQ(speaker->GetState(), SPEAKER_PAUSED);
    // The tolerance is wide because the reported position need not match the requested time
    // exactly.
    EXPECT_NEAR(speaker->time, 0.05f, 0.03f);
    speaker->Resume();
    EXPECT_EQ(speaker->GetState(), SPEAKER_PLAYING);
    // Together with the earlier 0.05 seconds this goes well past the end of the 0.1 second tone.
    Mix(0.2);
    EXPECT_EQ(speaker->GetState(), SPEAKER_STOPPED) << "played to its end";
    speaker->Pause();
    EXPECT_EQ(speaker->GetState(), SPEAKER_PAUSED) << "a pause asked after the end is kept";
    speaker->Resume();
    EXPECT_EQ(speaker->GetState(), SPEAKER_PLAYING) << "a stopped source restarts";
    speaker->Stop();
    EXPECT_EQ(speaker->GetState(), SPEAKER_STOPPED);
    EXPECT_EQ(speaker->time, 0.0f);
}

TEST_F(SpeakerTest, RangeSwitchesBetweenListenerRelativeAndLinearFallOff)
{
    auto speaker = CreateSpeaker();
    speaker->SetPosition(Vec3(3, 4, 5));
    speaker->SetRange(0);
    EXPECT_EQ(SourceInteger(*speaker, AL_SOURCE_RELATIVE), AL_TRUE);
    // At range 0 the source sits at the listener, relative to it, while the speaker remembers its
    // own position: the next range above 0 sends the stored 4 for y again.
    EXPECT_EQ(SourcePosition(*speaker).x, 0.0f);
    EXPECT_EQ(SourcePosition(*speaker).z, 0.0f);
    speaker->SetRange(10);
    EXPECT_EQ(SourceInteger(*speaker, AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_EQ(SourcePosition(*speaker).y, 4.0f);
    EXPECT_EQ(SourceFloat(*speaker, AL_MAX_DISTANCE), 10.0f);
    // With a reference distance of 0, the linear model starts to fall right at the source and
    // reaches silence at the range.
    EXPECT_EQ(SourceFloat(*speaker, AL_REFERENCE_DISTANCE), 0.0f);
    ALint model = 0;
    model = alGetInteger(AL_DISTANCE_MODEL);
    EXPECT_EQ(model, AL_LINEAR_DISTANCE);
}

TEST_F(SpeakerTest, AnUnchangedPitchOrVelocitySendsNothing)
{
    auto speaker = CreateSpeaker();
    // The source is changed directly, without the speaker knowing. Setting the pitch the speaker
    // already stores must then leave the 2.0 standing, which shows that no call was made; a really
    // new value does get through.
    alSourcef(speaker->source, AL_PITCH, 2.0f);
    speaker->SetPitch(1.0f);
    EXPECT_EQ(SourceFloat(*speaker, AL_PITCH), 2.0f);
    speaker->SetPitch(1.5f);
    EXPECT_EQ(SourceFloat(*speaker, AL_PITCH), 1.5f);
    EXPECT_EQ(speaker->GetPitch(), 1.5f);

    // The same trick for the velocity: the 9 survives because the speaker already holds zero.
    alSource3f(speaker->source, AL_VELOCITY, 9, 9, 9);
    speaker->SetVelocity(Vec3(0, 0, 0));
    Vec3 velocity;
    alGetSource3f(speaker->source, AL_VELOCITY, &velocity.x, &velocity.y, &velocity.z);
    EXPECT_EQ(velocity.x, 9.0f);
}

TEST_F(SpeakerTest, CopyTakesTheSettingsButNotThePlayingOrTheFilters)
{
    auto tone = Tone(440, 0.1);
    auto filter = Filter(R"("type": 32768)");
    ASSERT_NE(filter, nullptr);
    auto speaker = CreateSpeaker(tone);
    speaker->SetPosition(Vec3(1, 2, 3));
    speaker->SetVolume(0.5f);
    speaker->SetLooping(true);
    speaker->SetPitch(1.25f);
    speaker->SetRange(7);
    speaker->SetFilter(filter, 0);
    // The original is playing when it is copied, so a stopped copy shows that the state was left
    // behind and not merely absent.
    speaker->Play();
    auto copy = speaker->Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->source, speaker->source);
    EXPECT_EQ(copy->sound, tone);
    EXPECT_EQ(copy->volume, 0.5f);
    EXPECT_TRUE(copy->looping);
    EXPECT_EQ(copy->pitch, 1.25f);
    EXPECT_EQ(copy->range, 7.0f);
    EXPECT_EQ(SourcePosition(*copy).z, 3.0f);
    EXPECT_TRUE(copy->filters.empty());
    EXPECT_EQ(copy->GetState(), SPEAKER_STOPPED);
}

TEST_F(SpeakerTest, FiltersAttachOnlyToSendsTheDeviceHas)
{
    auto filter = Filter(R"("type": 32768)");
    ASSERT_NE(filter, nullptr);
    ALCint sends = 0;
    alcGetIntegerv(Core::SoundState().device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    ASSERT_GE(sends, 1);
    auto speaker = CreateSpeaker();
    // Valid send numbers run from 0 to one below the device's count. The numbers just outside at
    // either end must be ignored without making the list grow.
    speaker->SetFilter(filter, -1);
    speaker->SetFilter(filter, sends);
    EXPECT_TRUE(speaker->filters.empty());
    speaker->SetFilter(filter, sends - 1);
    // The list grows to reach the highest send used, leaving empty slots before it if there are
    // several. Removing a filter empties its slot.
    ASSERT_EQ(int(speaker->filters.size()), sends);
    EXPECT_EQ(speaker->filters[size_t(sends - 1)], filter);
    speaker->SetFilter(nullptr, sends - 1);
    EXPECT_EQ(speaker->filters[size_t(sends - 1)], nullptr);
}

TEST_F(SpeakerTest, ATonePansTowardsTheSideOfItsSpeaker)
{
    auto tone = Tone(440, 0.5);
    struct Case
    {
        float x;
        int louder, quieter;
    };
    // Channel 0 is left and 1 is right, so a speaker at x = 5 must be louder in channel 1. Four
    // times the energy means twice the amplitude.
    for (const Case& c : {Case{5, 1, 0}, Case{-5, 0, 1}})
    {
        SCOPED_TRACE(c.x);
        auto speaker = CreateSpeaker(tone);
        speaker->SetPosition(Vec3(c.x, 0, 0));
        // A range of 50 leaves most of the volume at a distance of 5, so the loudness check is not
        // upset by fall-off.
        speaker->SetRange(50);
        speaker->Play();
        const auto mixed = Mix(0.25);
        EXPECT_GT(Energy(mixed, c.louder), 4 * Energy(mixed, c.quieter));
        EXPECT_GT(Energy(mixed, c.louder), 100.0);
        speaker->Stop();
    }
}

TEST_F(SpeakerTest, GainFallsLinearlyToSilenceAtTheRange)
{
    auto tone = Tone(440, 0.5);
    std::vector<double> energies;
    // The gain is 1 - distance / range. At 0, 5 and 12 with a range of 10 this gives 1, 0.5 and,
    // cut off at the bottom, 0. Energy goes with the square of the amplitude, so the middle case
    // should measure 0.25 of the first.
    for (const float distance : {0.0f, 5.0f, 12.0f})
    {
        auto speaker = CreateSpeaker(tone);
        speaker->SetPosition(Vec3(0, 0, -distance));
        speaker->SetRange(10);
        speaker->Play();
        const auto mixed = Mix(0.2);
        energies.push_back(Energy(mixed, 0) + Energy(mixed, 1));
        speaker->Stop();
    }
    EXPECT_GT(energies[0], 100.0);
    EXPECT_NEAR(energies[1] / energies[0], 0.25, 0.08) << "half the range: half the amplitude";
    EXPECT_LT(energies[2], 1e-6) << "beyond the range";
}

TEST_F(SpeakerTest, AFilterOnASendChangesTheSpectrum)
{
    // A ring modulator at its default 440 Hz moves a 1000 Hz tone to 560 and 1440 Hz.
    auto tone = Tone(1000, 0.5);
    auto filter = Filter(R"("type": 9)");
    ASSERT_NE(filter, nullptr);
    std::vector<double> sidebands;
    for (const bool filtered : {false, true})
    {
        auto speaker = CreateSpeaker(tone);
        if (filtered)
            speaker->SetFilter(filter, 0);
        speaker->Play();
        const auto mixed = Mix(0.3);
        // Dividing by the energy at 1000 Hz, which the direct sound still carries, cancels the
        // overall volume out of the comparison.
        sidebands.push_back(ToneEnergy(mixed, 1440) / ToneEnergy(mixed, 1000));
        speaker->Stop();
    }
    EXPECT_LT(sidebands[0], 1e-4);
    // The added 1e-3 sets a floor for when the unfiltered ratio is so near zero that a hundred
    // times it proves little.
    EXPECT_GT(sidebands[1], 100 * sidebands[0] + 1e-3);
}

TEST_F(SpeakerTest, AReverbSendLeavesATailAfterTheSoundEnds)
{
    auto burst = Tone(440, 0.05);
    auto reverb = Filter(R"("type": 32768, "DecayTime": 3.0, "Gain": 1.0, "LateReverbGain": 2.0)");
    ASSERT_NE(reverb, nullptr);
    std::vector<double> tails;
    for (const bool filtered : {false, true})
    {
        auto speaker = CreateSpeaker(burst);
        if (filtered)
            speaker->SetFilter(reverb, 0);
        speaker->Play();
        const auto mixed = Mix(1.0);
        // Measuring begins 0.3 seconds in, well after the 0.05 second burst, so what is found
        // there is tail and not the burst itself.
        tails.push_back(Energy(mixed, 0, size_t(0.3 * MixRate)) + Energy(mixed, 1, size_t(0.3 * MixRate)));
        speaker->Stop();
        // Stopping the speaker need not silence the reverb at once; rendering 3.5 seconds, longer
        // than the 3 second decay, lets it die down before anything else is mixed.
        Mix(3.5);
    }
    EXPECT_LT(tails[0], 1e-6) << "dry sound ends with the burst";
    EXPECT_GT(tails[1], 0.01);
}

TEST_F(SpeakerTest, PlayUsesTheSoundsOwnSpeakerAndPruningFreesItOnceStopped)
{
    Core::GameEngine* engine = Core::GetGameEngine();
    std::vector<std::shared_ptr<Sound>> sounds;
    // Weak pointers, so that the test itself does not keep the speakers it expects to be freed.
    std::vector<std::weak_ptr<Speaker>> speakers;
    for (int i = 0; i < 40; ++i)
    {
        sounds.push_back(Tone(440, 0.02, "tone" + std::to_string(i) + ".wav"));
        ASSERT_NE(sounds.back(), nullptr);
        speakers.push_back(sounds.back()->Play());
        EXPECT_EQ(sounds.back()->Play(), speakers.back().lock()) << "playing again restarts the same voice";
    }
    // Each of the 40 sounds was played twice and every play adds an entry, so one speaker can be
    // listed more than once and pruning has to remove all its entries.
    EXPECT_EQ(engine->speakers.size(), 80u);
    Mix(0.1);
    // Releasing each stopped speaker runs its destructor, which prunes again while this pass is under way.
    PruneSpeakers();
    EXPECT_TRUE(engine->speakers.empty());
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        EXPECT_EQ(sounds[i]->speaker, nullptr);
        EXPECT_TRUE(speakers[i].expired());
    }
}

TEST_F(SpeakerTest, APlayingSpeakerStaysListed)
{
    auto sound = Tone(440, 0.5);
    auto speaker = sound->Play();
    Mix(0.1);
    PruneSpeakers();
    EXPECT_EQ(Core::GetGameEngine()->speakers.size(), 1u);
    EXPECT_EQ(sound->speaker, speaker);
    // Stopping is enough to take the speaker off the list; no separate pruning is called for.
    speaker->Stop();
    EXPECT_TRUE(Core::GetGameEngine()->speakers.empty());
}

// A plain test without the fixture, so no device is opened for it. Setters must still store their
// values and getters answer from the fields.
TEST(SpeakerWithoutSource, KeepsItsFieldsAndReportsItsStoredState)
{
    Speaker orphan;
    orphan.SetVolume(0.5f);
    orphan.SetPosition(Vec3(1, 2, 3));
    orphan.MarkPlaying();
    EXPECT_EQ(orphan.volume, 0.5f);
    EXPECT_EQ(orphan.position.z, 3.0f);
    EXPECT_EQ(orphan.GetState(), SPEAKER_STOPPED) << "no sound: nothing is marked";
    EXPECT_EQ(orphan.GetTime(), 0.0f);
}
