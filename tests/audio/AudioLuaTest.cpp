/*
 * Runs the audio classes from Lua and checks the results from C++. The fixture joins the audio
 * test base with a Lua state in which the math, object, asset and audio classes are bound. The
 * main test runs one script that leaves its objects in global variables, then fetches them as the
 * same shared C++ objects and inspects their fields.
 */
#include "AudioTestSupport.h"

#include "../support/LuaHarness.h"

#include "assets/Asset.h"
#include "audio/AudioFilter.h"
#include "math/MathBindings.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class AudioLuaTest : public AudioTest, public LuaHarness
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(AudioTest::SetUp());
            OpenLua();
            BindMath(&*lua);
            Object::BindClass(&*lua);
            Asset::BindClass(&*lua);
            Sound::BindClass(&*lua);
            Speaker::BindClass(&*lua);
            AudioFilter::BindClass(&*lua);
        }

        void TearDown() override
        {
            // The Lua state may hold the last references to sounds, speakers and filters, so it
            // goes while the device is still open; the base class closes it next.
            lua.reset();
            AudioTest::TearDown();
        }
    };
}

TEST_F(AudioLuaTest, ConstantsAreTheEngineValues)
{
    const std::pair<const char*, int> constants[] = {
        {"SPEAKER_STOPPED", 0}, {"SPEAKER_PLAYING", 1}, {"SPEAKER_PAUSED", 2}, {"SOUND_MONO8", 1},
        {"SOUND_STEREO8", 2},   {"SOUND_MONO16", 3},    {"SOUND_STEREO16", 4}, {"SOUND_MONO32", 5},
        {"SOUND_STEREO32", 6},
    };
    for (const auto& [name, value] : constants)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Eval<int>(name), value);
        // Tells 1 from 1.0, which the comparison above could accept alike.
        EXPECT_EQ(Eval<std::string>("math.type(" + std::string(name) + ")"), "integer");
    }
}

TEST_F(AudioLuaTest, ScriptsLoadPlayAndCountSendsFromOne)
{
    ASSERT_TRUE(InitSound());
    // 8000 bytes of 16-bit mono are 4000 samples, which at 8000 per second last the 0.5 seconds
    // expected below.
    const auto wave = WriteFile(folder, "lua.wav", WaveBytes({.rate = 8000, .data = std::string(8000, '\0')}));
    const auto filter = WriteFile(folder, "lua.json", R"({"audioFilter": {"type": 32768}})");
    (*lua)["wavepath"] = wave;
    (*lua)["filterpath"] = filter;
    // Keeps the filter's loading message out of the test output; the capture must end before the
    // assertion on the error can leave the test.
    testing::internal::CaptureStdout();
    const std::string error = LuaErrorOf(*lua, R"(
        sound = LoadSound(wavepath, LOAD_QUIET)
        length = sound:Length()
        info = sound:debug()
        speaker = CreateSpeaker(sound)
        speaker:SetPosition(Vec3(1, 2, 3))
        speaker:SetRange(5)
        speaker:SetVolume(0.25)
        speaker:SetLooping(true)
        speaker:Play()
        state = speaker:GetState()
        reverb = LoadAudioFilter(filterpath)
        handle = reverb:GetHandle()
        speaker:SetFilter(reverb, 0)
        ignored = speaker:debug()
        second = CreateSpeaker(Vec3(1, 1, 1))
        second:SetFilter(reverb)
        third = CreateSpeaker()
        third:SetFilter(reverb, 2)
        detached = Speaker.new()
        played = sound:Play()
    )");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(error, "");
    EXPECT_FLOAT_EQ(Eval<float>("length"), 0.5f);
    EXPECT_EQ(Eval<int>("info.frequency"), 8000);
    EXPECT_EQ(Eval<int>("info.channels"), 1);
    EXPECT_EQ(Eval<int>("info.bitrate"), 16);
    EXPECT_EQ(Eval<int>("state"), SPEAKER_PLAYING);
    auto speaker = Eval<std::shared_ptr<Speaker>>("speaker");
    auto reverb = Eval<std::shared_ptr<AudioFilter>>("reverb");
    EXPECT_EQ(speaker->position.z, 3.0f);
    EXPECT_EQ(speaker->range, 5.0f);
    // Scripts count sends from 1 and C++ from 0. The call with 0 is ignored, leaving the send out
    // means the first one, and 2 lands at index 1.
    EXPECT_TRUE(speaker->filters.empty()) << "send 0 of a script is no send";
    EXPECT_EQ(Eval<std::shared_ptr<Speaker>>("second")->sound, nullptr) << "only a sound is attached";
    EXPECT_EQ(Eval<std::shared_ptr<Speaker>>("second")->filters.at(0), reverb);
    EXPECT_EQ(Eval<std::shared_ptr<Speaker>>("third")->filters.at(1), reverb);
    // A speaker made with new alone has no OpenAL source, unlike those from CreateSpeaker.
    EXPECT_EQ(Eval<std::shared_ptr<Speaker>>("detached")->source, 0u);
    EXPECT_EQ(Eval<uint32_t>("handle"), reverb->effect);
    EXPECT_TRUE(Eval<bool>("played == sound:Play()"));
    EXPECT_TRUE(Eval<bool>("SetHrtf(false)"));
}
